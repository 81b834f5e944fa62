// The definitions administration windows: the built-in definitions with their definition window,
// and the set editor on the signature-update set, driven as a maintainer would; each window is
// grabbed to a picture.

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <cstdlib>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "app/definitions_window.h"
#include "app_fixture.h"
#include "engine/script_lint.h"
#include "store/definition_edits.h"
#include "store/risk_level.h"

namespace tarvolo::app::test {
namespace {

using store::Definition;
using store::DefinitionSet;

class DefinitionsWindowTest : public ConsoleTest
{
protected:
    void SetUp() override
    {
        open_console();
        // Emptying the built-in set first leaves the three seeded names as the only rows. The
        // title "3 Threads in Database" and the row index used by the risk-bar click depend on
        // that.
        ASSERT_TRUE(store::empty_definition_set(*m_store->session(), DefinitionSet::BuiltIn).ok());
        // In name order these are ADWARE.ALPHA, BACKDOOR.B, ZETA, and the search cases below rely
        // on that order.
        for (const char* name : {"ADWARE.ALPHA", "BACKDOOR.B", "ZETA"}) {
            put(DefinitionSet::BuiltIn, name);
        }
    }

    // Builds a TROJAN at risk 3 whose exists and action lists both name
    // %programfiles%\Bad\<name>.exe. UpdateKind is "Add" only for the signature-update set and
    // empty for the built-in one. The row is stored through add_definition with the definition
    // checker, and a failed report ends the test with its summary.
    void put(DefinitionSet set, const std::string& name)
    {
        Definition d;
        d.ThreadName = name;
        d.TypeName = "TROJAN";
        d.RiskLevel = "3";
        d.ExistsList = "[EXISTS_FILE]=%programfiles%\\Bad\\" + name + ".exe";
        d.ActionList = "[FILE_DEL]=%programfiles%\\Bad\\" + name + ".exe";
        d.UpdateKind = set == DefinitionSet::SignatureUpdate ? "Add" : "";
        const auto report = store::add_definition(*m_store->session(), set, d, engine::definition_checker());
        ASSERT_TRUE(report.ok()) << report.summary();
    }

    // Stands in for the user. The modal runner hands each dialog to m_modal when one is set and
    // returns 0 in every case. The question prompt returns whatever m_answer holds at the moment
    // it is asked.
    DefinitionsEditorContext editor_context()
    {
        return DefinitionsEditorContext{*m_store, m_dialogs,
                                        [this](QDialog& window) {
                                            if (m_modal) {
                                                m_modal(window);
                                            }
                                            return 0;
                                        },
                                        [this](QWidget*, const QString&, const QString&) { return m_answer; }};
    }

    // The picture goes to $TARVOLO_TEST_PICTURES when set (to look at it), else to the test's folder.
    void grab(QWidget& window, const char* name)
    {
        // Showing the window and running pending events before the grab lets it lay out. It is
        // hidden again afterwards, so callers that need it visible must show it again.
        window.show();
        QApplication::processEvents();
        const char* keep = std::getenv("TARVOLO_TEST_PICTURES");
        const std::filesystem::path folder = keep != nullptr ? std::filesystem::path(keep) : m_dir.path();
        EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
        window.hide();
    }

    std::string current_name(const TMachineThreadsDatabaseForm& window)
    {
        // With no current row the result is the empty string, which matches none of the seeded
        // names.
        const auto row = window.current_row();
        return row ? window.rows()[*row].ThreadName : std::string();
    }

