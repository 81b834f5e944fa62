#pragma once
// A result grid's model: the rows of one store table as the grid's layout shows them, as a tree
// of group rows (outer, inner) over the data rows. It reads through review::read_grid, the same
// path the exports take, and keeps each row's ID so that commands can act on exactly the rows
// the user selected.

#include <QAbstractItemModel>
#include <QString>
#include <cstdint>
#include <vector>

#include "review/grid_layout.h"
#include "store/session.h"

namespace tarvolo::app {

class ResultGridModel final : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit ResultGridModel(review::GridLayout layout, QObject* parent = nullptr);

    const review::GridLayout& layout() const { return m_layout; }
    // Reads every row again; false (and an empty grid) when the store cannot be read.
    bool reload(store::Session* session);
    void clear();
    std::int64_t data_rows() const { return m_data_rows; }

    // The ID of the data row at `index`; nullopt for a group row.
    std::optional<std::int64_t> row_id(const QModelIndex& index) const;
    // The text of `column` (a column of the table) in the data row at `index`.
    QString cell_text(const QModelIndex& index, std::string_view column) const;
    // Every data row's index in display order (for tests and "select all").
    std::vector<QModelIndex> data_indexes() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Node
    {
        std::size_t parent = 0;
        int row = 0;    // position among the parent's children
        int level = -1; // group level (0 outer); -1 for a data row
        QString group;
        std::int64_t id = 0;
        std::vector<QString> cells;
        std::vector<std::size_t> children;
        std::size_t count = 0; // data rows below a group
    };

    void renumber(Node& node);
    void collect(std::size_t node, std::vector<QModelIndex>& out) const;

    review::GridLayout m_layout;
    std::vector<Node> m_nodes; // [0] is the invisible root
    std::int64_t m_data_rows = 0;
};

} // namespace tarvolo::app
