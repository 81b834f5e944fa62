// The two windows that keep machine queues under a name ("Machine Queue Management (Load/Save)"
// and "Command Line Creation") over a tiny lab, and the console's scheduled start: an item's queue
// loaded and scanned with no box shown, a failed load that starts nothing.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/queues/cmdline_info_window.h"
#include "app/queues/cmdline_window.h"
#include "app/queues/queue_files_window.h"
#include "app_fixture.h"
#include "cmdline/queue_edits.h"
#include "dispatch/machine_queue.h"
#include "orv/log.h"
#include "settings/app_state.h"
#include "startup/program_paths.h"

namespace tarvolo::app::test {
namespace {

namespace fs = std::filesystem;
using store::Table;

// The named-queue windows over a lab of PC1, PC2 and PC3; the hosts are added before open_console
// so the console sees them.
class QueueWindowsTest : public ConsoleTest
{
protected:
    void SetUp() override
    {
        for (const char* host : {"PC1", "PC2", "PC3"}) {
            m_builder.add_host(host);
        }
        open_console();
    }

    // Appends the machines to the store's machine queue in WORKGROUP; a failed append ends the
    // test.
    void queue(const std::vector<std::string>& machines)
    {
        std::vector<dispatch::QueueEntry> entries;
        for (const auto& machine : machines) {
            dispatch::QueueEntry entry;
            entry.domain = "WORKGROUP";
            entry.machine = machine;
            entries.push_back(entry);
        }
        ASSERT_TRUE(dispatch::append_machine_queue(*m_store->session(), entries).status.ok());
    }

    // Machine names in ID order; a failed query yields an empty list rather than failing here.
    std::vector<std::string> queued() const
    {
        std::vector<std::string> out;
        const auto rows = m_store->session()->query_all(
            "SELECT MachineName FROM " + store::qualified_name(store::table_def(Table::MachineQueue)) + " ORDER BY ID");
        if (rows.ok()) {
            for (const auto& row : rows.value().rows) {
                out.push_back(row[0].to_text());
            }
        }
        return out;
    }

    void clear_queue()
    {
        ASSERT_TRUE(m_store->session()
                        ->execute("DELETE FROM " + store::qualified_name(store::table_def(Table::MachineQueue)))
                        .ok());
    }

    // Column 0 of each top-level row is the item's stored name.
    std::vector<std::string> names(const TNamedQueueWindow& window) const
    {
        std::vector<std::string> out;
        for (int row = 0; row < window.list()->topLevelItemCount(); ++row) {
            out.push_back(window.list()->topLevelItem(row)->text(0).toStdString());
        }
        return out;
    }

