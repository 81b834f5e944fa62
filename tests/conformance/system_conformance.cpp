// The local computer's service manager, account lookups, LSA and process list as Windows
// answers them.

#include <algorithm>
#include <string>
#include <vector>

#include "conformance_backend.h"
#include "platform/security.h"
#include "platform/services.h"
#include "platform/text.h"
#include "platform/wmi.h"

namespace tarvolo::conformance {
namespace {

using namespace platform;

using ServicesConformance = Conformance;
using SecurityConformance = Conformance;
using LocalConformance = Conformance;

TEST_F(ServicesConformance, TheLocalManagerListsAndOpensServicesWithoutCase)
{
    std::unique_ptr<ServiceManagerHandle> scm;
    ASSERT_EQ(port().services().open("", scm), err::Success);
    std::vector<ServiceEntry> all;
    ASSERT_EQ(scm->enumerate(svc::StateAll, all), err::Success);
    // The full list must contain Spooler, matched without regard to case, so the service has to be
    // installed on the test computer.
    const auto spooler = std::find_if(all.begin(), all.end(), [](const auto& e) { return iequals(e.name, "Spooler"); });
    ASSERT_NE(spooler, all.end());
    EXPECT_FALSE(spooler->display_name.empty());

    std::vector<ServiceEntry> active, inactive;
    ASSERT_EQ(scm->enumerate(svc::StateActive, active), err::Success);
    ASSERT_EQ(scm->enumerate(svc::StateInactive, inactive), err::Success);
    // Active and inactive together must account for every service in the full list.
    EXPECT_EQ(active.size() + inactive.size(), all.size());
    for (const auto& e : active) {
        // Every service in the active list must be in some state other than Stopped.
        EXPECT_NE(e.status.current_state, svc::Stopped) << e.name;
    }

    std::unique_ptr<ServiceHandle> service;
    // The service is opened by its name in capitals.
    ASSERT_EQ(scm->open_service("SPOOLER", service), err::Success);
    ServiceStatus status;
    ASSERT_EQ(service->query_status(status), err::Success);
    // The state must lie in the range Stopped through Paused.
    EXPECT_GE(status.current_state, svc::Stopped);
    EXPECT_LE(status.current_state, svc::Paused);
    ServiceConfig config;
    ASSERT_EQ(service->query_config(config), err::Success);
    // iends_with ignores letter case in the binary path.
    EXPECT_TRUE(iends_with(config.binary_path, "spoolsv.exe")) << config.binary_path;
    // At least one of the two Win32 process type bits must be set.
    EXPECT_NE(config.service_type & (svc::Win32OwnProcess | svc::Win32ShareProcess), 0u);
    EXPECT_LE(config.start_type, svc::Disabled);
    std::vector<ServiceEntry> dependents;
    // Only success is checked here; the list of dependents may be empty.
    EXPECT_EQ(service->dependents(svc::StateAll, dependents), err::Success);
}

TEST_F(ServicesConformance, UnknownServicesDoNotExist)
{
    std::unique_ptr<ServiceManagerHandle> scm;
    ASSERT_EQ(port().services().open("", scm), err::Success);
    std::unique_ptr<ServiceHandle> service;
    // An unknown name gives ServiceDoesNotExist and leaves the handle null.
    EXPECT_EQ(scm->open_service("NoSuchServiceHere", service), err::ServiceDoesNotExist);
    EXPECT_EQ(service, nullptr);
}

// Expected lookup results for one SID in text form. The empty domain is what Everyone is expected
// to report.
struct SidRow
{
    const char* sid;
    const char* name;
    const char* domain;
    SidUse use;
};

TEST_F(SecurityConformance, WellKnownSidsHaveTheirNames)
{
    const std::vector<SidRow> rows = {
        {"S-1-5-18", "SYSTEM", "NT AUTHORITY", SidUse::WellKnownGroup},
        {"S-1-5-32-544", "Administrators", "BUILTIN", SidUse::Alias},
        {"S-1-5-32-545", "Users", "BUILTIN", SidUse::Alias},
        {"S-1-1-0", "Everyone", "", SidUse::WellKnownGroup},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sid);
        // sid_from_text returns an optional, and the ASSERT stops the row before *sid is
        // dereferenced when parsing fails.
        const auto sid = sid_from_text(row.sid);
        ASSERT_TRUE(sid.has_value());
        std::string name, domain;
        SidUse use{};
        // The empty machine name asks the local computer.
        ASSERT_EQ(port().security().lookup_account_sid("", *sid, name, domain, use), err::Success);
        // Names and domains are compared without regard to case.
        EXPECT_TRUE(iequals(name, row.name)) << name;
        EXPECT_TRUE(iequals(domain, row.domain)) << domain;
        EXPECT_EQ(use, row.use);
    }
}

TEST_F(SecurityConformance, AccountNamesGiveTheirSids)
{
    Sid sid;
    std::string domain;
    SidUse use{};
    ASSERT_EQ(port().security().lookup_account_name("", "Administrators", sid, domain, use), err::Success);
    EXPECT_EQ(sid_to_text(sid), "S-1-5-32-544");
    EXPECT_TRUE(iequals(domain, "BUILTIN")) << domain;
    EXPECT_EQ(use, SidUse::Alias);
    // A domain-qualified name in lower case resolves to the same SID.
    ASSERT_EQ(port().security().lookup_account_name("", "builtin\\administrators", sid, domain, use), err::Success);
    EXPECT_EQ(sid_to_text(sid), "S-1-5-32-544");

    // An unknown name gives NoneMapped, not a generic failure.
    EXPECT_EQ(port().security().lookup_account_name("", "NoSuchAccount4711", sid, domain, use), err::NoneMapped);
    std::string name;
    // The lookup of this domain-style SID is expected to map to no account.
    const auto unknown = sid_from_text("S-1-5-21-1-2-3-4711");
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(port().security().lookup_account_sid("", *unknown, name, domain, use), err::NoneMapped);
}

TEST_F(SecurityConformance, TheLocalComputerReportsItsPrimaryDomain)
{
    PrimaryDomainInfo info;
    ASSERT_EQ(port().security().query_primary_domain("", info), err::Success);
    EXPECT_FALSE(info.name.empty());
    EXPECT_FALSE(info.sid.has_value()); // a workgroup computer
}

TEST_F(LocalConformance, NamesOfTheComputerAndItsUser)
{
    const std::string computer = port().local().computer_name();
    ASSERT_FALSE(computer.empty());
    // The computer name must already be entirely in upper case.
    EXPECT_EQ(computer, to_upper(computer));
    EXPECT_FALSE(port().local().user_name().empty());
    EXPECT_TRUE(port().local().is_64bit());
    // The local computer's own name reaches its registry like an empty name does.
    std::unique_ptr<RegKey> hklm;
    // The C++ literal "\\\\" is two backslashes, so the machine passed is \\COMPUTERNAME.
    EXPECT_EQ(port().registry().connect("\\\\" + computer, RootKey::LocalMachine, hklm), err::Success);
    std::unique_ptr<RegKey> hkcu;
    EXPECT_EQ(port().registry().connect("", RootKey::CurrentUser, hkcu), err::Success);
}

TEST_F(LocalConformance, TheProcessListOfTheLocalComputer)
{
    std::unique_ptr<WmiSession> session;
    ASSERT_EQ(port().wmi().connect("", "", std::nullopt, session), err::Success);
    std::vector<ProcessInfo> all;
    // An empty filter returns every process, and there must be at least one.
    ASSERT_EQ(session->processes("", all), err::Success);
    ASSERT_FALSE(all.empty());
    for (const auto& p : all) {
        EXPECT_FALSE(p.name.empty());
    }
    std::vector<ProcessInfo> one;
    // Filtering by the first process's name in capitals must match it, with names compared without
    // case.
    ASSERT_EQ(session->processes(to_upper(all.front().name), one), err::Success);
    ASSERT_FALSE(one.empty());
    EXPECT_TRUE(iequals(one.front().name, all.front().name));
}

TEST_F(LocalConformance, TerminatingAProcessThatIsGoneSaysPathNotFound)
{
    CONFORMANCE_WINE_GAP("");
    std::unique_ptr<WmiSession> session;
    ASSERT_EQ(port().wmi().connect("", "", std::nullopt, session), err::Success);
    std::uint32_t result = 0;
    // The call itself succeeds; the outcome of the termination is reported in result, which is
    // expected to be 9.
    EXPECT_EQ(session->terminate(0xFFFFFFF0u, result), err::Success);
    EXPECT_EQ(result, 9u);
}

} // namespace
} // namespace tarvolo::conformance
