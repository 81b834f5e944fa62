#pragma once
// The definitions administration: the window of the built-in definitions
// (TMachineThreadsDatabaseForm) with its definition window (TMachineThreadAddModify), and the same
// pair on the signature-update set the set tables point at (TMachineThreadsDatabaseFormSignatureUpdate,
// TMachineThreadAddModifySignatureUpdate). The definition window edits a copy of the definition;
// "Post" stores both of its rows in one transaction through the definitions checker, so a rename
// never orphans a row and a name is never taken twice.

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/message_dialog.h"
#include "store/definitions.h"
#include "store/threads_database.h"

class QAbstractButton;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTabWidget;

namespace tarvolo::app {

struct DefinitionsEditorContext
{
    store::TThreadsDatabaseDM& store;
    DialogPresenter& dialogs;
    // Shows a window modally and answers its result; empty: QDialog::exec (tests act here).
    std::function<int(QDialog&)> run_modal{};
    // A one-line question (caption, prompt); nullopt on Cancel. Empty: QInputDialog.
    std::function<std::optional<QString>(QWidget*, const QString&, const QString&)> ask_text{};
};

// Where "Locate" (exact name) or "Find Nearest" (first name at or after the text, else the last)
// lands in rows sorted by name; nullopt when Locate finds nothing or there are no rows.
std::optional<std::size_t> find_definition_row(const std::vector<store::Definition>& rows, const std::string& text,
                                               bool nearest);

// The search group both windows share: an upper-case field, "Locate" / "Find Nearest".
class DefinitionSearch final : public QWidget
{
    Q_OBJECT

public:
    // `stacked`: the choice under the field (a narrow column).
    DefinitionSearch(QWidget* parent, bool stacked);
    QLineEdit* field() const { return m_field; }
    bool nearest() const;
    void set_nearest(bool nearest);

signals:
    // Enter in the field (the key itself goes no further: no default button is pressed).
    void search(const QString& text, bool nearest);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_field = nullptr;
    QRadioButton* m_locate = nullptr;
    QRadioButton* m_nearest = nullptr;
};

class TMachineThreadAddModify : public QDialog
{
    Q_OBJECT

public:
    TMachineThreadAddModify(DefinitionsEditorContext& context, store::DefinitionSet set, QWidget* parent);

    // A new definition (nothing stored until "Post"); `prepared` fills what is known.
    void begin_add(const store::Definition& prepared);
    // The stored definition named like `definition`.
    void begin_modify(const store::Definition& definition);
    // The rows the window's search moves through (the owner's, sorted by name).
    void set_rows(const std::vector<store::Definition>* rows) { m_rows = rows; }

    // Stores both rows; false (the window keeps what was typed) when refused.
    bool post();
    // The definition as the editors hold it.
    store::Definition edited() const;
    bool adding() const { return !m_original.has_value(); }
    const std::string& stored_name() const { return m_stored_name; }

    QLineEdit* name_edit() const { return m_name; }
    QComboBox* type_box() const { return m_type; }
    QPlainTextEdit* exists_edit() const { return m_exists; }
    QPlainTextEdit* action_edit() const { return m_action; }
    QPlainTextEdit* hkcu_edit() const { return m_hkcu; }
    QPlainTextEdit* hklm_edit() const { return m_hklm; }
    QPlainTextEdit* description_edit() const { return m_description; }
    QComboBox* risk_box() const { return m_risk; }
    QComboBox* update_kind_box() const { return m_kind; }
    QComboBox* detection_templates() const { return m_detection_templates; }
    QComboBox* removal_templates() const { return m_removal_templates; }
    QDateEdit* added_picker() const { return m_added; }
    QDateEdit* modified_picker() const { return m_modified; }
    QTabWidget* pages() const { return m_pages; }
    DefinitionSearch* search() const { return m_search; }
    QPushButton* post_button() const { return m_post; }

signals:
    // A definition was stored (the owner rereads its rows).
    void stored(const QString& name);
    // "Execute SQL Query".
    void search_removal_info();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void show_definition(const store::Definition& definition);
    void go_to(const QString& text, bool nearest);

