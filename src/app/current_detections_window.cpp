#include "app/current_detections_window.h"

#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/grid_exports.h"
#include "app/grids/risk_delegate.h"
#include "review/grid_rows.h"

namespace tarvolo::app {

review::GridLayout detected_infections_layout()
{
    return review::GridLayout{review::ResultGrid::DetectedMalware,
                              "Detected Infections in Current Scan",
                              store::Table::DetectedInfections,
                              {},
                              {{"Domain", "DomainName"},
                               {"Machine", "MachineName"},
                               {"Name", "ThreadName"},
                               {"Type", "TypeName"},
                               {"Risk", "RiskLevel"},
                               {"Detected From", "DetectedFrom"}},
                              std::nullopt,
                              {}};
}

TMachineDisplayDetectedInfections::TMachineDisplayDetectedInfections(store::TThreadsDatabaseDM& store,
                                                                     DialogPresenter& dialogs, FileChooser& files,
                                                                     QWidget* parent)
    : QDialog(parent), m_store(store), m_dialogs(dialogs), m_files(files), m_model(detected_infections_layout())
{
    setObjectName(QStringLiteral("TMachineDisplayDetectedInfections"));
    setWindowTitle(tr("Detected Infections in Current Scan"));
    setModal(false);
    auto* subtitle = new QLabel(tr("Displays all detected infections in current scan."), this);
    auto* toolbar = new QToolBar(this);
    m_management = new QToolButton(toolbar);
    m_management->setObjectName(QStringLiteral("InfectionsManagement"));
    m_management->setText(tr("Management"));
    connect(m_management, &QToolButton::pressed, this, [this] {
        auto menu = make_menu();
        menu->exec(m_management->mapToGlobal(QPoint(0, m_management->height())));
        m_management->setDown(false);
    });
    toolbar->addWidget(m_management);
    m_grid = new ResultGridView(m_model, this);
    m_grid->setRootIsDecorated(false);
    m_grid->setItemDelegateForColumn(4, new RiskDelegate(m_grid));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(subtitle);
    layout->addWidget(toolbar);
    layout->addWidget(m_grid, 1);
    resize(760, 420);
}

TMachineDisplayDetectedInfections::~TMachineDisplayDetectedInfections() = default;

void TMachineDisplayDetectedInfections::reload()
{
    m_grid->reload(m_store.session());
}

std::unique_ptr<QMenu> TMachineDisplayDetectedInfections::make_menu()
{
    const bool any = m_model.data_rows() > 0;
    auto menu = std::make_unique<QMenu>(this);
    menu->addAction(tr("&Export Data"), this, &TMachineDisplayDetectedInfections::export_data)->setEnabled(any);
    menu->addAction(tr("&Delete Selected"), this, &TMachineDisplayDetectedInfections::delete_selected)->setEnabled(any);
    menu->addAction(tr("&Clear All"), this, &TMachineDisplayDetectedInfections::clear_all)->setEnabled(any);
    return menu;
}

void TMachineDisplayDetectedInfections::export_data()
{
    export_table_advanced(m_store.session(), store::Table::DetectedInfections, m_files, m_dialogs);
}

void TMachineDisplayDetectedInfections::delete_selected()
{
    const auto ids = m_grid->selected_ids();
    if (ids.empty()) {
        m_dialogs.message(
            {"Please select item from the list first!\r", "Please Select Item", IconKind::Information, 2, false});
        return;
    }
    if (m_dialogs.yes_no({"Delete selected items?\r", "Delete Selected", IconKind::Information, 2, true}) !=
        YesNo::Yes) {
        return;
    }
    if (auto* session = m_store.session(); session != nullptr) {
        review::delete_rows(*session, store::Table::DetectedInfections, ids);
    }
    reload();
}

void TMachineDisplayDetectedInfections::clear_all()
{
    if (m_dialogs.yes_no({"Are you sure you want to clear all items?\r", "Clear All Items", IconKind::Information, 2,
                          true}) != YesNo::Yes) {
        return;
    }
    const auto status = m_store.is_open() ? m_store.EmptyTable(store::Table::DetectedInfections)
                                          : store::StoreStatus(store::StoreErrc::NotOpen, "the store is not open");
    if (!status.ok() && report_error) {
        report_error("Error in Tarvolo - Error Code : 1695", status.message());
    } else if (!status.ok()) {
        m_dialogs.message(
            {"Error in Tarvolo - Error Code : 1695\r" + status.message() + "\r", "Error", IconKind::Error, 3, false});
    }
    reload();
}

} // namespace tarvolo::app
