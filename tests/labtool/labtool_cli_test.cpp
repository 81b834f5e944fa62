#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/lab_builder.h"

namespace tarvolo::labtool {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

struct ToolRun
{
    int exit = -1;
    std::string output; // standard output and error together
};

std::string quoted(const std::string& arg)
{
    std::string out = "'";
    for (const char c : arg) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Runs the built tool with `args`; TARVOLO_LAB is never inherited from the test's environment.
ToolRun run_tool(const std::vector<std::string>& args)
{
    std::string command = "env -u TARVOLO_LAB " + quoted(TARVOLO_LAB_TOOL);
    for (const auto& a : args) {
        command += " " + quoted(a);
    }
    command += " 2>&1";
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    while (const auto n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        run.output.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A small generated network plus TESTPC: a fresh Windows 10 where alice is logged on.
class LabTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_lab = (m_dir.path() / "lab").string();
        const auto generated = run_tool({"generate", "--out", m_lab, "--hosts", "3", "--seed", "5", "--no-latency"});
        ASSERT_EQ(generated.exit, 0) << generated.output;
        ASSERT_EQ(lab({"host", "add", "TESTPC", "--os", "10", "--domain", "CORP"}).exit, 0);
        const auto logon = lab({"user", "logon", "TESTPC", "alice"});
        ASSERT_EQ(logon.exit, 0) << logon.output;
    }

    ToolRun lab(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--lab", m_lab});
        return run_tool(args);
    }

    TempDir m_dir;
    std::string m_lab;
};

TEST_F(LabTool, RegAddThenQueryShowsEveryType)
{
    const std::string key = "HKLM\\SOFTWARE\\Tarvolo Test";
    struct Value
    {
        const char* name;
        const char* type;
        const char* data;
        const char* shown;
    };
    const Value values[] = {
        {"Text", "REG_SZ", "C:\\Program Files\\x.exe", "Text    REG_SZ    C:\\Program Files\\x.exe"},
        {"Path", "REG_EXPAND_SZ", "%SystemRoot%\\x", "Path    REG_EXPAND_SZ    %SystemRoot%\\x"},
        {"List", "REG_MULTI_SZ", "a\\0b\\0c", "List    REG_MULTI_SZ    a\\0b\\0c"},
        {"Count", "REG_DWORD", "0x1F", "Count    REG_DWORD    0x1f"},
        {"Big", "REG_QWORD", "4294967296", "Big    REG_QWORD    0x100000000"},
        {"Blob", "REG_BINARY", "00ff10", "Blob    REG_BINARY    00FF10"},
    };
    for (const auto& v : values) {
        const auto added = lab({"reg", "add", key, "/v", v.name, "/t", v.type, "/d", v.data, "--host", "TESTPC"});
        ASSERT_EQ(added.exit, 0) << v.name << ": " << added.output;
    }
    ASSERT_EQ(lab({"reg", "add", key + "\\Sub", "--host", "TESTPC"}).exit, 0);
    const auto query = lab({"reg", "query", key, "--host", "TESTPC"});
    ASSERT_EQ(query.exit, 0) << query.output;
    EXPECT_TRUE(contains(query.output, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvolo Test\n"));
    for (const auto& v : values) {
        EXPECT_TRUE(contains(query.output, v.shown)) << v.shown << "\n" << query.output;
    }
    EXPECT_TRUE(contains(query.output, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvolo Test\\Sub"));

    // An existing value is only overwritten with /f; a single value can be asked for.
    const auto again = lab({"reg", "add", key, "/v", "Count", "/t", "REG_DWORD", "/d", "2", "--host", "TESTPC"});
    EXPECT_NE(again.exit, 0);
    EXPECT_TRUE(contains(again.output, "/f")) << again.output;
    ASSERT_EQ(lab({"reg", "add", key, "/v", "Count", "/t", "REG_DWORD", "/d", "2", "/f", "--host", "TESTPC"}).exit, 0);
    const auto one = lab({"reg", "query", "\\\\TESTPC\\" + key, "/v", "Count"});
    EXPECT_EQ(one.exit, 0) << one.output;
    EXPECT_TRUE(contains(one.output, "Count    REG_DWORD    0x2")) << one.output;

    // The default value, then all values at once.
    ASSERT_EQ(lab({"reg", "add", key, "/ve", "/d", "fallback", "--host", "TESTPC"}).exit, 0);
    const auto with_default = lab({"reg", "query", key, "/ve", "--host", "TESTPC"});
    EXPECT_TRUE(contains(with_default.output, "(Default)    REG_SZ    fallback")) << with_default.output;
    for (const char* name : {"a", "b"}) {
        ASSERT_EQ(lab({"reg", "add", key + "\\Sub", "/v", name, "/d", "1", "--host", "TESTPC"}).exit, 0);
    }
    ASSERT_EQ(lab({"reg", "delete", key + "\\Sub", "/va", "/f", "--host", "TESTPC"}).exit, 0);
    const auto emptied = lab({"reg", "query", key + "\\Sub", "--host", "TESTPC"});
    EXPECT_EQ(emptied.exit, 0);
    EXPECT_FALSE(contains(emptied.output, "REG_SZ")) << emptied.output;

    // Deleting a value, then the whole tree.
    ASSERT_EQ(lab({"reg", "delete", key, "/v", "Text", "/f", "--host", "TESTPC"}).exit, 0);
    EXPECT_NE(lab({"reg", "query", key, "/v", "Text", "--host", "TESTPC"}).exit, 0);
    ASSERT_EQ(lab({"reg", "delete", key, "/f", "--host", "TESTPC"}).exit, 0);
    const auto gone = lab({"reg", "query", key, "--host", "TESTPC"});
    EXPECT_NE(gone.exit, 0);
    EXPECT_TRUE(contains(gone.output, "(2)")) << gone.output;
}

TEST_F(LabTool, RegReachesTheLoggedOnUserAndTheWow64View)
{
    ASSERT_EQ(lab({"reg", "add", "HKCU\\Software\\Mine", "/v", "Color", "/d", "blue", "--host", "TESTPC"}).exit, 0);
    const auto user = lab({"reg", "query", "HKCU\\Software\\Mine", "--host", "TESTPC"});
    EXPECT_TRUE(contains(user.output, "Color    REG_SZ    blue")) << user.output;
    ASSERT_EQ(lab({"reg", "add", "HKLM\\SOFTWARE\\Old", "/v", "A", "/d", "1", "/reg:32", "--host", "TESTPC"}).exit, 0);
    const auto wow = lab({"reg", "query", "HKLM\\SOFTWARE\\Wow6432Node\\Old", "--host", "TESTPC"});
    EXPECT_EQ(wow.exit, 0) << wow.output;
    EXPECT_TRUE(contains(wow.output, "A    REG_SZ    1")) << wow.output;
    const auto recursive = lab({"reg", "query", "HKCU\\Software", "/s", "--host", "TESTPC"});
    EXPECT_TRUE(contains(recursive.output, "HKEY_CURRENT_USER\\Software\\Mine\n    Color")) << recursive.output;
}

TEST_F(LabTool, FilePutThenListThenRemove)
{
    const auto local = m_dir.path() / "payload.dll";
    std::ofstream(local, std::ios::binary) << std::string(1234, 'x');
    const auto put = lab({"file", "put", "TESTPC", local.string(), "C:\\Tools\\New\\payload.dll"});
    ASSERT_EQ(put.exit, 0) << put.output;
    const auto ls = lab({"file", "ls", "TESTPC", "C:\\Tools\\New"});
    ASSERT_EQ(ls.exit, 0) << ls.output;
    EXPECT_TRUE(contains(ls.output, "1234  payload.dll")) << ls.output;
    const auto pattern = lab({"file", "ls", "TESTPC", "C:\\tools\\new\\*.DLL"});
    EXPECT_TRUE(contains(pattern.output, "payload.dll")) << pattern.output;
    ASSERT_EQ(lab({"file", "rm", "TESTPC", "C:\\Tools\\New\\payload.dll"}).exit, 0);
    EXPECT_NE(lab({"file", "ls", "TESTPC", "C:\\Tools\\New\\payload.dll"}).exit, 0);
    EXPECT_EQ(lab({"file", "rm", "TESTPC", "C:\\Tools\\New"}).exit, 0);
}

TEST_F(LabTool, CredentialsHostsNeedAConnection)
{
    ASSERT_EQ(lab({"host", "set", "TESTPC", "--access", "credentials", "--credentials", "CORP\\op:s3cret"}).exit, 0);
    const auto denied = lab({"file", "ls", "TESTPC", "C:\\Windows"});
    EXPECT_NE(denied.exit, 0);
    EXPECT_TRUE(contains(denied.output, "(5)")) << denied.output;
    const auto wrong = lab({"file", "ls", "TESTPC", "C:\\Windows", "--connect", "CORP\\op:nope"});
    EXPECT_NE(wrong.exit, 0);
    const auto allowed = lab({"file", "ls", "TESTPC", "C:\\Windows", "--connect", "CORP\\op:s3cret"});
    EXPECT_EQ(allowed.exit, 0) << allowed.output;
    const auto show = lab({"host", "show", "TESTPC"});
    EXPECT_TRUE(contains(show.output, "credentials (accepts CORP\\op")) << show.output;
    EXPECT_FALSE(contains(show.output, "s3cret"));
    std::ifstream config(fs::path(m_lab) / "hosts" / "TESTPC" / "host.json");
    const std::string text((std::istreambuf_iterator<char>(config)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(contains(text, "s3cret")) << "the password is kept only as a digest";
}

TEST_F(LabTool, HostSetChangesWhatShowSays)
{
    const auto set =
        lab({"host", "set", "TESTPC", "--online", "false", "--ping", "false", "--remote-registry", "false",
             "--admin-share", "absent", "--rtt", "7", "--timeout", "300", "--fault", "refuse", "--drop-after", "40"});
    ASSERT_EQ(set.exit, 0) << set.output;
    const auto show = lab({"host", "show", "TESTPC"});
    ASSERT_EQ(show.exit, 0);
    for (const char* line :
         {"online           no", "ping             filtered", "round trip       7 ms", "time-out         300 ms",
          "remote registry  off", "admin share      absent", "refuses every call, drops off after 40 operations",
          "logged on        CORP\\alice", "Windows 10 Pro"}) {
        EXPECT_TRUE(contains(show.output, line)) << line << "\n" << show.output;
    }
    const auto services = lab({"service", "show", "TESTPC", "RemoteRegistry"});
    EXPECT_TRUE(contains(services.output, "state            stopped")) << services.output;
    const auto list = lab({"host", "list"});
    EXPECT_TRUE(contains(list.output, "TESTPC")) << list.output;
    EXPECT_TRUE(contains(list.output, "offline, no ping")) << list.output;
}

TEST_F(LabTool, ServicesAndProcessesAreAdded)
{
    const auto added = lab({"service", "add", "TESTPC", "EvilSvc", "--binary", "C:\\Windows\\evil.exe -k x",
                            "--display", "Evil Service", "--start", "auto", "--state", "running", "--stop-ms", "2500",
                            "--depends", "Spooler,LanmanServer"});
    ASSERT_EQ(added.exit, 0) << added.output;
    const auto show = lab({"service", "show", "TESTPC", "evilsvc"});
    EXPECT_TRUE(contains(show.output, "program          C:\\Windows\\evil.exe -k x")) << show.output;
    EXPECT_TRUE(contains(show.output, "depends on       Spooler, LanmanServer")) << show.output;
    EXPECT_TRUE(contains(show.output, "state            running")) << show.output;
    const auto spooler = lab({"service", "show", "TESTPC", "Spooler"});
    EXPECT_TRUE(contains(spooler.output, "dependents       EvilSvc")) << spooler.output;
    const auto key = lab({"reg", "query", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\EvilSvc", "--host", "TESTPC"});
    EXPECT_TRUE(contains(key.output, "ImagePath    REG_EXPAND_SZ    C:\\Windows\\evil.exe -k x")) << key.output;
    EXPECT_NE(lab({"service", "add", "TESTPC", "EVILSVC", "--binary", "C:\\x.exe"}).exit, 0);

    ASSERT_EQ(lab({"process", "add", "TESTPC", "evil.exe", "--path", "C:\\Windows\\evil.exe", "--user", "alice",
                   "--refuse", "2"})
                  .exit,
              0);
    const auto list = lab({"process", "list", "TESTPC"});
    EXPECT_TRUE(contains(list.output, "evil.exe (refuses: 2)")) << list.output;
    EXPECT_TRUE(contains(list.output, "CORP\\alice")) << list.output;
    EXPECT_TRUE(contains(list.output, "explorer.exe")) << list.output;
}

TEST_F(LabTool, LogoffAndLogonKeepTheUsersHive)
{
    ASSERT_EQ(lab({"reg", "add", "HKCU\\Software\\Kept", "/v", "V", "/d", "1", "--host", "TESTPC"}).exit, 0);
    const auto off = lab({"user", "logoff", "TESTPC"});
    ASSERT_EQ(off.exit, 0) << off.output;
    const auto show = lab({"host", "show", "TESTPC"});
    EXPECT_TRUE(contains(show.output, "logged on        nobody")) << show.output;
    EXPECT_TRUE(contains(show.output, "last user        CORP\\alice")) << show.output;
    const auto nobody = lab({"reg", "query", "HKCU\\Software\\Kept", "--host", "TESTPC"});
    EXPECT_NE(nobody.exit, 0);
    EXPECT_TRUE(contains(nobody.output, "nobody is logged on")) << nobody.output;
    EXPECT_FALSE(contains(lab({"process", "list", "TESTPC"}).output, "explorer.exe"));

    const auto on = lab({"user", "logon", "TESTPC", "alice", "--domain", "CORP"});
    ASSERT_EQ(on.exit, 0) << on.output;
    const auto kept = lab({"reg", "query", "HKCU\\Software\\Kept", "--host", "TESTPC"});
    EXPECT_TRUE(contains(kept.output, "V    REG_SZ    1")) << kept.output;
    EXPECT_TRUE(contains(lab({"process", "list", "TESTPC"}).output, "explorer.exe"));

    // A local account of a domain member.
    ASSERT_EQ(lab({"user", "logoff", "TESTPC"}).exit, 0);
    const auto local = lab({"user", "logon", "TESTPC", "kiosk", "--domain", "TESTPC"});
    EXPECT_EQ(local.exit, 0) << local.output;
    EXPECT_TRUE(contains(local.output, "TESTPC\\kiosk")) << local.output;
}

// The commands that bring a real machine's data into a lab: folders and trees, processes ended,
// the Windows a host describes, and logons that reuse a profile whatever its letter case.
TEST_F(LabTool, RealMachineCommands)
{
    const fs::path tree = m_dir.path() / "tree";
    fs::create_directories(tree / "sub");
    std::ofstream(tree / "a.txt") << "a";
    std::ofstream(tree / "sub" / "b.dll") << "bb";
    fs::create_directory_symlink("/etc", tree / "etc-link");
    const auto put = lab({"file", "put", "--recursive", "TESTPC", tree.string(), "C:\\Tree"});
    ASSERT_EQ(put.exit, 0) << put.output;
    EXPECT_TRUE(contains(put.output, "Copied 2 files")) << put.output;
    const fs::path drive = fs::path(m_lab) / "hosts" / "TESTPC" / "drives" / "C";
    EXPECT_TRUE(fs::exists(drive / "Tree" / "sub" / "b.dll"));
    EXPECT_FALSE(fs::exists(drive / "Tree" / "etc-link"));
    ASSERT_EQ(lab({"file", "mkdir", "TESTPC", "C:\\A\\B\\C"}).exit, 0);
    EXPECT_TRUE(fs::is_directory(drive / "A" / "B" / "C"));

    ASSERT_EQ(lab({"process", "add", "TESTPC", "app.exe", "--path", "C:\\Tree\\app.exe"}).exit, 0);
    EXPECT_EQ(lab({"process", "rm", "TESTPC", "APP.EXE"}).exit, 0);
    EXPECT_FALSE(contains(lab({"process", "list", "TESTPC"}).output, "app.exe"));
    EXPECT_NE(lab({"process", "rm", "TESTPC", "app.exe"}).exit, 0);

    ASSERT_EQ(lab({"host", "set", "TESTPC", "--os", "xp", "--bits", "64"}).exit, 0);
    const auto shown = lab({"host", "show", "TESTPC"});
    EXPECT_TRUE(contains(shown.output, "version 5.2, build 3790")) << shown.output;

    // A profile folder in another letter case is the user's: no second tree beside it.
    const auto logoff = lab({"user", "logoff", "TESTPC"});
    ASSERT_EQ(logoff.exit, 0) << logoff.output;
    fs::rename(drive / "Users", drive / "users");
    const std::string sid = "S-1-5-21-7-7-7-2001";
    const auto logon = lab({"user", "logon", "TESTPC", "bob", "--sid", sid});
    ASSERT_EQ(logon.exit, 0) << logon.output;
    EXPECT_TRUE(contains(logon.output, sid)) << logon.output;
    EXPECT_FALSE(fs::exists(drive / "Users"));
    EXPECT_TRUE(fs::exists(fs::path(m_lab) / "hosts" / "TESTPC" / "registry" / "users" / (sid + ".reg")));
    EXPECT_NE(lab({"user", "logon", "TESTPC", "eve", "--sid", "not-a-sid"}).exit, 0);
}

// A folder of the drive that links out of the lab is not there for the tool either.
TEST_F(LabTool, FileRemovalNeverFollowsALinkOutOfTheDrive)
{
    TempDir outside;
    std::ofstream(outside.path() / "keep.txt") << "outside";
    const fs::path drive = fs::path(m_lab) / "hosts" / "TESTPC" / "drives" / "C";
    fs::create_directory_symlink(outside.path(), drive / "Linked");
    EXPECT_NE(lab({"file", "rm", "TESTPC", "C:\\Linked\\keep.txt"}).exit, 0);
    EXPECT_NE(lab({"file", "rm", "TESTPC", "C:\\Linked"}).exit, 0);
    EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));
}

// A real machine's exported hives and drive make a host; a user's file that holds another root
// is refused before anything is written.
TEST_F(LabTool, HostImportFromExportedHivesAndADrive)
{
    const fs::path testpc = fs::path(m_lab) / "hosts" / "TESTPC";
    const fs::path drive = m_dir.path() / "drive";
    fs::create_directories(drive / "Windows" / "System32");
    std::ofstream(drive / "Windows" / "System32" / "kernel32.dll") << "k";
    const fs::path user = m_dir.path() / "user.reg";
    std::ofstream(user, std::ios::binary) << "Windows Registry Editor Version 5.00\r\n\r\n"
                                          << "[HKEY_CURRENT_USER\\Software\\Vendor]\r\n\"a\"=\"b\"\r\n\r\n";
    const std::string sid = "S-1-5-21-5-5-5-1001";
    const auto imported = lab({"host", "import", "REALPC", "--drive", drive.string(), "--hklm",
                               (testpc / "registry" / "HKLM.reg").string(), "--hku", sid + "=" + user.string()});
    ASSERT_EQ(imported.exit, 0) << imported.output;
    const fs::path real = fs::path(m_lab) / "hosts" / "REALPC";
    EXPECT_TRUE(fs::exists(real / "drives" / "C" / "Windows" / "System32" / "kernel32.dll"));
    EXPECT_TRUE(contains(lab({"host", "show", "REALPC"}).output, "Windows 10 Pro"));
    ASSERT_EQ(lab({"user", "logon", "REALPC", "carol", "--sid", sid}).exit, 0);
    const auto query = lab({"reg", "query", "HKU\\" + sid + "\\Software\\Vendor", "--host", "REALPC"});
    EXPECT_TRUE(contains(query.output, "REG_SZ    b")) << query.output;

    const fs::path other = m_dir.path() / "other.reg";
    std::ofstream(other, std::ios::binary) << "Windows Registry Editor Version 5.00\r\n\r\n"
                                           << "[HKEY_USERS\\S-1-5-21-9-9-9-1\\Software]\r\n\r\n";
    const auto refused = lab({"host", "import", "OTHERPC", "--drive", drive.string(), "--hklm",
                              (testpc / "registry" / "HKLM.reg").string(), "--hku", sid + "=" + other.string()});
    EXPECT_NE(refused.exit, 0);
    EXPECT_TRUE(contains(refused.output, "outside the hive root")) << refused.output;
    EXPECT_FALSE(fs::exists(fs::path(m_lab) / "hosts" / "OTHERPC"));
}

TEST_F(LabTool, AddedHostsJoinTheirDomain)
{
    const auto added = lab({"host", "add", "NEWSRV", "--os", "2003", "--domain", "corp"});
    ASSERT_EQ(added.exit, 0) << added.output;
    EXPECT_TRUE(contains(added.output, "Microsoft Windows Server 2003, 32-bit")) << added.output;
    std::ifstream in(fs::path(m_lab) / "network.json");
    const std::string network((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(contains(network, "\"NEWSRV$\""));
    EXPECT_TRUE(contains(network, "newsrv.corp.example"));
    const auto standalone = lab({"host", "add", "ALONE", "--os", "xp", "--domain", "ALONE", "--address", "10.9.9.9"});
    EXPECT_EQ(standalone.exit, 0) << standalone.output;
    const auto show = lab({"host", "show", "ALONE"});
    EXPECT_TRUE(contains(show.output, "ALONE (stand-alone)")) << show.output;
    EXPECT_TRUE(contains(show.output, "10.9.9.9")) << show.output;
}

struct BadInput
{
    const char* label;
    std::vector<std::string> args; // after --lab LAB
    const char* message;
};

class LabToolBadInput : public LabTool, public ::testing::WithParamInterface<BadInput>
{};

TEST_P(LabToolBadInput, FailsWithOneClearLine)
{
    const auto run = lab(GetParam().args);
    EXPECT_NE(run.exit, 0) << run.output;
    EXPECT_TRUE(contains(run.output, GetParam().message)) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LabToolBadInput,
    ::testing::Values(
        BadInput{"unknown_host", {"host", "show", "NOPE"}, "no host \"NOPE\""},
        BadInput{"malformed_key", {"reg", "query", "HKXX\\Software", "--host", "TESTPC"}, "is not a key"},
        BadInput{"empty_key_part", {"reg", "query", "HKLM\\A\\\\B", "--host", "TESTPC"}, "empty part"},
        BadInput{"key_without_host", {"reg", "query", "HKLM\\SOFTWARE"}, "no host"},
        BadInput{"bad_type",
                 {"reg", "add", "HKLM\\SOFTWARE\\T", "/v", "x", "/t", "REG_FOO", "--host", "TESTPC"},
                 "unknown value type"},
        BadInput{"bad_dword",
                 {"reg", "add", "HKLM\\SOFTWARE\\T", "/v", "x", "/t", "REG_DWORD", "/d", "12ab", "--host", "TESTPC"},
                 "not REG_DWORD data"},
        BadInput{
            "dword_too_big",
            {"reg", "add", "HKLM\\SOFTWARE\\T", "/v", "x", "/t", "REG_DWORD", "/d", "4294967296", "--host", "TESTPC"},
            "not REG_DWORD data"},
        BadInput{"odd_binary",
                 {"reg", "add", "HKLM\\SOFTWARE\\T", "/v", "x", "/t", "REG_BINARY", "/d", "abc", "--host", "TESTPC"},
                 "pairs of hex digits"},
        BadInput{"bad_view", {"reg", "query", "HKLM\\SOFTWARE", "/reg:16", "--host", "TESTPC"}, "/reg:"},
        BadInput{"delete_root", {"reg", "delete", "HKLM", "/f", "--host", "TESTPC"}, "refusing"},
        BadInput{"bad_flag", {"host", "set", "TESTPC", "--online", "maybe"}, "must be true or false"},
        BadInput{"bad_share", {"host", "set", "TESTPC", "--admin-share", "open"}, "--admin-share must be"},
        BadInput{"credentials_missing", {"host", "set", "TESTPC", "--access", "credentials"}, "--credentials"},
        BadInput{"bad_credentials", {"host", "set", "TESTPC", "--credentials", "nopassword"}, "USER:PASSWORD"},
        BadInput{"bad_rtt", {"host", "set", "TESTPC", "--rtt", "fast"}, "milliseconds"},
        BadInput{"bad_name", {"host", "add", "BAD NAME"}, "is not a computer name"},
        BadInput{"duplicate_host", {"host", "add", "testpc"}, "already has a host"},
        BadInput{"bad_os", {"host", "add", "NEWPC", "--os", "95"}, "unknown Windows version"},
        BadInput{"32bit_eleven", {"host", "add", "NEWPC", "--os", "11", "--bits", "32"}, "only as a 64-bit"},
        BadInput{"unknown_domain", {"host", "add", "NEWPC", "--domain", "NOWHERE"}, "unknown domain"},
        BadInput{"bad_address", {"host", "add", "NEWPC", "--address", "10.0.0.300"}, "not a dotted IPv4"},
        BadInput{"missing_local_file", {"file", "put", "TESTPC", "/nonexistent/file", "C:\\x"}, "cannot be read"},
        BadInput{"relative_remote_path", {"file", "ls", "TESTPC", "Windows\\System32"}, "not a path on a drive"},
        BadInput{"missing_remote_file", {"file", "rm", "TESTPC", "C:\\nothing.txt"}, "(2)"},
        BadInput{"bad_start",
                 {"service", "add", "TESTPC", "S", "--binary", "C:\\x.exe", "--start", "sometimes"},
                 "--start must be"},
        BadInput{"unknown_dependency",
                 {"service", "add", "TESTPC", "S", "--binary", "C:\\x.exe", "--depends", "Nope"},
                 "no service \"Nope\""},
        BadInput{
            "disabled_running",
            {"service", "add", "TESTPC", "S", "--binary", "C:\\x.exe", "--start", "disabled", "--state", "running"},
            "cannot be running"},
        BadInput{"unknown_service", {"service", "show", "TESTPC", "Nope"}, "no service"},
        BadInput{"relative_image", {"process", "add", "TESTPC", "a.exe", "--path", "a.exe"}, "--path must be"},
        BadInput{"bad_refuse",
                 {"process", "add", "TESTPC", "a.exe", "--path", "C:\\a.exe", "--refuse", "7"},
                 "--refuse must be"},
        BadInput{"already_logged_on", {"user", "logon", "TESTPC", "bob"}, "log that user off first"},
        BadInput{"foreign_domain", {"user", "logon", "TESTPC", "bob", "--domain", "WORKGROUP"}, "neither a domain"},
        BadInput{"missing_argument", {"file", "put", "TESTPC"}, "required"},
        BadInput{"unknown_command", {"frobnicate"}, "frobnicate"},
        BadInput{"group_without_command", {"reg"}, "\"reg\" needs a command: add, delete, query"},
        BadInput{"no_command", {}, "no command given"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LabToolWithoutLab, SaysWhatIsMissing)
{
    const auto none = run_tool({"host", "list"});
    EXPECT_NE(none.exit, 0);
    EXPECT_TRUE(contains(none.output, "no lab folder")) << none.output;
    TempDir dir;
    const auto empty = run_tool({"--lab", dir.path().string(), "host", "list"});
    EXPECT_NE(empty.exit, 0);
    EXPECT_TRUE(contains(empty.output, "not a usable lab")) << empty.output;
    const auto bad_count = run_tool({"generate", "--out", (dir.path() / "x").string(), "--hosts", "0"});
    EXPECT_NE(bad_count.exit, 0);
    EXPECT_TRUE(contains(bad_count.output, "number of hosts")) << bad_count.output;
    const auto bad_plant = run_tool(
        {"generate", "--out", (dir.path() / "y").string(), "--hosts", "3", "--plant", "/nonexistent/defs.json"});
    EXPECT_NE(bad_plant.exit, 0);
    EXPECT_TRUE(contains(bad_plant.output, "cannot be read")) << bad_plant.output;
}

TEST(LabToolGenerate, ReportsWithoutShowingThePassword)
{
    TempDir dir;
    const auto run = run_tool({"generate", "--out", dir.path().string(), "--hosts", "30", "--seed", "7"});
    ASSERT_EQ(run.exit, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "Generated 30 hosts")) << run.output;
    EXPECT_TRUE(contains(run.output, "want alternate credentials")) << run.output;
    EXPECT_FALSE(contains(run.output, "Lab-")) << run.output;
}

} // namespace
} // namespace tarvolo::labtool