    // Left empty, any dialog the window opens returns at once untouched.
    std::function<void(QDialog&)> m_modal;
    // Empty until a test sets it; the set-editor test first answers an empty string, then
    // "backdoor.b".
    std::optional<QString> m_answer;
};

// Each case first moves to a known row, so a search that does not move ("stays") can be told apart
// from one that lands on its starting row.
TEST_F(DefinitionsWindowTest, LocateAndFindNearestMoveAsTheNameOrderSays)
{
    TMachineThreadsDatabaseForm window(editor_context());
    EXPECT_EQ(window.windowTitle(), "3 Threads in Database");
    int opened = 0; // Enter in the search field presses no button
    m_modal = [&opened](QDialog&) { ++opened; };
    window.show(); // a hidden window's buttons are never pressed
    // The text typed, nearest mode or exact locate, the row to start from, and the row expected
    // after Enter.
    struct Case
    {
        const char* text;
        bool nearest;
        const char* from;
        const char* lands;
    };
    // Nearest lands on the first name not before the text: "C" from ADWARE.ALPHA skips BACKDOOR.B
    // and lands on ZETA. Exact locate needs the whole name, so "BACKDOOR" finds nothing.
    const std::vector<Case> cases = {
        {"AD", true, "ZETA", "ADWARE.ALPHA"},
        {"B", true, "ZETA", "BACKDOOR.B"},
        {"C", true, "ADWARE.ALPHA", "ZETA"},
        {"ZZZ", true, "ADWARE.ALPHA", "ZETA"}, // past the last name: the last
        {"BACKDOOR.B", false, "ZETA", "BACKDOOR.B"},
        {"BACKDOOR", false, "ZETA", "ZETA"}, // no exact name: stays
    };
    for (const auto& c : cases) {
        window.go_to(QString::fromLatin1(c.from), false);
        // ASSERT rather than EXPECT: if the start row is wrong, the landing check says nothing.
        ASSERT_EQ(current_name(window), c.from);
        window.search()->set_nearest(c.nearest);
        window.search()->field()->setText(QString::fromLatin1(c.text));
        // A Return key press is sent straight to the search field, as the keyboard would deliver
        // it.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(window.search()->field(), &enter);
        EXPECT_EQ(current_name(window), c.lands) << c.text << (c.nearest ? " nearest" : " locate");
    }
    // Zero shows that no case opened a dialog.
    EXPECT_EQ(opened, 0);
}

// Add through the definition window: an untouched template blank is refused with what was typed
// kept; once filled, both rows go in together and the title counts them.
TEST_F(DefinitionsWindowTest, AddRefusesATemplateBlankThenStoresBothRows)
{
    TMachineThreadsDatabaseForm window(editor_context());
    bool refused_first = false;
    // Plays the user inside the add dialog across two posts.
    m_modal = [&](QDialog& dialog) {
        auto& editor = dynamic_cast<TMachineThreadAddModify&>(dialog);
        EXPECT_EQ(editor.objectName(), "TMachineThreadAddModify");
        // The detection template list starts on its first entry.
        EXPECT_EQ(editor.detection_templates()->currentIndex(), 0);
        editor.name_edit()->setText("MIDDLE.WORM");
        editor.type_box()->setCurrentText("WORM");
        editor.exists_edit()->setPlainText("[EXISTS_FILE]=%programfiles%\\Mid\\mid.exe");
        editor.removal_templates()->activated(0); // "[FILE_DEL]=%winsys%\<<file name>>"
        EXPECT_TRUE(editor.action_edit()->textCursor().selectedText().startsWith("<<"));
        // The first post still holds the selected "<<" blank in the action list. It must be
        // refused with a "Definition Info" message, leaving the dialog in adding mode with the
        // typed name in place.
        editor.post_button()->click();
        refused_first = m_dialogs.was_asked("Definition Info");
        EXPECT_TRUE(editor.adding());
        EXPECT_EQ(editor.name_edit()->text(), "MIDDLE.WORM");
        // Typing replaces the selected blank.
        editor.action_edit()->insertPlainText("mid.exe");
        editor.risk_box()->setCurrentText("4");
        editor.show();
        grab(editor, "definition_window.png");
        // This second post succeeds, which takes the dialog out of adding mode.
        editor.post_button()->click();
        EXPECT_FALSE(editor.adding());
    };
    // The modal runs inside this call, so refused_first is already set when it returns.
    window.add_definition();
    EXPECT_TRUE(refused_first);
    auto stored = store::find_definition(*m_store->session(), DefinitionSet::BuiltIn, "MIDDLE.WORM");
    ASSERT_TRUE(stored.ok());
    // The template prefix stays and the blank becomes the typed file, giving %winsys%\mid.exe. No
    // description was typed, so the stored one is "Description pending", and the store fills
    // DateAdded.
    EXPECT_EQ(stored->ActionList, "[FILE_DEL]=%winsys%\\mid.exe");
    EXPECT_EQ(stored->ExistsList, "[EXISTS_FILE]=%programfiles%\\Mid\\mid.exe");
    EXPECT_EQ(stored->MalwareDescriptions, "Description pending");
    EXPECT_EQ(stored->RiskLevel, "4");
    EXPECT_FALSE(stored->DateAdded.empty());
    // The title recounts to 4 and the new row becomes current.
    EXPECT_EQ(window.windowTitle(), "4 Threads in Database");
    EXPECT_EQ(current_name(window), "MIDDLE.WORM");
    grab(window, "definitions_window.png");
}

// Modify renames both rows; a rename onto a taken name is refused and nothing changes.
TEST_F(DefinitionsWindowTest, ModifyRenamesBothRowsAndRefusesATakenName)
{
    TMachineThreadsDatabaseForm window(editor_context());
    window.go_to("BACKDOOR.B", false);
    // The first pass renames onto ZETA, which is taken, so it is refused. Because nothing changed,
    // the second pass still opens on BACKDOOR.B and renames it to BACKDOOR.C.
    for (const char* target : {"ZETA", "BACKDOOR.C"}) {
        // The lambda captures the loop variable by reference; this holds because modify_definition
        // runs it before the loop moves on.
        m_modal = [&](QDialog& dialog) {
            auto& editor = dynamic_cast<TMachineThreadAddModify&>(dialog);
            EXPECT_EQ(editor.name_edit()->text(), "BACKDOOR.B");
            editor.name_edit()->setText(target);
            editor.post_button()->click();
        };
        window.modify_definition();
    }
    EXPECT_TRUE(m_dialogs.was_asked("Definition Info")); // the ZETA rename
    // The stored table is read directly, so the check does not depend on what the window shows.
    auto rows = m_store->session()->query_all("SELECT ThreadName FROM ThreadsActions ORDER BY ThreadName");
    ASSERT_TRUE(rows.ok());
    std::vector<std::string> names;
    for (const auto& row : rows->rows) {
        names.push_back(row[0].to_text());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ADWARE.ALPHA", "BACKDOOR.C", "ZETA"}));
    EXPECT_EQ(current_name(window), "BACKDOOR.C");
}

TEST_F(DefinitionsWindowTest, RandomRiskForAllAsksFirst)
{
    TMachineThreadsDatabaseForm window(editor_context());
    // Only one scripted answer exists, the No for the first question; the second call runs after
    // it is used up.
    m_dialogs.answers = {YesNo::No};
    window.assign_random_to_all();
    ASSERT_TRUE(m_dialogs.was_asked("Random Risk Level"));
    for (const auto& d : window.rows()) {
        EXPECT_EQ(d.RiskLevel, "3");
    }
    // After the refusal the count stays 0 and every level is still the seeded 3. After Yes the
    // count is 3, one per row.
    EXPECT_EQ(window.count_label()->text(), "Count: 0");
    window.assign_random_to_all(); // Yes
    EXPECT_EQ(window.count_label()->text(), "Count: 3");
    for (const auto& d : window.rows()) {
        EXPECT_TRUE(store::is_risk_level(d.RiskLevel)) << d.RiskLevel;
    }
    // A click shows the row's level on the bar.
    window.grid()->cellClicked(2, 0);
    EXPECT_EQ(std::to_string(window.risk_bar()->value()), window.rows()[2].RiskLevel);
}

TEST_F(DefinitionsWindowTest, SetEditorPreparesAModifyRowForABuiltInName)
{
    // The set starts empty, so Modify is refused with "Table Empty".
    ASSERT_TRUE(store::empty_definition_set(*m_store->session(), DefinitionSet::SignatureUpdate).ok());
    TMachineThreadsDatabaseFormSignatureUpdate window(editor_context());
    EXPECT_EQ(window.windowTitle(), "Malware Definitions Database - Signature Update");

    window.modify_definition();
    EXPECT_TRUE(m_dialogs.was_asked("Table Empty"));
    // An empty answer to the name prompt is refused with "Empty Name" before any dialog opens.
    m_answer = QString();
    window.add_definition();
    EXPECT_TRUE(m_dialogs.was_asked("Empty Name"));

    // The lowercase answer names an existing built-in definition. After a "Malware Exists"
    // message, the editor opens prefilled with the upper-case name, the built-in type TROJAN and
    // update kind Modify.
    m_answer = QStringLiteral("backdoor.b");
    m_modal = [&](QDialog& dialog) {
        auto& editor = dynamic_cast<TMachineThreadAddModify&>(dialog);
        EXPECT_EQ(editor.objectName(), "TMachineThreadAddModifySignatureUpdate");
        EXPECT_EQ(editor.name_edit()->text(), "BACKDOOR.B");
        EXPECT_EQ(editor.type_box()->currentText(), "TROJAN");
        EXPECT_EQ(editor.update_kind_box()->currentText(), "Modify");
        editor.exists_edit()->setPlainText("[EXISTS_FILE]=%programfiles%\\Bad\\b2.exe");
        editor.action_edit()->setPlainText("[FILE_DEL]=%programfiles%\\Bad\\b2.exe");
        grab(editor, "set_definition_window.png");
        editor.post_button()->click();
    };
    window.add_definition();
    EXPECT_TRUE(m_dialogs.was_asked("Malware Exists"));
    auto stored = store::find_definition(*m_store->session(), DefinitionSet::SignatureUpdate, "BACKDOOR.B");
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->UpdateKind, "Modify");
    ASSERT_EQ(window.rows().size(), 1u);
    // Column 2 of the grid shows the update kind.
    EXPECT_EQ(window.grid()->item(0, 2)->text(), "Modify");
    grab(window, "set_editor.png");

    // After the "Empty Table" question, both the window's rows and the stored signature-update
    // table are empty.
    window.empty_table(); // Yes
    EXPECT_TRUE(m_dialogs.was_asked("Empty Table"));
    EXPECT_TRUE(window.rows().empty());
    EXPECT_EQ(*m_store->session()->count(store::Table::ThreadsActionsSignUpdate), 0);
}

} // namespace
} // namespace tarvolo::app::test

