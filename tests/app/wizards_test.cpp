// The queue-filling scan wizards (typed names, imported lists, IP ranges), their "Scan Now"
// drop-down and the queue grid they share.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <fstream>
#include <ostream>

#include "app/wizards/ip_range_wizard.h"
#include "app/wizards/manual_wizard.h"
#include "app/wizards/scan_wizards.h"
#include "store/custom_rules.h"
#include "store/definitions.h"
#include "wizard_fixture.h"

namespace tarvolo::app::wizard_test {
namespace {

// One queue row a wizard should produce: the machine name as stored and its IP column, which stays
// empty when no address was looked up or none was found.
struct Expected
{
    const char* machine;
    const char* ip;
};

// ---- typed names --------------------------------------------------------------------------------

struct TypedCase
{
    // Names the test instance through the generator passed to INSTANTIATE_TEST_SUITE_P and through
    // PrintTo.
    const char* label;
    // Text put into the names box, one name per line.
    const char* names;
    // Sets the ManualResolve box; only when it is on do known lab hosts get their address.
    bool resolve;
    // The queue rows expected after Add, in queue order.
    std::vector<Expected> entries;
};

// Lets gtest show a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const TypedCase& c, std::ostream* os)
{
    *os << c.label;
}

// Runs the typed-name test once per TypedCase, each on a fresh fixture and an empty queue.
class TypedNames : public WizardTest, public ::testing::WithParamInterface<TypedCase>
{};

// Types names for domain corp and clicks Add. Each queued row is then checked against its expected
// name and address and against the fixed defaults a typed entry gets, followed by the status line,
// the grid's row count and Scan Now.
TEST_P(TypedNames, FillTheQueueWithTheEntryValuesOfTypedNames)
{
    const TypedCase& c = GetParam();
    TMachineAddMachinesToMachineQueue window(*m_context);
    child<QLineEdit>(window, "ManualDomain")->setText(QStringLiteral("corp"));
    child<QPlainTextEdit>(window, "ManualNames")->setPlainText(QString::fromLatin1(c.names));
    child<QCheckBox>(window, "ManualResolve")->setChecked(c.resolve);
    auto* add = child<QPushButton>(window, "ManualAdd");
    // Both the domain and the names are filled, so Add must already be enabled.
    ASSERT_TRUE(add->isEnabled());
    add->click();

    // Read back from the store rather than the grid, so the check covers what was saved.
    const auto entries = queue();
    ASSERT_EQ(entries.size(), c.entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].machine, c.entries[i].machine);
        EXPECT_EQ(entries[i].ip, c.entries[i].ip);
        EXPECT_EQ(entries[i].domain, "CORP"); // the domain field forces upper case
        EXPECT_EQ(entries[i].image_index, dispatch::kUndetermined);
        EXPECT_EQ(entries[i].operating_system, "Unknown");
        EXPECT_EQ(entries[i].user_name, "Unknown");
        EXPECT_EQ(entries[i].descriptions, "");
        EXPECT_EQ(entries[i].custom_data1, "");
    }
    EXPECT_EQ(window.status_text(), "Operation Completed Successfully");
    EXPECT_EQ(window.grid()->rows(), static_cast<int>(c.entries.size()));
    EXPECT_EQ(window.scan_now()->isEnabled(), !c.entries.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedNames,
    ::testing::Values(TypedCase{"CommasAreDeleted", "pc1,pc2", false, {{"PC1PC2", ""}}},
                      TypedCase{"Resolved", "ws1\nnowhere", true, {{"WS1", "10.0.0.12"}, {"NOWHERE", ""}}},
                      TypedCase{"NotResolvedWhenNotAsked", "ws1", false, {{"WS1", ""}}},
                      TypedCase{"BlanksAroundStay", " ws1 \n\n", false, {{" WS1 ", ""}}},
                      TypedCase{"TwiceIsTwice", "WS1\nWS1", false, {{"WS1", ""}, {"WS1", ""}}}),
    [](const auto& info) { return std::string(info.param.label); });

// A line holding a space is not a valid name. It is skipped, the good lines around it are still
// queued in order, and the Lines Left Out report gives its 1-based line number and its upper-cased
// text.
TEST_F(WizardTest, TypedNamesWithABadLineKeepTheGoodOnesAndReportTheBadOne)
{
    TMachineAddMachinesToMachineQueue window(*m_context);
    child<QLineEdit>(window, "ManualDomain")->setText(QStringLiteral("CORP"));
    child<QPlainTextEdit>(window, "ManualNames")->setPlainText(QStringLiteral("ws1\ntwo words\nws2"));
    child<QPushButton>(window, "ManualAdd")->click();

    EXPECT_EQ(machines(), (std::vector<std::string>{"WS1", "WS2"}));
    const MessageRequest* report = m_dialogs.find("Lines Left Out");
    ASSERT_NE(report, nullptr);
    EXPECT_NE(report->text.find("line 2: "), std::string::npos) << report->text;
    EXPECT_NE(report->text.find("TWO WORDS"), std::string::npos) << report->text;
}

// Without Empty First each Add appends after what the queue already held. With it checked the
// queue is cleared before the new names go in, so KEEP and A both go and only B is left.
TEST_F(WizardTest, TheEmptyFirstBoxDecidesWhetherTheQueueIsReplaced)
{
    fill_queue({"KEEP"});
    TMachineAddMachinesToMachineQueue window(*m_context);
    child<QLineEdit>(window, "ManualDomain")->setText(QStringLiteral("CORP"));
    child<QPlainTextEdit>(window, "ManualNames")->setPlainText(QStringLiteral("A"));
    child<QPushButton>(window, "ManualAdd")->click();
    EXPECT_EQ(machines(), (std::vector<std::string>{"KEEP", "A"}));

    child<QCheckBox>(window, "ManualEmptyFirst")->setChecked(true);
    child<QPlainTextEdit>(window, "ManualNames")->setPlainText(QStringLiteral("B"));
    child<QPushButton>(window, "ManualAdd")->click();
    EXPECT_EQ(machines(), (std::vector<std::string>{"B"}));
}

// The names box upper-cases text as it is set. Add turns on only once both names and domain hold
// text, and Scan Now stays off with its hint while the queue is empty.
TEST_F(WizardTest, AddComputersNeedsEveryRequiredField)
{
    TMachineAddMachinesToMachineQueue window(*m_context);
    auto* add = child<QPushButton>(window, "ManualAdd");
    auto* names = child<QPlainTextEdit>(window, "ManualNames");
    names->setPlainText(QStringLiteral("ws1"));
    EXPECT_EQ(names->toPlainText(), "WS1");
    EXPECT_FALSE(add->isEnabled());
    child<QLineEdit>(window, "ManualDomain")->setText(QStringLiteral("X"));
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(window.scan_now()->isEnabled());
    EXPECT_EQ(window.status_text(), "Scan disabled, please add one or more computers to machine queue");

    // Called directly with a field empty: the required-fields error, nothing added.
    names->clear();
    window.add_typed_computers();
    EXPECT_EQ(window.status_text(), "Missing required fields");
    ASSERT_NE(m_dialogs.find("Required Fields Missing"), nullptr);
    // The message text ends in a carriage return, as the other full-text message checks here do.
    EXPECT_EQ(m_dialogs.find("Required Fields Missing")->text, "Please fill required fields!\r");
    EXPECT_TRUE(queue().empty());
}

// ---- imported lists -----------------------------------------------------------------------------

TEST_F(WizardTest, AnImportedListWithABadLineKeepsTheGoodOnes)
{
    const auto file = m_dir.path() / "hosts.txt";
    std::ofstream(file, std::ios::binary) << "ws1\r\nbad name\r\n\r\nws2,x\r\n";
    // The browse button asks this hook for the file instead of opening a file chooser.
    m_context->choose_import_file = [&](QWidget*) { return std::optional<std::filesystem::path>(file); };
    TMachineAddMachinesToMachineQueue window(*m_context);
    child<QToolButton>(window, "ImportBrowse")->click();

    const MessageRequest* report = m_dialogs.find("Lines Left Out");
    ASSERT_NE(report, nullptr);
    EXPECT_NE(report->text.find("hosts.txt"), std::string::npos) << report->text;
    EXPECT_NE(report->text.find("line 2: "), std::string::npos) << report->text;
    // The box shows the kept names upper-cased, one per line. The comma in ws2,x is still there at
    // this point and goes only when the entries are added.
    EXPECT_EQ(child<QPlainTextEdit>(window, "ImportNames")->toPlainText(), "WS1\nWS2,X");

    child<QLineEdit>(window, "ImportDomain")->setText(QStringLiteral("CORP"));
    child<QCheckBox>(window, "ImportResolve")->setChecked(true);
    child<QPushButton>(window, "ImportAdd")->click();
    const auto entries = queue();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].machine, "WS1");
    EXPECT_EQ(entries[0].ip, "10.0.0.12");
    // Imported entries carry Unknown in descriptions and product name, where typed entries leave
    // descriptions empty.
    EXPECT_EQ(entries[0].descriptions, "Unknown");
    EXPECT_EQ(entries[0].product_name, "Unknown");
    EXPECT_EQ(entries[1].machine, "WS2X"); // a text list's commas are deleted
    EXPECT_EQ(entries[1].domain, "CORP");
    EXPECT_EQ(window.status_text(), "Operation Completed Successfully");
}

