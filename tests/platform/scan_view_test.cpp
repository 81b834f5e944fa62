// The scan view answers exactly what the computer answers, asks each folder and key once, and
// forgets what it read once something changes.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lab_files_fixture.h"
#include "platform/scan_view.h"

namespace tarvolo::platform::lab::filetest {
namespace {

struct Question
{
    const char* name;
    bool search; // find, else stat
    const char* path;
};

std::string answer(FileSystem& fs, const Question& q)
{
    std::string text;
    if (q.search) {
        std::vector<FileInfo> found;
        text = std::to_string(fs.find(q.path, found));
        for (const FileInfo& f : found) {
            text += "|" + f.name + "," + std::to_string(f.attributes) + "," + std::to_string(f.size) + "," +
                    std::to_string(f.last_write);
        }
    } else {
        FileInfo f;
        text = std::to_string(fs.stat(q.path, f));
        if (text == "0") {
            text += "|" + f.name + "," + std::to_string(f.attributes) + "," + std::to_string(f.size) + "," +
                    std::to_string(f.last_write);
        }
    }
    return text;
}

class ScanViewFilesTest : public LabFilesTest, public ::testing::WithParamInterface<Question>
{};

TEST_P(ScanViewFilesTest, AnswersAsTheComputerDoesTwice)
{
    open();
    const Question& q = GetParam();
    const std::string direct = answer(fs(), q);
    ScanView view(*m_lab);
    EXPECT_EQ(answer(view.files(), q), direct);
    EXPECT_EQ(answer(view.files(), q), direct);
}

INSTANTIATE_TEST_SUITE_P(Questions, ScanViewFilesTest,
                         ::testing::Values(Question{"StatFileOtherCase", false, R"(\\PC1\C$\data\REPORT.txt)"},
                                           Question{"StatFolder", false, R"(\\PC1\C$\Data\Sub)"},
                                           Question{"StatTopFolder", false, R"(\\PC1\C$\Data)"},
                                           Question{"StatMissing", false, R"(\\PC1\C$\Data\absent.exe)"},
                                           Question{"StatInMissingFolder", false, R"(\\PC1\C$\Nowhere\absent.exe)"},
                                           Question{"StatBelowAFile", false, R"(\\PC1\C$\Data\Readme\x)"},
                                           Question{"StatInEmptyFolder", false, R"(\\PC1\C$\Empty\x)"},
                                           Question{"StatTrailingDot", false, R"(\\PC1\C$\Data\Readme.)"},
                                           Question{"StatDotDot", false, R"(\\PC1\C$\Data\Sub\..\b.tmp)"},
                                           Question{"FindWildcard", true, R"(\\PC1\C$\Data\*.tmp)"},
                                           Question{"FindEverything", true, R"(\\PC1\C$\Data\*)"},
                                           Question{"FindStarDotStar", true, R"(\\PC1\C$\Data\*.*)"},
                                           Question{"FindNameDotStar", true, R"(\\PC1\C$\Data\Readme.*)"},
                                           Question{"FindPlainName", true, R"(\\PC1\C$\Data\notes.TMP)"},
                                           Question{"FindNoMatch", true, R"(\\PC1\C$\Data\*.exe)"},
                                           Question{"FindInEmptyFolder", true, R"(\\PC1\C$\Empty\*)"},
                                           Question{"FindInMissingFolder", true, R"(\\PC1\C$\Nowhere\*.exe)"},
                                           Question{"FindAtTheRoot", true, R"(\\PC1\C$\*)"},
                                           Question{"FindQuestionMark", true, R"(\\PC1\C$\Data\?.tmp)"},
                                           Question{"StatUnknownHost", false, R"(\\NOSUCH\C$\Data\b.tmp)"},
                                           Question{"StatOtherShare", false, R"(\\PC1\D$\Data\b.tmp)"}),
                         [](const ::testing::TestParamInfo<Question>& info) { return std::string(info.param.name); });

TEST_F(LabFilesTest, ScanViewListsAFolderOnceForEveryQuestionInIt)
{
    open();
    ScanView view(*m_lab);
    FileInfo info;
    std::vector<FileInfo> found;
    host().reset_counters();
    EXPECT_EQ(view.files().stat(R"(\\PC1\C$\Data\Report.txt)", info), err::Success);
    EXPECT_EQ(view.files().stat(R"(\\PC1\C$\Data\absent.exe)", info), err::FileNotFound);
    EXPECT_EQ(view.files().find(R"(\\PC1\C$\Data\*.tmp)", found), err::Success);
    EXPECT_EQ(view.files().find(R"(\\PC1\C$\Data\b.tmp)", found), err::Success);
    EXPECT_EQ(view.files().stat(R"(\\PC1\C$\Nowhere\a.exe)", info), err::PathNotFound);
    EXPECT_EQ(view.files().stat(R"(\\PC1\C$\Nowhere\b.exe)", info), err::PathNotFound);
    const OpCounters c = host().counters();
    EXPECT_EQ(c[OpKind::FileSearch], 2u); // Data and Nowhere
    EXPECT_EQ(c[OpKind::FileStat], 0u);
}

TEST_F(LabFilesTest, TheLabNotesTheFoldersAndKeysCallsLookedAt)
{
    std::vector<Diagnostic> diags;
    m_builder.write();
    LabOptions options;
    options.apply_latency = false;
    options.record_places = true;
    m_lab = open_lab(m_builder.dir(), options, diags);
    ASSERT_NE(m_lab, nullptr);
    FileInfo info;
    std::vector<FileInfo> found;
    fs().stat(R"(\\PC1\C$\Data\Report.txt)", info);
    fs().stat(R"(\\PC1\C$\DATA\absent.exe)", info);
    fs().find(R"(\\PC1\C$\Nowhere\*.exe)", found);
    std::unique_ptr<RegKey> root;
    ASSERT_EQ(m_lab->registry().connect("\\\\PC1", RootKey::LocalMachine, root), err::Success);
    std::unique_ptr<RegKey> key;
    root->open("SOFTWARE", reg::KeyRead, key);
    root->open("software", reg::KeyRead, key);
    const PlaceCounts places = host().places();
    EXPECT_EQ(places.folders, 2u);
    EXPECT_EQ(places.keys, 1u);
}

TEST_F(LabFilesTest, ScanViewForgetsWhatItReadOnceAFileChanges)
{
    open();
    ScanView view(*m_lab);
    FileInfo info;
    ASSERT_EQ(view.files().stat(R"(\\PC1\C$\Data\b.tmp)", info), err::Success);
    ASSERT_EQ(view.files().delete_file(R"(\\PC1\C$\Data\b.tmp)"), err::Success);
    EXPECT_EQ(view.files().stat(R"(\\PC1\C$\Data\b.tmp)", info), err::FileNotFound);
}

class ScanViewRegistryTest : public LabFilesTest
{
protected:
    void SetUp() override
    {
        pc().hklm->set_string(R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)", "Updater", "C:\\u.exe");
        open();
    }

