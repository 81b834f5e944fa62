// The rules behind the scan wizards: scan choices and their menu, typed lines, the single-host
// entry, removing queue entries, fetching a domain's computers and editing alternate credentials.
#include <algorithm>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch/alt_credential_edits.h"
#include "dispatch/domain_fetch.h"
#include "dispatch/queue_sources.h"
#include "dispatch/scan_choice.h"
#include "dispatch_fixture.h"
#include "platform/text.h"
#include "store/custom_rules.h"
#include "store/definitions.h"
#include "store/schema.h"

namespace tarvolo::dispatch::test {
namespace {

// ---- scan choices -------------------------------------------------------------------------------

struct ChoiceCase
{
    ScanChoice choice;
    const char* text;
    engine::JobKind kind;
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.text;
}

class ScanChoices : public ::testing::TestWithParam<ChoiceCase>
{};

TEST_P(ScanChoices, NameTheJobTheyStart)
{
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(scan_choice_text(c.choice), c.text);
    EXPECT_EQ(scan_choice_from_text(c.text), c.choice);
    EXPECT_EQ(job_kind_of(c.choice), c.kind);
    EXPECT_EQ(scan_request_for(c.choice).kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    All, ScanChoices,
    ::testing::Values(ChoiceCase{ScanChoice::AvailableSignatures, "AvailableSignatures", engine::JobKind::AllThreads},
                      ChoiceCase{ScanChoice::SelectedSignatures, "SelectedSignatures", engine::JobKind::SingleThread},
                      ChoiceCase{ScanChoice::SpecificSignatureUpdate, "SpecificSignatureUpdate",
                                 engine::JobKind::ThreadsSignatureUpdate},
                      ChoiceCase{ScanChoice::AvailableCustomSignatures, "AvailableCustomSignatures",
                                 engine::JobKind::AllThreadsCustomQuery},
                      ChoiceCase{ScanChoice::CustomScanningEntries, "CustomScanningEntries",
                                 engine::JobKind::CustomScanningEntries}),
    [](const auto& info) { return std::string(info.param.text); });

TEST(ScanChoiceRequests, CarryOnlyTheSelectionTheirJobReads)
{
    const std::vector<std::string> names{"A", "B"};
    const std::vector<engine::UpdateSet> sets{{"signatures3", "/x"}};
    EXPECT_EQ(scan_request_for(ScanChoice::SelectedSignatures, names, sets).selected_names, names);
    EXPECT_TRUE(scan_request_for(ScanChoice::SelectedSignatures, names, sets).selected_updates.empty());
    EXPECT_EQ(scan_request_for(ScanChoice::SpecificSignatureUpdate, names, sets).selected_updates.size(), 1u);
    EXPECT_TRUE(scan_request_for(ScanChoice::SpecificSignatureUpdate, names, sets).selected_names.empty());
    EXPECT_TRUE(scan_request_for(ScanChoice::AvailableSignatures, names, sets).selected_names.empty());
    EXPECT_FALSE(scan_choice_from_text("availablesignatures").has_value());
}

TEST(ScanMenu, CaptionsCarryTheCountsAndEmptySetsAreDisabled)
{
    const auto items = scan_menu_items({12, 0, 3, 0});
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].caption, "1. Scan from Available Signatures (12 Threats Available)");
    EXPECT_EQ(items[1].caption, "2. Scan from Selected Signatures (12 Threats Available)");
    EXPECT_EQ(items[2].caption, "3. Scan from Specific Signature Update (0 Update(s) Downloaded)");
    EXPECT_EQ(items[3].caption, "4. Scan from Available Custom Signatures (3 Custom Threats Available)");
    EXPECT_EQ(items[4].caption, "5. Scan from Available Custom Service/Registry/File Scanning (0 Entries Available)");
    const std::vector<bool> enabled{items[0].enabled, items[1].enabled, items[2].enabled, items[3].enabled,
                                    items[4].enabled};
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, true, false}));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].choice, kScanChoices[i]);
    }

    // Nothing at all: the first two stay offered (the job itself then has nothing to scan).
    const auto none = scan_menu_items({0, 0, 0, 0}, false);
    EXPECT_EQ(none[0].caption, "Scan from Available Signatures (0 Threats Available)");
    EXPECT_TRUE(none[0].enabled);
    EXPECT_TRUE(none[1].enabled);
    EXPECT_FALSE(none[3].enabled);
    EXPECT_TRUE(scan_menu_items({0, 1, 0, 2})[2].enabled);
    EXPECT_TRUE(scan_menu_items({0, 1, 0, 2})[4].enabled);
}

