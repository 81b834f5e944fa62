// The scan view answers exactly what the computer answers, asks each folder and key once, and
// forgets what it read once something changes.

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lab_files_fixture.h"
#include "platform/scan_view.h"
#include "support/unsupported_files.h"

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

const Question kQuestions[] = {
    {"StatFileOtherCase", false, R"(\\PC1\C$\data\REPORT.txt)"},
    {"StatFolder", false, R"(\\PC1\C$\Data\Sub)"},
    {"StatTopFolder", false, R"(\\PC1\C$\Data)"},
    {"StatMissing", false, R"(\\PC1\C$\Data\absent.exe)"},
    {"StatInMissingFolder", false, R"(\\PC1\C$\Nowhere\absent.exe)"},
    {"StatTwoBelowMissing", false, R"(\\PC1\C$\Nowhere\Deeper\absent.exe)"},
    {"StatBelowAFile", false, R"(\\PC1\C$\Data\Readme\x)"},
    {"StatInEmptyFolder", false, R"(\\PC1\C$\Empty\x)"},
    {"StatInSubOtherCase", false, R"(\\PC1\C$\DATA\SUB\x)"},
    {"StatTrailingDot", false, R"(\\PC1\C$\Data\Readme.)"},
    {"StatTrailingDotFolder", false, R"(\\PC1\C$\Data.\Report.txt)"},
    {"StatDotDot", false, R"(\\PC1\C$\Data\Sub\..\b.tmp)"},
    {"FindWildcard", true, R"(\\PC1\C$\Data\*.tmp)"},
    {"FindEverything", true, R"(\\PC1\C$\Data\*)"},
    {"FindStarDotStar", true, R"(\\PC1\C$\Data\*.*)"},
    {"FindNameDotStar", true, R"(\\PC1\C$\Data\Readme.*)"},
    {"FindPlainName", true, R"(\\PC1\C$\Data\notes.TMP)"},
    {"FindNoMatch", true, R"(\\PC1\C$\Data\*.exe)"},
    {"FindInEmptyFolder", true, R"(\\PC1\C$\Empty\*)"},
    {"FindInMissingFolder", true, R"(\\PC1\C$\Nowhere\*.exe)"},
    {"FindBelowMissingSub", true, R"(\\PC1\C$\Data\Missing\Deeper\*)"},
    {"FindBelowAFile", true, R"(\\PC1\C$\Data\Readme\*)"},
    {"FindInSub", true, R"(\\PC1\C$\Data\Sub\*)"},
    {"FindAtTheRoot", true, R"(\\PC1\C$\*)"},
    {"FindQuestionMark", true, R"(\\PC1\C$\Data\?.tmp)"},
    {"StatUnknownHost", false, R"(\\NOSUCH\C$\Data\b.tmp)"},
    {"StatOtherShare", false, R"(\\PC1\D$\Data\b.tmp)"},
    {"FindBelowOtherShare", true, R"(\\PC1\D$\Data\Sub\*)"},
    // Names no file can have: the computer refuses them (or reads some as wildcards).
    {"StatBarInName", false, R"(\\PC1\C$\Data\a|b.exe)"},
    {"FindQuoteInName", true, R"(\\PC1\C$\Data\a"b)"},
    {"FindDosWildcard", true, R"(\\PC1\C$\Data\<.tmp)"},
    {"StatControlInFolder", false, "\\\\PC1\\C$\\Data\\x\ty\\f"},
};

INSTANTIATE_TEST_SUITE_P(Questions, ScanViewFilesTest, ::testing::ValuesIn(kQuestions),
                         [](const ::testing::TestParamInfo<Question>& info) { return std::string(info.param.name); });

