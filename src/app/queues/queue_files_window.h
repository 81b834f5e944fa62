#pragma once
// "Machine Queue Management (Load/Save)" (TMachineLoadSaveMachineQueue): machine queues kept
// under a name and a description in "Machine Queue Database", loaded back into the machine queue,
// and scanned at once with one of the four scan items.

#include <functional>

#include "app/queues/named_queue_window.h"
#include "dispatch/scan_choice.h"

class QLineEdit;
class QToolButton;

namespace tarvolo::app {

class TMachineLoadSaveMachineQueue final : public TNamedQueueWindow
{
    Q_OBJECT

public:
    // `start_scan` starts the job of a scan item (the main window's ScanAndRemoveAfterwards...).
    TMachineLoadSaveMachineQueue(NamedQueueWindowContext context, std::function<void(dispatch::ScanChoice)> start_scan,
                                 QWidget* parent = nullptr);

    // "Load Machine Queue".
    void load_item();
    // A scan item: loads the current row's queue, starts the job and closes. A queue that does
    // not load starts nothing.
    void scan_item(dispatch::ScanChoice choice);
    QLineEdit* description_field() const { return m_description; }
    QToolButton* scan_now() const { return m_scan_now; }

protected:
    QWidget* detail_widget() override;
    std::string detail() const override;
    void set_detail(const std::string& text) override;
    void clear_detail() override;
    void add_list_menu_items(QMenu& menu) override;
    void list_changed() override;

private:
    // The four scan items, captions and states from the store's counts.
    void fill_scan_items(QMenu& menu, bool disable_all);

    std::function<void(dispatch::ScanChoice)> m_start_scan;
    QLineEdit* m_description = nullptr;
    QToolButton* m_scan_now = nullptr;
    QMenu* m_scan_menu = nullptr;
};

} // namespace tarvolo::app