    // Opens Run through `registry` and reads the value `name`; the error of the first failing call.
    static Error read(Registry& registry, const char* name, std::string& text)
    {
        std::unique_ptr<RegKey> root;
        if (const Error e = registry.connect("\\\\PC1", RootKey::LocalMachine, root); e != err::Success) {
            return e;
        }
        std::unique_ptr<RegKey> run;
        if (const Error e = root->open(R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)", reg::KeyRead, run);
            e != err::Success) {
            return e;
        }
        RegValue value;
        const Error e = run->query_value(name, value);
        text = reg_text(value);
        return e;
    }
};

TEST_F(ScanViewRegistryTest, ConnectsOpensAndQueriesOnceForRepeatedQuestions)
{
    ScanView view(*m_lab);
    host().reset_counters();
    for (int i = 0; i < 3; ++i) {
        std::string text;
        EXPECT_EQ(read(view.registry(), "Updater", text), err::Success);
        EXPECT_EQ(text, "C:\\u.exe");
        EXPECT_EQ(read(view.registry(), "Absent", text), err::FileNotFound);
    }
    const OpCounters c = host().counters();
    EXPECT_EQ(c[OpKind::RegConnect], 1u);
    EXPECT_EQ(c[OpKind::RegOpen], 1u);
    EXPECT_EQ(c[OpKind::RegQuery], 1u); // the key's whole value list, read once
}

// Answers from the key's one value read are the computer's own: any case of a name, the default
// value, other types, a missing name, and a key opened without the right to read values.
TEST_F(ScanViewRegistryTest, AnswersValueQueriesFromOneReadAsTheComputerDoes)
{
    pc().hklm->set_string(R"(SOFTWARE\Vendor)", "", "default");
    pc().hklm->set_string(R"(SOFTWARE\Vendor)", "Path", "C:\\v");
    pc().hklm->set_dword(R"(SOFTWARE\Vendor)", "Count", 7);
    open();
    struct Row
    {
        const char* name;
        std::uint32_t sam;
    };
    const Row rows[] = {{"Path", reg::KeyRead},  {"PATH", reg::KeyRead},   {"", reg::KeyRead},
                        {"Count", reg::KeyRead}, {"Absent", reg::KeyRead}, {"Path", reg::KeyEnumerateSubKeys}};
    ScanView view(*m_lab);
    for (const Row& row : rows) {
        RegValue direct, viewed;
        Error direct_error = err::Success, viewed_error = err::Success;
        for (Registry* registry : {&m_lab->registry(), &view.registry()}) {
            std::unique_ptr<RegKey> root, key;
            ASSERT_EQ(registry->connect("\\\\PC1", RootKey::LocalMachine, root), err::Success);
            ASSERT_EQ(root->open(R"(SOFTWARE\Vendor)", row.sam, key), err::Success);
            const bool is_view = registry == &view.registry();
            (is_view ? viewed_error : direct_error) = key->query_value(row.name, is_view ? viewed : direct);
        }
        EXPECT_EQ(viewed_error, direct_error) << row.name << " " << row.sam;
        EXPECT_EQ(viewed.name, direct.name) << row.name;
        EXPECT_EQ(viewed.type, direct.type) << row.name;
        EXPECT_EQ(viewed.data, direct.data) << row.name;
    }
}

TEST_F(ScanViewRegistryTest, AChangeThroughTheViewIsReadBack)
{
    ScanView view(*m_lab);
    std::string text;
    ASSERT_EQ(read(view.registry(), "Updater", text), err::Success);
    std::unique_ptr<RegKey> root;
    ASSERT_EQ(view.registry().connect("\\\\PC1", RootKey::LocalMachine, root), err::Success);
    std::unique_ptr<RegKey> run;
    ASSERT_EQ(root->open(R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Run)", reg::KeyReadWrite, run), err::Success);
    ASSERT_EQ(run->delete_value("Updater"), err::Success);
    EXPECT_EQ(read(view.registry(), "Updater", text), err::FileNotFound);
}

TEST_F(ScanViewRegistryTest, OnlyItsOwnThreadSeesTheView)
{
    const ScopedPlatform installed(m_lab);
    ScanView view(*m_lab);
    {
        const ThreadPlatform viewing(view);
        EXPECT_EQ(&current(), static_cast<Platform*>(&view));
        Platform* other = nullptr;
        std::thread([&] { other = &current(); }).join();
        EXPECT_EQ(other, static_cast<Platform*>(m_lab.get()));
    }
    EXPECT_EQ(&current(), static_cast<Platform*>(m_lab.get()));
}

} // namespace
} // namespace tarvolo::platform::lab::filetest