// What the view read for one question (a folder, or a folder above the next one's) never changes
// the answer to another.
TEST_F(LabFilesTest, ScanViewAnswersAsTheComputerDoesAfterAnyEarlierQuestion)
{
    open();
    for (const Question& later : kQuestions) {
        const std::string direct = answer(fs(), later);
        for (const Question& earlier : kQuestions) {
            ScanView view(*m_lab);
            answer(view.files(), earlier);
            EXPECT_EQ(answer(view.files(), later), direct) << earlier.name << " then " << later.name;
            EXPECT_EQ(answer(view.files(), later), direct) << earlier.name << " then " << later.name << " again";
        }
    }
}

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
    EXPECT_EQ(host().counters()[OpKind::FileSearch], 2u); // Data and Nowhere
    // Below a name a listing lacks, or below a folder that is not there, nothing more is asked.
    EXPECT_EQ(view.files().stat(R"(\\PC1\C$\Data\Missing\a.exe)", info), err::PathNotFound);
    EXPECT_EQ(view.files().find(R"(\\PC1\C$\Data\Missing\Deeper\*.exe)", found), err::PathNotFound);
    EXPECT_EQ(view.files().find(R"(\\PC1\C$\DATA\missing\*)", found), err::PathNotFound);
    EXPECT_EQ(view.files().stat(R"(\\PC1\C$\Nowhere\Deeper\c.exe)", info), err::PathNotFound);
    EXPECT_EQ(host().counters()[OpKind::FileSearch], 2u);
    // Sub is in Data's listing: it is listed itself.
    EXPECT_EQ(view.files().stat(R"(\\PC1\C$\Data\Sub\x)", info), err::FileNotFound);
    const OpCounters c = host().counters();
    EXPECT_EQ(c[OpKind::FileSearch], 3u);
    EXPECT_EQ(c[OpKind::FileStat], 0u);
}

// A share the account may not use: every folder is asked once, every file stat once.
TEST_F(LabFilesTest, ScanViewAsksADeniedFolderOnce)
{
    pc().config.admin_share = ShareState::Denied;
    open();
    ScanView view(*m_lab);
    FileInfo info;
    std::vector<FileInfo> found;
    host().reset_counters();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(view.files().find(R"(\\PC1\C$\Data\*.tmp)", found), err::AccessDenied);
        EXPECT_EQ(view.files().find(R"(\\PC1\C$\Data\b.tmp)", found), err::AccessDenied);
        EXPECT_EQ(view.files().stat(R"(\\PC1\C$\Data\b.tmp)", info), err::AccessDenied);
    }
    const OpCounters c = host().counters();
    EXPECT_EQ(c[OpKind::FileSearch], 1u);
    EXPECT_EQ(c[OpKind::FileStat], 1u);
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
    // A folder made where a listing above said nothing was: found, and so is what it holds.
    ASSERT_EQ(view.files().stat(R"(\\PC1\C$\Data\New\x)", info), err::PathNotFound);
    ASSERT_EQ(view.files().create_directory(R"(\\PC1\C$\Data\New)"), err::Success);
    EXPECT_EQ(view.files().stat(R"(\\PC1\C$\Data\New\x)", info), err::FileNotFound);
    std::unique_ptr<FileHandle> file;
    ASSERT_EQ(view.files().open(R"(\\PC1\C$\Data\New\x)", access::Write, share::None, Disposition::CreateNew, file),
              err::Success);
    file.reset();
    EXPECT_EQ(view.files().stat(R"(\\PC1\C$\Data\New\x)", info), err::Success);
    // Moved away: gone from its folder, and what was below the old name with it.
    ASSERT_EQ(view.files().move_file(R"(\\PC1\C$\Data\New)", R"(\\PC1\C$\Empty\Moved)"), err::Success);
    EXPECT_EQ(view.files().stat(R"(\\PC1\C$\Data\New\x)", info), err::PathNotFound);
    EXPECT_EQ(view.files().stat(R"(\\PC1\C$\Empty\Moved\x)", info), err::Success);
    // A sub-folder's listing shows its folder's time in "..".
    const Question in_sub{"", true, R"(\\PC1\C$\Data\Sub\*)"};
    answer(view.files(), in_sub);
    ASSERT_EQ(view.files().delete_file(R"(\\PC1\C$\Data\notes.tmp)"), err::Success);
    EXPECT_EQ(answer(view.files(), in_sub), answer(fs(), in_sub));
}

