/*
 * Keeps a grid's rows as a flat vector of nodes that forms a tree. Node 0 is the hidden root,
 * group nodes carry a level and a value, and data nodes carry the row ID and the cell texts. Each
 * QModelIndex's internal ID is its node's position in the vector, and each node's row field is its
 * position among its parent's children. reload and sort rebuild or reorder the vector inside a
 * model reset and then renumber every node, so that index() and parent() stay consistent.
 */
#include "app/grids/result_grid_model.h"

#include <QFont>
#include <algorithm>

#include "platform/text.h"

namespace tarvolo::app {

ResultGridModel::ResultGridModel(review::GridLayout layout, QObject* parent)
    : QAbstractItemModel(parent), m_layout(std::move(layout)), m_nodes(1)
{}

void ResultGridModel::clear()
{
    beginResetModel();
    // Only the root remains, so every view of the model shows no rows.
    m_nodes.assign(1, Node{});
    m_data_rows = 0;
    endResetModel();
}

bool ResultGridModel::reload(store::Session* session)
{
    // Rows are built in a local vector, so the model keeps showing the old rows until the reset
    // begins.
    std::vector<Node> nodes(1);
    std::int64_t rows = 0;
    bool ok = false;
    if (session != nullptr) {
        // The open group of each level; rows arrive ordered by their groups.
        std::vector<std::size_t> open(m_layout.groups.size(), 0);
        const auto status = review::read_grid(*session, m_layout, [&](const review::GridRow& row) {
            std::size_t parent = 0;
            // Group values beyond the layout's levels are ignored. A row with fewer values hangs
            // from a higher group.
            for (std::size_t level = 0; level < row.groups.size() && level < open.size(); ++level) {
                const QString value = QString::fromStdString(row.groups[level]);
                const std::size_t current = open[level];
                // A new group starts when none is open at this level, when the open one hangs
                // under another parent, or when its value differs. For example, rows grouped
                // (A,x), (A,x), (A,y), (B,x) give A holding x and y, then B with its own x,
                // because the old x's parent is A.
                if (current == 0 || nodes[current].parent != parent || nodes[current].group != value) {
                    Node group;
                    group.parent = parent;
                    group.level = static_cast<int>(level);
                    group.group = value;
                    nodes.push_back(std::move(group));
                    open[level] = nodes.size() - 1;
                    nodes[parent].children.push_back(open[level]);
                    // Deeper levels are closed, so the next inner value opens a fresh group under
                    // the new one even when it equals the previous value.
                    for (std::size_t deeper = level + 1; deeper < open.size(); ++deeper) {
                        open[deeper] = 0;
                    }
                }
                parent = open[level];
                // Each group on the row's path counts the row, so an outer group's count covers
                // every data row beneath it.
                ++nodes[parent].count;
            }
            Node data;
            data.parent = parent;
            data.id = row.id;
            data.cells.reserve(row.cells.size());
            for (const auto& cell : row.cells) {
                data.cells.push_back(QString::fromStdString(cell.to_text()));
            }
            nodes.push_back(std::move(data));
            nodes[parent].children.push_back(nodes.size() - 1);
            ++rows;
            return true;
        });
        ok = status.ok();
        // A failed read throws away the rows gathered so far and leaves just the root.
        if (!ok) {
            nodes.assign(1, Node{});
            rows = 0;
        }
    }
    beginResetModel();
    m_nodes = std::move(nodes);
    m_data_rows = rows;
    // Each node numbers its own children, which sets the row field of every non-root node.
    for (auto& node : m_nodes) {
        renumber(node);
    }
    endResetModel();
    return ok;
}

void ResultGridModel::renumber(Node& node)
{
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        m_nodes[node.children[i]].row = static_cast<int>(i);
    }
}

std::optional<std::int64_t> ResultGridModel::row_id(const QModelIndex& index) const
{
    // The internal ID is a node position, so the index is checked against the vector before it is
    // used.
    if (!index.isValid() || index.internalId() >= m_nodes.size()) {
        return std::nullopt;
    }
    const Node& node = m_nodes[index.internalId()];
    // level >= 0 marks a group row, which has no ID.
    if (node.level >= 0) {
        return std::nullopt;
    }
    return node.id;
}

