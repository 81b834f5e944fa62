/*
 * Shows the network scan results as a three-level tree: one root for the entire network, one node
 * per group (upper-cased, or the unknown-group name when empty), and computer leaves under their
 * groups. Each node keeps a text key in the user role of column 0: "R" for the root, "G:" plus the
 * group key, and "C:" plus the unit Id. show_rows rebuilds every node from tree-table rows, and
 * add_unit adds or updates single scan reports. Both use m_groups and m_units to find nodes that
 * already exist. A drag packs the keys of the selected nodes, and rows_for later maps them back to
 * tree-table row numbers.
 */
#include "app/network/enumeration_tree.h"

#include <QHeaderView>
#include <QMimeData>
#include <QStyle>

#include "platform/text.h"

namespace tarvolo::app {

namespace {

// Node keys live in this role of column kName, where keys_of reads them back.
constexpr int kKeyRole = Qt::UserRole;

// The order must match the header labels set in the constructor.
enum Column
{
    kName,
    kAddress,
    kMethod,
    kLocationOu,
};

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

// The group node's key as the tree table writes it.
std::string group_key(const std::string& group)
{
    // Upper-casing makes "corp" and "CORP" share one node; an empty group name falls under
    // kUnknownGroup.
    return group.empty() ? std::string(targets::kUnknownGroup) : platform::to_upper(group);
}

} // namespace

EnumerationTree::EnumerationTree(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("EnumerationTree"));
    setHeaderLabels({tr("Computer"), tr("IP Address"), tr("Search Method"), tr("Location OU")});
    header()->resizeSection(kName, 220);
    header()->resizeSection(kAddress, 110);
    header()->resizeSection(kMethod, 140);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
}

QTreeWidgetItem* EnumerationTree::ensure_root()
{
    // The root is created lazily, so a group or computer that arrives before the root row still
    // gets a parent.
    if (m_root == nullptr) {
        m_root = new QTreeWidgetItem(this, QStringList{qt(std::string(targets::kEntireNetwork))});
        m_root->setIcon(kName, style()->standardIcon(QStyle::SP_DriveNetIcon));
        m_root->setData(kName, kKeyRole, QStringLiteral("R"));
    }
    return m_root;
}

QTreeWidgetItem* EnumerationTree::ensure_group(const std::string& group)
{
    const std::string key = group_key(group);
    // The lookup uses the normalized key, so repeated group rows or reports reuse the same node.
    if (const auto found = m_groups.find(key); found != m_groups.end()) {
        return found->second;
    }
    auto* item = new QTreeWidgetItem(ensure_root(), QStringList{qt(key)});
    item->setIcon(kName, style()->standardIcon(QStyle::SP_DirIcon));
    item->setData(kName, kKeyRole, QStringLiteral("G:") + qt(key));
    m_groups.emplace(key, item);
    return item;
}

void EnumerationTree::write_unit(QTreeWidgetItem* item, const std::string& name, const std::string& address,
                                 const std::string& method, const std::string& location_ou)
{
    item->setText(kName, qt(name));
    item->setText(kAddress, qt(address));
    item->setText(kMethod, qt(method));
    item->setText(kLocationOu, qt(location_ou));
    item->setIcon(kName, style()->standardIcon(QStyle::SP_ComputerIcon));
}

void EnumerationTree::show_rows(std::span<const targets::TreeRow> rows)
{
    // clear() deletes all items, which leaves the cached root, group and unit pointers dangling
    // until they are reset just below.
    clear();
    m_root = nullptr;
    m_groups.clear();
    m_units.clear();
    for (const auto& row : rows) {
        // A non-computer row is either the root or a group; a group named in a row is created even
        // if no computer falls into it.
        if (!row.is_computer()) {
            if (row.computer_name == targets::kEntireNetwork) {
                ensure_root();
            } else {
                ensure_group(row.computer_name);
            }
            continue;
        }
        // A computer is placed by its location_name, and its group is created here if the group
        // row comes later or is absent.
        QTreeWidgetItem* group = ensure_group(row.location_name);
        auto* item = new QTreeWidgetItem(group);
        // The row Id both keys the node ("C:42" for Id 42) and indexes m_units.
        item->setData(kName, kKeyRole, QStringLiteral("C:%1").arg(*row.id));
        write_unit(item, row.computer_name, row.ip_address, row.search_method, row.location_ou);
        m_units[*row.id] = item;
    }
}