// Another share of the same computer shows the same folder: a change through one is seen
// through the other.
TEST_F(LabFilesTest, ScanViewSeesAChangeThroughAnotherShare)
{
    pc().add_file(R"(C:\Windows\evil.dll)", "x");
    open();
    ScanView view(*m_lab);
    FileInfo info;
    ASSERT_EQ(view.files().stat(R"(\\PC1\C$\Windows\evil.dll)", info), err::Success);
    ASSERT_EQ(view.files().delete_file(R"(\\PC1\ADMIN$\evil.dll)"), err::Success);
    EXPECT_EQ(view.files().stat(R"(\\PC1\C$\Windows\evil.dll)", info), err::FileNotFound);
}

// A computer whose volume keeps short names matches a pattern against them too ("*.htm" finds
// "page.html"); the view, answering from a listing, must do the same.
class ShortNameFiles final : public testsupport::UnsupportedFiles
{
public:
    Error find(std::string_view pattern, std::vector<FileInfo>& out) override
    {
        const auto it = answers.find(std::string(pattern));
        out = it == answers.end() ? std::vector<FileInfo>{} : it->second;
        return out.empty() ? err::FileNotFound : err::Success;
    }

    std::map<std::string, std::vector<FileInfo>> answers;
};

class ShortNamePlatform final : public Platform
{
public:
    explicit ShortNamePlatform(Platform& other) : m_other(other) {}
    Registry& registry() override { return m_other.registry(); }
    FileSystem& files() override { return fake; }
    ServiceManager& services() override { return m_other.services(); }
    Network& network() override { return m_other.network(); }
    Security& security() override { return m_other.security(); }
    Wmi& wmi() override { return m_other.wmi(); }
    LocalComputer& local() override { return m_other.local(); }

    ShortNameFiles fake;

private:
    Platform& m_other;
};

TEST_F(LabFilesTest, ScanViewMatchesPatternsAgainstShortNamesToo)
{
    open();
    ShortNamePlatform computer(*m_lab);
    FileInfo page;
    page.name = "page.html";
    page.short_name = "PAGE~1.HTM";
    FileInfo notes;
    notes.name = "notes.txt";
    FileInfo dot;
    dot.name = ".";
    FileInfo dotdot;
    dotdot.name = "..";
    computer.fake.answers = {{R"(\\PC1\C$\Web\*)", {dot, dotdot, page, notes}},
                             {R"(\\PC1\C$\Web\*.htm)", {page}},
                             {R"(\\PC1\C$\Web\*.HTML)", {page}},
                             {R"(\\PC1\C$\Web\*.txt)", {notes}},
                             {R"(\\PC1\C$\Web\PAGE~1.*)", {page}}};
    ScanView view(computer);
    for (const char* pattern : {R"(\\PC1\C$\Web\*.htm)", R"(\\PC1\C$\Web\*.HTML)", R"(\\PC1\C$\Web\*.txt)",
                                R"(\\PC1\C$\Web\*.exe)", R"(\\PC1\C$\Web\PAGE~1.*)"}) {
        const Question q{"", true, pattern};
        EXPECT_EQ(answer(view.files(), q), answer(computer.fake, q)) << pattern;
    }
}

