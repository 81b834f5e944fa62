// The alternate-credentials windows, the selection of built-in signatures, and the window pictures.
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <cstdlib>
#include <fstream>

#include "app/wizards/alt_credentials_edit.h"
#include "app/wizards/alt_credentials_window.h"
#include "app/wizards/selection_window.h"
#include "app/wizards/wizard_snapshots.h"
#include "settings/secret_box.h"
#include "store/schema.h"
#include "wizard_fixture.h"

namespace tarvolo::app::wizard_test {
namespace {

// Adds helpers over WizardTest. They read the credentials back, both through the settings' secret
// box and as the raw stored text, and they fill and confirm the add window the way a user would.
class CredentialWindows : public WizardTest
{
protected:
    std::vector<store::AltCredential> stored()
    {
        // Reading through the settings' secret box gives back usable passwords, which the tests
        // compare with what was typed. If the read fails, a non-fatal failure is recorded and an
        // empty list comes back, so the callers' size checks fail instead of indexing into
        // nothing.
        auto rows = store::read_alt_credentials(session(), m_settings->secret_box());
        EXPECT_TRUE(rows.ok()) << rows.status();
        return rows.ok() ? *rows : std::vector<store::AltCredential>{};
    }

    // The Password column as it lies in the store.
    std::vector<std::string> raw_passwords()
    {
        std::vector<std::string> out;
        // This query goes around the secret box and reads the Password column of the
        // AltCredentials table as it lies in the store. That lets a test check the text on disk
        // rather than the revealed value.
        const auto sql =
            "SELECT \"Password\" FROM " + store::qualified_name(store::table_def(store::Table::AltCredentials));
        EXPECT_TRUE(session()
                        .query(sql, {},
                               [&](std::span<const std::string>, std::span<const store::Cell> cells) {
                                   out.push_back(cells[0].to_text());
                                   return true;
                               })
                        .ok());
        return out;
    }

    // Each field is found by its object name. The description defaults to empty, so add() leaves
    // it blank.
    void fill(TMachineAlternateCredentialsAdd& editor, const char* domain, const char* user, const char* password,
              const char* description = "")
    {
        child<QLineEdit>(editor, "EditDomain")->setText(QString::fromLatin1(domain));
        child<QLineEdit>(editor, "EditUserName")->setText(QString::fromLatin1(user));
        child<QLineEdit>(editor, "EditPassword")->setText(QString::fromLatin1(password));
        child<QLineEdit>(editor, "EditDescription")->setText(QString::fromLatin1(description));
    }

    void add(const char* domain, const char* user, const char* password)
    {
        // confirm() is called without showing the window or pressing its button. The domain is
        // streamed into the failure message so a failed call shows which add went wrong.
        TMachineAlternateCredentialsAdd editor(*m_context);
        fill(editor, domain, user, password);
        editor.confirm();
        ASSERT_EQ(editor.result(), QDialog::Accepted) << domain;
    }
};

TEST_F(CredentialWindows, AddStoresTheCredentialWithItsPasswordSealed)
{
    TMachineAlternateCredentialsAdd editor(*m_context);
    auto* confirm = child<QPushButton>(editor, "ConfirmButton");
    EXPECT_EQ(confirm->text(), "&Add");
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_EQ(child<QLineEdit>(editor, "EditPassword")->echoMode(), QLineEdit::Password);
    // Domain, user and description are filled but the password is empty, and Confirm stays
    // disabled. It is enabled only once the password is typed.
    fill(editor, "CORP", "admin", "", "main office");
    EXPECT_FALSE(confirm->isEnabled());
    child<QLineEdit>(editor, "EditPassword")->setText(QStringLiteral("Pa55word!"));
    ASSERT_TRUE(confirm->isEnabled());
    editor.show();
    // Pressing the button, rather than calling confirm(), also checks that the button is wired to
    // the same confirmation.
    confirm->click();

    EXPECT_EQ(editor.result(), QDialog::Accepted);
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Domain, "CORP");
    EXPECT_EQ(rows[0].UserName, "admin");
    EXPECT_EQ(rows[0].Password.reveal(), "Pa55word!");
    EXPECT_EQ(rows[0].Description, "main office");
    const auto raw = raw_passwords();
    ASSERT_EQ(raw.size(), 1u);
    // Two checks on the stored text: it is sealed as SecretBox::is_sealed sees it, and the typed
    // password appears nowhere inside it.
    EXPECT_TRUE(settings::SecretBox::is_sealed(raw[0]));
    EXPECT_EQ(raw[0].find("Pa55word!"), std::string::npos);
}

TEST_F(CredentialWindows, ADomainThatExistsIsRefusedAndTheWindowStays)
{
    add("CORP", "admin", "one");
    TMachineAlternateCredentialsAdd editor(*m_context);
    // "corp" collides with the stored "CORP", so the domain check ignores case. The refused window
    // stays open, and the first row keeps its password "one".
    fill(editor, "corp", "other", "two");
    editor.show();
    editor.confirm();
    EXPECT_TRUE(editor.isVisible());
    const MessageRequest* error = m_dialogs.find("Domain-Workgroup Already Exists");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text, "Domain/Workgroup already exists!\r");
    EXPECT_EQ(error->icon, IconKind::Error);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].Password.reveal(), "one");
}

