// Files as Windows answers for them: wildcard search, names without case, attributes, creation
// and sharing rules, copies and moves, folders, version resources and error codes.

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "conformance_backend.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/version_resource.h"

namespace tarvolo::conformance {
namespace {

using namespace platform;

// Adds helpers that work on names inside the test's scratch folder.
class FilesConformance : public Conformance
{
protected:
    FileSystem& files() { return port().files(); }

    // A failed ASSERT here returns only from this helper, and the calling test goes on.
    void write(const std::string& name, std::string_view text)
    {
        const std::vector<std::uint8_t> data(text.begin(), text.end());
        ASSERT_EQ(write_whole_file(files(), path(name), data), err::Success) << name;
    }

    // The error comes back through e; a set drops the order of the listing.
    std::set<std::string> names(const std::string& pattern, Error& e)
    {
        std::vector<FileInfo> found;
        e = files().find(path(pattern), found);
        std::set<std::string> out;
        for (const auto& f : found) {
            out.insert(f.name);
        }
        return out;
    }
};

struct FindRow
{
    const char* pattern;
    std::set<std::string> expected;
};

// Matching ignores case. "*" and "*.*" also list "." and ".." and the name "d" without a dot. "?"
// stands for exactly one character, so "?.txt" misses abc.txt, and "*.tar" does not match
// "e.tar.gz".
TEST_F(FilesConformance, WildcardsMatchAsWindowsMatchesThem)
{
    for (const char* name : {"a.txt", "B.TXT", "abc.txt", "c.log", "d", "e.tar.gz"}) {
        write(name, "x");
    }
    ASSERT_EQ(files().create_directory(path("Sub")), err::Success);
    const std::set<std::string> all = {".", "..", "a.txt", "B.TXT", "abc.txt", "c.log", "d", "e.tar.gz", "Sub"};
    const std::vector<FindRow> rows = {
        {"*", all},
        {"*.*", all},
        {"*.txt", {"a.txt", "B.TXT", "abc.txt"}},
        {"?.txt", {"a.txt", "B.TXT"}},
        {"A*", {"a.txt", "abc.txt"}},
        {"*.gz", {"e.tar.gz"}},
        {"*.tar", {}},
        {"sub", {"Sub"}},
        {"C.LOG", {"c.log"}},
        {"a?c.*", {"abc.txt"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        Error e = err::Success;
        const auto found = names(row.pattern, e);
        // A pattern that matches nothing reports FileNotFound, not an empty success.
        EXPECT_EQ(e, row.expected.empty() ? err::FileNotFound : err::Success);
        EXPECT_EQ(found, row.expected);
    }
}

// A missing name in an existing folder gives FileNotFound, and a missing folder on the way gives
// PathNotFound. find, stat, delete_file and open all answer this way.
TEST_F(FilesConformance, FindAndStatTellMissingFilesFromMissingFolders)
{
    write("here.txt", "x");
    Error e = err::Success;
    names("nothing*", e);
    EXPECT_EQ(e, err::FileNotFound);
    names("NoFolder\\*", e);
    EXPECT_EQ(e, err::PathNotFound);
    FileInfo info;
    EXPECT_EQ(files().stat(path("absent.txt"), info), err::FileNotFound);
    EXPECT_EQ(files().stat(path("NoFolder\\absent.txt"), info), err::PathNotFound);
    EXPECT_EQ(files().delete_file(path("absent.txt")), err::FileNotFound);
    std::unique_ptr<FileHandle> handle;
    EXPECT_EQ(files().open(path("absent.txt"), access::Read, share::Read, Disposition::OpenExisting, handle),
              err::FileNotFound);
    EXPECT_EQ(files().open(path("NoFolder\\x.txt"), access::Write, share::None, Disposition::CreateAlways, handle),
              err::PathNotFound);
}

// stat through another case returns the name as stored and a nonzero last-write time.
TEST_F(FilesConformance, StatGivesTheStoredNameSizeAndKind)
{
    write("MixedCase.TXT", "hello");
    ASSERT_EQ(files().create_directory(path("Folder")), err::Success);
    FileInfo info;
    ASSERT_EQ(files().stat(path("mixedcase.txt"), info), err::Success);
    EXPECT_EQ(info.name, "MixedCase.TXT");
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.attributes & attr::Directory, 0u);
    EXPECT_NE(info.last_write, 0u);
    ASSERT_EQ(files().stat(path("FOLDER"), info), err::Success);
    EXPECT_EQ(info.name, "Folder");
    EXPECT_NE(info.attributes & attr::Directory, 0u);
}

TEST_F(FilesConformance, AttributesAreKeptAndReadOnlyFilesResistDeletion)
{
    write("ro.txt", "x");
    ASSERT_EQ(files().set_attributes(path("ro.txt"), attr::ReadOnly | attr::Hidden), err::Success);
    FileInfo info;
    ASSERT_EQ(files().stat(path("ro.txt"), info), err::Success);
    // System is in the mask to show that setting ReadOnly and Hidden added nothing else.
    EXPECT_EQ(info.attributes & (attr::ReadOnly | attr::Hidden | attr::System), attr::ReadOnly | attr::Hidden);
    std::vector<FileInfo> found;
    ASSERT_EQ(files().find(path("ro.txt"), found), err::Success);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].attributes & (attr::ReadOnly | attr::Hidden), attr::ReadOnly | attr::Hidden);
    // A read-only file refuses deletion until set_attributes with Normal clears the flag; on a
    // file that no longer exists, set_attributes reports FileNotFound.
    EXPECT_EQ(files().delete_file(path("ro.txt")), err::AccessDenied);
    ASSERT_EQ(files().set_attributes(path("ro.txt"), attr::Normal), err::Success);
    EXPECT_EQ(files().delete_file(path("ro.txt")), err::Success);
    EXPECT_EQ(files().set_attributes(path("ro.txt"), attr::Normal), err::FileNotFound);
}

TEST_F(FilesConformance, CreationDispositionsAndSharing)
{
    write("exists.txt", "abc");
    std::unique_ptr<FileHandle> first, second;
    // CreateNew fails on an existing file, and TruncateExisting fails on a missing one.
    EXPECT_EQ(files().open(path("exists.txt"), access::Write, share::None, Disposition::CreateNew, first),
              err::FileExists);
    EXPECT_EQ(files().open(path("new.txt"), access::Write, share::None, Disposition::TruncateExisting, first),
              err::FileNotFound);

    ASSERT_EQ(files().open(path("exists.txt"), access::Read, share::None, Disposition::OpenExisting, first),
              err::Success);
    // The first handle shares nothing, so a second open fails even though it would share reading.
    // Once both share Read, the two opens succeed, but delete_file still meets a sharing
    // violation.
    EXPECT_EQ(files().open(path("exists.txt"), access::Read, share::Read, Disposition::OpenExisting, second),
              err::SharingViolation);
    first.reset();
    ASSERT_EQ(files().open(path("exists.txt"), access::Read, share::Read, Disposition::OpenExisting, first),
              err::Success);
    EXPECT_EQ(files().open(path("exists.txt"), access::Read, share::Read, Disposition::OpenExisting, second),
              err::Success);
    EXPECT_EQ(files().delete_file(path("exists.txt")), err::SharingViolation);
}

TEST_F(FilesConformance, WrittenBytesReadBack)
{
    // Each byte is i*7 cut to 8 bits (i = 37 gives 259, stored as 3), so the pattern repeats every
    // 256 bytes over 70000 bytes.
    std::vector<std::uint8_t> data(70000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7);
    }
    ASSERT_EQ(write_whole_file(files(), path("data.bin"), data), err::Success);
    std::unique_ptr<FileHandle> handle;
    // The file is opened by an upper-case name to show the size is found through a name without
    // case.
    ASSERT_EQ(files().open(path("DATA.BIN"), access::Read, share::Read, Disposition::OpenExisting, handle),
              err::Success);
    std::uint64_t size = 0;
    ASSERT_EQ(handle->size(size), err::Success);
    EXPECT_EQ(size, data.size());
    handle.reset();
    std::vector<std::uint8_t> back;
    ASSERT_EQ(read_whole_file(files(), path("data.bin"), back), err::Success);
    EXPECT_EQ(back, data);
}