// A change forgets only the listings that show it: other folders and the registry stay read,
// and a file opened for writing forgets nothing until it is written.
TEST_F(LabFilesTest, ScanViewForgetsOnlyWhatAChangeShows)
{
    pc().hklm->set_string(R"(SOFTWARE\Vendor)", "Path", "C:\\v");
    open();
    ScanView view(*m_lab);
    FileInfo info;
    const auto read_all = [&] {
        EXPECT_EQ(view.files().stat(R"(\\PC1\C$\Data\Report.txt)", info), err::Success);
        EXPECT_EQ(view.files().stat(R"(\\PC1\C$\Empty\x)", info), err::FileNotFound);
        std::unique_ptr<RegKey> root, key;
        ASSERT_EQ(view.registry().connect("\\\\PC1", RootKey::LocalMachine, root), err::Success);
        ASSERT_EQ(root->open(R"(SOFTWARE\Vendor)", reg::KeyRead, key), err::Success);
        RegValue value;
        EXPECT_EQ(key->query_value("Path", value), err::Success);
    };
    read_all();
    host().reset_counters();
    std::unique_ptr<FileHandle> file;
    ASSERT_EQ(view.files().open(R"(\\PC1\C$\Data\b.tmp)", access::Read | access::Write, share::Read,
                                Disposition::OpenExisting, file),
              err::Success);
    read_all();
    EXPECT_EQ(host().counters()[OpKind::FileSearch], 0u);
    const std::uint8_t byte = 'x';
    ASSERT_EQ(file->write(std::span(&byte, 1)), err::Success);
    file.reset();
    read_all();
    const OpCounters c = host().counters();
    EXPECT_EQ(c[OpKind::FileSearch], 1u); // Data again, Empty not
    EXPECT_EQ(c[OpKind::RegConnect], 0u);
    EXPECT_EQ(c[OpKind::RegOpen], 0u);
    EXPECT_EQ(c[OpKind::RegQuery], 0u);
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

// Registry questions, each asked of a fresh connection: an open from the root (or from a key
// opened first), a whole or partial listing of sub-keys, a count, a value.
struct KeyQuestion
{
    enum Kind
    {
        Open,
        OpenBelow, // `path`, then `below` from it
        List,
        ListFirst,
        Count,
        Value, // `below` is the value's name
    };
    const char* name;
    Kind kind;
    const char* path;
    const char* below = "";
    std::uint32_t sam = reg::KeyRead;
};

std::string key_answer(Registry& registry, const KeyQuestion& q)
{
    std::unique_ptr<RegKey> root, key, sub;
    if (const Error e = registry.connect("\\\\PC1", RootKey::LocalMachine, root); e != err::Success) {
        return "connect " + std::to_string(e);
    }
    const Error opened = root->open(q.path, q.sam, key);
    if (opened != err::Success || q.kind == KeyQuestion::Open) {
        return "open " + std::to_string(opened);
    }
    std::string text;
    switch (q.kind) {
    case KeyQuestion::OpenBelow:
        return "below " + std::to_string(key->open(q.below, q.sam, sub));
    case KeyQuestion::List:
    case KeyQuestion::ListFirst:
        for (std::uint32_t i = 0;; ++i) {
            std::string name;
            const Error e = key->enum_subkey(i, name);
            text += "|" + std::to_string(e) + ":" + name;
            if (e != err::Success || q.kind == KeyQuestion::ListFirst) {
                return text;
            }
        }
    case KeyQuestion::Count: {
        RegKeyInfo info;
        const Error e = key->query_info(info);
        return std::to_string(e) + ":" + std::to_string(info.subkeys);
    }
    case KeyQuestion::Value: {
        RegValue value;
        const Error e = key->query_value(q.below, value);
        return std::to_string(e) + ":" + reg_text(value);
    }
    case KeyQuestion::Open:
        break;
    }
    return text;
}

constexpr const char* kUninstall = R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)";

