// Symbolic links inside a host's drive (a Windows disk copied from Wine links folders to the
// user's home): a link that leaves the drive is never followed by any port call — everything
// through it is absent, and nothing outside the lab is read, written or deleted. A link that
// stays inside the drive keeps working as a folder. A hive file that is no regular file or is too
// large is refused with an error that names it.

#include <filesystem>

#include "lab_files_fixture.h"
#include "platform/lab/posix_files.h"
#include "platform/registry.h"

namespace tarvolo::platform::lab::filetest {
namespace {

namespace fsys = std::filesystem;

class LabFileLinks : public LabFilesTest
{
protected:
    LabFileLinks()
    {
        open(); // writes the host's drive
        write_real(outside() / "secret.txt", "outside data");
        fsys::create_directories(outside() / "deep");
        write_real(outside() / "deep" / "x.dll", "x");
        fsys::create_directories(drive() / "Users" / "jdoe");
        fsys::create_directory_symlink(outside(), drive() / "Users" / "jdoe" / "Documents");
        fsys::create_symlink(outside() / "secret.txt", drive() / "Data" / "linked.txt");
        fsys::create_directory_symlink(drive() / "Data", drive() / "DataLink"); // stays inside
    }

    fsys::path outside() const { return m_outside.path(); }

    void expect_outside_untouched()
    {
        EXPECT_EQ(read_real(outside() / "secret.txt"), "outside data");
        EXPECT_EQ(read_real(outside() / "deep" / "x.dll"), "x");
        EXPECT_EQ(std::distance(fsys::directory_iterator(outside()), fsys::directory_iterator()), 2);
    }

    testsupport::TempDir m_outside;
};

struct LinkCall
{
    const char* name;
    // Runs one port call through the link; answers its code.
    Error (*call)(FileSystem& fs);
};

void PrintTo(const LinkCall& c, std::ostream* os)
{
    *os << c.name;
}

class LabFileLinkCalls : public LabFileLinks, public ::testing::WithParamInterface<LinkCall>
{};

TEST_P(LabFileLinkCalls, NeverReachOutsideTheDrive)
{
    const Error e = GetParam().call(fs());
    EXPECT_NE(e, err::Success);
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(
    Calls, LabFileLinkCalls,
    ::testing::Values(
        LinkCall{"stat_folder",
                 [](FileSystem& fs) {
                     FileInfo info;
                     return fs.stat("\\\\PC1\\C$\\Users\\jdoe\\Documents", info);
                 }},
        LinkCall{"stat_file_through_folder",
                 [](FileSystem& fs) {
                     FileInfo info;
                     return fs.stat("\\\\PC1\\C$\\Users\\jdoe\\Documents\\secret.txt", info);
                 }},
        LinkCall{"find_through_folder",
                 [](FileSystem& fs) {
                     std::vector<FileInfo> found;
                     const Error e = fs.find("\\\\PC1\\C$\\Users\\jdoe\\Documents\\*", found);
                     return e == err::Success && found.empty() ? err::FileNotFound : e;
                 }},
        LinkCall{"read_file_link",
                 [](FileSystem& fs) {
                     std::vector<std::uint8_t> data;
                     return read_whole_file(fs, "\\\\PC1\\C$\\Data\\linked.txt", data);
                 }},
        LinkCall{"overwrite_file_link",
                 [](FileSystem& fs) {
                     const std::string text = "overwritten";
                     return write_whole_file(
                         fs, "\\\\PC1\\C$\\Data\\linked.txt",
                         std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
                 }},
        LinkCall{"write_through_folder",
                 [](FileSystem& fs) {
                     const std::string text = "planted";
                     return write_whole_file(
                         fs, "\\\\PC1\\C$\\Users\\jdoe\\Documents\\new.txt",
                         std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
                 }},
        LinkCall{"delete_through_folder",
                 [](FileSystem& fs) { return fs.delete_file("\\\\PC1\\C$\\Users\\jdoe\\Documents\\secret.txt"); }},
        LinkCall{"delete_file_link", [](FileSystem& fs) { return fs.delete_file("\\\\PC1\\C$\\Data\\linked.txt"); }},
        LinkCall{"remove_folder_below",
                 [](FileSystem& fs) { return fs.remove_directory("\\\\PC1\\C$\\Users\\jdoe\\Documents\\deep"); }},
        LinkCall{"make_folder_below",
                 [](FileSystem& fs) { return fs.create_directory("\\\\PC1\\C$\\Users\\jdoe\\Documents\\new"); }},
        LinkCall{"copy_out_of_it",
                 [](FileSystem& fs) {
                     return fs.copy_file("\\\\PC1\\C$\\Users\\jdoe\\Documents\\secret.txt", "\\\\PC1\\C$\\copy.txt",
                                         false);
                 }},
        LinkCall{"copy_into_it",
                 [](FileSystem& fs) {
                     return fs.copy_file("\\\\PC1\\C$\\Data\\Report.TXT",
                                         "\\\\PC1\\C$\\Users\\jdoe\\Documents\\Report.TXT", false);
                 }},
        LinkCall{"move_out_of_it",
                 [](FileSystem& fs) {
                     return fs.move_file("\\\\PC1\\C$\\Users\\jdoe\\Documents\\secret.txt", "\\\\PC1\\C$\\moved.txt");
                 }},
        LinkCall{"move_into_it", [](FileSystem& fs) {
                     return fs.move_file("\\\\PC1\\C$\\Data\\b.tmp", "\\\\PC1\\C$\\Users\\jdoe\\Documents\\b.tmp");
                 }}));

TEST_F(LabFileLinks, LinksLeavingTheDriveAreNotListedAndLinksInsideItWork)
{
    Error e = err::Success;
    EXPECT_EQ(names_found("\\\\PC1\\C$\\Users\\jdoe\\*", e), (std::vector<std::string>{".", ".."}));
    const auto data = names_found("\\\\PC1\\C$\\Data\\*", e);
    EXPECT_EQ(std::count(data.begin(), data.end(), "linked.txt"), 0);
    EXPECT_EQ(read_text("\\\\PC1\\C$\\DataLink\\Report.TXT"), "quarterly figures");
    EXPECT_EQ(fs().delete_file("\\\\PC1\\C$\\DataLink\\b.tmp"), err::Success);
    EXPECT_FALSE(fsys::exists(drive() / "Data" / "b.tmp"));
    expect_outside_untouched();
}

TEST_F(LabFileLinks, AHiveThatIsNoRegularFileIsRefusedByName)
{
    const auto hive = m_builder.dir() / "hosts" / "PC1" / "registry" / "HKLM.reg";
    fsys::remove(hive);
    fsys::create_symlink("/dev/zero", hive);
    reopen();
    std::unique_ptr<RegKey> root;
    EXPECT_NE(m_lab->registry().connect("PC1", RootKey::LocalMachine, root), err::Success);

    std::string text;
    std::string error;
    EXPECT_FALSE(read_lab_file(hive, kMaxHiveFileBytes, text, error));
    EXPECT_EQ(error, "is not a regular file");
    write_real(outside() / "big.reg", std::string(2048, 'x'));
    EXPECT_FALSE(read_lab_file(outside() / "big.reg", 1024, text, error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
    EXPECT_TRUE(read_lab_file(outside() / "big.reg", 4096, text, error)) << error;
    EXPECT_EQ(text.size(), 2048u);
}

} // namespace
} // namespace tarvolo::platform::lab::filetest
