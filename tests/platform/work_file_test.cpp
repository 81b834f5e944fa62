// Replacing a file through a work file, in a folder where someone planted links: at the target,
// and at the fixed names writers used to take ("<file>.part", ".tmp", ".partial", ".new"). The
// file a link points to is never written; the target ends as a plain file of the new content.
// And the job lock between processes: one holder, and a refusal that names it.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/file_lock.h"
#include "platform/work_file.h"
#include "support/lab_builder.h"

namespace tarvolo::platform {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct PlantCase
{
    const char* name;
    const char* planted; // a link of this name beside the target points at the victim; "" none
    bool target_exists;
};

void PrintTo(const PlantCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlantedLinks : public ::testing::TestWithParam<PlantCase>
{
protected:
    testsupport::TempDir m_dir;
};

TEST_P(PlantedLinks, AreNeverWrittenThrough)
{
    const PlantCase& c = GetParam();
    const fs::path victim = m_dir.path() / "victim";
    std::ofstream(victim) << "root's own file";
    const fs::path shared = m_dir.path() / "shared";
    fs::create_directories(shared);
    const fs::path target = shared / "export.csv";
    if (c.target_exists) {
        std::ofstream(target) << "older export";
    }
    const std::string planted = std::string(c.planted) == "@" ? target.string() : target.string() + c.planted;
    if (*c.planted != '\0') {
        fs::create_symlink(victim, planted);
    }

    EXPECT_EQ(replace_file(target, "a,b\r\n"), "");

    EXPECT_EQ(read(victim), "root's own file");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(read(target), "a,b\r\n");
    for (const auto& name : names_in(shared)) {
        EXPECT_FALSE(is_work_file_name(name)) << "a work file was left: " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Places, PlantedLinks,
                         ::testing::Values(PlantCase{"Nothing", "", false}, PlantCase{"OlderFile", "", true},
                                           PlantCase{"AtTarget", "@", false}, PlantCase{"AtPart", ".part", true},
                                           PlantCase{"AtTmp", ".tmp", false}, PlantCase{"AtPartial", ".partial", true},
                                           PlantCase{"AtNew", ".new", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WorkFile, AFailedWriteKeepsTheOlderFileAndLeavesNoWorkFile)
{
    testsupport::TempDir dir;
    const fs::path target = dir.path() / "kept.txt";
    std::ofstream(target) << "older";
    {
        WorkFile work(target);
        ASSERT_TRUE(work.ok()) << work.error_text();
        work.stream() << "half of it";
        // Not committed: dropped.
    }
    EXPECT_EQ(read(target), "older");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"kept.txt"});

    // A target that is a folder cannot be replaced: an error, and nothing left behind.
    fs::create_directories(dir.path() / "folder" / "inside");
    EXPECT_NE(replace_file(dir.path() / "folder", "x"), "");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder", "kept.txt"}));
    // A missing folder is an error that names the target.
    EXPECT_NE(replace_file(dir.path() / "missing" / "x.txt", "x").find("x.txt"), std::string::npos);
}

TEST(WorkFile, PrivateFilesAreOwnerOnlyAndNamesAreUnique)
{
    testsupport::TempDir dir;
    const fs::path target = dir.path() / "secret.dat";
    ASSERT_EQ(replace_file(target, "s", FileAccess::Private), "");
    struct stat info
    {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto first = reserve_work_file(target);
    const auto second = reserve_work_file(target);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), dir.path()) << "beside the target, so the rename stays in its file system";
    EXPECT_TRUE(is_work_file_name(first->filename().string()));
    EXPECT_EQ(fs::file_size(*first), 0u);
}

// A replaced file keeps its permissions (a private lab hive stays private), but a private
// file never becomes readable by others because the file it replaces was.
struct KeptMode
{
    const char* name;
    FileAccess access;
    mode_t before;
    mode_t after;
};

class ReplacedFileMode : public ::testing::TestWithParam<KeptMode>
{};

TEST_P(ReplacedFileMode, IsKeptWithinTheAccessAsked)
{
    testsupport::TempDir dir;
    const fs::path target = dir.path() / "file.dat";
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), GetParam().before), 0);
    ASSERT_EQ(replace_file(target, "new", GetParam().access), "");
    struct stat info
    {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, GetParam().after);
    EXPECT_EQ(read(target), "new");
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplacedFileMode,
                         ::testing::Values(KeptMode{"SharedKeepsPrivate", FileAccess::Shared, 0600, 0600},
                                           KeptMode{"SharedKeepsGroupRead", FileAccess::Shared, 0640, 0640},
                                           KeptMode{"SetIdBitsDropped", FileAccess::Shared, 04755, 0755},
                                           KeptMode{"PrivateNeverWidens", FileAccess::Private, 0644, 0600}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileLock, OneHolderAndARefusalThatNamesIt)
{
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "Job.lock";
    FileLock first(file);
    ASSERT_TRUE(first.held()) << first.error().message();
    FileLock second(file);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.refused());
    EXPECT_EQ(second.holder_pid(), static_cast<long>(::getpid()));
    first.release();
    FileLock third(file);
    EXPECT_TRUE(third.held());

    // A link planted in the lock's place is refused, not followed.
    const fs::path link = dir.path() / "Linked.lock";
    fs::create_symlink(dir.path() / "elsewhere", link);
    FileLock linked(link);
    EXPECT_FALSE(linked.held());
    EXPECT_FALSE(linked.refused());
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
}

} // namespace
} // namespace tarvolo::platform
