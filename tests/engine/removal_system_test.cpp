// "[KILL_PROCESS]", "[REBOOT]", "[SHUTDOWN]" and "[DEL_SERVICE]" against PC1: which processes end
// under each of the two ways to end them, restart requests and seconds that are no number, and
// services deleted after being stopped — or left when running dependents keep them going.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "orv/service_functions.h"
#include "platform/wmi.h"
#include "removal_fixture.h"

namespace tarvolo::engine::test {
namespace {

namespace fs = std::filesystem;

class SystemLines : public RemovalTest
{
protected:
    std::vector<std::string> running(const std::string& name)
    {
        std::unique_ptr<platform::WmiSession> session;
        std::vector<platform::ProcessInfo> found;
        EXPECT_EQ(platform::current().wmi().connect(kPc, "", std::nullopt, session), platform::err::Success);
        if (session) {
            session->processes(name, found);
        }
        std::vector<std::string> names;
        for (const auto& p : found) {
            names.push_back(p.name);
        }
        return names;
    }
    std::string shutdown_log()
    {
        std::ifstream in(lab().dir() / "hosts" / kPc / "shutdown.log");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool service_exists(const std::string& name)
    {
        bool is_running = false;
        return orv::OrvIsServiceRunning(kPc, name, is_running);
    }
    static platform::lab::ServiceConfigEntry service(const std::string& name, const std::string& path,
                                                     const std::string& state)
    {
        platform::lab::ServiceConfigEntry entry;
        entry.name = name;
        entry.display_name = name + " service";
        entry.binary_path = path;
        entry.state = state;
        return entry;
    }
};

struct KillCase
{
    const char* label;
    bool wmiex;
    bool one_refuses;
    bool reported;
};

class KillProcess : public SystemLines, public ::testing::WithParamInterface<KillCase>
{};

TEST_P(KillProcess, EndsEveryProcessOfTheName)
{
    const KillCase& c = GetParam();
    pc().add_process("evil.exe", "C:\\Windows\\evil.exe");
    pc().add_process("EVIL.EXE", "C:\\Temp\\evil.exe");
    pc().add_process("notevil.exe", "C:\\Temp\\notevil.exe");
    for (auto& process : pc().processes) {
        if (c.one_refuses && process.path == "C:\\Temp\\evil.exe") {
            process.terminate_result = 2; // access denied
        }
    }
    open();
    m_options.UseWMIExTerminateProcess = c.wmiex;
    EXPECT_EQ(remove("[KILL_PROCESS]=evil.exe").report,
              c.reported ? "Running process terminated successfully : evil.exe" : "");
    EXPECT_EQ(running("notevil.exe").size(), 1u);
    EXPECT_EQ(running("evil.exe").size(), c.one_refuses ? 1u : 0u);
    // Nothing of that name left: nothing to report.
    if (!c.one_refuses) {
        EXPECT_EQ(remove("[KILL_PROCESS]=evil.exe").report, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KillProcess,
                         ::testing::Values(KillCase{"Library", false, false, true},
                                           // The library wants every one ended; WMIEx is content with one.
                                           KillCase{"LibraryOneRefuses", false, true, false},
                                           KillCase{"WmiEx", true, false, true},
                                           KillCase{"WmiExOneRefuses", true, true, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SystemLines, WmiExSpecificCredentialsAreUsed)
{
    pc().add_process("evil.exe", "C:\\Windows\\evil.exe");
    pc().config.credentials = platform::lab::CredentialConfig::make("PC1\\admin", "right", "a1b2");
    open();
    m_options.UseWMIExTerminateProcess = true;
    m_options.WMIExSpecificCredentials = true;
    m_options.WMIExUserName = "PC1\\admin";
    m_options.WMIExPassword = settings::Secret("wrong");
    EXPECT_EQ(remove("[KILL_PROCESS]=evil.exe").outcome, RemovalOutcome::Failed);
    m_options.WMIExPassword = settings::Secret("right");
    EXPECT_EQ(remove("[KILL_PROCESS]=evil.exe").outcome, RemovalOutcome::Done);
}

TEST_F(SystemLines, RestartAndShutdownRequests)
{
    open();
    EXPECT_EQ(remove("[REBOOT]=30[VALUE]=Removing a threat").report, "Reboot in : 30 seconds");
    EXPECT_EQ(remove("[SHUTDOWN]=0[VALUE]=Bye").report, "Shutdown in : 0 seconds");
    // Seconds that are no number: nothing asked, nothing reported, the script goes on.
    EXPECT_EQ(remove("[REBOOT]=soon[VALUE]=x").report, "");
    EXPECT_EQ(remove("[SHUTDOWN]=-5[VALUE]=x").report, "");
    const std::string log = shutdown_log();
    EXPECT_NE(log.find("reboot\ttimeout=30\tforce=1\tRemoving a threat"), std::string::npos) << log;
    EXPECT_NE(log.find("shutdown\ttimeout=0\tforce=1\tBye"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

struct ServiceProgramCase
{
    const char* name;
    const char* image;        // the service's configured program
    const char* file;         // a file in the system folder
    bool file_deleted;
};

void PrintTo(const ServiceProgramCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeleteServiceProgram : public SystemLines, public ::testing::WithParamInterface<ServiceProgramCase>
{};

// Once the service is gone its program goes too, but only a program of the system folder that is
// no Windows component: another folder's program, or svchost.exe, is never taken.
TEST_P(DeleteServiceProgram, GoesWithTheServiceWhenItIsTheThreatsOwn)
{
    const auto& c = GetParam();
    pc().add_file(c.file, "service program");
    pc().add_service(service("EvilSvc", c.image, "running"));
    open();
    EXPECT_EQ(remove("[DEL_SERVICE]=EvilSvc").report, "Delete Service : EvilSvc");
    EXPECT_FALSE(service_exists("EvilSvc"));
    EXPECT_EQ(host_file_exists(c.file), !c.file_deleted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteServiceProgram,
    ::testing::Values(
        ServiceProgramCase{"SystemFolder", "C:\\Windows\\System32\\evilsvc.exe",
                           "C:\\Windows\\System32\\evilsvc.exe", true},
        ServiceProgramCase{"QuotedWithArguments", "\"%SystemRoot%\\system32\\evilsvc.exe\" -k run",
                           "C:\\Windows\\System32\\evilsvc.exe", true},
        ServiceProgramCase{"OtherFolderKeepsTheSystemFoldersNamesake", "C:\\Program Files\\Vendor\\evilsvc.exe",
                           "C:\\Windows\\System32\\evilsvc.exe", false},
        ServiceProgramCase{"SharedHostIsKept", "%SystemRoot%\\System32\\svchost.exe -k netsvcs",
                           "C:\\Windows\\System32\\svchost.exe", false}));

TEST_F(SystemLines, ServiceWithRunningDependentsStays)
{
    pc().add_file("C:\\Windows\\System32\\base.exe", "base");
    pc().add_service(service("BaseSvc", "C:\\Windows\\System32\\base.exe", "running"));
    auto child = service("ChildSvc", "C:\\Windows\\System32\\child.exe", "running");
    child.dependencies = {"BaseSvc"};
    pc().add_service(child);
    open();
    // The outcome of the calls does not count: the text says deleted although the service stays.
    EXPECT_EQ(remove("[DEL_SERVICE]=BaseSvc").report, "Delete Service : BaseSvc");
    EXPECT_TRUE(service_exists("BaseSvc"));
    EXPECT_TRUE(host_file_exists("C:\\Windows\\System32\\base.exe"));
    // Once the dependent is gone, the same line deletes it.
    EXPECT_EQ(remove("[DEL_SERVICE]=ChildSvc").report, "Delete Service : ChildSvc");
    EXPECT_EQ(remove("[DEL_SERVICE]=BaseSvc").report, "Delete Service : BaseSvc");
    EXPECT_FALSE(service_exists("BaseSvc"));
    EXPECT_EQ(remove("[DEL_SERVICE]=NoSuchService").report, "Delete Service : NoSuchService");
}

} // namespace
} // namespace tarvolo::engine::test
