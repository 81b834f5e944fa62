#pragma once
// "Automatic Network Scanning" (TMachineNetworkEnumeration): finds the computers of the network
// with the enumeration engine in the background, shows them live in a tree kept in the store, and
// moves them into the machine queue by drag and drop or all at once.

#include <QPointer>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "app/wizards/queue_wizard_window.h"
#include "targets/enum_computers.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QMimeData;
class QRadioButton;
class QSpinBox;
class QToolBar;

namespace tarvolo::app {

class EnumerationTree;

class TMachineNetworkEnumeration final : public TQueueWizardWindow
{
    Q_OBJECT

public:
    TMachineNetworkEnumeration(WizardContext& context, QWidget* parent = nullptr);
    ~TMachineNetworkEnumeration() override;

    // What opening does: the grid table rebuilt from the tree table, the tree read and collapsed.
    void prepare_opening();

    // "Scan Network Now": asks before it empties a queue that holds computers.
    void scan_network_now();
    void cancel_scan();
    bool scanning() const { return m_scanning; }
    // "Add All Computers to Machine Queue" (replaces the queue).
    void add_all_to_queue();
    // The tree's "Delete Selected" and "Clear All" (they ask first).
    void delete_selected_nodes();
    void clear_all_nodes();
    // Nodes dropped on the queue grid; false when nothing was added.
    bool drop_nodes(const QMimeData& data);

    EnumerationTree* tree() const { return m_tree; }
    // The first status panel ("Found: ... units").
    QString found_text() const;
    // Closing (Close, Escape) is refused while a search runs.
    void reject() override;

protected:
    void set_inputs_enabled(bool enabled) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* build_options();
    void show_tree_menu(const QPoint& at);
    // The queue grid's menu: the scan choices (NORMAL mode) above its own items, or the line
    // saying the queue is empty.
    bool add_queue_menu_items(QMenu& menu);
    void reload_tree();
    void update_method_options();
    void take_reports();
    void finish(bool stopped);
    bool refuse_while_scanning();
    void queue_edited();

    EnumerationTree* m_tree = nullptr;
    QToolBar* m_tools = nullptr;
    QAction* m_scan_action = nullptr;
    QAction* m_cancel_action = nullptr;
    QWidget* m_options = nullptr;
    QRadioButton* m_browse = nullptr;
    QRadioButton* m_directory = nullptr;
    QSpinBox* m_timeout = nullptr;
    QSpinBox* m_threads = nullptr;
    QCheckBox* m_online_only = nullptr;
    QCheckBox* m_resolve = nullptr;
    QGroupBox* m_directory_options = nullptr;
    QCheckBox* m_ou_location = nullptr;
    QCheckBox* m_netbios = nullptr;
    QLabel* m_found = nullptr;

    bool m_scanning = false;
    std::atomic<bool> m_cancel{false};
    std::mutex m_mutex;
    std::vector<targets::TEnumerationResult> m_reports; // handed over by the search, taken here
    std::unique_ptr<targets::TEnumComputers> m_search;
};

} // namespace tarvolo::app
