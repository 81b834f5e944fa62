#include "app/wizards/selection_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dispatch/scan_choice.h"

namespace tarvolo::app {

TFrmSelectionThread::TFrmSelectionThread(WizardContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("TFrmSelectionThread"));
    setWindowTitle(tr("Multi Selected"));
    auto* headline = new QLabel(tr("Scan Selected Malware"), this);
    QFont font = headline->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    headline->setFont(font);
    auto* subtitle = new QLabel(tr("Scan computers for the selected malware names."), this);

    m_grid = new QTableWidget(0, 2, this);
    m_grid->setObjectName(QStringLiteral("ThreatGrid"));
    m_grid->setHorizontalHeaderLabels({tr("Threat Name"), tr("Type")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->setColumnWidth(0, 320);
    m_grid->horizontalHeader()->setStretchLastSection(true);

    m_scan = new QPushButton(tr("Scan Selected"), this);
    m_scan->setObjectName(QStringLiteral("ScanSelected"));
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    connect(m_grid, &QTableWidget::cellClicked, this, [this] { m_scan->setEnabled(true); });
    connect(m_scan, &QPushButton::clicked, this, &TFrmSelectionThread::scan_selected);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_scan);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headline);
    layout->addWidget(subtitle);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(560, 480);
    reload();
}

void TFrmSelectionThread::reload()
{
    m_confirmed = false;
    m_scan->setEnabled(false);
    std::vector<dispatch::ThreatListRow> threats;
    if (store::Session* session = m_context.store.session()) {
        auto read = dispatch::read_threat_list(*session);
        if (read.ok()) {
            threats = std::move(*read);
        }
    }
    m_grid->clearSelection();
    m_grid->setRowCount(static_cast<int>(threats.size()));
    for (int row = 0; row < static_cast<int>(threats.size()); ++row) {
        const auto& threat = threats[static_cast<std::size_t>(row)];
        m_grid->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(threat.name)));
        m_grid->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(threat.type)));
    }
}

int TFrmSelectionThread::rows() const
{
    return m_grid->rowCount();
}

void TFrmSelectionThread::scan_selected()
{
    m_selected.clear();
    // Status is emptied for the new selection's results; a table another session holds keeps its
    // rows, which only costs old lines in the results grid.
    (void)m_context.store.EmptyTable(store::Table::Status);
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows(0)) {
        m_selected.push_back(index.data().toString().toStdString());
    }
    m_grid->clearSelection();
    m_confirmed = true;
    accept();
}

} // namespace tarvolo::app