TEST_F(CredentialWindows, TheListNeverShowsAPasswordAndEditsDeletesAndClears)
{
    add("CORP", "admin", "Secret-1");
    add("LAB", "root", "x");
    TMachineAlternateCredentials window(*m_context);
    auto* grid = child<QTableWidget>(window, "CredentialsGrid");
    ASSERT_EQ(window.rows(), 2);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Domain/Workgroup");
    EXPECT_EQ(grid->item(0, 1)->text(), "admin");
    for (int row = 0; row < grid->rowCount(); ++row) {
        // Both "Secret-1" and "x" are shown as eight asterisks, so the mask does not give away a
        // password's length. The inner loop checks that no cell of any row or column holds the
        // plain password.
        EXPECT_EQ(grid->item(row, 2)->text(), "********"); // same mask whatever the length
        for (int column = 0; column < grid->columnCount(); ++column) {
            EXPECT_FALSE(grid->item(row, column)->text().contains(QStringLiteral("Secret-1")));
        }
    }

    // Edit: the window comes filled (password masked) and writes into the same row.
    window.set_editor_runner([&](TMachineAlternateCredentialsAdd& editor) {
        EXPECT_TRUE(editor.editing());
        EXPECT_EQ(child<QPushButton>(editor, "ConfirmButton")->text(), "&Edit");
        EXPECT_EQ(child<QLineEdit>(editor, "EditUserName")->text(), "admin");
        EXPECT_EQ(child<QLineEdit>(editor, "EditPassword")->echoMode(), QLineEdit::Password);
        child<QLineEdit>(editor, "EditUserName")->setText(QStringLiteral("backup"));
        child<QLineEdit>(editor, "EditPassword")->setText(QStringLiteral("Secret-2"));
        editor.confirm();
        return editor.result() == QDialog::Accepted;
    });
    // Row 0 is the CORP row, as the "admin" in its second column shows. edit_item() hands the
    // editor to the runner set above, and that runner answers whether the edit was accepted.
    window.set_current_row(0);
    window.edit_item();
    auto rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Domain, "CORP");
    EXPECT_EQ(rows[0].UserName, "backup");
    EXPECT_EQ(rows[0].Password.reveal(), "Secret-2");
    EXPECT_EQ(grid->item(0, 1)->text(), "backup");

    // Delete asks; No keeps the row.
    m_dialogs.answers = {YesNo::No};
    // Only one No is queued. The first delete consumes it and the row stays. The second delete
    // finds no queued answer and the row is removed, so an answer that is not queued lets the
    // delete through.
    window.set_current_row(1);
    window.delete_item();
    EXPECT_EQ(stored().size(), 2u);
    window.delete_item();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].Domain, "CORP");
    EXPECT_EQ(m_dialogs.find("Selected Item")->text, "Do you want to delete selected item?\r");

    // No answer is queued here either, and every row goes. With an empty grid only AddNew stays
    // enabled.
    window.clear_all();
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(m_dialogs.find("Clear All Items")->text, "Do you want to clear all items?\r");
    EXPECT_EQ(window.rows(), 0);
    EXPECT_FALSE(child<QPushButton>(window, "EditItem")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(window, "DeleteItem")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(window, "ClearAll")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(window, "AddNew")->isEnabled());
}

TEST_F(CredentialWindows, ConfirmingWithAnEmptyRequiredFieldWritesNothing)
{
    add("CORP", "admin", "one");
    TMachineAlternateCredentialsAdd editor(*m_context);
    // Clearing a required field while editing an existing row gives the "Fill Required Fields"
    // message, leaves the dialog unaccepted and keeps the stored user name unchanged.
    editor.start_edit(stored()[0]);
    child<QLineEdit>(editor, "EditUserName")->clear();
    editor.confirm();
    ASSERT_NE(m_dialogs.find("Fill Required Fields"), nullptr);
    EXPECT_EQ(m_dialogs.find("Fill Required Fields")->text, "Please fill required fields!\r");
    EXPECT_NE(editor.result(), QDialog::Accepted);
    EXPECT_EQ(stored()[0].UserName, "admin");
}

// ---- selection of built-in signatures -----------------------------------------------------------