TEST_F(DispatchTest, ScanMenuCountsComeFromTheStore)
{
    for (const char* name : {"T.B", "T.A"}) {
        store::Definition definition;
        definition.ThreadName = name;
        definition.TypeName = "WORM";
        definition.RiskLevel = "3";
        ASSERT_TRUE(store::put_definition(session(), store::DefinitionSet::BuiltIn, definition).ok());
    }
    store::CustomDefinition custom;
    custom.ThreadName = "Mine";
    ASSERT_TRUE(store::add_custom_definition(session(), custom).ok());
    ASSERT_TRUE(store::add_custom_file_rule(session(), {"rule1", "%win%\\x.exe", true}).ok());
    ASSERT_TRUE(store::add_custom_service_rule(session(), {"rule2", "Svc", false}).ok());
    ASSERT_TRUE(session().append(store::Table::SignatureUpdates, {"signatures1", "/u/1", 4, "2024-01-02"}).ok());

    const ScanMenuCounts counts = read_scan_menu_counts(session());
    EXPECT_EQ(counts.threats, 2);
    EXPECT_EQ(counts.updates, 1);
    EXPECT_EQ(counts.custom_threats, 1);
    EXPECT_EQ(counts.custom_entries, 2); // inactive rules count too

    auto threats = read_threat_list(session());
    ASSERT_TRUE(threats.ok()) << threats.status();
    ASSERT_EQ(threats->size(), 2u);
    EXPECT_EQ((*threats)[0].name, "T.A");
    EXPECT_EQ((*threats)[0].type, "WORM");
}

TEST(QueueScanState, FollowsTheQueue)
{
    EXPECT_EQ(queue_scan_state_text(true), "Scan enabled, one or more computers are available for scanning");
    EXPECT_EQ(queue_scan_state_text(false), "Scan disabled, please add one or more computers to machine queue");
}

// ---- typed lines, single host, removing ---------------------------------------------------------

TEST(TypedLines, KeepGoodLinesAsTypedAndReportBadOnesByNumber)
{
    const TypedLines lines = split_typed_lines("pc1,pc2\r\n\n ws1 \nTWO WORDS\nWS*3\n,\nws1\nSRV");
    std::vector<std::pair<int, std::string>> names;
    for (const auto& line : lines.names) {
        names.emplace_back(line.line, line.text);
    }
    // Commas stay for the entry rule to delete; blanks around a name stay; a name typed twice
    // stays twice.
    EXPECT_EQ(names, (std::vector<std::pair<int, std::string>>{{1, "pc1,pc2"}, {3, " ws1 "}, {7, "ws1"}, {8, "SRV"}}));
    ASSERT_EQ(lines.problems.size(), 2u);
    EXPECT_EQ(lines.problems[0].line, 4);
    EXPECT_NE(lines.problems[0].text.find("blank"), std::string::npos);
    EXPECT_EQ(lines.problems[1].line, 5);
    EXPECT_NE(lines.problems[1].text.find("'*'"), std::string::npos);
    EXPECT_TRUE(split_typed_lines("").names.empty());
    EXPECT_TRUE(split_typed_lines("\n\n").problems.empty());
}

TEST(LeftOutText, ListsLinesUpToTheLimit)
{
    const std::vector<ImportProblem> problems{{2, "bad a"}, {0, "no line"}, {9, "bad c"}};
    EXPECT_EQ(left_out_text(problems, "hosts.txt"),
              "3 line(s) of hosts.txt were left out:\rline 2: bad a\rno line\rline 9: bad c\r");
    EXPECT_EQ(left_out_text(problems, "x", 1), "3 line(s) of x were left out:\rline 2: bad a\r... and 2 more\r");
    EXPECT_EQ(left_out_text({}, "x"), "");
}