TEST_F(WizardTest, ACsvListGivesDomainsAndAddressesPerLine)
{
    const auto file = m_dir.path() / "hosts.csv";
    std::ofstream(file, std::ios::binary) << "name,domain,ip\nws1,lab,10.1.1.1\nws9\nws3,CORP,10.0.0\n";
    TMachineAddMachinesToMachineQueue window(*m_context);
    // Loading the file directly skips the file-chooser hook.
    ASSERT_TRUE(window.load_import_file(file));
    ASSERT_NE(m_dialogs.find("Lines Left Out"), nullptr);
    EXPECT_NE(m_dialogs.find("Lines Left Out")->text.find("line 4: "), std::string::npos);
    child<QLineEdit>(window, "ImportDomain")->setText(QStringLiteral("TYPED"));
    window.add_imported_computers();

    const auto entries = queue();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].machine, "WS1");
    EXPECT_EQ(entries[0].domain, "LAB");
    EXPECT_EQ(entries[0].ip, "10.1.1.1");
    EXPECT_EQ(entries[1].machine, "WS9");
    EXPECT_EQ(entries[1].domain, "TYPED");
    EXPECT_EQ(entries[1].ip, ""); // not asked to resolve
}

// An .xls file is refused with Import Failed naming the file, and the names box keeps the text it
// already held.
TEST_F(WizardTest, AListOfAnotherKindIsRefusedAndTheBoxStays)
{
    const auto file = m_dir.path() / "hosts.xls";
    std::ofstream(file) << "WS1\n";
    TMachineAddMachinesToMachineQueue window(*m_context);
    child<QPlainTextEdit>(window, "ImportNames")->setPlainText(QStringLiteral("MINE"));
    EXPECT_FALSE(window.load_import_file(file));
    ASSERT_NE(m_dialogs.find("Import Failed"), nullptr);
    EXPECT_NE(m_dialogs.find("Import Failed")->text.find("hosts.xls"), std::string::npos);
    EXPECT_EQ(child<QPlainTextEdit>(window, "ImportNames")->toPlainText(), "MINE");
    // Without a file name the import page does not add.
    child<QLineEdit>(window, "ImportDomain")->setText(QStringLiteral("CORP"));
    window.add_imported_computers();
    EXPECT_EQ(window.status_text(), "Missing required fields");
    EXPECT_TRUE(queue().empty());
}