TEST_F(WizardTest, TheSelectionAnswersTheSelectedNamesInSelectionOrder)
{
    // Status rows of an earlier scan are emptied by a confirmed selection.
    const auto columns = store::table_def(store::Table::Status).appended_columns().size();
    // A Status row is written with "x" in every appended column, so that emptying the table on a
    // confirmed selection can be seen.
    ASSERT_TRUE(session().append(store::Table::Status, std::vector<store::Cell>(columns, store::Cell("x"))).ok());

    TFrmSelectionThread window(*m_context);
    ASSERT_EQ(window.rows(), rows(store::Table::Threads));
    ASSERT_GE(window.rows(), 3);
    auto* scan = child<QPushButton>(window, "ScanSelected");
    EXPECT_FALSE(scan->isEnabled());
    QTableWidget* grid = window.grid();
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Threat Name");
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Type");
    // The cell click is emitted by hand to enable Scan Selected. The rows are then selected
    // separately through the selection model.
    emit grid->cellClicked(2, 0);
    EXPECT_TRUE(scan->isEnabled());

    auto* selection = grid->selectionModel();
    // Row 2 is selected before row 0. The answer {row 2, row 0} shows that names come in selection
    // order, not grid order.
    selection->select(grid->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(grid->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window.show();
    scan->click();

    EXPECT_TRUE(window.confirmed());
    EXPECT_EQ(window.selected_names(), (std::vector<std::string>{grid->item(2, 0)->text().toStdString(),
                                                                 grid->item(0, 0)->text().toStdString()}));
    // A confirmed selection clears the grid's selection and empties Status; the row written above
    // leaves the count at 0.
    EXPECT_TRUE(grid->selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(rows(store::Table::Status), 0);

    // Opened again and closed without "Scan Selected": no choice.
    window.reload();
    // reload() forgets the earlier confirmation and disables the button again. Closing with
    // reject() then leaves nothing confirmed.
    EXPECT_FALSE(window.confirmed());
    EXPECT_FALSE(scan->isEnabled());
    window.show();
    window.reject();
    EXPECT_FALSE(window.confirmed());
}

TEST_F(WizardTest, TheFilterNarrowsTheListAndTickedThreatsComeInTheOrderTheyWereTicked)
{
    TFrmSelectionThread window(*m_context);
    ASSERT_GE(window.rows(), 3);
    QTableWidget* grid = window.grid();
    auto* scan = child<QPushButton>(window, "ScanSelected");
    const QString first = grid->item(0, 0)->text();
    const QString last = grid->item(window.rows() - 1, 0)->text();

    // The last row's name is typed in lower case. At least one row stays visible but not all of
    // them. Row 0 stays visible only if its own name contains that text, ignoring case.
    window.filter()->setText(last.toLower());
    int shown = 0;
    for (int row = 0; row < window.rows(); ++row) {
        shown += grid->isRowHidden(row) ? 0 : 1;
    }
    EXPECT_GE(shown, 1);
    EXPECT_LT(shown, window.rows());
    EXPECT_FALSE(grid->isRowHidden(window.rows() - 1)) << "the filter ignores case";
    EXPECT_TRUE(grid->isRowHidden(0) || first.contains(last, Qt::CaseInsensitive));

    EXPECT_FALSE(scan->isEnabled());
    // A tick on the visible last row is enough to enable the button, with no row selected.
    grid->item(window.rows() - 1, 0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(scan->isEnabled()) << "a tick is a choice";
    // Clearing the filter keeps the earlier tick. Row 1 is ticked and then unticked, so it is left
    // out. The answer {last, first} follows the order the ticks were made in.
    window.filter()->clear();
    grid->item(0, 0)->setCheckState(Qt::Checked);
    grid->item(1, 0)->setCheckState(Qt::Checked);
    grid->item(1, 0)->setCheckState(Qt::Unchecked);
    window.show();
    scan->click();
    EXPECT_TRUE(window.confirmed());
    EXPECT_EQ(window.selected_names(), (std::vector<std::string>{last.toStdString(), first.toStdString()}));

    window.reload();
    // A fresh opening drops every tick and empties the filter text.
    EXPECT_EQ(grid->item(0, 0)->checkState(), Qt::Unchecked) << "a new opening starts without ticks";
    EXPECT_TRUE(window.filter()->text().isEmpty());
}

// ---- pictures -----------------------------------------------------------------------------------

TEST_F(WizardTest, EveryWindowCanBeGrabbedToAPicture)
{
    // A queue and a stored credential are added so that the windows with lists have rows in their
    // pictures.
    fill_queue({"WS1", "WS2"}, "CORP");
    ASSERT_TRUE(store::put_alt_credential(session(), m_settings->secret_box(),
                                          {"CORP", "admin", settings::Secret("pw"), "main office"})
                    .ok());
    // TARVOLO_WIZARD_PICTURES keeps the pictures somewhere to look at.
    const char* keep = std::getenv("TARVOLO_WIZARD_PICTURES");
    const std::filesystem::path folder = keep != nullptr ? std::filesystem::path(keep) : m_dir.path() / "pictures";
    const SnapshotResult result = grab_wizard_windows(*m_context, folder);
    // The streamed message is evaluated only when the expectation fails. front() therefore runs
    // only when failures is not empty.
    EXPECT_TRUE(result.failures.empty()) << result.failures.front();
    // Each picture written must begin with the standard PNG signature. The letters "PNG" sit in
    // bytes 1 to 3, after a first byte that is not text.
    ASSERT_EQ(result.written.size(), 10u);
    for (const auto& file : result.written) {
        std::ifstream in(file, std::ios::binary);
        char magic[4] = {};
        in.read(magic, 4);
        EXPECT_EQ(std::string(magic + 1, 3), "PNG") << file;
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "TMachineScanDomainsForMalware.png"));
}

} // namespace
} // namespace tarvolo::app::wizard_test
