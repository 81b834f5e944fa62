#pragma once
// "Custom Signatures Database" (TMachineCustomDatabaseThreads): the custom signatures in stored
// order, added through the eight forms of their kinds (TMachineCustomDatabaseAdd...), edited and
// deleted by their position (two entries may share a name), with the shared actions window
// (TMachineCustomDatabaseAddActions) for the removal script and the description. Lines are composed
// and read back by the engine's custom signature code; entries enter the store through its one
// checked entry point.

#include <QDialog>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/file_chooser.h"
#include "app/message_dialog.h"
#include "engine/custom_signature.h"
#include "store/definitions.h"
#include "store/threads_database.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QToolButton;

namespace tarvolo::app {

struct CustomEditorContext
{
    store::TThreadsDatabaseDM& store;
    DialogPresenter& dialogs;
    FileChooser& files;
    // Shows a window modally and answers its result; nullptr: QDialog::exec (tests act here).
    std::function<int(QDialog&)> run_modal{};
};

// The removal script and description of the entry being added or edited, with the removal
// templates (each inserted with its blank selected) and the script variables for reference.
class TMachineCustomDatabaseAddActions final : public QDialog
{
    Q_OBJECT

public:
    explicit TMachineCustomDatabaseAddActions(QWidget* parent = nullptr);

    void set_entry(const QString& script, const QString& description);
    QString script() const;
    QString description() const;
    // Appends the template at `index` as the script's last line, its first blank selected.
    void append_template(int index);

    QPlainTextEdit* script_edit() const { return m_script; }
    QPlainTextEdit* description_edit() const { return m_description; }
    QComboBox* templates() const { return m_templates; }
    QTabWidget* pages() const { return m_pages; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTabWidget* m_pages = nullptr;
    QPlainTextEdit* m_script = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QComboBox* m_templates = nullptr;
};

// One of the eight forms: the name and the fields of its kind, with examples beside each.
class CustomSignatureForm final : public QDialog
{
    Q_OBJECT

public:
    CustomSignatureForm(engine::CustomForm form, CustomEditorContext& context,
                        TMachineCustomDatabaseAddActions& actions, QWidget* parent);

    engine::CustomForm form() const { return m_form; }
    // Add mode: empty fields (the MD5 form keeps its last MD5), root HKEY_CURRENT_USER.
    void begin_add();
    // Edit mode on the entry at `position`: its fields read back from its line.
    void begin_edit(std::size_t position, const store::CustomDefinition& entry);
    bool editing() const { return m_position.has_value(); }

    // Checks and stores the entry; false (the form stays open, nothing lost) when refused.
    bool store_entry();
    // "Fetch MD5": the MD5 of a chosen local file into the MD5 field.
    void fetch_md5();

    QLineEdit* name_edit() const { return m_name; }
    QLineEdit* field_edit(int index) const; // 0..2; nullptr when the form has no such field
    QComboBox* root_box() const { return m_root; }
    QPushButton* store_button() const { return m_store; }

private:
    std::optional<engine::CustomFields> checked_fields();
    void show_actions();

    engine::CustomForm m_form;
    CustomEditorContext& m_context;
    TMachineCustomDatabaseAddActions& m_actions;
    std::optional<std::size_t> m_position;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_fields[3] = {nullptr, nullptr, nullptr};
    QComboBox* m_root = nullptr;
    QPushButton* m_store = nullptr;
};

class TMachineCustomDatabaseThreads final : public QDialog
{
    Q_OBJECT

public:
    explicit TMachineCustomDatabaseThreads(CustomEditorContext context, QWidget* parent = nullptr);
    ~TMachineCustomDatabaseThreads() override;

    // Rereads the entries into the grid and sets the button states.
    void reload();
    void add(engine::CustomForm form);
    void edit_current();
    void delete_selected();
    void clear_all();

    QTableWidget* grid() const { return m_grid; }
    CustomSignatureForm& form_of(engine::CustomForm form);
    TMachineCustomDatabaseAddActions& actions() { return *m_actions; }
    const std::vector<store::CustomDefinition>& entries() const { return m_rows; }
    QPushButton* edit_button() const { return m_edit; }
    QPushButton* delete_button() const { return m_delete; }
    QPushButton* clear_button() const { return m_clear; }

private:
    int run_modal(QDialog& window);
    void update_states();
    void show_context_menu(const QPoint& at);

    CustomEditorContext m_context;
    std::vector<store::CustomDefinition> m_rows;
    TMachineCustomDatabaseAddActions* m_actions = nullptr;
    std::vector<CustomSignatureForm*> m_forms;
    QTableWidget* m_grid = nullptr;
    QToolButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_clear = nullptr;
};

} // namespace tarvolo::app