// ---- IP range -----------------------------------------------------------------------------------

struct RangeCase
{
    const char* label;
    const char* from;
    const char* to;
    // Typed into IpDomain. An empty one keeps Add disabled, and the entries then get DOMAIN.
    const char* domain;
    // Sets IpResolve; only then are addresses swapped for lab host names.
    bool resolve;
    std::vector<Expected> entries;
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.label;
}

class IpRanges : public WizardTest, public ::testing::WithParamInterface<RangeCase>
{};

// Every address from FROM to TO inclusive becomes one entry whose IP is that address. The machine
// name is the resolved host name when resolving finds one, and otherwise the address itself.
TEST_P(IpRanges, FillTheQueueWithEveryAddress)
{
    const RangeCase& c = GetParam();
    TMachineAddIPToQueue window(*m_context);
    child<QLineEdit>(window, "IpFrom")->setText(QString::fromLatin1(c.from));
    child<QLineEdit>(window, "IpTo")->setText(QString::fromLatin1(c.to));
    child<QLineEdit>(window, "IpDomain")->setText(QString::fromLatin1(c.domain));
    child<QCheckBox>(window, "IpResolve")->setChecked(c.resolve);
    // Tests for an empty domain string, the one case that has to call add_computers directly
    // because the button is off.
    if (c.domain[0] != '\0') {
        auto* add = child<QPushButton>(window, "IpAdd");
        ASSERT_TRUE(add->isEnabled());
        add->click();
    } else {
        // The button stays disabled; "DOMAIN" applies when the field is empty at the moment of adding.
        EXPECT_FALSE(child<QPushButton>(window, "IpAdd")->isEnabled());
        window.add_computers();
    }
    const auto entries = queue();
    ASSERT_EQ(entries.size(), c.entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].machine, c.entries[i].machine);
        EXPECT_EQ(entries[i].ip, c.entries[i].ip);
        // Typed domains are upper-cased, so lan and LAN both give LAN.
        EXPECT_EQ(entries[i].domain, c.domain[0] != '\0' ? "LAN" : "DOMAIN");
        EXPECT_EQ(entries[i].image_index, dispatch::kUndetermined);
        EXPECT_EQ(entries[i].csd, "Unknown");
        EXPECT_EQ(entries[i].descriptions, "");
    }
    EXPECT_EQ(window.status_text(), "Operation Completed Successfully");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IpRanges,
    ::testing::Values(
        RangeCase{"OneAddress", "192.168.1.10", "192.168.1.10", "lan", false, {{"192.168.1.10", "192.168.1.10"}}},
        RangeCase{"AcrossOctets",
                  "10.0.0.254",
                  "10.0.1.1",
                  "LAN",
                  false,
                  {{"10.0.0.254", "10.0.0.254"},
                   {"10.0.0.255", "10.0.0.255"},
                   {"10.0.1.0", "10.0.1.0"},
                   {"10.0.1.1", "10.0.1.1"}}},
        RangeCase{"ResolvedNamesOrTheAddress",
                  "10.0.0.13",
                  "10.0.0.15",
                  "LAN",
                  true,
                  {{"WS2", "10.0.0.13"}, {"PC1", "10.0.0.14"}, {"10.0.0.15", "10.0.0.15"}}},
        RangeCase{"EmptyDomain", "10.0.0.1", "10.0.0.1", "", false, {{"10.0.0.1", "10.0.0.1"}}}),
    [](const auto& info) { return std::string(info.param.label); });

