#pragma once
// The tree of the automatic network scan: "ENTIRE NETWORK", its domains and workgroups, and the
// computers found in them. Nodes are dragged out as keys (root, group name, unit Id) that the
// drop side turns into rows of the tree table as it stands then.

#include <QTreeWidget>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "targets/enumeration.h"
#include "targets/enumeration_memory.h"

class QMimeData;

namespace tarvolo::app {

class EnumerationTree final : public QTreeWidget
{
    Q_OBJECT

public:
    static constexpr const char* kMimeType = "application/x-tarvolo-enumeration-nodes";

    explicit EnumerationTree(QWidget* parent);

    // Rebuilds the nodes from the tree table.
    void show_rows(std::span<const targets::TreeRow> rows);
    // One report, placed as the tree table places it.
    void add_unit(const targets::TEnumerationResult& unit);
    // Computers shown.
    int computers() const { return static_cast<int>(m_units.size()); }
    QTreeWidgetItem* root() const { return m_root; }
    // The node of a computer; nullptr when it is not shown.
    QTreeWidgetItem* computer(const std::string& name) const;

    // The keys of these nodes, and the tree-table rows they stand for.
    static QByteArray keys_of(const QList<QTreeWidgetItem*>& items);
    static std::vector<std::int64_t> rows_for(const QByteArray& keys, std::span<const targets::TreeRow> tree);

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;

private:
    QTreeWidgetItem* ensure_root();
    QTreeWidgetItem* ensure_group(const std::string& group);
    void write_unit(QTreeWidgetItem* item, const std::string& name, const std::string& address,
                    const std::string& method, const std::string& location_ou);

    QTreeWidgetItem* m_root = nullptr;
    std::map<std::string, QTreeWidgetItem*> m_groups;
    std::map<int, QTreeWidgetItem*> m_units;
};

} // namespace tarvolo::app
