#pragma once
// "Custom Scanning (Service/File/Registry)" (TMachineCustomScanning): the custom scanning rules on
// three pages, each rule addressed by its position, with the add/edit dialogs of the three kinds
// (TMachineCustomScanningAddEdit...). Names stay unique per table (exact case); a rename onto a
// taken name is refused before the store's index would fail.

#include <QDialog>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/message_dialog.h"
#include "store/custom_rule_edits.h"
#include "store/threads_database.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace tarvolo::app {

// A rule of any kind as its dialog holds it: name, then the kind's fields (service name; root, key,
// value; file name).
struct RuleFields
{
    std::string name;
    std::vector<std::string> fields;
    bool active = true;
};

class CustomRuleDialog final : public QDialog
{
    Q_OBJECT

public:
    CustomRuleDialog(store::RuleKind kind, store::TThreadsDatabaseDM& store, DialogPresenter& dialogs, QWidget* parent);

    void begin_add();
    void begin_edit(std::size_t position, const RuleFields& rule);
    // Checks and stores; false (the dialog stays open) when refused.
    bool store_rule();

    QLineEdit* name_edit() const { return m_name; }
    QLineEdit* field_edit(int index) const; // service name / key, value / file name
    QComboBox* root_box() const { return m_root; }
    QCheckBox* active_box() const { return m_active; }
    QPushButton* ok_button() const { return m_ok; }

private:
    store::RuleKind m_kind;
    store::TThreadsDatabaseDM& m_store;
    DialogPresenter& m_dialogs;
    std::optional<std::size_t> m_position;
    QLineEdit* m_name = nullptr;
    std::vector<QLineEdit*> m_fields;
    QComboBox* m_root = nullptr;
    QCheckBox* m_active = nullptr;
    QPushButton* m_ok = nullptr;
};

class TMachineCustomScanning final : public QDialog
{
    Q_OBJECT

public:
    TMachineCustomScanning(store::TThreadsDatabaseDM& store, DialogPresenter& dialogs,
                           std::function<int(QDialog&)> run_modal = {}, QWidget* parent = nullptr);

    // Rereads every page and opens on "Services".
    void reload();
    void show_page(store::RuleKind kind);
    void add_item();
    void edit_item();
    void delete_items();
    void clear_all();

    store::RuleKind current_kind() const;
    QTableWidget* grid(store::RuleKind kind) const;
    CustomRuleDialog& dialog(store::RuleKind kind) const;
    const std::vector<RuleFields>& rules(store::RuleKind kind) const;
    QString status_text() const;
    QPushButton* button(store::RuleKind kind, int index) const; // 0 add, 1 edit, 2 delete, 3 clear

private:
    struct Page
    {
        QTableWidget* grid = nullptr;
        std::array<QPushButton*, 4> buttons{};
        CustomRuleDialog* dialog = nullptr;
        std::vector<RuleFields> rules;
    };
    Page& page(store::RuleKind kind) { return m_pages[static_cast<std::size_t>(kind)]; }
    const Page& page(store::RuleKind kind) const { return m_pages[static_cast<std::size_t>(kind)]; }
    void read_page(store::RuleKind kind);
    void update_states();
    void say(const QString& text);

    store::TThreadsDatabaseDM& m_store;
    DialogPresenter& m_dialogs;
    std::function<int(QDialog&)> m_run_modal;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_status = nullptr;
    std::array<Page, 3> m_pages{};
};

} // namespace tarvolo::app