struct RefusedRange
{
    const char* label;
    const char* from;
    const char* to;
    const char* reason; // part of the message; empty: the bare "Not a valid Range!"
};

void PrintTo(const RefusedRange& c, std::ostream* os)
{
    *os << c.label;
}

class RefusedRanges : public WizardTest, public ::testing::WithParamInterface<RefusedRange>
{};

// A bad range is refused before anything changes. Even with Empty First checked the KEEP entry
// stays, the status reads Not a valid ip-range, and an error box shows Not a valid Range! followed
// by the reason when there is one.
TEST_P(RefusedRanges, AreRefusedWithTheReasonAndTheQueueUnchanged)
{
    const RefusedRange& c = GetParam();
    fill_queue({"KEEP"});
    TMachineAddIPToQueue window(*m_context);
    child<QLineEdit>(window, "IpFrom")->setText(QString::fromLatin1(c.from));
    child<QLineEdit>(window, "IpTo")->setText(QString::fromLatin1(c.to));
    child<QLineEdit>(window, "IpDomain")->setText(QStringLiteral("LAN"));
    child<QCheckBox>(window, "IpEmptyFirst")->setChecked(true);
    window.add_computers();

    EXPECT_EQ(machines(), (std::vector<std::string>{"KEEP"}));
    EXPECT_EQ(window.status_text(), "Not a valid ip-range");
    const MessageRequest* error = m_dialogs.find("Invalid Range");
    ASSERT_NE(error, nullptr);
    // rfind from position 0 serves as a starts-with test.
    EXPECT_EQ(error->text.rfind("Not a valid Range!\r", 0), 0u);
    EXPECT_EQ(error->icon, IconKind::Error);
    if (c.reason[0] == '\0') {
        EXPECT_EQ(error->text, "Not a valid Range!\r");
    } else {
        EXPECT_NE(error->text.find(c.reason), std::string::npos) << error->text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedRanges,
                         ::testing::Values(RefusedRange{"Reversed", "192.168.1.10", "192.168.1.9", "is above TO"},
                                           RefusedRange{"Oversized", "10.0.0.0", "10.1.0.0", "at most 65536"},
                                           RefusedRange{"Malformed", "10.0.0", "10.0.0.9", "not a dotted IPv4 address"},
                                           RefusedRange{"Missing", "", "10.0.0.9", ""}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- "Scan Now" ---------------------------------------------------------------------------------

class ScanNowMenu : public WizardTest
{
protected:
    // Fills every definition set so that no item is disabled.
    void offer_everything()
    {
        store::CustomDefinition custom;
        custom.ThreadName = "Mine";
        // One custom definition, so the custom-signatures item counts 1 and turns on.
        ASSERT_TRUE(store::add_custom_definition(session(), custom).ok());
        // One custom file rule, so the service/registry/file scanning item counts 1 entry.
        ASSERT_TRUE(store::add_custom_file_rule(session(), {"rule", "%win%\\x.exe", true}).ok());
        // One downloaded signature update row, so the specific-update item has something to offer.
        ASSERT_TRUE(session().append(store::Table::SignatureUpdates, {"signatures1", "/u/1", 4, "2024-01-02"}).ok());
    }

    // Fires aboutToShow on each call, so the captions and enabled states are worked out again from
    // the store as it is now.
    static QList<QAction*> items(TWizardWindow& window)
    {
        QMenu* menu = window.scan_now()->choices();
        emit menu->aboutToShow(); // what opening the menu does
        return menu->actions();
    }
};

// On a fresh store only the built-in threats exist. Items 1 and 2 are on, while the update, custom
// signature and custom scanning items stay off as long as their sets are empty.
TEST_F(ScanNowMenu, CaptionsCarryLiveCountsAndEmptySetsAreDisabled)
{
    TMachineAddMachinesToMachineQueue window(*m_context);
    const auto threats = rows(store::Table::Threads);
    auto actions = items(window);
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(),
              QStringLiteral("1. Scan from Available Signatures (%1 Threats Available)").arg(threats));
    EXPECT_EQ(actions[2]->text(), "3. Scan from Specific Signature Update (0 Update(s) Downloaded)");
    const std::vector<bool> enabled{actions[0]->isEnabled(), actions[1]->isEnabled(), actions[2]->isEnabled(),
                                    actions[3]->isEnabled(), actions[4]->isEnabled()};
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, false, false}));

    offer_everything();
    actions = items(window); // rebuilt when the menu opens again
    EXPECT_EQ(actions[3]->text(), "4. Scan from Available Custom Signatures (1 Custom Threats Available)");
    EXPECT_EQ(actions[4]->text(), "5. Scan from Available Custom Service/Registry/File Scanning (1 Entries Available)");
    for (QAction* action : actions) {
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    }
}

