// The custom signatures window with its forms and actions window, and the custom scanning rules
// window with its dialogs, driven as an administrator would; each window is grabbed to a picture.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <cstdlib>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "app/custom_scanning_window.h"
#include "app/custom_signatures_window.h"
#include "app_fixture.h"
#include "store/custom_rules.h"
#include "store/custom_signatures.h"

namespace tarvolo::app::test {
namespace {

using engine::CustomForm;
using store::RuleKind;

// Opens the console before each test. The editor windows built here run their modal dialogs
// through m_modal instead of an event loop.
class CustomEditorsTest : public ConsoleTest
{
protected:
    void SetUp() override { open_console(); }

    // The window whose modal windows run `m_modal` instead of their own event loop.
    CustomEditorContext editor_context()
    {
        // The runner calls the hook, when one is set, on the dialog the window opens. It returns 0
        // whatever the hook did. The window therefore learns the outcome from what the hook
        // clicked, not from the returned code.
        return CustomEditorContext{*m_store, m_dialogs, m_files, [this](QDialog& window) {
                                       if (m_modal) {
                                           m_modal(window);
                                       }
                                       return 0;
                                   }};
    }

    // The picture goes to $TARVOLO_TEST_PICTURES when set (to look at it), else to the test's folder.
    void grab(QWidget& window, const char* name)
    {
        window.show();
        // The window is shown and pending events are processed before grab(), so the picture has
        // its final layout. It is hidden again afterwards so the next steps see it closed.
        QApplication::processEvents();
        const char* keep = std::getenv("TARVOLO_TEST_PICTURES");
        const std::filesystem::path folder = keep != nullptr ? std::filesystem::path(keep) : m_dir.path();
        EXPECT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
        window.hide();
    }

    std::vector<store::CustomDefinition> stored()
    {
        auto rows = store::read_custom_definitions(*m_store->session());
        EXPECT_TRUE(rows.ok());
        return rows.ok() ? *rows : std::vector<store::CustomDefinition>{};
    }

    // Adds an entry through the window's form: name and fields typed, then "&Add".
    void add_entry(TMachineCustomDatabaseThreads& window, CustomForm form, const QString& name,
                   const QStringList& fields, const QString& root = {}, const QString& script = {})
    {
        // The hook captures the arguments and the window by reference. This holds only because
        // window.add() runs the hook before it returns. The hook is reset afterwards so later
        // modal windows are left untouched.
        m_modal = [&](QDialog& dialog) {
            // The dynamic_cast to a reference throws std::bad_cast if the modal window is not a
            // signature form.
            auto& f = dynamic_cast<CustomSignatureForm&>(dialog);
            f.name_edit()->setText(name);
            for (int i = 0; i < fields.size(); ++i) {
                f.field_edit(i)->setText(fields[i]);
            }
            if (!root.isEmpty()) {
                f.root_box()->setCurrentText(root);
            }
            if (!script.isEmpty()) {
                // The script is typed into the actions window, not the form. It ends up as the
                // entry's ActionList, as the scan test below shows with "[FILE_DEL]=...".
                window.actions().script_edit()->setPlainText(script);
            }
            f.store_button()->click();
        };
        window.add(form);
        m_modal = nullptr;
    }

