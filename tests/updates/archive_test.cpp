/*
 * Checks that reading an update archive accepts exactly one flat, regular entry named
 * definitions.json. It must refuse path escapes, absolute or drive paths, links, extra entries and
 * entries that expand past a size limit, and a password-protected archive must round-trip. Each
 * parameterised case writes a one-entry ZIP with libzip in the shape its EntryCase names. It then
 * reads the ZIP back and looks for a piece of the refusal text. The oversized case streams zeros
 * through a libzip callback source, so the expanded body is never held in memory.
 */
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <zip.h>

#include <gtest/gtest.h>

#include "support/lab_builder.h"
#include "updates/archive.h"

namespace tarvolo::updates {
namespace {

namespace fs = std::filesystem;

// Zeros without holding them in memory: the body of an entry that expands to `size` bytes.
struct Zeros
{
    // Number of bytes the entry expands to.
    zip_uint64_t size = 0;
    // Bytes already handed to libzip, reset on each open so the source can be read again from the
    // start.
    zip_uint64_t sent = 0;
};

// Serves size zeros in chunks of at most length bytes. A read asking for 65536 bytes with 100 left
// gives n = 100, and once sent reaches size, n is 0, which ends the data.
zip_int64_t zeros_source(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* zeros = static_cast<Zeros*>(user);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        zeros->sent = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t n = std::min(length, zeros->size - zeros->sent);
        std::memset(data, 0, n);
        zeros->sent += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    // Only the size field is marked valid, so libzip learns the entry's full length before it
    // reads.
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = zeros->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
    case ZIP_SOURCE_SUPPORTS:
        // These are exactly the commands handled above, and the -1 ends the list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

// How write_archive builds the entry: a plain buffer, the same marked as a Unix symlink, followed
// by a second entry, or a deflated stream of zeros.
enum class Shape
{
    Plain,
    Link,
    Two,
    Bomb,
};

struct EntryCase
{
    const char* label;
    const char* name;
    Shape shape;
    // Label names the test instance, and name is the path stored in the ZIP.
    const char* expected; // a piece of the refusal; nullptr: accepted
};

void write_archive(const fs::path& path, const EntryCase& c, Zeros& zeros)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // The body is static, so its bytes stay alive until zip_close writes the archive.
    static const std::string body = "[]";
    zip_source_t* source = c.shape == Shape::Bomb ? zip_source_function(archive, zeros_source, &zeros)
                                                  : zip_source_buffer(archive, body.data(), body.size(), 0);
    const zip_int64_t index = zip_file_add(archive, c.name, source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0);
    if (c.shape == Shape::Bomb) {
        // Deflate keeps the gigabyte of zeros small on disk while the entry still states its full
        // size.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    if (c.shape == Shape::Link) {
        // Unix mode bits sit in the upper 16 bits of the external attributes, so S_IFLNK | 0777
        // shifted by 16 marks the entry as a symbolic link.
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    if (c.shape == Shape::Two) {
        // Only the second entry's presence matters, not its content.
        zip_file_add(archive, "extra.txt", zip_source_buffer(archive, body.data(), body.size(), 0), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

class UpdateArchiveEntries : public ::testing::TestWithParam<EntryCase>
{};

TEST_P(UpdateArchiveEntries, OnlyTheOneFlatEntryIsTaken)
{
    const auto& c = GetParam();
    testsupport::TempDir dir;
    // 1024 × 1024 × 1024 = 1073741824 zero bytes, passed by reference so the callback can move
    // sent forward.
    Zeros zeros{1024ull * 1024ull * 1024ull};
    const fs::path archive = dir.path() / "signatures4.zip";
    write_archive(archive, c, zeros);
    // The archives written here have no password, so an empty one is given.
    const auto read = read_update_archive(archive, "");
    if (c.expected == nullptr) {
        EXPECT_TRUE(read.ok()) << read.error;
        EXPECT_EQ(read.definitions_json, "[]");
    } else {
        EXPECT_FALSE(read.ok());
        // The refusal must contain the case's expected piece, such as "unexpected entry" for every
        // path that leaves or nests below the top folder.
        EXPECT_NE(read.error.find(c.expected), std::string::npos) << read.error;
        EXPECT_TRUE(read.definitions_json.empty());
    }
    // Reading never writes: the folder holds only the archive.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The last argument names each instance by its label, so a failing case shows as, for example,
// DotDot.
INSTANTIATE_TEST_SUITE_P(
    Entries, UpdateArchiveEntries,
    ::testing::Values(EntryCase{"Good", "definitions.json", Shape::Plain, nullptr},
                      EntryCase{"DotDot", "../definitions.json", Shape::Plain, "unexpected entry"},
                      EntryCase{"Absolute", "/tmp/definitions.json", Shape::Plain, "unexpected entry"},
                      EntryCase{"Drive", "C:\\definitions.json", Shape::Plain, "unexpected entry"},
                      EntryCase{"InFolder", "sub/definitions.json", Shape::Plain, "unexpected entry"},
                      EntryCase{"Link", "definitions.json", Shape::Link, "is a link"},
                      EntryCase{"SecondEntry", "definitions.json", Shape::Two, "exactly one entry"},
                      EntryCase{"ExpandsToOneGigabyte", "definitions.json", Shape::Bomb, "limit"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(UpdateArchive, PasswordRoundTripAndWrongPassword)
{
    testsupport::TempDir dir;
    const fs::path archive = dir.path() / "signatures1.zip";
    // An empty returned string means the write succeeded.
    ASSERT_EQ(write_update_archive(archive, "[{\"ThreadName\":\"X\"}]", "secret"), "");
    const auto good = read_update_archive(archive, "secret");
    EXPECT_TRUE(good.ok()) << good.error;
    EXPECT_EQ(good.definitions_json, "[{\"ThreadName\":\"X\"}]");
    // The same archive under any other password must not read.
    EXPECT_FALSE(read_update_archive(archive, "wrong").ok());
}

TEST(UpdateArchive, NotAZipIsRefused)
{
    testsupport::TempDir dir;
    const fs::path archive = dir.path() / "signatures1.zip";
    // An HTML error page saved under a .zip name must be refused as not a ZIP.
    std::ofstream(archive) << "<html>not found</html>";
    const auto read = read_update_archive(archive, "");
    EXPECT_FALSE(read.ok());
    EXPECT_NE(read.error.find("not a readable ZIP"), std::string::npos) << read.error;
}

} // namespace
} // namespace tarvolo::updates