struct ItemCase
{
    // Position of the item in the Scan Now menu, from 0.
    int index;
    // The choice the window must record when that item is triggered.
    dispatch::ScanChoice choice;
    // The engine job the choice maps to.
    engine::JobKind kind;
};

// Lets gtest print a case by its choice's text.
void PrintTo(const ItemCase& c, std::ostream* os)
{
    *os << dispatch::scan_choice_text(c.choice);
}

class ScanNowItems : public ScanNowMenu, public ::testing::WithParamInterface<ItemCase>
{};

// Triggering an item stores its choice, accepts and hides the window, and the choice maps to its
// job kind. Except for the selected-signatures item, the request built from the choice carries
// that same kind too.
TEST_P(ScanNowItems, RecordTheirChoiceCloseTheWindowAndMapToTheirJob)
{
    const ItemCase& c = GetParam();
    offer_everything();
    fill_queue({"WS1"});
    TMachineAddIPToQueue window(*m_context);
    // The queue was filled in the store after the window was made, so its scan state is refreshed
    // to turn Scan Now on.
    window.refresh_scan_state();
    ASSERT_TRUE(window.scan_now()->isEnabled());
    // Shown first so that accepting it can be seen to hide it.
    window.show();
    items(window)[c.index]->trigger();

    EXPECT_EQ(window.choice(), c.choice);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(dispatch::job_kind_of(*window.choice()), c.kind);
    if (c.choice != dispatch::ScanChoice::SelectedSignatures) {
        const auto request = scan_request_for_choice(c.choice, *m_context, nullptr);
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->kind, c.kind);
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, ScanNowItems,
    ::testing::Values(
        ItemCase{0, dispatch::ScanChoice::AvailableSignatures, engine::JobKind::AllThreads},
        ItemCase{1, dispatch::ScanChoice::SelectedSignatures, engine::JobKind::SingleThread},
        ItemCase{2, dispatch::ScanChoice::SpecificSignatureUpdate, engine::JobKind::ThreadsSignatureUpdate},
        ItemCase{3, dispatch::ScanChoice::AvailableCustomSignatures, engine::JobKind::AllThreadsCustomQuery},
        ItemCase{4, dispatch::ScanChoice::CustomScanningEntries, engine::JobKind::CustomScanningEntries}),
    [](const auto& info) { return std::string(dispatch::scan_choice_text(info.param.choice)); });