    // Everything below the program folder, by relative path.
    std::vector<std::string> home_tree() const
    {
        std::vector<std::string> out;
        const fs::path home = m_dir.path() / "home";
        for (const auto& entry : fs::recursive_directory_iterator(home)) {
            out.push_back(fs::relative(entry.path(), home).string());
        }
        // Sorted because directory iteration order is unspecified, so two snapshots compare equal
        // only when their contents match.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path home() const { return m_dir.path() / "home"; }

    // Add, fill and save, as a user would; callers read the outcome from on_editor and the
    // recorded dialogs.
    void save_queue(TMachineLoadSaveMachineQueue& window, const QString& name, const QString& description)
    {
        window.add_item();
        window.name_field()->setText(name);
        window.description_field()->setText(description);
        window.save_item();
    }

    // 0 makes the next start treat the previous run as a crash.
    void set_closed_flag(std::uint32_t value)
    {
        std::unique_ptr<platform::RegKey> root;
        ASSERT_EQ(m_lab->registry().connect("", platform::RootKey::CurrentUser, root), platform::err::Success);
        std::unique_ptr<platform::RegKey> key;
        ASSERT_EQ(root->create("Software\\Tarvolo 4\\Settings", platform::reg::KeyAllAccess, key),
                  platform::err::Success);
        ASSERT_EQ(key->set_value("ApplicationClosedOK", platform::reg::Dword, platform::reg_dword(value)),
                  platform::err::Success);
    }

    // Waits up to 60 seconds for the dispatcher's job to end and returns false if it is still
    // running.
    bool wait_for_idle(TMainForm& form)
    {
        return wait_until([&] { return !form.dispatcher().job_running(); }, std::chrono::seconds(60));
    }
};

TEST_F(QueueWindowsTest, ASavedQueueIsKeptUnderItsStoredNameLoadedBackWholeAndItsFolderGoesWithTheLastRow)
{
    queue({"PC1", "PC2"});
    TMainForm& form = start();
    TMachineLoadSaveMachineQueue& window = form.load_save_window();
    window.open_list();
    EXPECT_EQ(window.status_text(),
              "No machine queue database items available in database, click 'Add Machine Queue' button");

    // The typed name is stored upper-cased with a hyphen, "branch office" becoming
    // "BRANCH-OFFICE", which is also its folder name.
    save_queue(window, "branch office", "The branch office");
    ASSERT_FALSE(window.on_editor()) << window.status_text().toStdString();
    EXPECT_EQ(names(window), std::vector<std::string>{"BRANCH-OFFICE"});
    EXPECT_TRUE(fs::is_regular_file(home() / "Machine Queue Database" / "BRANCH-OFFICE" / "MachineQueue.dat"));
    EXPECT_EQ(window.status_text(), "Machine queue database items are available");

    // The same name typed again in add mode.
    save_queue(window, "BRANCH OFFICE", "again");
    // The second save collides because "BRANCH OFFICE" becomes the same stored name.
    ASSERT_NE(m_dialogs.find("Name Already Exists"), nullptr);
    EXPECT_EQ(m_dialogs.find("Name Already Exists")->text, "Name already exists!\r");
    // A refused save keeps the editor open; back() returns to the list.
    EXPECT_TRUE(window.on_editor());
    window.back();

    // Loading replaces every entry, also those added after the save.
    queue({"PC3"});
    ASSERT_TRUE(window.select_item("BRANCH-OFFICE"));
    window.load_item();
    EXPECT_EQ(queued(), (std::vector<std::string>{"PC1", "PC2"}));
    EXPECT_EQ(window.status_text(), "Computers now loaded to machine queue");

    // Deleting the only row also removes the Machine Queue Database folder itself.
    window.delete_selected_items();
    EXPECT_TRUE(names(window).empty());
    EXPECT_FALSE(fs::exists(home() / "Machine Queue Database"));
    EXPECT_EQ(window.status_text(), "Delete Selected - Operation Completed Successfully");
}

TEST_F(QueueWindowsTest, RefusedSavesWriteNothing)
{
    struct Case
    {
        const char* name;
        const char* description;
        bool with_queue;
        const char* caption;
    };
    // Every case must be refused: an empty description, an empty queue, or a name holding dots or
    // slashes (.., ../../DATA, A/B).
    const Case cases[] = {
        {"NIGHT", "", true, "Fill Required Fields"},        {"NIGHT", "computers", false, "Machine Queue"},
        {"..", "computers", true, "Fill Required Fields"},  {"../../DATA", "computers", true, "Fill Required Fields"},
        {"A/B", "computers", true, "Fill Required Fields"},
    };
    TMainForm& form = start();
    TMachineLoadSaveMachineQueue& window = form.load_save_window();
    window.open_list();
    for (const Case& c : cases) {
        clear_queue();
        if (c.with_queue) {
            queue({"PC1"});
        }
        // The home tree is snapshotted before each save, so any file or folder written shows as a
        // difference.
        const auto before = home_tree();
        m_dialogs.asked.clear();
        save_queue(window, c.name, c.description);
        EXPECT_EQ(m_dialogs.captions(), std::vector<std::string>{c.caption}) << c.name;
        EXPECT_TRUE(window.on_editor()) << c.name;
        EXPECT_EQ(home_tree(), before) << c.name;
        window.back();
        EXPECT_TRUE(names(window).empty()) << c.name;
    }
}

TEST_F(QueueWindowsTest, EditingAQueueWithoutItsDataFileSaysSoAndKeepsTheEditorClosed)
{
    queue({"PC1"});
    TMainForm& form = start();
    TMachineLoadSaveMachineQueue& window = form.load_save_window();
    window.open_list();
    save_queue(window, "DAMAGED", "index only");
    ASSERT_FALSE(window.on_editor());
    // Only the data file is removed; the list row and its folder remain.
    fs::remove(home() / "Machine Queue Database" / "DAMAGED" / "MachineQueue.dat");
    queue({"PC2"});

    ASSERT_TRUE(window.select_item("DAMAGED"));
    window.edit_item();
    ASSERT_FALSE(m_dialogs.asked.empty());
    EXPECT_EQ(m_dialogs.asked.back().text,
              "Machine Queue files does not exists in " + (home() / "Machine Queue Database").string());
    EXPECT_FALSE(window.on_editor());
    // The failed edit leaves the live queue as it was, PC1 and PC2.
    EXPECT_EQ(queued(), (std::vector<std::string>{"PC1", "PC2"}));
}

TEST_F(QueueWindowsTest, AScanItemLoadsTheRowsQueueStartsItsJobAndClosesTheWindow)
{
    queue({"PC1", "PC2"});
    TMainForm& form = start();
    TMachineLoadSaveMachineQueue& window = form.load_save_window();
    window.open_list();
    save_queue(window, "TWO", "two computers");
    // The live queue becomes PC3, so the item's own queue can be told apart after the load.
    clear_queue();
    queue({"PC3"});
    // The window is shown again, so the check that scan_item closes it means something.
    window.open();
    ASSERT_TRUE(window.select_item("TWO"));

    window.scan_item(dispatch::ScanChoice::AvailableSignatures);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(queued(), (std::vector<std::string>{"PC1", "PC2"}));
    // A scan started from an item runs as an AllThreads job.
    EXPECT_EQ(form.dispatcher().job().kind, engine::JobKind::AllThreads);
    ASSERT_TRUE(wait_for_idle(form));
    // One statistics row per scanned computer: two, for PC1 and PC2.
    EXPECT_EQ(*m_store->session()->count(Table::ScanStatistics), 2);
}

TEST_F(QueueWindowsTest, ACommandLineItemNamesTheRunningProgramAndItsSwitch)
{
    queue({"PC1"});
    TMainForm& form = start();
    TMachineCommandLine& window = form.command_line_window();
    window.open_list();
    EXPECT_EQ(window.status_text(), "No command line actions items available in database, click 'Add New' button");
    window.add_item();
    window.name_field()->setText("night servers");
    window.save_item();
    ASSERT_FALSE(window.on_editor());
    EXPECT_EQ(names(window), std::vector<std::string>{"NIGHT-SERVERS"});
    EXPECT_TRUE(fs::is_regular_file(home() / "Command Line Actions" / "NIGHT-SERVERS" / "MachineQueue.dat"));

    window.add_item();
    window.name_field()->setText("NIGHT SERVERS");
    window.save_item();
    ASSERT_NE(m_dialogs.find("Name Already Exists"), nullptr);
    window.back();

    // The line must begin with the running program's resolved path in quotes, not a fixed file
    // name.
    const std::string program = fs::weakly_canonical(startup::executable_file()).string();
    // Each scan method gives a line that ends with its console switch, then /NIGHT-SERVERS.
    for (const auto method : cmdline::kScanMethods) {
        const auto lines = window.lines_for("NIGHT-SERVERS", method);
        ASSERT_FALSE(lines.empty());
        ASSERT_TRUE(lines.front().second.ok()) << lines.front().second.error;
        const std::string& line = lines.front().second.text;
        EXPECT_EQ(line.rfind("\"" + program + "\"", 0), 0u) << line;
        const std::string tail = " " + std::string(cmdline::console_switch(method)) + " /NIGHT-SERVERS";
        EXPECT_TRUE(line.ends_with(tail)) << line;
        EXPECT_EQ(line.find("Tarvolo.exe"), std::string::npos) << line;

        // The info window shows that exact line with its scheduler note.
        TMachineCommandLineInfo info(lines);
        EXPECT_EQ(info.text().toStdString(), line);
        EXPECT_EQ(info.findChild<QLabel*>(QStringLiteral("Note"))->text(),
                  "Copy and paste this command line to your task scheduler");
    }

    // "Edit Item" and "<<< Back" leave the item's computers in the machine queue.
    clear_queue();
    queue({"PC3"});
    ASSERT_TRUE(window.select_item("NIGHT-SERVERS"));
    window.edit_item();
    EXPECT_TRUE(window.on_editor());
    EXPECT_TRUE(window.edit_mode());
    window.back();
    // PC3 is gone after back(): the edit loaded the item's queue, PC1.
    EXPECT_EQ(queued(), std::vector<std::string>{"PC1"});
}

// One scheduled start: the arguments given to the form, whether NIGHT's data file stays, and the
// expected job, box and queue afterwards.
struct StartCase
{
    const char* name;
    std::vector<std::string> arguments;
    bool item_kept; // the queue folder of NIGHT is whole
    bool scans;     // a job starts
    bool box;       // the failure is shown in a box (attended) rather than only logged
    std::vector<std::string> queue_after;
};

// gtest calls this to print a case, so failures name the case instead of dumping its bytes.
void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScheduledStartTest : public QueueWindowsTest, public ::testing::WithParamInterface<StartCase>
{};

TEST_P(ScheduledStartTest, LoadsTheItemAndScansWithNoBoxAfterACrash)
{
    const StartCase& c = GetParam();
    queue({"PC1", "PC2"});
    // The item is saved directly through cmdline::save_queue with PC1 and PC2 queued; "night" is
    // stored as NIGHT under Command Line Actions.
    const cmdline::SaveOutcome saved = cmdline::save_queue(
        *m_store->session(), home(), {cmdline::QueueKind::CmdLineItem, std::nullopt, "night", "BUILT-IN SIGNATURES"});
    ASSERT_TRUE(saved.ok()) << saved.text;
    if (!c.item_kept) {
        fs::remove(home() / "Command Line Actions" / "NIGHT" / "MachineQueue.dat");
    }
    clear_queue();
    queue({"PC3"});
    // The previous run was killed: an attended start asks about the crash first.
    set_closed_flag(0);
    m_dialogs.answers.push_back(YesNo::No);
    // The log goes to a file in the temporary folder, so an unattended start's crash notice can be
    // read back.
    orv::OrvSetLogFileName(m_dir.path() / "tarvolo.Log");

    auto ctx = context();
    ctx.arguments = c.arguments;
    TMainForm& form = start(std::move(ctx));
    ASSERT_TRUE(wait_for_idle(form));
    EXPECT_EQ(queued(), c.queue_after);
    EXPECT_EQ(*m_store->session()->count(Table::ScanStatistics), c.scans ? 2 : 0);
    // Only the upper-case /SCANONLY counts as unattended here; the lower-case cases expect an
    // attended start.
    const bool unattended = c.arguments.front() == "/SCANONLY";
    if (unattended) {
        // Unattended, the crash question is not shown but written to the log.
        EXPECT_TRUE(m_dialogs.asked.empty()) << m_dialogs.asked.front().caption;
        std::ifstream in(m_dir.path() / "tarvolo.Log", std::ios::binary);
        std::ostringstream log;
        log << in.rdbuf();
        EXPECT_NE(log.str().find("Recovering From Crash"), std::string::npos) << log.str();
    } else {
        EXPECT_TRUE(m_dialogs.was_asked("Recovering From Crash"));
        EXPECT_EQ(m_dialogs.was_asked("Tarvolo"), c.box);
    }
    // The unattended start is over: the console asks again.
    EXPECT_FALSE(form.unattended());
    // The log file name is cleared, so later tests stop writing into this folder.
    orv::OrvSetLogFileName({});
}

// Doubled and inner slashes are dropped, so //NI//GHT still finds NIGHT. A damaged item loads
// nothing and PC3 stays. Lower-case /scanonly loads the queue without scanning, and with a damaged
// item it shows the failure in a "Tarvolo" box.
INSTANTIATE_TEST_SUITE_P(
    Starts, ScheduledStartTest,
    ::testing::Values(StartCase{"Scheduled", {"/SCANONLY", "/NIGHT"}, true, true, false, {"PC1", "PC2"}},
                      StartCase{"SlashesInTheName", {"/SCANONLY", "//NI//GHT"}, true, true, false, {"PC1", "PC2"}},
                      StartCase{"DamagedItem", {"/SCANONLY", "/NIGHT"}, false, false, false, {"PC3"}},
                      StartCase{"LowerCaseOnlyLoads", {"/scanonly", "/NIGHT"}, true, false, false, {"PC1", "PC2"}},
                      StartCase{"AttendedFailureIsShown", {"/scanonly", "/NIGHT"}, false, false, true, {"PC3"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvolo::app::test
