// Kept machine queues with their rows: what a save writes and in which order, what a load
// refuses, and that no name, however typed, creates or deletes anything outside its parent folder.
#include <fstream>
#include <set>
#include <system_error>

#include <gtest/gtest.h>

#include "cmdline/queue_edits.h"
#include "cmdline/queue_folders.h"
#include "store/store_fixture.h"

namespace tarvolo::cmdline::test {
namespace {

namespace fs = std::filesystem;
using store::Cell;
using store::Table;

// A MachineQueue row: the state, the WORKGROUP domain, the machine name, a fixed address and nine
// empty text cells.
std::vector<Cell> entry(const std::string& machine, int state)
{
    return {state, "WORKGROUP", machine, "10.0.0.1", "", "", "", "", "", "", "", "", ""};
}

// Every path below `root`, to see what an operation created or deleted.
std::set<std::string> tree(const fs::path& root)
{
    std::set<std::string> paths;
    std::error_code ec;
    // Errors end the walk quietly instead of throwing, so a missing root gives an empty set; paths
    // are relative and in generic form so two snapshots compare as plain strings.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        paths.insert(fs::relative(it->path(), root).generic_string());
    }
    return paths;
}

class QueueFilesTest : public store::test::StoreTest
{
protected:
    fs::path home() const { return m_home.path(); }
    // The folder that holds every command-line item under this test's home.
    fs::path items() const { return parent_folder(home(), QueueKind::CmdLineItem); }

    void queue(std::initializer_list<const char*> machines)
    {
        // Empties the table first so each call sets the whole queue; states cycle 0, 1, 2, 0 so
        // the rows do not all share one state.
        ASSERT_TRUE(dm().EmptyTable(Table::MachineQueue).ok());
        int state = 0;
        for (const char* machine : machines) {
            ASSERT_TRUE(session().append(Table::MachineQueue, entry(machine, state++ % 3)).ok());
        }
    }

    std::vector<std::string> machines()
    {
        // Ordered by ID so the result shows the row order a load restores.
        auto rows = session().query_all("SELECT MachineName FROM MachineQueue ORDER BY ID");
        std::vector<std::string> out;
        for (const auto& row : rows->rows) {
            out.push_back(row[0].to_text());
        }
        return out;
    }

