#pragma once
// "Scan Computer(s) from Manually Input" (TMachineAddMachinesToMachineQueue): computers typed by
// name on one page, or imported from a .txt / .csv list on the other, added to the machine queue.

#include <filesystem>

#include "app/wizards/queue_wizard_window.h"
#include "dispatch/queue_import.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace tarvolo::app {

class TMachineAddMachinesToMachineQueue final : public TQueueWizardWindow
{
    Q_OBJECT

public:
    TMachineAddMachinesToMachineQueue(WizardContext& context, QWidget* parent = nullptr);

    // "Add Computers" of each page.
    void add_typed_computers();
    void add_imported_computers();
    // Loads a list into the "Computers *" box (bad lines are reported and left out); false when
    // the file cannot be read at all.
    bool load_import_file(const std::filesystem::path& file);

protected:
    void set_inputs_enabled(bool enabled) override;

private:
    QWidget* build_manual_page();
    QWidget* build_import_page();
    void update_add_buttons();
    void browse_import_file();

    QTabWidget* m_pages = nullptr;
    QLineEdit* m_manual_domain = nullptr;
    QPlainTextEdit* m_manual_names = nullptr;
    QCheckBox* m_manual_resolve = nullptr;
    QCheckBox* m_manual_empty = nullptr;
    QPushButton* m_manual_add = nullptr;
    QLineEdit* m_import_file = nullptr;
    QToolButton* m_import_browse = nullptr;
    QLineEdit* m_import_domain = nullptr;
    QPlainTextEdit* m_import_names = nullptr;
    QCheckBox* m_import_resolve = nullptr;
    QCheckBox* m_import_empty = nullptr;
    QPushButton* m_import_add = nullptr;
    dispatch::ImportFormat m_import_format = dispatch::ImportFormat::Text;
};

} // namespace tarvolo::app
