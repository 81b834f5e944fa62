#pragma once
// "Alternate Credentials" (TMachineAlternateCredentials): the stored alternate credentials, one
// per domain or workgroup, with add, edit, delete and clear. Passwords are never shown: the grid
// draws a fixed row of asterisks whatever the password is.

#include <QDialog>
#include <functional>
#include <vector>

#include "app/wizards/alt_credentials_edit.h"
#include "app/wizards/wizard_context.h"
#include "store/alt_credentials.h"

class QAction;
class QPushButton;
class QTableWidget;

namespace tarvolo::app {

class TMachineAlternateCredentials final : public QDialog
{
    Q_OBJECT

public:
    TMachineAlternateCredentials(WizardContext& context, QWidget* parent = nullptr);

    // How the add/edit window is run; the default shows it modally. Answers true when it was
    // confirmed.
    using EditorRunner = std::function<bool(TMachineAlternateCredentialsAdd& editor)>;
    void set_editor_runner(EditorRunner runner) { m_run_editor = std::move(runner); }

    // Reads the rows again; the current row stays where it was when it still exists.
    void reload();
    int rows() const;
    void set_current_row(int row);

    void add_new();
    void edit_item();
    // Both ask first.
    void delete_item();
    void clear_all();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void update_buttons();
    bool run_editor();

    WizardContext& m_context;
    QTableWidget* m_grid = nullptr;
    TMachineAlternateCredentialsAdd* m_editor = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_clear = nullptr;
    QAction* m_edit_action = nullptr;
    QAction* m_delete_action = nullptr;
    QAction* m_clear_action = nullptr;
    std::vector<store::AltCredential> m_rows;
    EditorRunner m_run_editor;
};

} // namespace tarvolo::app