    std::function<void(QDialog&)> m_modal;
};

TEST_F(CustomEditorsTest, FormsComposeTheLineAndEditReadsItBack)
{
    TMachineCustomDatabaseThreads window(editor_context());
    EXPECT_FALSE(window.edit_button()->isEnabled());
    add_entry(window, CustomForm::FileExist, "Test", {"%win%\\bad.exe"});
    add_entry(window, CustomForm::RegistryValueDataExist, "Data", {"\\K", "V", "*d*"}, "HKEY_USERS");
    add_entry(window, CustomForm::AppInUninstall, "App", {"WinZip", ""});
    ASSERT_EQ(stored().size(), 3u);
    // Each form composes the line from its tag and fields. HKEY_USERS adds the suffix _HKUS to
    // both the action and the tag. An empty second field still writes "[VALUE]=" with nothing
    // after it.
    EXPECT_EQ(stored()[0].Action, "FileExist");
    EXPECT_EQ(stored()[0].ExistsList, "[EXISTS_FILE]=%win%\\bad.exe");
    EXPECT_EQ(stored()[1].Action, "RegistryValueDataExist_HKUS");
    EXPECT_EQ(stored()[1].ExistsList, "[EXISTS_REGVALUEWITHREGDATA_HKUS]=\\K[VALUE]=V[DATA]=*d*");
    EXPECT_EQ(stored()[2].ExistsList, "[APP_IN_UNINSTALL]=WinZip[VALUE]=");
    EXPECT_TRUE(window.edit_button()->isEnabled());
    EXPECT_EQ(window.grid()->rowCount(), 3);

    // Editing the data entry shows its root and fields; a root change changes kind and tag.
    window.grid()->setCurrentCell(1, 0);
    // When editing, the form opens with "&Update" and with the stored root and fields. Switching
    // the root to HKEY_LOCAL_MACHINE turns _HKUS into _HKLM in both the action and the tag, while
    // the fields stay unchanged.
    m_modal = [&](QDialog& dialog) {
        auto& f = dynamic_cast<CustomSignatureForm&>(dialog);
        EXPECT_EQ(f.store_button()->text(), "&Update");
        EXPECT_EQ(f.root_box()->currentText(), "HKEY_USERS");
        EXPECT_EQ(f.field_edit(0)->text(), "\\K");
        EXPECT_EQ(f.field_edit(1)->text(), "V");
        EXPECT_EQ(f.field_edit(2)->text(), "*d*");
        f.root_box()->setCurrentText("HKEY_LOCAL_MACHINE");
        grab(dialog, "custom_signature_form.png");
        f.store_button()->click();
    };
    window.edit_current();
    ASSERT_EQ(stored().size(), 3u);
    EXPECT_EQ(stored()[1].Action, "RegistryValueDataExist_HKLM");
    EXPECT_EQ(stored()[1].ExistsList, "[EXISTS_REGVALUEWITHREGDATA_HKLM]=\\K[VALUE]=V[DATA]=*d*");
    grab(window, "custom_signatures.png");
}

// Two entries with one name: edit and delete act on the selected one only, both rows together.
TEST_F(CustomEditorsTest, DuplicateNamesEditAndDeleteTheSelectedEntry)
{
    TMachineCustomDatabaseThreads window(editor_context());
    add_entry(window, CustomForm::FileExist, "Twin", {"%programfiles%\\Twin\\one.exe"}, {},
              "[FILE_DEL]=%programfiles%\\Twin\\one.exe");
    add_entry(window, CustomForm::FileExist, "Twin", {"%programfiles%\\Twin\\two.exe"}, {},
              "[FILE_DEL]=%programfiles%\\Twin\\two.exe");
    ASSERT_EQ(stored().size(), 2u);

    // Row 1 is the second "Twin". The hook sets no script, so the edit changes only that row's
    // ExistsList, and its ActionList keeps two.exe.
    window.grid()->setCurrentCell(1, 0);
    m_modal = [&](QDialog& dialog) {
        auto& f = dynamic_cast<CustomSignatureForm&>(dialog);
        EXPECT_EQ(f.field_edit(0)->text(), "%programfiles%\\Twin\\two.exe");
        f.field_edit(0)->setText("%programfiles%\\Twin\\three.exe");
        f.store_button()->click();
    };
    window.edit_current();
    ASSERT_EQ(stored().size(), 2u);
    EXPECT_EQ(stored()[0].ExistsList, "[EXISTS_FILE]=%programfiles%\\Twin\\one.exe");
    EXPECT_EQ(stored()[1].ExistsList, "[EXISTS_FILE]=%programfiles%\\Twin\\three.exe");
    EXPECT_EQ(stored()[1].ActionList, "[FILE_DEL]=%programfiles%\\Twin\\two.exe");

    // setCurrentCell above left row 1 selected, so the selection is cleared first. That way only
    // row 0 is deleted.
    window.grid()->clearSelection();
    window.grid()->selectRow(0);
    window.delete_selected();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].ExistsList, "[EXISTS_FILE]=%programfiles%\\Twin\\three.exe");
    EXPECT_EQ(stored()[0].ActionList, "[FILE_DEL]=%programfiles%\\Twin\\two.exe");
}