    // Saves the current queue as a new entry (no old name) under the typed name; the default
    // detail suits items, which need no description.
    SaveOutcome add(QueueKind kind, const std::string& typed, const std::string& detail = "BUILT-IN SIGNATURES")
    {
        return save_queue(session(), home(), {kind, std::nullopt, typed, detail});
    }
};

TEST_F(QueueFilesTest, ASavedQueueIsStoredUnderItsStoredNameAndComesBackWhole)
{
    queue({"PC1", "PC2", "PC3"});
    const SaveOutcome saved = add(QueueKind::SavedQueue, "branch office", "the branch");
    ASSERT_TRUE(saved.ok()) << saved.text;
    EXPECT_EQ(saved.name, "BRANCH-OFFICE");
    const fs::path folder = home() / "Machine Queue Database" / "BRANCH-OFFICE";
    EXPECT_TRUE(fs::exists(folder / "MachineQueue.dat"));
    EXPECT_TRUE(fs::exists(folder / "MachineQueue.idx"));
    // The lookup ignores case, and the row keeps the detail and the full folder path.
    auto row = store::find_named_queue(session(), Table::MachineQueueDatabase, "branch-office");
    ASSERT_TRUE(row.ok() && *row);
    EXPECT_EQ((*row)->detail, "the branch");
    EXPECT_EQ((*row)->path, folder.string());

    // "BRANCH OFFICE" becomes BRANCH-OFFICE, the name just saved, so it is refused as existing.
    EXPECT_EQ(add(QueueKind::SavedQueue, "BRANCH OFFICE", "again").refusal, SaveRefusal::NameExists);

    // The current queue is replaced with OTHER first, so the load must restore exactly PC1, PC2,
    // PC3 in that order.
    queue({"OTHER"});
    const QueueFileResult loaded =
        load_machine_queue_from(session(), "BRANCH-OFFICE", parent_folder(home(), QueueKind::SavedQueue));
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(machines(), (std::vector<std::string>{"PC1", "PC2", "PC3"}));
}

TEST_F(QueueFilesTest, RefusalsComeInTheWindowsOrderAndWriteNothing)
{
    // An empty name is reported before the empty detail, and a detail of one blank counts as
    // missing.
    EXPECT_EQ(add(QueueKind::SavedQueue, "", "").refusal, SaveRefusal::NameMissing);
    EXPECT_EQ(add(QueueKind::SavedQueue, "x", " ").refusal, SaveRefusal::DetailMissing);
    EXPECT_EQ(add(QueueKind::SavedQueue, "..", "d").refusal, SaveRefusal::BadName);
    queue({});
    EXPECT_EQ(add(QueueKind::SavedQueue, "empty", "d").refusal, SaveRefusal::QueueEmpty);
    // An item carries the default detail, so it too reaches the empty-queue check; none of these
    // refusals may leave a folder or a row.
    EXPECT_EQ(add(QueueKind::CmdLineItem, "empty").refusal, SaveRefusal::QueueEmpty);
    EXPECT_FALSE(fs::exists(home() / "Machine Queue Database"));
    EXPECT_FALSE(fs::exists(items()));
    EXPECT_EQ(rows(Table::MachineQueueDatabase), 0);
}

TEST_F(QueueFilesTest, HostileNamesCreateAndDeleteNothingOutsideTheParentFolder)
{
    queue({"PC1"});
    ASSERT_TRUE(add(QueueKind::CmdLineItem, "keep").ok());
    // A folder beside the program's own files that a name must never reach.
    fs::create_directories(home() / "Quarantine" / "Signature Threats" / "PC1");
    // A folder in the parent that leads out of it.
    fs::create_directory_symlink(home() / "Quarantine", items() / "LINK");
    // The snapshot is taken after the good item, the outside folder and the link exist, and must
    // match at the end.
    const std::set<std::string> before = tree(home());
    // Each name tries a different way out or around: parent steps, both slash kinds, absolute
    // paths, environment and shell expansion, and raw bytes.
    for (const char* name : {"..", ".", "../DATA", "..\\DATA", "/etc", "a/../../x", "LINK/../..", "%HOME%", "$(id)",
                             "`id`", "a\nb", "nul\x01", "\xff\xfe", "DATA\\..", "~"}) {
        SCOPED_TRACE(name);
        // Every entry point is tried for each name: save, delete, load and a direct save into the
        // items folder, and each must refuse.
        EXPECT_EQ(add(QueueKind::CmdLineItem, name).refusal, SaveRefusal::BadName);
        EXPECT_FALSE(delete_queue(session(), home(), QueueKind::CmdLineItem, name).found);
        EXPECT_FALSE(load_machine_queue_from(session(), name, items()).ok);
        EXPECT_FALSE(save_current_machine_queue(session(), store::data_folder_of(home()), name, items()).ok);
    }
    // A name that is good but names the link: saving into it or deleting through it is refused.
    EXPECT_EQ(add(QueueKind::CmdLineItem, "link").refusal, SaveRefusal::FolderFailed);
    // A row for LINK is written by hand so the delete has something to find.
    ASSERT_TRUE(
        session().append(Table::CmdLineActions, {"LINK", "BUILT-IN SIGNATURES", (items() / "LINK").string()}).ok());
    const DeleteOutcome deleted = delete_queue(session(), home(), QueueKind::CmdLineItem, "LINK");
    EXPECT_TRUE(deleted.found);
    // The row is removed, but the folder behind the link is left, and the problem text says so.
    EXPECT_NE(deleted.problem.find("left in place"), std::string::npos) << deleted.problem;
    // A row whose Path was changed to point at the program folder itself.
    ASSERT_TRUE(session().append(Table::CmdLineActions, {"EVIL", "BUILT-IN SIGNATURES", home().string()}).ok());
    // The row is found and removed, yet the home folder itself must still stand, as the tree check
    // shows next.
    EXPECT_TRUE(delete_queue(session(), home(), QueueKind::CmdLineItem, "EVIL").found);

    // Only rows may have changed: the set of paths under home equals the snapshot.
    EXPECT_EQ(tree(home()), before) << "only the refused names' own rows may have gone";
    EXPECT_TRUE(fs::exists(home() / "DATA"));
    EXPECT_TRUE(fs::exists(home() / "Quarantine" / "Signature Threats" / "PC1"));
}

TEST_F(QueueFilesTest, ARenameMovesTheFolderAndARenameOntoAnotherItemIsRefused)
{
    queue({"PC1"});
    ASSERT_TRUE(add(QueueKind::CmdLineItem, "night").ok());
    queue({"PC2"});
    ASSERT_TRUE(add(QueueKind::CmdLineItem, "day").ok());

    // Old name NIGHT, new name "day": the target belongs to another item, so the rename is refused
    // and DAY's queue stays as it was.
    const SaveOutcome onto =
        save_queue(session(), home(), {QueueKind::CmdLineItem, "NIGHT", "day", "CUSTOM SIGNATURES"});
    EXPECT_EQ(onto.refusal, SaveRefusal::NameExists);
    ASSERT_TRUE(load_machine_queue_from(session(), "DAY", items()).ok);
    EXPECT_EQ(machines(), (std::vector<std::string>{"PC2"})) << "the other item's queue is untouched";

    queue({"PC3"});
    // Renaming to "late night" with a new detail writes the current PC3 queue into LATE-NIGHT and
    // removes NIGHT.
    const SaveOutcome renamed =
        save_queue(session(), home(), {QueueKind::CmdLineItem, "NIGHT", "late night", "CUSTOM SIGNATURES"});
    ASSERT_TRUE(renamed.ok()) << renamed.text;
    EXPECT_TRUE(renamed.warning.empty()) << renamed.warning;
    EXPECT_FALSE(fs::exists(items() / "NIGHT"));
    EXPECT_TRUE(fs::exists(items() / "LATE-NIGHT" / "MachineQueue.dat"));
    auto row = store::find_named_queue(session(), Table::CmdLineActions, "LATE-NIGHT");
    ASSERT_TRUE(row.ok() && *row);
    EXPECT_EQ((*row)->detail, "CUSTOM SIGNATURES");
    EXPECT_EQ((*row)->path, (items() / "LATE-NIGHT").string());

    // Renaming without a new queue moves the folder as it is.
    const SaveOutcome moved =
        change_queue(session(), home(), QueueKind::CmdLineItem, "late-night", "NIGHT", std::nullopt);
    ASSERT_TRUE(moved.ok()) << moved.text;
    ASSERT_TRUE(load_machine_queue_from(session(), "NIGHT", items()).ok);
    EXPECT_EQ(machines(), (std::vector<std::string>{"PC3"}));
    // Renaming onto the existing DAY is refused just as a save onto it is.
    EXPECT_EQ(change_queue(session(), home(), QueueKind::CmdLineItem, "night", "DAY", std::nullopt).refusal,
              SaveRefusal::NameExists);
}

TEST_F(QueueFilesTest, TheRowIsWrittenAfterTheFolderAndAFailedFolderLeavesNoRow)
{
    queue({"PC1"});
    // The parent cannot hold folders: a file stands in its place.
    std::ofstream(items()) << "not a folder";
    // Folder creation fails and is reported as FolderFailed with the filesystem message; no
    // CmdLineActions row is written because the row follows the folder.
    const SaveOutcome outcome = add(QueueKind::CmdLineItem, "night");
    EXPECT_EQ(outcome.refusal, SaveRefusal::FolderFailed);
    EXPECT_NE(outcome.text.find("Failed to create path"), std::string::npos) << outcome.text;
    EXPECT_EQ(rows(Table::CmdLineActions), 0);
}

TEST_F(QueueFilesTest, LoadingAFolderWithoutTheDataFileIsRefusedAndKeepsTheQueue)
{
    queue({"PC1", "PC2"});
    fs::create_directories(items() / "EMPTY");
    // A folder without MachineQueue.dat is refused, and the message names that folder.
    const QueueFileResult empty = load_machine_queue_from(session(), "EMPTY", items());
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.error, "Machine Queue files does not exists in " + (items() / "EMPTY").string());