void EnumerationTree::add_unit(const targets::TEnumerationResult& unit)
{
    QTreeWidgetItem* item = nullptr;
    // Only a Confirmed report reuses the node already shown for its unit Id; any other report gets
    // a new node, and m_units then points to the newest one.
    if (unit.state == targets::UnitState::Confirmed) {
        if (const auto found = m_units.find(unit.unit_id); found != m_units.end()) {
            item = found->second;
        }
    }
    if (item == nullptr) {
        item = new QTreeWidgetItem(ensure_group(unit.group));
        item->setData(kName, kKeyRole, QStringLiteral("C:%1").arg(unit.unit_id));
        m_units[unit.unit_id] = item;
    }
    // The texts and icon are written in both cases, so a confirmation overwrites the name,
    // address, method and OU.
    write_unit(item, unit.name, unit.address_text, targets::method_text(unit.method), unit.location_ou);
}

QTreeWidgetItem* EnumerationTree::computer(const std::string& name) const
{
    // A linear search of the shown computers compares column 0 exactly and case-sensitively; when
    // names repeat, the lowest Id wins.
    for (const auto& [id, item] : m_units) {
        if (item->text(kName).toStdString() == name) {
            return item;
        }
    }
    return nullptr;
}

QByteArray EnumerationTree::keys_of(const QList<QTreeWidgetItem*>& items)
{
    QStringList keys;
    for (const QTreeWidgetItem* item : items) {
        keys.append(item->data(kName, kKeyRole).toString());
    }
    // The keys are joined by '\n', so the root together with unit 7 gives "R\nC:7".
    return keys.join(QLatin1Char('\n')).toUtf8();
}

std::vector<std::int64_t> EnumerationTree::rows_for(const QByteArray& keys, std::span<const targets::TreeRow> tree)
{
    std::vector<std::int64_t> rows;
    // SkipEmptyParts means an empty payload yields no rows.
    for (const QString& key : QString::fromUtf8(keys).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        for (const auto& row : tree) {
            bool match = false;
            // Each key takes only the first matching row (see the break below); keys with no match
            // add nothing, and the result follows the order of the keys.
            if (key == QStringLiteral("R")) {
                match = !row.is_computer() && row.computer_name == targets::kEntireNetwork;
            } else if (key.startsWith(QStringLiteral("G:"))) {
                // A group key matches only a group row directly under the root with the same name,
                // so "G:CORP" matches the row whose computer_name is "CORP".
                match = !row.is_computer() && row.location_name == targets::kEntireNetwork &&
                        qt(row.computer_name) == key.mid(2);
            } else if (key.startsWith(QStringLiteral("C:"))) {
                // toInt() gives 0 for text that is not a number, so such a key is compared as Id
                // 0.
                match = row.is_computer() && *row.id == key.mid(2).toInt();
            }
            if (match) {
                rows.push_back(row.row);
                break;
            }
        }
    }
    return rows;
}

QStringList EnumerationTree::mimeTypes() const
{
    return {QString::fromLatin1(kMimeType)};
}

QMimeData* EnumerationTree::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    auto* data = new QMimeData;
    // The payload holds only keys, not row data, so the drop side resolves them against the tree
    // table as it reads it at drop time.
    data->setData(QString::fromLatin1(kMimeType), keys_of(items));
    return data;
}

} // namespace tarvolo::app