const KeyQuestion kKeyQuestions[] = {
    {"OpenListed", KeyQuestion::Open, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\App)"},
    {"OpenListedOtherCase", KeyQuestion::Open, R"(software\microsoft\windows\currentversion\uninstall\APP)"},
    {"OpenLeadingSeparator", KeyQuestion::Open, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\App)"},
    {"OpenListedLast", KeyQuestion::Open, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Other)"},
    {"OpenUnlisted", KeyQuestion::Open, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Missing)"},
    {"OpenBelowUnlisted", KeyQuestion::Open, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Missing\Deeper)"},
    {"OpenBelowAListedKey", KeyQuestion::Open, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\App\Sub)"},
    {"OpenFromTheList", KeyQuestion::OpenBelow, kUninstall, "app"},
    {"OpenMissingFromTheList", KeyQuestion::OpenBelow, kUninstall, "Missing"},
    {"OpenTwoFromTheList", KeyQuestion::OpenBelow, kUninstall, R"(App\Sub)"},
    {"List", KeyQuestion::List, kUninstall},
    {"ListFirst", KeyQuestion::ListFirst, kUninstall},
    {"CountNone", KeyQuestion::Count, R"(SOFTWARE\Empty)"},
    {"OpenBelowNone", KeyQuestion::Open, R"(SOFTWARE\Empty\X)"},
    {"OpenMissing", KeyQuestion::Open, R"(SOFTWARE\Nowhere)"},
    {"OpenBelowMissing", KeyQuestion::Open, R"(SOFTWARE\Nowhere\Deeper)"},
    {"Open32BitView", KeyQuestion::Open, R"(SOFTWARE\Vendor)", "", reg::KeyRead | reg::KeyWow64_32Key},
    {"OpenDoubledSeparator", KeyQuestion::Open, R"(SOFTWARE\\Vendor)"},
    {"OpenTrailingSeparator", KeyQuestion::Open, R"(SOFTWARE\Vendor\)"},
    {"Value", KeyQuestion::Value, R"(SOFTWARE\Vendor)", "Path"},
    {"ValueOnlyQuery", KeyQuestion::Value, R"(SOFTWARE\Vendor)", "Path", reg::KeyQueryValue},
};

class ScanViewKeysTest : public LabFilesTest
{
protected:
    void SetUp() override
    {
        pc().hklm->set_string(std::string(kUninstall) + R"(\App)", "DisplayName", "App");
        pc().hklm->set_string(std::string(kUninstall) + R"(\App\Sub)", "Note", "n");
        pc().hklm->set_string(std::string(kUninstall) + R"(\Other)", "DisplayName", "Other");
        pc().hklm->set_string(R"(SOFTWARE\Empty)", "Only", "a value");
        pc().hklm->set_string(R"(SOFTWARE\Vendor)", "Path", "C:\\v");
        open();
    }
};

// What the view learnt from one question (a listing, a count, a key that is not there) never
// changes the answer to another.
TEST_F(ScanViewKeysTest, AnswersAsTheComputerDoesAfterAnyEarlierQuestion)
{
    for (const KeyQuestion& later : kKeyQuestions) {
        const std::string direct = key_answer(m_lab->registry(), later);
        for (const KeyQuestion& earlier : kKeyQuestions) {
            ScanView view(*m_lab);
            key_answer(view.registry(), earlier);
            EXPECT_EQ(key_answer(view.registry(), later), direct) << earlier.name << " then " << later.name;
            EXPECT_EQ(key_answer(view.registry(), later), direct) << earlier.name << " then " << later.name << " again";
        }
    }
}

TEST_F(ScanViewKeysTest, AListedOrMissingKeyRulesOutWhatIsBelowIt)
{
    ScanView view(*m_lab);
    key_answer(view.registry(), {"List", KeyQuestion::List, kUninstall});
    host().reset_counters();
    for (const char* path : {R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Missing)",
                             R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Gone)",
                             R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Missing\Deeper)"}) {
        EXPECT_EQ(key_answer(view.registry(), {"", KeyQuestion::Open, path}), "open 2") << path;
    }
    EXPECT_EQ(key_answer(view.registry(), {"", KeyQuestion::OpenBelow, kUninstall, "None"}), "below 2");
    EXPECT_EQ(host().counters()[OpKind::RegOpen], 0u);
    // A key looked up from the root and from its parent is one place: opened once.
    EXPECT_EQ(key_answer(view.registry(), {"", KeyQuestion::OpenBelow, kUninstall, "App"}), "below 0");
    EXPECT_EQ(key_answer(view.registry(),
                         {"", KeyQuestion::Open, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\APP)"}),
              "open 0");
    EXPECT_EQ(host().counters()[OpKind::RegOpen], 1u);
    // A missing key answers for everything below it.
    EXPECT_EQ(key_answer(view.registry(), {"", KeyQuestion::Open, R"(SOFTWARE\Nowhere)"}), "open 2");
    EXPECT_EQ(key_answer(view.registry(), {"", KeyQuestion::Open, R"(SOFTWARE\Nowhere\A)"}), "open 2");
    EXPECT_EQ(key_answer(view.registry(), {"", KeyQuestion::Open, R"(SOFTWARE\NOWHERE\B\C)"}), "open 2");
    EXPECT_EQ(host().counters()[OpKind::RegOpen], 2u);
    EXPECT_EQ(host().counters()[OpKind::RegConnect], 0u);
}

