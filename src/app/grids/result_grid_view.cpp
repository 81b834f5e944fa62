/*
 * Shows a ResultGridModel as a tree with extended row selection, group captions spanning their
 * row, every group expanded, and header-click sorting. reload and the header handler both reset
 * the model, so each follows it with span_group_rows and expandAll on the new rows. selected_ids
 * and select_ids map between the view's selection and data-row IDs through the model.
 */
#include "app/grids/result_grid_view.h"

#include <QHeaderView>
#include <algorithm>

namespace tarvolo::app {

ResultGridView::ResultGridView(ResultGridModel& model, QWidget* parent) : QTreeView(parent), m_model(model)
{
    setModel(&m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAlternatingRowColors(true);
    setUniformRowHeights(true);
    // Qt's built-in sorting is off; the sectionClicked handler sets the indicator and sorts the
    // model itself.
    setSortingEnabled(false);
    setRootIsDecorated(!m_model.layout().groups.empty());
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(true);
    // Fitting a column looks at this many rows, not at every one.
    header()->setResizeContentsPrecision(200);
    // Clicking a header sorts the data rows inside their groups.
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Clicking the column already sorted ascending sorts it descending, and any other click
        // sorts ascending. So column 2 gives ascending, then descending, then ascending again.
        const bool descending =
            header()->sortIndicatorSection() == section && header()->sortIndicatorOrder() == Qt::AscendingOrder;
        const Qt::SortOrder order = descending ? Qt::DescendingOrder : Qt::AscendingOrder;
        header()->setSortIndicatorShown(true);
        header()->setSortIndicator(section, order);
        m_model.sort(section, order);
        span_group_rows({});
        expandAll();
    });
    const auto& columns = m_model.layout().columns;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        setColumnHidden(static_cast<int>(i), !columns[i].visible);
        // Every column starts 150 pixels wide; the layout's visible flag hides the others.
        setColumnWidth(static_cast<int>(i), 150);
    }
}

void ResultGridView::reload(store::Session* session)
{
    m_model.reload(session);
    span_group_rows({});
    expandAll();
    // Fitting the columns reads every row; a big grid keeps its widths.
    constexpr std::int64_t kFitLimit = 2000;
    constexpr int kWidest = 420;
    // Only grids of 1 to 2000 data rows are fitted; a grid of 2001 rows keeps its widths.
    if (m_model.data_rows() > 0 && m_model.data_rows() <= kFitLimit) {
        // Stopping at column + 1 leaves out the last column, which stretches to fill the view.
        for (int column = 0; column + 1 < m_model.columnCount(); ++column) {
            if (!isColumnHidden(column)) {
                resizeColumnToContents(column);
                // A fitted column is capped at 420 pixels, so content wanting 600 gets 420.
                setColumnWidth(column, std::min(columnWidth(column), kWidest));
            }
        }
    }
}

void ResultGridView::span_group_rows(const QModelIndex& parent)
{
    // A group row's caption runs across the whole row.
    for (int row = 0; row < m_model.rowCount(parent); ++row) {
        const QModelIndex index = m_model.index(row, 0, parent);
        if (!m_model.row_id(index)) {
            setFirstColumnSpanned(row, parent, true);
            span_group_rows(index);
        }
    }
}

void ResultGridView::set_locked(bool locked)
{
    QPalette colours = palette();
    // A locked grid takes the button colour as its base; an unlocked one is white.
    colours.setColor(QPalette::Base, locked ? colours.color(QPalette::Button) : QColor(Qt::white));
    setPalette(colours);
    setEnabled(!locked);
}

std::vector<std::int64_t> ResultGridView::selected_ids() const
{
    std::vector<std::int64_t> ids;
    if (selectionModel() == nullptr) {
        return ids;
    }
    // Group rows give no ID and are skipped, and sorting then unique leaves each ID once, in
    // ascending order.
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        if (const auto id = m_model.row_id(index)) {
            ids.push_back(*id);
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void ResultGridView::select_ids(const std::vector<std::int64_t>& ids)
{
    clearSelection();
    for (const QModelIndex& index : m_model.data_indexes()) {
        const auto id = m_model.row_id(index);
        // Each data row is looked up in `ids` with a linear search.
        if (id && std::find(ids.begin(), ids.end(), *id) != ids.end()) {
            selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
}

} // namespace tarvolo::app
