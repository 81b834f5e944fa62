#pragma once
// What the two windows that keep machine queues under a name share: "Machine Queue Management
// (Load/Save)" (TMachineLoadSaveMachineQueue) and "Command Line Creation" (TMachineCommandLine).
// A list page shows the kept queues; an editor page shows the machine queue, which the scan
// wizards fill in their CMDLINE mode, and the item's fields. Saving writes the queue folder and
// then the row; deleting takes the folder with the row (cmdline/queue_edits.h).

#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/file_chooser.h"
#include "app/message_dialog.h"
#include "app/wizards/wizard_context.h"
#include "cmdline/queue_edits.h"
#include "review/grid_layout.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;

namespace tarvolo::app {

class QueueGrid;

// Where the "Add Computers Now" items take computers from.
enum class QueueSource
{
    NetworkScanning,
    IpRange,
    ManualInput,
};

struct NamedQueueWindowContext
{
    store::TThreadsDatabaseDM& store;
    DialogPresenter& dialogs;
    FileChooser& files;
    // The queue grid's context (dialogs, and the main window's reaction to a changed queue).
    WizardContext& wizards;
    std::filesystem::path program_folder;
    // The main window's LoadMachineQueueFromSourcePath.
    std::function<cmdline::QueueFileResult(const std::string& name, const std::filesystem::path& parent)> load_queue{};
    // Opens the scan wizard of a source in CMDLINE mode; an empty one leaves its item disabled.
    std::function<void(QueueSource source, QWidget* parent)> add_computers{};
    std::function<bool(QueueSource source)> source_available{};
    // The main window's UpdateControlsDepeningOnProgramState.
    std::function<void()> controls_changed{};
};

// The texts and columns that tell the two windows apart.
struct NamedQueueTexts
{
    cmdline::QueueKind kind = cmdline::QueueKind::SavedQueue;
    QString object_name;
    QString title;
    QString banner_line;
    QString list_header;
    QString editor_header;
    QString add_caption;
    QString save_caption;
    std::string list_empty;
    std::string list_full;
    // "Failed to add ... data to table\r" and the title of the save's error boxes.
    std::string table_failed;
    std::string error_caption;
    // The list grid: the table's columns with their captions (hidden ones too).
    std::vector<review::GridColumn> columns;
};

class TNamedQueueWindow : public QDialog
{
    Q_OBJECT

public:
    // What the main menu command does before the window opens: the list page, add mode, the
    // list's buttons and status bar by its state.
    void open_list();

    // The commands of the buttons and menus (they ask first where the window asks).
    void add_item();
    void edit_item();
    void save_item();
    void back();
    void delete_selected_items();
    void clear_all_items();
    void delete_selected_computers();
    void clear_all_computers();

    bool on_editor() const;
    bool edit_mode() const { return m_edit_mode; }
    QString status_text() const;
    QTreeWidget* list() const { return m_list; }
    QueueGrid* queue_grid() const { return m_queue; }
    QLineEdit* name_field() const { return m_name; }
    // Makes the row of `name` current (and the only one selected); false when there is none.
    bool select_item(const QString& name);
    // The list's context menu as it is built when it opens.
    std::unique_ptr<QMenu> list_menu();
    // The "Add Computers Now" menu.
    QMenu* add_computers_menu() const { return m_add_menu; }

protected:
    TNamedQueueWindow(NamedQueueWindowContext context, NamedQueueTexts texts, QWidget* parent);

    // The item's own fields, below "Name" (a description, a scan method).
    virtual QWidget* detail_widget() = 0;
    virtual std::string detail() const = 0;
    virtual void set_detail(const std::string& text) = 0;
    virtual void clear_detail() = 0;
    // Extra items of the list's context menu, after "Load Machine Queue".
    virtual void add_list_menu_items(QMenu& menu) { (void)menu; }
    // The list's state changed (rows, current row).
    virtual void list_changed() {}

    // Reads the list again and refreshes its buttons and status; keeps `current` current.
    void reload_list(const QString& current = {});
    void refresh_list_buttons();
    void refresh_editor_buttons();
    void set_status(const std::string& text);
    // The current row's name; empty when none.
    std::string current_name() const;
    std::int64_t queue_rows() const;
    void show_list_page();
    void add_list_button(QPushButton* button);
    void add_bottom_button(QWidget* button);
    // Loads the current row's queue; false (its error shown in a plain box) when it fails.
    bool load_current();
    void set_list_busy(bool busy);
    void set_editor_busy(bool busy);
    void export_list(int format);

    NamedQueueWindowContext m_context;
    NamedQueueTexts m_texts;
    cmdline::QueueKind m_kind;
    QVBoxLayout* m_editor_fields = nullptr;

private:
    void build_list_page(QWidget* page);
    void build_editor_page(QWidget* page);
    QString row_name(int row) const;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_list_page = nullptr;
    QWidget* m_editor_page = nullptr;
    QTreeWidget* m_list = nullptr;
    QHBoxLayout* m_list_buttons = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_clear = nullptr;
    std::vector<QPushButton*> m_row_buttons;
    QLineEdit* m_name = nullptr;
    QueueGrid* m_queue = nullptr;
    QToolButton* m_add_computers = nullptr;
    QMenu* m_add_menu = nullptr;
    QPushButton* m_queue_delete = nullptr;
    QPushButton* m_queue_clear = nullptr;
    QHBoxLayout* m_bottom = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_status = nullptr;
    bool m_edit_mode = false;
    // The row being edited.
    std::string m_editing;
};

} // namespace tarvolo::app
