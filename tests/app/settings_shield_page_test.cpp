// The "Shield Products" page of the settings window and its rule editor, on a real store.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <deque>
#include <optional>

#include <gtest/gtest.h>

#include "app/settings/settings_window.h"
#include "app/settings/shield_products_page.h"
#include "app/settings/shield_rule_editor.h"
#include "app_fixture.h"
#include "settings/secret_box.h"
#include "settings/shield_masks.h"
#include "store/store_files.h"
#include "support/lab_builder.h"

namespace tarvolo::app::test {

namespace {

using QueuedAnswers = RecordingDialogs;

// Keeps only the name of each row, in the order given, so two rule lists compare by name and
// position while their masks are ignored.
std::vector<std::string> names_of(const std::vector<ShieldRuleRow>& rows)
{
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(row.name);
    }
    return names;
}

// Copies each entry of settings::default_shield_masks into a std::string, keeping its order, so it
// can be compared with names_of on rows read from the page or the store.
std::vector<std::string> default_names()
{
    std::vector<std::string> names;
    for (const auto mask : settings::default_shield_masks()) {
        names.emplace_back(mask);
    }
    return names;
}

} // namespace

class ShieldPageTest : public ::testing::Test
{
protected:
    // The store has to be open before the page is built, because the tests expect a fresh page to
    // show the default rows without calling reload. The connection counts every rules_changed
    // emission in m_changes, so tests can check how often the page announced a change.
    void SetUp() override
    {
        m_store = std::make_unique<store::TThreadsDatabaseDM>(m_dir.path());
        // If the store cannot be opened, the ASSERT ends SetUp and gtest skips the test body,
        // which would otherwise dereference a closed store.
        ASSERT_TRUE(m_store->OpenDatabase(store::data_folder_of(m_dir.path()), settings::Secret("test")));
        m_page = std::make_unique<ShieldProductsPage>(m_store.get(), m_dialogs);
        QObject::connect(m_page.get(), &ShieldProductsPage::rules_changed, [this] { ++m_changes; });
    }

    // Reads the rules straight from the store session rather than from the page, so tests check
    // what was written and not only what is shown. On a read error it records a failure and
    // returns an empty list, so the caller's own checks still run.
    std::vector<ShieldRuleRow> table()
    {
        auto rows = read_shield_rules(*m_store->session());
        EXPECT_TRUE(rows.ok()) << rows.status();
        return rows.ok() ? *rows : std::vector<ShieldRuleRow>{};
    }

    // Both helpers look a child up by object name and dereference it unchecked, so the name must
    // match a widget the page actually creates.
    QTreeWidget& grid() { return *m_page->findChild<QTreeWidget*>(QStringLiteral("ShieldProductsGrid")); }
    QPushButton& button(const char* name) { return *m_page->findChild<QPushButton*>(QString::fromLatin1(name)); }

    // Members are destroyed in reverse order, so the page goes first, then the dialogs and the
    // store it points to, and the temporary directory is removed last.
    testsupport::TempDir m_dir;
    std::unique_ptr<store::TThreadsDatabaseDM> m_store;
    // Tests push replies onto its answers queue before a click and read each question the page
    // raised from its asked list.
    QueuedAnswers m_dialogs;
    std::unique_ptr<ShieldProductsPage> m_page;
    int m_changes = 0;
};

// In a fresh store, the first default row uses the same text, "*trend*", for both its description
// and its mask. Row 34 is the last of the 35 rows.
TEST_F(ShieldPageTest, ANewStoreShowsTheDefaultMasksInOrder)
{
    ASSERT_EQ(grid().columnCount(), 2);
    EXPECT_EQ(grid().headerItem()->text(0), "Rule Description");
    EXPECT_EQ(grid().headerItem()->text(1), "Rule Mask");
    ASSERT_EQ(grid().topLevelItemCount(), 35);
    EXPECT_EQ(grid().topLevelItem(0)->text(0), "*trend*");
    EXPECT_EQ(grid().topLevelItem(0)->text(1), "*trend*");
    EXPECT_EQ(grid().topLevelItem(34)->text(1), "*trojan*");
    EXPECT_EQ(names_of(m_page->rules()), default_names());
}

