#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/unsupported_files.h"

namespace tarvolo::platform {
namespace {

// ---- FILETIME --------------------------------------------------------------------------------

constexpr FileTime kUnixEpoch = 116444736000000000ull;

struct TimeRow
{
    std::int64_t unix_ns;
    FileTime filetime;
};

class FileTimeConversion : public ::testing::TestWithParam<TimeRow>
{};

TEST_P(FileTimeConversion, FromUnix)
{
    EXPECT_EQ(filetime_from_unix_ns(GetParam().unix_ns), GetParam().filetime);
}

INSTANTIATE_TEST_SUITE_P(Files, FileTimeConversion,
                         ::testing::Values(TimeRow{0, kUnixEpoch}, TimeRow{100, kUnixEpoch + 1},
                                           TimeRow{99, kUnixEpoch}, TimeRow{1'000'000'000, kUnixEpoch + 10'000'000},
                                           TimeRow{-100, kUnixEpoch - 1},
                                           TimeRow{-1, kUnixEpoch - 1}, // rounds down, not toward zero
                                           TimeRow{-101, kUnixEpoch - 2},
                                           // 2000-01-01 00:00:00 UTC
                                           TimeRow{946'684'800'000'000'000, 125911584000000000ull}));

TEST(Files, FileTimeToUnixAndBack)
{
    for (const std::int64_t ns : {std::int64_t{0}, std::int64_t{1'700'000'000'000'000'000}, std::int64_t{-500},
                                  std::int64_t{-5'822'236'800'000'000'000}}) {
        EXPECT_EQ(unix_ns_from_filetime(filetime_from_unix_ns(ns)), ns / 100 * 100);
    }
    EXPECT_EQ(unix_ns_from_filetime(kUnixEpoch), 0);
    EXPECT_EQ(unix_ns_from_filetime(125911584000000000ull), 946'684'800'000'000'000);
    // Beyond what nanoseconds in 64 bits hold: clamped, never wrapped.
    EXPECT_EQ(unix_ns_from_filetime(0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(unix_ns_from_filetime(~FileTime{0}), std::numeric_limits<std::int64_t>::max());
}

// ---- whole-file reads and writes ----------------------------------------------------------

struct OpenCall
{
    std::string path;
    std::uint32_t access;
    std::uint32_t share;
    Disposition disposition;
};

// Files in memory; reads hand out at most `max_read` bytes and can fail after a number of calls.
class MemoryFileSystem final : public testsupport::UnsupportedFiles
{
public:
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::vector<OpenCall> opens;
    std::size_t max_read = SIZE_MAX;
    int reads_before_failure = -1;
    bool fail_writes = false;

    Error open(std::string_view path, std::uint32_t desired_access, std::uint32_t share_mode, Disposition disposition,
               std::unique_ptr<FileHandle>& out) override
    {
        opens.push_back({std::string(path), desired_access, share_mode, disposition});
        const auto it = files.find(std::string(path));
        if (disposition == Disposition::CreateAlways) {
            files[std::string(path)].clear();
        } else if (it == files.end()) {
            return err::FileNotFound;
        }
        out = std::make_unique<Handle>(*this, files[std::string(path)]);
        return err::Success;
    }

private:
    class Handle final : public FileHandle
    {
    public:
        Handle(MemoryFileSystem& fs, std::vector<std::uint8_t>& data) : m_fs(fs), m_data(data) {}

        Error read(std::span<std::uint8_t> buffer, std::size_t& read) override
        {
            if (m_fs.reads_before_failure == 0) {
                return err::NetNameDeleted;
            }
            if (m_fs.reads_before_failure > 0) {
                --m_fs.reads_before_failure;
            }
            read = std::min({buffer.size(), m_fs.max_read, m_data.size() - m_pos});
            std::copy_n(m_data.begin() + static_cast<std::ptrdiff_t>(m_pos), read, buffer.begin());
            m_pos += read;
            return err::Success;
        }

        Error write(std::span<const std::uint8_t> data) override
        {
            if (m_fs.fail_writes) {
                return err::WriteProtect;
            }
            m_data.insert(m_data.end(), data.begin(), data.end());
            return err::Success;
        }

        Error size(std::uint64_t& size) override
        {
            size = m_data.size();
            return err::Success;
        }

    private:
        MemoryFileSystem& m_fs;
        std::vector<std::uint8_t>& m_data;
        std::size_t m_pos = 0;
    };
};

std::vector<std::uint8_t> pattern(std::size_t size)
{
    std::vector<std::uint8_t> data(size);
    std::iota(data.begin(), data.end(), std::uint8_t{7});
    return data;
}

class WholeFile : public ::testing::TestWithParam<std::size_t>
{
protected:
    MemoryFileSystem m_fs;
};

TEST_P(WholeFile, WriteThenReadBack)
{
    const auto data = pattern(GetParam());
    ASSERT_EQ(write_whole_file(m_fs, "\\\\PC1\\C$\\a.bin", data), err::Success);
    std::vector<std::uint8_t> back{1, 2, 3};
    ASSERT_EQ(read_whole_file(m_fs, "\\\\PC1\\C$\\a.bin", back), err::Success);
    EXPECT_EQ(back, data);

    ASSERT_EQ(m_fs.opens.size(), 2u);
    EXPECT_EQ(m_fs.opens[0].access, access::Write);
    EXPECT_EQ(m_fs.opens[0].share, share::Read);
    EXPECT_EQ(m_fs.opens[0].disposition, Disposition::CreateAlways);
    EXPECT_EQ(m_fs.opens[1].access, access::Read);
    EXPECT_EQ(m_fs.opens[1].share, share::Read);
    EXPECT_EQ(m_fs.opens[1].disposition, Disposition::OpenExisting);
}

TEST_P(WholeFile, ShortReadsStillReadEverything)
{
    m_fs.files["f"] = pattern(GetParam());
    m_fs.max_read = 1000;
    std::vector<std::uint8_t> back;
    ASSERT_EQ(read_whole_file(m_fs, "f", back), err::Success);
    EXPECT_EQ(back, m_fs.files["f"]);
}

// Sizes around the 64 KiB read chunk.
INSTANTIATE_TEST_SUITE_P(Files, WholeFile, ::testing::Values(0u, 1u, 65535u, 65536u, 65537u, 3u * 65536u + 17u));

TEST(Files, WriteReplacesTheOldContent)
{
    MemoryFileSystem fs;
    fs.files["f"] = pattern(100);
    ASSERT_EQ(write_whole_file(fs, "f", pattern(3)), err::Success);
    EXPECT_EQ(fs.files["f"], pattern(3));
}

TEST(Files, FailuresLeaveTheCallersBufferAlone)
{
    MemoryFileSystem fs;
    const std::vector<std::uint8_t> before{9, 9, 9};
    auto data = before;
    EXPECT_EQ(read_whole_file(fs, "missing", data), err::FileNotFound);
    EXPECT_EQ(data, before);

    fs.files["f"] = pattern(200'000);
    fs.reads_before_failure = 2;
    EXPECT_EQ(read_whole_file(fs, "f", data), err::NetNameDeleted);
    EXPECT_EQ(data, before);

    fs.fail_writes = true;
    EXPECT_EQ(write_whole_file(fs, "g", pattern(10)), err::WriteProtect);
}

} // namespace
} // namespace tarvolo::platform
