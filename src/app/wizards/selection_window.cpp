/*
 * Builds the threat picker. reload fills a two-column grid from the store's threat list and gives
 * each name cell a check box, and the filter box hides rows by substring. Ticking a box or
 * clicking a cell enables "Scan Selected". ticked keeps m_ticked in tick order, and m_loading
 * silences it while the grid is rebuilt. scan_selected merges the ticked names with the grid's
 * selected rows into m_selected, sets m_confirmed and accepts, so callers read confirmed() and
 * selected_names() once the dialog has closed.
 */
#include "app/wizards/selection_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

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

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("ThreatFilter"));
    m_filter->setPlaceholderText(tr("Filter by name or type"));
    m_filter->setClearButtonEnabled(true);
    // set_filter runs on every keystroke, so the filter is live rather than applied on a button.
    connect(m_filter, &QLineEdit::textChanged, this, &TFrmSelectionThread::set_filter);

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
    // A click only enables the button; the row selection the click makes is what scan_selected
    // later reads, next to the ticks.
    connect(m_grid, &QTableWidget::cellClicked, this, [this] { m_scan->setEnabled(true); });
    // ticked receives every item change, including those made while reload builds rows, which is
    // why it checks m_loading.
    connect(m_grid, &QTableWidget::itemChanged, this, &TFrmSelectionThread::ticked);
    connect(m_scan, &QPushButton::clicked, this, &TFrmSelectionThread::scan_selected);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_scan);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headline);
    layout->addWidget(subtitle);
    layout->addWidget(m_filter);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(560, 480);
    // Called last because reload uses m_scan and m_filter, which must already exist.
    reload();
}

void TFrmSelectionThread::reload()
{
    m_confirmed = false;
    m_scan->setEnabled(false);
    m_ticked.clear();
    // A missing session or a failed read leaves this empty, so the grid ends up with no rows
    // rather than the previous ones.
    std::vector<dispatch::ThreatListRow> threats;
    if (store::Session* session = m_context.store.session()) {
        auto read = dispatch::read_threat_list(*session);
        if (read.ok()) {
            threats = std::move(*read);
        }
    }
    // Raised before any item is created so that ticked ignores whatever itemChanged signals the
    // row building emits; the tick list stays empty after a reload.
    m_loading = true;
    m_filter->clear();
    m_grid->clearSelection();
    // setRowCount drops surplus rows and adds blank ones; every remaining row gets fresh items
    // below, replacing the old ones.
    m_grid->setRowCount(static_cast<int>(threats.size()));
    for (int row = 0; row < static_cast<int>(threats.size()); ++row) {
        const auto& threat = threats[static_cast<std::size_t>(row)];
        auto* name = new QTableWidgetItem(QString::fromStdString(threat.name));
        // Only the name column is checkable; ticked also ignores changes in any other column.
        name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
        name->setCheckState(Qt::Unchecked);
        m_grid->setItem(row, 0, name);
        m_grid->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(threat.type)));
        // A kept row can still be hidden by an earlier filter, so each one is shown explicitly.
        m_grid->setRowHidden(row, false);
    }
    m_loading = false;
}

int TFrmSelectionThread::rows() const
{
    return m_grid->rowCount();
}

void TFrmSelectionThread::set_filter(const QString& text)
{
    const QString wanted = text.trimmed();
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        // An empty or all-blank filter shows every row; otherwise the inner loop stops at the
        // first column that holds the text, with letter case ignored, so "TROJ" shows a row whose
        // type is "Trojan".
        bool shown = wanted.isEmpty();
        for (int column = 0; column < 2 && !shown; ++column) {
            const QTableWidgetItem* item = m_grid->item(row, column);
            shown = item != nullptr && item->text().contains(wanted, Qt::CaseInsensitive);
        }
        m_grid->setRowHidden(row, !shown);
    }
    // When called from code, this puts the text in the box; the textChanged that follows filters
    // once more with the same text and then stops here.
    if (m_filter->text() != text) {
        m_filter->setText(text);
    }
}

void TFrmSelectionThread::ticked(QTableWidgetItem* item)
{
    if (m_loading || item == nullptr || item->column() != 0) {
        return;
    }
    // Ticks are keyed by the name text, so two rows with the same name share one entry.
    const std::string name = item->text().toStdString();
    // The name is removed whatever the new state, so a re-tick moves it to the end, an untick
    // drops it, and no name appears twice.
    m_ticked.erase(std::remove(m_ticked.begin(), m_ticked.end(), name), m_ticked.end());
    if (item->checkState() == Qt::Checked) {
        m_ticked.push_back(name);
        m_scan->setEnabled(true);
    }
}

void TFrmSelectionThread::scan_selected()
{
    // Ticked names come first, in the order they were ticked.
    m_selected = m_ticked;
    // Status is emptied for the new selection's results; a table another session holds keeps its
    // rows, which only costs old lines in the results grid.
    (void)m_context.store.EmptyTable(store::Table::Status);
    // selectedRows(0) gives the name-column index of each fully selected row; a name already taken
    // from the ticks is skipped, so each name appears once.
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows(0)) {
        const std::string name = index.data().toString().toStdString();
        if (std::find(m_selected.begin(), m_selected.end(), name) == m_selected.end()) {
            m_selected.push_back(name);
        }
    }
    // Only the selection is cleared here; m_ticked and the check boxes stay until the next reload.
    m_grid->clearSelection();
    m_confirmed = true;
    accept();
}

} // namespace tarvolo::app