// Close records no choice but keeps the two entries already written to the queue. isVisibleTo asks
// about the button within the window, so the check holds even after Close has hidden the window
// itself.
TEST_F(ScanNowMenu, ClosingWithoutAChoiceKeepsTheAddedEntriesAndTheCommandLineModeHidesIt)
{
    TMachineAddIPToQueue window(*m_context);
    child<QLineEdit>(window, "IpFrom")->setText(QStringLiteral("10.0.0.1"));
    child<QLineEdit>(window, "IpTo")->setText(QStringLiteral("10.0.0.2"));
    child<QLineEdit>(window, "IpDomain")->setText(QStringLiteral("LAN"));
    window.show();
    child<QPushButton>(window, "IpAdd")->click();
    EXPECT_TRUE(window.scan_now()->isEnabled());
    EXPECT_EQ(window.status_text(), "Operation Completed Successfully");
    child<QPushButton>(window, "CloseButton")->click();
    EXPECT_FALSE(window.choice().has_value());
    EXPECT_EQ(queue().size(), 2u);

    window.set_mode(WizardMode::CmdLine);
    EXPECT_FALSE(window.scan_now()->isVisibleTo(&window));
    window.set_mode(WizardMode::Normal);
    EXPECT_TRUE(window.scan_now()->isVisibleTo(&window));
}

// ---- queue grid ---------------------------------------------------------------------------------

TEST_F(WizardTest, DeleteSelectedTakesExactlyTheSelectedRows)
{
    // Duplicate names make the check depend on rows, not names: rows 2 and 3, the second A and C,
    // are selected.
    fill_queue({"A", "B", "A", "C"});
    TMachineAddMachinesToMachineQueue window(*m_context);
    QueueGrid* grid = window.grid();
    ASSERT_EQ(grid->rows(), 4);
    grid->topLevelItem(2)->setSelected(true);
    grid->topLevelItem(3)->setSelected(true);

    // The first confirmation is answered No and nothing is deleted. The second call finds no
    // queued answer and deletes.
    m_dialogs.answers = {YesNo::No};
    grid->delete_selected();
    EXPECT_EQ(queue().size(), 4u);

    grid->delete_selected();
    EXPECT_EQ(machines(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(queue()[0].id, grid->id_of(0)); // the first "A" stays, not the selected one
    EXPECT_EQ(m_dialogs.find("Delete Selected Item")->text, "Continue delete selected item?\r");
    EXPECT_EQ(window.status_text(), "Operation Completed Successfully");

    // Clearing everything also turns Scan Now off, since the queue is then empty.
    grid->clear_all();
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(m_dialogs.find("Clear All")->text, "Continue clearing all items?\r");
    EXPECT_FALSE(window.scan_now()->isEnabled());
}

// The first column has no header and keeps the entry's image index as UserRole data. The machine
// name is in column 2 and the operating system in column 4.
TEST_F(WizardTest, TheGridShowsTheQueueColumnsInOrder)
{
    fill_queue({"WS1"}, "CORP");
    TMachineAddMachinesToMachineQueue window(*m_context);
    QTreeWidgetItem* header = window.grid()->headerItem();
    QStringList columns;
    for (int i = 0; i < window.grid()->columnCount(); ++i) {
        columns << header->text(i);
    }
    EXPECT_EQ(columns,
              (QStringList{QString(), "Domain", "Machine", "IP Address", "Operating System", "Bits", "Service Pack",
                           "Version Build", "Product Name", "User Name", "Connection Status", "Progress Results"}));
    EXPECT_EQ(window.grid()->topLevelItem(0)->text(2), "WS1");
    EXPECT_EQ(window.grid()->topLevelItem(0)->text(4), "Unknown");
    EXPECT_EQ(window.grid()->topLevelItem(0)->data(0, Qt::UserRole).toInt(), dispatch::kUndetermined);
}

} // namespace
} // namespace tarvolo::app::wizard_test