// Fields that would change the line, a root no test reads and an untouched template are refused
// with a message; the form keeps what was typed and nothing is stored.
TEST_F(CustomEditorsTest, HostileFieldsAndBlankTemplatesAreRefused)
{
    // template_index names an actions template to append before storing; -1 appends none.
    struct Case
    {
        CustomForm form;
        QStringList fields;
        QString root;
        int template_index; // -1: none
    };
    // Each case must be refused: a tag inside a field, a line break, a hash that is not MD5, a
    // root no test reads, "[DATA]=" inside the data field, a template left as appended, and an
    // empty field.
    const std::vector<Case> cases = {
        {CustomForm::FileExist, {"%win%\\a.exe[VALUE]=x"}, {}, -1},
        {CustomForm::FileExist, {"%win%\\a.exe\n[EXISTS_DIR]=%win%"}, {}, -1},
        {CustomForm::FileMD5Exist, {"%win%\\a.exe", "not-an-md5"}, {}, -1},
        {CustomForm::RegistryValueExist, {"\\Software\\X", "Run"}, "HKEY_CURRENT_CONFIG", -1},
        {CustomForm::RegistryValueDataExist, {"\\K", "V", "a[DATA]=b"}, "HKEY_LOCAL_MACHINE", -1},
        {CustomForm::FileExist, {"%win%\\a.exe"}, {}, 1}, // "[DIR_DEL]=%winsys%\<<...>>"
        {CustomForm::FileExist, {""}, {}, -1},
    };
    TMachineCustomDatabaseThreads window(editor_context());
    for (const auto& c : cases) {
        // asked is cleared for each case so that exactly one message per case can be counted.
        m_dialogs.asked.clear();
        CustomSignatureForm& form = window.form_of(c.form);
        form.begin_add();
        form.name_edit()->setText("Bad");
        for (int i = 0; i < c.fields.size(); ++i) {
            form.field_edit(i)->setText(c.fields[i]);
        }
        if (!c.root.isEmpty()) {
            form.root_box()->setCurrentText(c.root);
        }
        if (c.template_index >= 0) {
            window.actions().append_template(c.template_index);
            EXPECT_FALSE(window.actions().script_edit()->textCursor().selectedText().isEmpty());
        }
        // store_entry() returns false, and the first field still holds the text that was typed.
        EXPECT_FALSE(form.store_entry()) << c.fields.join('|').toStdString();
        EXPECT_EQ(m_dialogs.asked.size(), 1u);
        EXPECT_EQ(form.field_edit(0)->text(), c.fields[0]);
    }
    EXPECT_TRUE(stored().empty());
    // Since asked is cleared for each case, only the last case's message remains. The empty field
    // is therefore what gives "Assign Required Fields".
    EXPECT_TRUE(m_dialogs.was_asked("Assign Required Fields"));
}

TEST_F(CustomEditorsTest, ActionsWindowAppendsTemplatesAndFetchesAnMd5)
{
    TMachineCustomDatabaseThreads window(editor_context());
    auto& actions = window.actions();
    // Starting from an empty script, template 4 is appended twice. The two "[KILL_PROCESS]=" lines
    // are joined by a single CRLF, with none before or after them.
    actions.set_entry({}, {});
    actions.append_template(4); // "[KILL_PROCESS]=..."
    actions.append_template(4);
    EXPECT_EQ(actions.script().count("[KILL_PROCESS]="), 2);
    EXPECT_EQ(actions.script().count("\r\n"), 1);
    grab(actions, "custom_actions.png");
    EXPECT_EQ(actions.description(), "Description pending");

    const auto file = m_dir.path() / "sample.bin";
    {
        // The ofstream lives in its own block, so it is closed and the file written before the
        // hash is fetched.
        std::ofstream(file, std::ios::binary) << "abc";
    }
    // One file is queued for the file picker. The second fetch finds none queued and keeps the
    // field. "abc" gives the well-known MD5, written in upper-case hex.
    m_files.answers.push_back(file);
    CustomSignatureForm& form = window.form_of(CustomForm::FileMD5Exist);
    form.fetch_md5();
    EXPECT_EQ(form.field_edit(1)->text(), "900150983CD24FB0D6963F7D28E17F72");
    form.fetch_md5(); // cancelled: unchanged
    EXPECT_EQ(form.field_edit(1)->text(), "900150983CD24FB0D6963F7D28E17F72");
}