TEST_F(FilesConformance, CopiesMovesAndFolders)
{
    write("src.txt", "source");
    write("other.txt", "other");
    // With the third argument true, copy_file refuses an existing target; with false it overwrites
    // it. move_file onto an existing file answers AlreadyExists, not copy's FileExists.
    EXPECT_EQ(files().copy_file(path("src.txt"), path("other.txt"), true), err::FileExists);
    EXPECT_EQ(files().copy_file(path("src.txt"), path("other.txt"), false), err::Success);
    EXPECT_EQ(files().copy_file(path("absent.txt"), path("x.txt"), false), err::FileNotFound);
    EXPECT_EQ(files().move_file(path("src.txt"), path("other.txt")), err::AlreadyExists);
    EXPECT_EQ(files().move_file(path("src.txt"), path("moved.txt")), err::Success);
    FileInfo info;
    EXPECT_EQ(files().stat(path("src.txt"), info), err::FileNotFound);
    EXPECT_EQ(files().stat(path("moved.txt"), info), err::Success);

    ASSERT_EQ(files().create_directory(path("Dir")), err::Success);
    // A second folder name differing only in case counts as the same folder.
    EXPECT_EQ(files().create_directory(path("dir")), err::AlreadyExists);
    EXPECT_EQ(files().create_directory(path("No\\Dir")), err::PathNotFound);
    write("Dir\\inside.txt", "x");
    // A folder with content refuses removal, and delete_file on a folder gives AccessDenied.
    // Removing the folder a second time reports FileNotFound.
    EXPECT_EQ(files().remove_directory(path("Dir")), err::DirNotEmpty);
    EXPECT_EQ(files().delete_file(path("Dir")), err::AccessDenied);
    ASSERT_EQ(files().delete_file(path("Dir\\inside.txt")), err::Success);
    EXPECT_EQ(files().remove_directory(path("Dir")), err::Success);
    EXPECT_EQ(files().remove_directory(path("Dir")), err::FileNotFound);
}