namespace tarvolo::app::test {
namespace {

// A definition made in the definition window finds its threat on a lab computer and removes it.
class DefinitionScanTest : public ConsoleTest
{
protected:
    // One lab host, PC1, has a planted file under Program Files\Mid, and the WORKGROUP browse list
    // names PC1. The built-in set is then emptied, so only the definition made below can match.
    void SetUp() override
    {
        m_builder.add_host("PC1", "WORKGROUP", "5.1", 32).add_file("C:\\Program Files\\Mid\\mid.exe", "MZ planted");
        m_builder.network().browse["WORKGROUP"] = {"PC1"};
        open_console();
        ASSERT_TRUE(store::empty_definition_set(*m_store->session(), DefinitionSet::BuiltIn).ok());
    }
};

TEST_F(DefinitionScanTest, ADefinitionMadeInTheWindowDetectsAndRemovesItsThreat)
{
    // The context gets no question prompt. The modal fills in one WORM definition and posts it
    // once.
    DefinitionsEditorContext editors{*m_store, m_dialogs, [](QDialog& dialog) {
                                         auto& editor = dynamic_cast<TMachineThreadAddModify&>(dialog);
                                         editor.name_edit()->setText("MIDDLE.WORM");
                                         editor.type_box()->setCurrentText("WORM");
                                         editor.exists_edit()->setPlainText(
                                             "[EXISTS_FILE]=%programfiles%\\Mid\\mid.exe");
                                         editor.action_edit()->setPlainText("[FILE_DEL]=%programfiles%\\Mid\\mid.exe");
                                         editor.post_button()->click();
                                         return 0;
                                     }};
    TMachineThreadsDatabaseForm window(editors);
    window.add_definition();
    ASSERT_EQ(window.rows().size(), 1u);

    // PC1 is queued, the main form is started, and an all-threads scan runs to its end. It must
    // leave exactly one FoundMalware row, MIDDLE.WORM.
    ASSERT_NO_FATAL_FAILURE(queue_machine("WORKGROUP", "PC1"));
    TMainForm& form = start();
    ASSERT_NO_FATAL_FAILURE(scan_to_end(form, engine::JobKind::AllThreads));
    auto found = m_store->session()->query_all("SELECT ThreadName FROM FoundMalware");
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found->rows.size(), 1u);
    EXPECT_EQ(found->rows[0][0].to_text(), "MIDDLE.WORM");

    // The host's C drive sits under the builder's folder at hosts/PC1/drives/C. The file must
    // exist before removal and be gone once the removal job stops.
    const auto planted = m_builder.dir() / "hosts" / "PC1" / "drives" / "C" / "Program Files" / "Mid" / "mid.exe";
    ASSERT_TRUE(std::filesystem::exists(planted));
    ASSERT_EQ(form.start_removal(), dispatch::StartResult::Started);
    // If no job stops within 60 seconds, the test fails instead of checking the file.
    ASSERT_TRUE(wait_until([&] { return !form.dispatcher().job_running(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(std::filesystem::exists(planted));
}

} // namespace
} // namespace tarvolo::app::test