class CustomScanningWindowTest : public CustomEditorsTest
{
protected:
    // Fills the dialog of the page shown and presses its button.
    void submit(TMachineCustomScanning& window, bool edit, const QString& name, const QStringList& fields,
                const QString& root = {})
    {
        m_modal = [&](QDialog& dialog) {
            auto& d = dynamic_cast<CustomRuleDialog&>(dialog);
            d.name_edit()->setText(name);
            for (int i = 0; i < fields.size(); ++i) {
                d.field_edit(i)->setText(fields[i]);
            }
            if (!root.isEmpty()) {
                d.root_box()->setCurrentText(root);
            }
            d.ok_button()->click();
        };
        // The call runs against the page currently shown: add_item() for a new rule, edit_item()
        // for the current row.
        edit ? window.edit_item() : window.add_item();
        m_modal = nullptr;
    }
};

TEST_F(CustomScanningWindowTest, NamesStayUniquePerPageWithTheirCase)
{
    // This window takes the store, the dialogs and the same hook-calling runner directly, rather
    // than a CustomEditorContext.
    TMachineCustomScanning window(*m_store, m_dialogs, [this](QDialog& d) {
        if (m_modal) {
            m_modal(d);
        }
        return 0;
    });
    EXPECT_EQ(window.status_text().toStdString(),
              "No custom service items available in database, click 'Add Item' button");
    EXPECT_FALSE(window.button(RuleKind::Service, 1)->isEnabled());
    submit(window, false, "Test", {"remoteregistry"});
    submit(window, false, "Test", {"spooler"});
    // The second "Test" is refused, while "test" is accepted. Names are compared with their case,
    // within one page.
    EXPECT_TRUE(m_dialogs.was_asked("Rule Name Already Exists"));
    submit(window, false, "test", {"spooler"});
    ASSERT_EQ(window.rules(RuleKind::Service).size(), 2u);
    EXPECT_EQ(window.status_text().toStdString(), "Custom service items are available in database");

    // A rename onto the other rule's name is refused; the rule keeps its name.
    m_dialogs.asked.clear();
    // Renaming row 1, "test", to "Test" is refused, so row 1 keeps its name.
    window.grid(RuleKind::Service)->setCurrentCell(1, 0);
    submit(window, true, "Test", {"spooler"});
    EXPECT_TRUE(m_dialogs.was_asked("Rule Name Already Exists"));
    EXPECT_EQ(window.rules(RuleKind::Service)[1].name, "test");

    // Deleting the selected "test" keeps "Test".
    window.grid(RuleKind::Service)->selectRow(1);
    // Only the selected row goes, so "Test" remains at index 0.
    window.delete_items();
    ASSERT_EQ(window.rules(RuleKind::Service).size(), 1u);
    EXPECT_EQ(window.rules(RuleKind::Service)[0].name, "Test");

    // Missing fields keep the dialog open.
    m_dialogs.asked.clear();
    // On the File page an empty field gives "Fill Required Fields". clear_all() then empties only
    // that page, and the service rule stays.
    window.show_page(RuleKind::File);
    submit(window, false, "NoFile", {""});
    EXPECT_TRUE(m_dialogs.was_asked("Fill Required Fields"));
    submit(window, false, "Notepad", {"%win%\\notepad.exe"});
    window.clear_all();
    EXPECT_TRUE(window.rules(RuleKind::File).empty());
    EXPECT_EQ(window.rules(RuleKind::Service).size(), 1u);
    grab(window, "custom_scanning.png");
}