QString ResultGridModel::cell_text(const QModelIndex& index, std::string_view column) const
{
    if (!index.isValid() || index.internalId() >= m_nodes.size()) {
        return {};
    }
    const Node& node = m_nodes[index.internalId()];
    // The column name is matched case-insensitively against the layout, and the cell at the same
    // position is returned. No match gives empty text.
    for (std::size_t i = 0; i < m_layout.columns.size() && i < node.cells.size(); ++i) {
        if (platform::iequals(m_layout.columns[i].column, column)) {
            return node.cells[i];
        }
    }
    return {};
}

std::vector<QModelIndex> ResultGridModel::data_indexes() const
{
    std::vector<QModelIndex> out;
    collect(0, out);
    return out;
}

// This walk is depth-first in current child order, so the result follows display order, including
// after a sort. Groups are descended into, and only data rows are collected, in column 0.
void ResultGridModel::collect(std::size_t node, std::vector<QModelIndex>& out) const
{
    for (const std::size_t child : m_nodes[node].children) {
        if (m_nodes[child].level < 0) {
            out.push_back(createIndex(m_nodes[child].row, 0, child));
        } else {
            collect(child, out);
        }
    }
}

QModelIndex ResultGridModel::index(int row, int column, const QModelIndex& parent) const
{
    // An invalid parent stands for the root, node 0.
    const std::size_t owner = parent.isValid() ? parent.internalId() : 0;
    if (owner >= m_nodes.size() || row < 0 || column < 0 || column >= columnCount()) {
        return {};
    }
    const auto& children = m_nodes[owner].children;
    if (static_cast<std::size_t>(row) >= children.size()) {
        return {};
    }
    // Every column of one node gets the same internal ID, its node position.
    return createIndex(row, column, children[static_cast<std::size_t>(row)]);
}

QModelIndex ResultGridModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() >= m_nodes.size()) {
        return {};
    }
    const std::size_t parent = m_nodes[child.internalId()].parent;
    // Children of the root report an invalid parent, as Qt expects for top-level rows.
    if (parent == 0) {
        return {};
    }
    return createIndex(m_nodes[parent].row, 0, parent);
}

int ResultGridModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, as QTreeView expects of a tree model.
    if (parent.isValid() && parent.column() > 0) {
        return 0;
    }
    const std::size_t owner = parent.isValid() ? parent.internalId() : 0;
    return owner < m_nodes.size() ? static_cast<int>(m_nodes[owner].children.size()) : 0;
}

int ResultGridModel::columnCount(const QModelIndex&) const
{
    return static_cast<int>(m_layout.columns.size());
}

QVariant ResultGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.internalId() >= m_nodes.size()) {
        return {};
    }
    const Node& node = m_nodes[index.internalId()];
    // Group rows have content only in column 0, in the form "caption : value (count)". For
    // example, caption "Type", value "File" and 3 rows give "Type : File (3)".
    if (node.level >= 0) {
        if (index.column() != 0) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            const auto& group = m_layout.groups[static_cast<std::size_t>(node.level)];
            return QStringLiteral("%1 : %2 (%3)")
                .arg(QString::fromUtf8(group.caption.data(), static_cast<qsizetype>(group.caption.size())), node.group)
                .arg(node.count);
        }
        if (role == Qt::FontRole) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const auto column = static_cast<std::size_t>(index.column());
        // A data row with fewer cells than columns shows empty text in the missing columns.
        return column < node.cells.size() ? node.cells[column] : QString();
    }
    return {};
}

QVariant ResultGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) {
        return {};
    }
    const auto caption = m_layout.columns[static_cast<std::size_t>(section)].caption;
    return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
}

void ResultGridModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount()) {
        return;
    }
    const auto at = static_cast<std::size_t>(column);
    beginResetModel();
    for (auto& node : m_nodes) {
        // Only the data rows of a group move; group rows keep their order.
        if (node.children.empty() || m_nodes[node.children.front()].level >= 0) {
            continue;
        }
        // stable_sort keeps rows with equal text in their earlier relative order. Locale-aware
        // text comparison puts "10" before "9".
        std::stable_sort(node.children.begin(), node.children.end(), [&](std::size_t a, std::size_t b) {
            const int compared = QString::localeAwareCompare(m_nodes[a].cells[at], m_nodes[b].cells[at]);
            return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
        });
    }
    // Sorting moved children, so every row field is recomputed before the reset ends.
    for (auto& node : m_nodes) {
        renumber(node);
    }
    endResetModel();
}

} // namespace tarvolo::app