TEST_F(ShieldPageTest, ResetDefaultFillsAnEmptyTableAndTwiceStillLeaves35)
{
    // The table is emptied behind the page's back, so reload is needed before the grid shows the
    // empty state.
    ASSERT_TRUE(m_store->EmptyTable(store::Table::ShieldProductsSearchCriteria).ok());
    m_page->reload();
    ASSERT_EQ(grid().topLevelItemCount(), 0);
    // No answer is queued, yet each click still refills the table, so an empty answer queue does
    // not stop the reset. The second run shows that a reset replaces the rows rather than
    // appending 35 more.
    for (int run = 0; run < 2; ++run) {
        button("ResetDefault").click();
        EXPECT_EQ(names_of(table()), default_names()) << "run " << run;
    }
    EXPECT_EQ(grid().topLevelItemCount(), 35);
    // Each reset emits rules_changed once, giving 2 after two clicks.
    EXPECT_EQ(m_changes, 2);
    ASSERT_EQ(m_dialogs.asked.size(), 2u);
    EXPECT_EQ(m_dialogs.asked[0].text, "Are you sure you want to discard any changes you have made and\rreset to "
                                       "default values that comes with the original installation?\r");
}

// One parametrised case: a label that becomes the test name, the button's object name, the caption
// and text of the expected question, the queued reply, and the row count expected afterwards.
struct AskCase
{
    const char* label;
    const char* button;
    const char* caption;
    const char* text;
    YesNo answer;
    std::size_t rows_after; // of 35
};

class ShieldPageQuestions : public ShieldPageTest, public ::testing::WithParamInterface<AskCase>
{};

// Rows 0 and 2 are selected, so Delete with Yes removes "*trend*" and "*mcafee*" and leaves 33
// rows, with "*norton*", formerly row 1, now first. Clear with Yes leaves 0 rows, and either
// command answered No leaves all 35.
TEST_P(ShieldPageQuestions, ChangeTheTableOnlyOnYes)
{
    const AskCase& c = GetParam();
    // Clearing first makes sure only rows 0 and 2 are selected, whatever selection the page set
    // when it loaded.
    grid().clearSelection();
    grid().topLevelItem(0)->setSelected(true);
    grid().topLevelItem(2)->setSelected(true);
    m_dialogs.answers.push_back(c.answer);
    button(c.button).click();

    ASSERT_EQ(m_dialogs.asked.size(), 1u);
    EXPECT_EQ(m_dialogs.asked[0].caption, c.caption);
    EXPECT_EQ(m_dialogs.asked[0].text, c.text);
    const auto rows = table();
    EXPECT_EQ(rows.size(), c.rows_after);
    EXPECT_EQ(static_cast<std::size_t>(grid().topLevelItemCount()), c.rows_after);
    // Only the Delete-and-Yes case ends with 33 rows, so only that case checks which names went.
    if (c.rows_after == 33) {
        const auto names = names_of(rows);
        EXPECT_EQ(std::count(names.begin(), names.end(), "*trend*"), 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), "*mcafee*"), 0);
        EXPECT_EQ(names.front(), "*norton*");
    }
}

// The name generator returns the case label, which gtest requires to hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, ShieldPageQuestions,
    ::testing::Values(
        AskCase{"DeleteYes", "DeleteItem", "Delete Selected Item", "Continue delete selected item?\r", YesNo::Yes, 33},
        AskCase{"DeleteNo", "DeleteItem", "Delete Selected Item", "Continue delete selected item?\r", YesNo::No, 35},
        AskCase{"ClearYes", "ClearAll", "Clear All", "Continue clearing all items?\r", YesNo::Yes, 0},
        AskCase{"ClearNo", "ClearAll", "Clear All", "Continue clearing all items?\r", YesNo::No, 35}),
    [](const auto& info) { return std::string(info.param.label); });