TEST_F(FilesConformance, VersionResourcesOfBuiltAndSystemImages)
{
    VersionSpec spec;
    spec.major = 3;
    spec.minor = 14;
    spec.build = 15;
    spec.revision = 92;
    spec.strings = {{"CompanyName", "Conformance Ltd"}, {"FileVersion", "3.14.15.92"}};
    const auto image = build_pe_with_version(spec);
    ASSERT_EQ(write_whole_file(files(), path("versioned.dll"), image), err::Success);
    write("plain.txt", "no image");

    std::vector<std::uint8_t> block;
    ASSERT_EQ(files().get_version_info(path("versioned.dll"), block), err::Success);
    const auto fixed = version_fixed_info(block);
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(fixed->file_version_ms, (3u << 16) | 14u);
    EXPECT_EQ(fixed->file_version_ls, (15u << 16) | 92u);
    EXPECT_EQ(version_string(block, "040904b0", "CompanyName"), "Conformance Ltd");

    // A file without a version resource gives InvalidData, and a missing file gives FileNotFound.
    EXPECT_EQ(files().get_version_info(path("plain.txt"), block), err::InvalidData);
    EXPECT_EQ(files().get_version_info(path("absent.dll"), block), err::FileNotFound);

    // A program of the system itself carries a version resource with its maker's name.
    ASSERT_EQ(files().get_version_info(m_backend->system_image(), block), err::Success);
    const auto system = version_fixed_info(block);
    ASSERT_TRUE(system.has_value());
    // Only a lower bound on the major version is checked, since the system image differs between
    // backends.
    EXPECT_GE(system->file_version_ms >> 16, 5u);
    const auto translations = version_translations(block);
    ASSERT_FALSE(translations.empty());
    char key[9];
    // The string-table key is the first translation pair as two four-digit lower-case hex fields;
    // its 8 characters and the terminator fill key[9].
    std::snprintf(key, sizeof key, "%04x%04x", translations[0].first, translations[0].second);
    EXPECT_TRUE(version_string(block, key, "CompanyName").has_value());
}

} // namespace
} // namespace tarvolo::conformance