    fs::create_directories(items() / "DAMAGED");
    // An index file alone, with no data file, is also refused as missing files.
    std::ofstream(items() / "DAMAGED" / "MachineQueue.idx") << "TARVOLO MACHINE QUEUE 1\n";
    const QueueFileResult damaged = load_machine_queue_from(session(), "DAMAGED", items());
    EXPECT_EQ(damaged.error, "Machine Queue files does not exists in " + items().string());

    fs::create_directories(items() / "BROKEN");
    std::ofstream(items() / "BROKEN" / "MachineQueue.dat") << "not a database";
    // A data file that is not a database fails the load with a different message.
    EXPECT_EQ(load_machine_queue_from(session(), "BROKEN", items()).error, "Failed to load machine queue from file");
    EXPECT_EQ(load_machine_queue_from(session(), "MISSING", items()).error,
              "Machine Queue files does not exists in " + (items() / "MISSING").string());
    // None of the failed loads touched the current queue: it still holds PC1 and PC2.
    EXPECT_EQ(machines(), (std::vector<std::string>{"PC1", "PC2"}));
}

TEST_F(QueueFilesTest, DeletingTheLastItemRemovesTheFolderAndClearAllRemovesEverything)
{
    queue({"PC1"});
    ASSERT_TRUE(add(QueueKind::CmdLineItem, "one").ok());
    ASSERT_TRUE(add(QueueKind::CmdLineItem, "two").ok());
    const DeleteOutcome first = delete_queue(session(), home(), QueueKind::CmdLineItem, "one");
    EXPECT_TRUE(first.found);
    // Removing one of two items leaves the parent folder, which goes only with the last item.
    EXPECT_TRUE(first.problem.empty()) << first.problem;
    EXPECT_TRUE(fs::exists(items()));
    EXPECT_TRUE(delete_queue(session(), home(), QueueKind::CmdLineItem, "TWO").found);
    EXPECT_FALSE(fs::exists(items()));
    EXPECT_EQ(rows(Table::CmdLineActions), 0);

    ASSERT_TRUE(add(QueueKind::SavedQueue, "a", "d").ok());
    std::ofstream(parent_folder(home(), QueueKind::SavedQueue) / "stray.txt") << "x";
    // clear_queues returns an empty string here and removes the whole parent, stray files
    // included, while DATA beside it stays.
    EXPECT_EQ(clear_queues(session(), home(), QueueKind::SavedQueue), "");
    EXPECT_FALSE(fs::exists(parent_folder(home(), QueueKind::SavedQueue)));
    EXPECT_EQ(rows(Table::MachineQueueDatabase), 0);
    EXPECT_TRUE(fs::exists(home() / "DATA"));
}

} // namespace
} // namespace tarvolo::cmdline::test