// With rows present all five commands are enabled. Clear All then runs with no answer queued, and
// once the table is empty only Add and Reset stay enabled. The grid carries five actions for the
// context menu.
TEST_F(ShieldPageTest, EditDeleteAndClearNeedRows)
{
    for (const char* name : {"AddItem", "EditItem", "DeleteItem", "ClearAll", "ResetDefault"}) {
        EXPECT_TRUE(button(name).isEnabled()) << name;
    }
    button("ClearAll").click();
    for (const char* name : {"EditItem", "DeleteItem", "ClearAll"}) {
        EXPECT_FALSE(button(name).isEnabled()) << name;
    }
    EXPECT_TRUE(button("AddItem").isEnabled());
    EXPECT_TRUE(button("ResetDefault").isEnabled());
    EXPECT_EQ(grid().actions().size(), 5) << "the same commands in the context menu";
}

// With a null store, even Add and Reset are disabled, because the page has nothing to write to.
TEST_F(ShieldPageTest, WithoutAStoreEveryCommandIsDisabled)
{
    ShieldProductsPage page(nullptr, m_dialogs);
    for (const char* name : {"AddItem", "EditItem", "DeleteItem", "ClearAll", "ResetDefault"}) {
        EXPECT_FALSE(page.findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled()) << name;
    }
}

// The editor runs modally, so the click blocks until it closes. The zero-delay timer is posted
// first and runs inside the modal loop, where it fills both fields and confirms.
TEST_F(ShieldPageTest, AddItemOpensTheEditorAndAppendsTheRule)
{
    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<TMachineAddEditShieldProductsScanCriteria*>(QApplication::activeModalWidget());
        // An ASSERT inside the lambda only returns from the lambda, so if no editor appears, the
        // row checks after the click fail instead.
        ASSERT_NE(editor, nullptr);
        auto* confirm = editor->findChild<QPushButton*>(QStringLiteral("ConfirmButton"));
        EXPECT_EQ(confirm->text(), "&Add");
        editor->findChild<QLineEdit*>(QStringLiteral("RuleName"))->setText(QStringLiteral("Corp shield"));
        editor->findChild<QLineEdit*>(QStringLiteral("RuleMask"))->setText(QStringLiteral("*corpshield*"));
        confirm->click();
    });
    button("AddItem").click();
    const auto rows = table();
    // The new rule is appended: the count goes from 35 to 36 and the new row comes last in both
    // the store and the grid.
    ASSERT_EQ(rows.size(), 36u);
    EXPECT_EQ(rows.back().name, "Corp shield");
    EXPECT_EQ(rows.back().mask, "*corpshield*");
    EXPECT_EQ(grid().topLevelItemCount(), 36);
    EXPECT_EQ(m_changes, 1);
}