    DefinitionsEditorContext& m_context;
    store::DefinitionSet m_set;
    const std::vector<store::Definition>* m_rows = nullptr;
    std::optional<store::Definition> m_original; // nullopt: adding
    std::string m_stored_name;
    std::string m_added_text;
    std::string m_modified_text;
    QLineEdit* m_name = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_linked_name = nullptr;
    QLineEdit* m_linked_type = nullptr;
    QDateEdit* m_added = nullptr;
    QDateEdit* m_modified = nullptr;
    QPlainTextEdit* m_exists = nullptr;
    QPlainTextEdit* m_action = nullptr;
    QPlainTextEdit* m_hkcu = nullptr;
    QPlainTextEdit* m_hklm = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QComboBox* m_risk = nullptr;
    QComboBox* m_kind = nullptr;
    QComboBox* m_detection_templates = nullptr;
    QComboBox* m_removal_templates = nullptr;
    QTabWidget* m_pages = nullptr;
    DefinitionSearch* m_search = nullptr;
    QPushButton* m_post = nullptr;
};

class TMachineThreadAddModifySignatureUpdate final : public TMachineThreadAddModify
{
    Q_OBJECT

public:
    TMachineThreadAddModifySignatureUpdate(DefinitionsEditorContext& context, QWidget* parent)
        : TMachineThreadAddModify(context, store::DefinitionSet::SignatureUpdate, parent)
    {}
};

class TMachineThreadsDatabaseForm : public QDialog
{
    Q_OBJECT

public:
    explicit TMachineThreadsDatabaseForm(DefinitionsEditorContext context, QWidget* parent = nullptr)
        : TMachineThreadsDatabaseForm(std::move(context), store::DefinitionSet::BuiltIn, parent)
    {}
    ~TMachineThreadsDatabaseForm() override;

    // Rereads the rows, keeps the current definition in view (or `select` when given).
    void reload(const std::string& select = {});
    void add_definition();
    void modify_definition();
    void delete_selected();
    void assign_random_to_all();
    void assign_random_to_selected();
    void empty_table(); // the set editor's "&Empty Table"
    void go_to(const QString& text, bool nearest);
    void open_removal_search();

    const std::vector<store::Definition>& rows() const { return m_rows; }
    // The current definition's row in rows(); nullopt when there is none.
    std::optional<std::size_t> current_row() const;
    QTableWidget* grid() const { return m_grid; }
    QTableWidget* removal_grid() const { return m_removal; }
    QProgressBar* risk_bar() const { return m_risk; }
    QLabel* count_label() const { return m_count; }
    DefinitionSearch* search() const { return m_search; }
    TMachineThreadAddModify& definition_window() { return *m_editor; }
    QTabWidget* pages() const { return m_pages; }

protected:
    TMachineThreadsDatabaseForm(DefinitionsEditorContext context, store::DefinitionSet set, QWidget* parent);
    void showEvent(QShowEvent* event) override;

private:
    bool for_update_set() const { return m_set == store::DefinitionSet::SignatureUpdate; }
    int run_modal(QDialog& window);
    void show_current();
    void update_title();
    void update_states();
    void say(const std::string& text, const std::string& caption);
    std::vector<std::string> selected_names() const;
    void count_changed(std::size_t count);
    std::optional<QString> ask_text(const QString& caption, const QString& prompt);

    DefinitionsEditorContext m_context;
    store::DefinitionSet m_set;
    std::vector<store::Definition> m_rows;
    TMachineThreadAddModify* m_editor = nullptr;
    QDialog* m_removal_search = nullptr;
    DefinitionSearch* m_search = nullptr;
    QLabel* m_count = nullptr;
    QProgressBar* m_risk = nullptr;
    QTableWidget* m_grid = nullptr;
    QTabWidget* m_pages = nullptr;
    QTableWidget* m_removal = nullptr;
    QPlainTextEdit* m_hkcu = nullptr;
    QPlainTextEdit* m_hklm = nullptr;
    QPlainTextEdit* m_description = nullptr;
    std::vector<QAbstractButton*> m_row_buttons; // need a current definition
};

class TMachineThreadsDatabaseFormSignatureUpdate final : public TMachineThreadsDatabaseForm
{
    Q_OBJECT

public:
    explicit TMachineThreadsDatabaseFormSignatureUpdate(DefinitionsEditorContext context, QWidget* parent = nullptr)
        : TMachineThreadsDatabaseForm(std::move(context), store::DefinitionSet::SignatureUpdate, parent)
    {}
};

} // namespace tarvolo::app