TEST(SingleHostEntry, IsReachableWithOnlyNameDomainAndAddress)
{
    const auto resolve = [](std::string_view name) -> std::optional<std::string> {
        return name == "WS1" ? std::optional<std::string>("10.0.0.9") : std::nullopt;
    };
    const QueueEntry entry = single_host_entry("CORP", "WS1", resolve);
    EXPECT_EQ(entry.image_index, kReachable);
    EXPECT_EQ(entry.domain, "CORP");
    EXPECT_EQ(entry.machine, "WS1");
    EXPECT_EQ(entry.ip, "10.0.0.9");
    EXPECT_EQ(entry.operating_system, "");
    EXPECT_EQ(entry.descriptions, "");
    EXPECT_EQ(single_host_entry("CORP", "GONE", resolve).ip, "");
    EXPECT_EQ(single_host_entry("CORP", "WS1", {}).ip, "");
}

TEST_F(DispatchTest, DeletingAnEntryTakesExactlyThatRow)
{
    queue({"A", "B", "A"});
    auto before = read_machine_queue(session());
    ASSERT_TRUE(before.ok());
    ASSERT_EQ(before->size(), 3u);
    ASSERT_TRUE(delete_queue_entry(session(), (*before)[2].id).ok());
    auto after = read_machine_queue(session());
    ASSERT_EQ(after->size(), 2u);
    EXPECT_EQ((*after)[0].id, (*before)[0].id);
    EXPECT_EQ((*after)[1].machine, "B");
    EXPECT_EQ(delete_queue_entry(session(), (*before)[2].id).code(), store::StoreErrc::NotFound);
}

// ---- domain fetch -------------------------------------------------------------------------------

class FakeSource final : public DomainSource
{
public:
    platform::Error list_locations(SearchMethod method, std::vector<std::string>& out) override
    {
        out.clear();
        for (const auto& [location, computers] : m_computers) {
            out.push_back(location);
        }
        last_method = method;
        return platform::err::Success;
    }
    platform::Error list_computers(SearchMethod method, std::string_view location, bool netbios,
                                   std::vector<FoundComputer>& out) override
    {
        last_method = method;
        last_netbios = netbios;
        out.clear();
        const auto it = m_computers.find(std::string(location));
        if (it == m_computers.end()) {
            return platform::err::BadNetPath;
        }
        for (const auto& name : it->second) {
            out.push_back({std::string(location), name});
        }
        return platform::err::Success;
    }

    std::map<std::string, std::vector<std::string>> m_computers;
    SearchMethod last_method = SearchMethod::WindowsNetworking;
    bool last_netbios = false;
};

std::optional<std::string> fake_address(std::string_view name)
{
    static const std::map<std::string, std::string, std::less<>> known{
        {"WS1", "10.0.0.1"}, {"WS2", "10.0.0.2"}, {"OFF", "10.0.0.3"}, {"ws1", "10.0.0.1"}};
    const auto it = known.find(name);
    return it == known.end() ? std::nullopt : std::optional<std::string>(it->second);
}

class DomainFetch : public ::testing::Test
{
protected:
    DomainFetch() { m_source.m_computers = {{"CORP", {"WS1", "WS2", "OFF", "NORES", "ws1"}}, {"LAB", {"WS1"}}}; }

    FetchOutcome fetch(std::vector<std::string> locations, FetchOptions options)
    {
        const Pinger ping = [this](std::string_view host, std::uint32_t timeout) {
            std::lock_guard lock(m_mutex);
            m_pinged.insert(std::string(host));
            m_timeouts.insert(timeout);
            return host != "10.0.0.3";
        };
        return fetch_domain_computers(m_source, locations, options, fake_address, ping);
    }

    static std::vector<std::string> names(const FetchOutcome& outcome)
    {
        std::vector<std::string> out;
        for (const auto& entry : outcome.entries) {
            out.push_back(entry.domain + "\\" + entry.machine + "@" + entry.ip);
        }
        return out;
    }