// Builds the editor lazily over the fixture's open store session and dialogs, so the store is open
// before any editor exists and each test works with one editor.
class ShieldEditorTest : public ShieldPageTest
{
protected:
    TMachineAddEditShieldProductsScanCriteria& editor()
    {
        if (!m_editor) {
            m_editor = std::make_unique<TMachineAddEditShieldProductsScanCriteria>(*m_store->session(), m_dialogs);
        }
        return *m_editor;
    }
    QLineEdit& field(const char* name) { return *editor().findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QPushButton& confirm() { return *editor().findChild<QPushButton*>(QStringLiteral("ConfirmButton")); }

    // Declared in the derived class, so it is destroyed before the base fixture's store and
    // dialogs.
    std::unique_ptr<TMachineAddEditShieldProductsScanCriteria> m_editor;
};

// After prepare_add, Confirm stays disabled until both the name and the mask hold text.
TEST_F(ShieldEditorTest, ConfirmIsEnabledOnlyWithBothFields)
{
    EXPECT_EQ(editor().windowTitle(), "Add/Edit Shield Products Scan Criteria");
    editor().prepare_add();
    EXPECT_FALSE(confirm().isEnabled());
    field("RuleName").setText(QStringLiteral("x"));
    EXPECT_FALSE(confirm().isEnabled());
    field("RuleMask").setText(QStringLiteral("*x*"));
    EXPECT_TRUE(confirm().isEnabled());
}

// "*norton*" is already the name of a default rule. Confirming reports the clash as an error,
// keeps the editor visible, and writes nothing, so the table still has 35 rows.
TEST_F(ShieldEditorTest, AddingATakenNameSaysSoAndStaysOpen)
{
    editor().show();
    editor().prepare_add();
    field("RuleName").setText(QStringLiteral("*norton*"));
    field("RuleMask").setText(QStringLiteral("*other*"));
    confirm().click();
    ASSERT_EQ(m_dialogs.asked.size(), 1u);
    EXPECT_EQ(m_dialogs.asked[0].caption, "Rule Name Already Exists");
    EXPECT_EQ(m_dialogs.asked[0].text, "Rule name already exists!\r");
    EXPECT_EQ(m_dialogs.asked[0].icon, IconKind::Error);
    EXPECT_TRUE(editor().isVisible());
    EXPECT_EQ(table().size(), 35u);
}

TEST_F(ShieldEditorTest, EditingWritesTheRuleInPlace)
{
    // The row is copied before editing, so its old name stays available for comparison after the
    // write.
    const ShieldRuleRow second = table()[1];
    editor().show();
    editor().prepare_edit(second);
    // prepare_edit sets the Confirm caption to "&Edit" and fills the fields from the row.
    EXPECT_EQ(confirm().text(), "&Edit");
    EXPECT_EQ(field("RuleName").text().toStdString(), second.name);
    field("RuleName").setText(QStringLiteral("Norton family"));
    field("RuleMask").setText(QStringLiteral("*norton*security*"));
    confirm().click();
    // A successful edit closes the editor and replaces row 1 in place: the count stays 35 and the
    // position stays the same.
    EXPECT_FALSE(editor().isVisible());
    const auto rows = table();
    ASSERT_EQ(rows.size(), 35u);
    EXPECT_EQ(rows[1].name, "Norton family");
    EXPECT_EQ(rows[1].mask, "*norton*security*");
}

// Renaming row 1 to "*trend*", the name of row 0, fails when the store writes it. The error is
// reported, the editor stays open, and row 1 keeps its name.
TEST_F(ShieldEditorTest, EditingToATakenNameReportsTheWriteError)
{
    editor().show();
    editor().prepare_edit(table()[1]);
    field("RuleName").setText(QStringLiteral("*trend*"));
    confirm().click();
    ASSERT_EQ(m_dialogs.asked.size(), 1u);
    EXPECT_EQ(m_dialogs.asked[0].caption, "Failed To Add/Edit Rule");
    // rfind with position 0 checks only that the text starts with this prefix, since whatever
    // follows is not fixed by the test.
    EXPECT_EQ(m_dialogs.asked[0].text.rfind("Failed to add/edit shield products scan criteria rule\r", 0), 0u);
    EXPECT_TRUE(editor().isVisible());
    EXPECT_EQ(table()[1].name, "*norton*");
}

// Builds the whole settings window over a lab registry and this store. Clear All on the embedded
// page enables OK and triggers shield_rules_changed once. Cancel afterwards does not bring the
// rules back, because the page wrote them at once.
TEST_F(ShieldPageTest, CancelOfTheSettingsWindowKeepsRuleChangesAndTheyEnableOk)
{
    testsupport::LabBuilder builder(m_dir.path() / "lab");
    auto lab = builder.open();
    ASSERT_NE(lab, nullptr);
    auto box = settings::SecretBox::open(m_dir.path() / "config" / "secret.key");
    ASSERT_TRUE(box.box.has_value()) << box.error;
    settings::Settings options(*box.box);
    int announced = 0;
    SettingsWindowContext context{options, &lab->registry(), m_store.get(), m_dialogs};
    // The callback only counts how many times the window passes on a rule change.
    context.shield_rules_changed = [&] { ++announced; };
    TMachineSetting window(std::move(context));
    window.show();
    auto* ok = window.findChild<QPushButton*>(QStringLiteral("OKButton"));
    ASSERT_FALSE(ok->isEnabled());

    // No answer is queued, and the clear still takes effect, as the empty table checked after
    // Cancel shows.
    window.findChild<QPushButton*>(QStringLiteral("ClearAll"))->click();
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(announced, 1);
    window.findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
    EXPECT_TRUE(table().empty()) << "rule changes go to their table at once";
}

} // namespace tarvolo::app::test
