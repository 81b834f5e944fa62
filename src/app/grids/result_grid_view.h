#pragma once
// The tree view every result grid uses: group rows expanded, several rows selectable, hidden
// columns of the layout hidden, and the greyed, disabled look while a job runs.

#include <QTreeView>
#include <cstdint>
#include <vector>

#include "app/grids/result_grid_model.h"

namespace tarvolo::app {

class ResultGridView final : public QTreeView
{
    Q_OBJECT

public:
    ResultGridView(ResultGridModel& model, QWidget* parent = nullptr);

    ResultGridModel& grid() { return m_model; }
    // Reads the table again and expands every group.
    void reload(store::Session* session);
    // LockGrids: greyed (button face) and disabled, or white and enabled.
    void set_locked(bool locked);
    // IDs of the selected data rows (group rows do not count).
    std::vector<std::int64_t> selected_ids() const;
    std::size_t selected_count() const { return selected_ids().size(); }
    // Selects the data rows whose ID is in `ids` (tests).
    void select_ids(const std::vector<std::int64_t>& ids);

private:
    void span_group_rows(const QModelIndex& parent);

    ResultGridModel& m_model;
};

} // namespace tarvolo::app