    FakeSource m_source;
    std::mutex m_mutex; // guards the two sets
    std::set<std::string> m_pinged;
    std::set<std::uint32_t> m_timeouts;
};

TEST_F(DomainFetch, ResolvesEveryComputerOncePerGroupInLocationOrder)
{
    FetchOptions options;
    options.threads = 4;
    const FetchOutcome outcome = fetch({"CORP", "LAB"}, options);
    // "ws1" is CORP's WS1 again; LAB's WS1 is another unit.
    EXPECT_EQ(names(outcome), (std::vector<std::string>{"CORP\\WS1@10.0.0.1", "CORP\\WS2@10.0.0.2",
                                                        "CORP\\OFF@10.0.0.3", "CORP\\NORES@", "LAB\\WS1@10.0.0.1"}));
    EXPECT_TRUE(m_pinged.empty());
    EXPECT_TRUE(outcome.problems.empty());
    for (const auto& entry : outcome.entries) {
        EXPECT_EQ(entry.image_index, kUndetermined);
        EXPECT_EQ(entry.operating_system, "");
    }
}

TEST_F(DomainFetch, OnlineOnlyKeepsWhatResolvesAndAnswers)
{
    FetchOptions options;
    options.online_only = true;
    options.ping_timeout_ms = 750;
    options.threads = 2;
    const FetchOutcome outcome = fetch({"CORP"}, options);
    EXPECT_EQ(names(outcome), (std::vector<std::string>{"CORP\\WS1@10.0.0.1", "CORP\\WS2@10.0.0.2"}));
    EXPECT_EQ(m_pinged, (std::set<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"})); // NORES is never pinged
    EXPECT_EQ(m_timeouts, (std::set<std::uint32_t>{750}));
}

TEST_F(DomainFetch, ALocationThatCannotBeListedIsReportedAndTheOthersStay)
{
    FetchOptions options;
    options.method = SearchMethod::ActiveDirectory;
    options.netbios_names = true;
    const FetchOutcome outcome = fetch({"GONE", "LAB"}, options);
    EXPECT_EQ(names(outcome), (std::vector<std::string>{"LAB\\WS1@10.0.0.1"}));
    ASSERT_EQ(outcome.problems.size(), 1u);
    EXPECT_EQ(outcome.problems[0].rfind("GONE: ", 0), 0u);
    EXPECT_EQ(m_source.last_method, SearchMethod::ActiveDirectory);
    EXPECT_TRUE(m_source.last_netbios);
}

TEST(PortDomainSource, ReadsTheBrowseListOfTheLab)
{
    testsupport::TempDir dir;
    testsupport::LabBuilder builder(dir.path() / "lab");
    builder.add_domain("CORP", true);
    builder.add_host("DC1", "CORP");
    builder.add_host("WS7", "CORP");
    auto lab = builder.open();
    ASSERT_NE(lab, nullptr);
    platform::ScopedPlatform installed(lab);

    const auto source = port_domain_source();
    std::vector<std::string> locations;
    ASSERT_EQ(source->list_locations(SearchMethod::WindowsNetworking, locations), platform::err::Success);
    EXPECT_NE(std::find(locations.begin(), locations.end(), "CORP"), locations.end());
    EXPECT_EQ(source->list_locations(SearchMethod::ActiveDirectory, locations), platform::err::NotSupported);

    const std::vector<std::string> corp{"CORP"};
    const FetchOutcome outcome = fetch_domain_computers(*source, corp, {}, port_forward_resolver(), port_pinger());
    ASSERT_EQ(outcome.entries.size(), 2u);
    EXPECT_EQ(outcome.entries[0].machine, "DC1");
    EXPECT_EQ(outcome.entries[0].domain, "CORP");
    EXPECT_EQ(outcome.entries[0].ip, "10.0.0.11");
}

// ---- alternate credentials ----------------------------------------------------------------------

class AltCredentialEdits : public DispatchTest
{
protected:
    const settings::SecretBox& box() { return m_settings->secret_box(); }

    store::AltCredential credential(const char* domain, const char* user = "admin", const char* password = "pw",
                                    const char* description = "")
    {
        return {domain, user, settings::Secret(password), description};
    }

    std::vector<store::AltCredential> stored()
    {
        auto rows = store::read_alt_credentials(session(), box());
        EXPECT_TRUE(rows.ok()) << rows.status();
        return rows.ok() ? *rows : std::vector<store::AltCredential>{};
    }

    std::vector<std::string> domains()
    {
        std::vector<std::string> out;
        for (const auto& c : stored()) {
            out.push_back(c.Domain);
        }
        return out;
    }
};

TEST_F(AltCredentialEdits, AddKeepsOneRowPerDomainAndSealsThePassword)
{
    ASSERT_TRUE(add_alt_credential(session(), box(), credential("CORP", "admin", "S3cret!")).ok());
    EXPECT_EQ(add_alt_credential(session(), box(), credential("corp")).outcome, CredentialOutcome::DomainExists);
    EXPECT_EQ(add_alt_credential(session(), box(), credential("LAB", "u", "")).outcome,
              CredentialOutcome::MissingField);
    EXPECT_EQ(domains(), (std::vector<std::string>{"CORP"}));
    EXPECT_EQ(stored()[0].Password.reveal(), "S3cret!");

    const auto raw = column(store::Table::AltCredentials, "Password");
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_TRUE(settings::SecretBox::is_sealed(raw[0]));
    EXPECT_EQ(raw[0].find("S3cret!"), std::string::npos);
}

TEST_F(AltCredentialEdits, EditWritesTheRowInItsPlace)
{
    for (const char* d : {"A", "B", "C"}) {
        ASSERT_TRUE(add_alt_credential(session(), box(), credential(d)).ok());
    }
    ASSERT_TRUE(edit_alt_credential(session(), box(), "B", credential("B2", "root", "new", "renamed")).ok());
    EXPECT_EQ(domains(), (std::vector<std::string>{"A", "B2", "C"}));
    const auto rows = stored();
    EXPECT_EQ(rows[1].UserName, "root");
    EXPECT_EQ(rows[1].Password.reveal(), "new");
    EXPECT_EQ(rows[1].Description, "renamed");

    // Its own domain in another case is no clash; another row's domain is.
    EXPECT_TRUE(edit_alt_credential(session(), box(), "B2", credential("b2")).ok());
    EXPECT_EQ(edit_alt_credential(session(), box(), "b2", credential("c")).outcome, CredentialOutcome::DomainExists);
    EXPECT_EQ(edit_alt_credential(session(), box(), "NONE", credential("X")).outcome, CredentialOutcome::NotFound);
    EXPECT_EQ(domains(), (std::vector<std::string>{"A", "b2", "C"}));
}

TEST_F(AltCredentialEdits, DeleteTakesTheNamedRow)
{
    for (const char* d : {"A", "B"}) {
        ASSERT_TRUE(add_alt_credential(session(), box(), credential(d)).ok());
    }
    ASSERT_TRUE(delete_alt_credential(session(), "A").ok());
    EXPECT_EQ(domains(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(delete_alt_credential(session(), "A").outcome, CredentialOutcome::NotFound);
}

struct MissingCase
{
    const char* domain;
    const char* user;
    const char* password;
    CredentialField expected;
};

void PrintTo(const MissingCase& c, std::ostream* os)
{
    *os << "\"" << c.domain << "\" \"" << c.user << "\" \"" << c.password << "\"";
}

class MissingFields : public ::testing::TestWithParam<MissingCase>
{};

TEST_P(MissingFields, TheLastEmptyRequiredFieldIsNamed)
{
    const MissingCase& c = GetParam();
    const store::AltCredential credential{c.domain, c.user, settings::Secret(c.password), ""};
    EXPECT_EQ(last_missing_field(credential), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingFields,
                         ::testing::Values(MissingCase{"D", "U", "P", CredentialField::None},
                                           MissingCase{"", "U", "P", CredentialField::Domain},
                                           MissingCase{"", "", "P", CredentialField::UserName},
                                           MissingCase{"", "", "", CredentialField::Password},
                                           MissingCase{"D", "", "", CredentialField::Password}));

} // namespace
} // namespace tarvolo::dispatch::test