TEST_F(CustomScanningWindowTest, AnUnknownStoredRootIsShownAndKept)
{
    // A rule with a root the dialog does not offer is written straight into the store, bypassing
    // the dialog.
    ASSERT_TRUE(
        store::add_custom_registry_rule(*m_store->session(), {"Odd", "HKEY_ODD", "\\Software\\X", "V", true}).ok());
    TMachineCustomScanning window(*m_store, m_dialogs, [this](QDialog& d) {
        if (m_modal) {
            m_modal(d);
        }
        return 0;
    });
    window.show_page(RuleKind::Registry);
    window.grid(RuleKind::Registry)->setCurrentCell(0, 0);
    m_modal = [&](QDialog& dialog) {
        auto& d = dynamic_cast<CustomRuleDialog&>(dialog);
        // The unknown root is shown in the root box. Changing the value field keeps it, so the
        // stored fields read root, key and value.
        EXPECT_EQ(d.root_box()->currentText(), "HKEY_ODD");
        d.field_edit(1)->setText("W");
        grab(dialog, "custom_rule_dialog.png");
        d.ok_button()->click();
    };
    window.edit_item();
    ASSERT_EQ(window.rules(RuleKind::Registry).size(), 1u);
    EXPECT_EQ(window.rules(RuleKind::Registry)[0].fields, (std::vector<std::string>{"HKEY_ODD", "\\Software\\X", "W"}));
}

} // namespace
} // namespace tarvolo::app::test

namespace tarvolo::app::test {
namespace {

// A custom signature made in the window finds its threat on a lab computer, and the removal of
// the found row runs the signature's own removal script.
class CustomSignatureScanTest : public CustomEditorsTest
{
protected:
    void SetUp() override
    {
        // The lab gets PC1 with a planted file under C:\WINDOWS, and the WORKGROUP browse list
        // names PC1. Only after that does the base SetUp open the console.
        m_builder.add_host("PC1", "WORKGROUP", "5.1", 32).add_file("C:\\WINDOWS\\evil.exe", "MZ planted");
        m_builder.network().browse["WORKGROUP"] = {"PC1"};
        CustomEditorsTest::SetUp();
    }
};

TEST_F(CustomSignatureScanTest, ASignatureMadeInTheWindowDetectsAndRemovesItsThreat)
{
    TMachineCustomDatabaseThreads window(editor_context());
    // The signature's test and its removal script both name %win%\evil.exe, which points at the
    // planted file.
    add_entry(window, CustomForm::FileExist, "Custom.Evil", {"%win%\\evil.exe"}, {}, "[FILE_DEL]=%win%\\evil.exe");
    ASSERT_EQ(stored().size(), 1u);
    ASSERT_EQ(stored()[0].ActionList, "[FILE_DEL]=%win%\\evil.exe");

    ASSERT_NO_FATAL_FAILURE(queue_machine("WORKGROUP", "PC1"));
    TMainForm& form = start();
    ASSERT_NO_FATAL_FAILURE(scan_to_end(form, engine::JobKind::AllThreadsCustomQuery));
    auto found = m_store->session()->query_all("SELECT ThreadName FROM FoundMalware");
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found->rows.size(), 1u);
    // The found row carries the name typed in the form, not a built-in threat name.
    EXPECT_EQ(found->rows[0][0].to_text(), "Custom.Evil");

    // The lab keeps drive C of PC1 under hosts/PC1/drives/C, so C:\WINDOWS\evil.exe lies at this
    // path.
    const auto planted = m_builder.dir() / "hosts" / "PC1" / "drives" / "C" / "WINDOWS" / "evil.exe";
    ASSERT_TRUE(std::filesystem::exists(planted));
    ASSERT_EQ(form.start_removal(), dispatch::StartResult::Started);
    // The test waits until the dispatcher has no job running. The file being gone then shows that
    // the stored FILE_DEL script ran.
    ASSERT_TRUE(wait_until([&] { return !form.dispatcher().job_running(); }, std::chrono::seconds(60)));
    EXPECT_FALSE(std::filesystem::exists(planted));
}

} // namespace
} // namespace tarvolo::app::test