// A key made through the view where it had learnt there was none is found afterwards.
// A handle whose key a change through the view deleted answers for itself, not from its path.
TEST_F(ScanViewKeysTest, AHandleOfADeletedKeyAnswersForItself)
{
    ScanView view(*m_lab);
    std::unique_ptr<RegKey> root, vendor, software, made, below;
    ASSERT_EQ(view.registry().connect("\\\\PC1", RootKey::LocalMachine, root), err::Success);
    ASSERT_EQ(root->open(R"(SOFTWARE\Vendor)", reg::KeyRead, vendor), err::Success);
    ASSERT_EQ(root->open("SOFTWARE", reg::KeyReadWrite, software), err::Success);
    ASSERT_EQ(software->delete_subkey("Vendor"), err::Success);
    EXPECT_EQ(vendor->open("B", reg::KeyRead, below), err::KeyDeleted);
    ASSERT_EQ(software->create(R"(Vendor\B)", reg::KeyReadWrite, made), err::Success);
    ASSERT_EQ(root->open(R"(SOFTWARE\Vendor\B)", reg::KeyRead, below), err::Success);
    EXPECT_EQ(vendor->open("B", reg::KeyRead, below), err::KeyDeleted);
}

// A service deleted through the view takes its key with it.
TEST_F(ScanViewKeysTest, AServiceDeletedThroughTheViewTakesItsKey)
{
    ServiceConfigEntry service;
    service.name = "Evil";
    service.binary_path = R"(C:\Windows\evil.exe)";
    pc().add_service(service);
    open();
    ScanView view(*m_lab);
    const KeyQuestion key{"", KeyQuestion::Open, R"(SYSTEM\CurrentControlSet\Services\Evil)"};
    ASSERT_EQ(key_answer(view.registry(), key), "open 0");
    std::unique_ptr<ServiceManagerHandle> manager;
    ASSERT_EQ(view.services().open("\\\\PC1", manager), err::Success);
    std::unique_ptr<ServiceHandle> handle;
    ASSERT_EQ(manager->open_service("Evil", handle), err::Success);
    ASSERT_EQ(handle->remove(), err::Success);
    handle.reset();
    EXPECT_EQ(key_answer(view.registry(), key), key_answer(m_lab->registry(), key));
    EXPECT_EQ(key_answer(view.registry(), key), "open 2");
}

TEST_F(ScanViewKeysTest, AKeyMadeWhereNoneWasIsFound)
{
    ScanView view(*m_lab);
    key_answer(view.registry(), {"List", KeyQuestion::List, kUninstall});
    const KeyQuestion made{"", KeyQuestion::Open, R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\New\Sub)"};
    ASSERT_EQ(key_answer(view.registry(), made), "open 2");
    std::unique_ptr<RegKey> root, list, created;
    ASSERT_EQ(view.registry().connect("\\\\PC1", RootKey::LocalMachine, root), err::Success);
    ASSERT_EQ(root->open(kUninstall, reg::KeyReadWrite, list), err::Success);
    ASSERT_EQ(list->create(R"(New\Sub)", reg::KeyReadWrite, created), err::Success);
    EXPECT_EQ(key_answer(view.registry(), made), "open 0");
    EXPECT_EQ(key_answer(view.registry(), {"", KeyQuestion::List, kUninstall}), "|0:App|0:New|0:Other|259:");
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
