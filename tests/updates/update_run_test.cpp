// Signature updates end to end: a real HTTP server on 127.0.0.1 (scripts/update-server, started
// by each test on a port the system picks), a fresh program folder with its store, and updates
// packed and signed here with a key pair made for the test.

#include <chrono>
#include <fstream>
#include <optional>
#include <stop_token>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "engine/script_lint.h"
#include "settings/options.h"
#include "store/definitions.h"
#include "store/store_files.h"
#include "store/threads_database.h"
#include "support/command_run.h"
#include "support/ftp_server.h"
#include "support/lab_builder.h"
#include "support/server_process.h"
#include "updates/app_update.h"
#include "updates/archive.h"
#include "updates/signature.h"
#include "updates/signature_updates.h"

namespace tarvolo::updates {
namespace {

namespace fs = std::filesystem;

using testsupport::ServerProcess;

// TARVOLO_PYTHON, when set, overrides the default python3 used to start the helper scripts.
std::string python()
{
    const char* configured = std::getenv("TARVOLO_PYTHON");
    return configured ? configured : "python3";
}

// Root for locating scripts; the current directory when TARVOLO_SOURCE_DIR is unset.
std::string source_dir()
{
    const char* dir = std::getenv("TARVOLO_SOURCE_DIR");
    return dir ? dir : ".";
}

class UpdateServer final
{
public:
    // Starts the update-server script over folder in the given mode. ServerProcess takes the port
    // from port_file, and a port of 0 means the server did not come up. The modes used below are
    // normal, redirect, 404, truncated and stall.
    UpdateServer(const fs::path& folder, const fs::path& port_file, const std::string& mode)
        : m_process({python(), source_dir() + "/scripts/update-server", folder.string(), "--port-file",
                     port_file.string(), "--mode", mode},
                    port_file)
    {}
    int port() const { return m_process.port(); }

private:
    ServerProcess m_process;
};

// One definition row in the JSON shape an update archive carries. kind becomes the UpdateKind
// (Add, Modify or Delete below), and file is the name under %programfiles% that both the exists
// check and the delete action point at.
nlohmann::json row(const std::string& name, const std::string& kind, const std::string& file)
{
    return {{"ThreadName", name},
            {"TypeName", "TROJAN"},
            {"RiskLevel", "3"},
            {"ExistsList", "[EXISTS_FILE]=%programfiles%\\" + file},
            {"ActionList", "[FILE_DEL]=%programfiles%\\" + file},
            {"RegistryListHKCU", ""},
            {"RegistryListHKLM", ""},
            {"MalwareDescriptions", "test"},
            {"DateAdded", "2026-01-01T00:00:00"},
            {"DateModified", "2026-02-02T00:00:00"},
            {"UpdateKind", kind}};
}

class UpdateRunTest : public ::testing::Test
{
protected:
    // Each test gets a new key pair and a store whose linter is the definition checker. The
    // signatures folder must exist before publish writes into it.
    void SetUp() override
    {
        m_keys = *generate_key_pair();
        store::StoreOptions options;
        options.linter = &engine::definition_checker();
        m_dm = std::make_unique<store::TThreadsDatabaseDM>(home(), options);
        ASSERT_TRUE(m_dm->OpenDatabase(store::data_folder_of(home()), settings::Secret("pw")));
        fs::create_directories(server_files() / "signatures");
    }

    fs::path home() const { return m_dir.path() / "home"; }
    // Where publish puts files, below the folder the update server is started on.
    fs::path server_files() const { return m_dir.path() / "server" / "autoupdate" / "tarvolo" / "v3"; }
    store::Session& session() { return *m_dm->session(); }

    // Packs rows as update number, then signs the archive's exact bytes into a .sig beside it,
    // using the test key unless signing_key is given. Last, it rewrites signaturedb.txt so the
    // server announces number as the newest. Publishing 4 and then 5 leaves the index at 5.
    void publish(std::int64_t number, const std::vector<nlohmann::json>& rows, const std::string& signing_key = {})
    {
        const fs::path archive = server_files() / "signatures" / archive_name(number);
        ASSERT_EQ(write_update_archive(archive, nlohmann::json(rows).dump(), m_archive_password), "");
        std::ifstream in(archive, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto signature = sign(signing_key.empty() ? m_keys.private_hex : signing_key,
                                    std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        std::ofstream(archive.string() + ".sig") << *signature;
        // check_for_updates reads the newest number and the message ("hello") from these CRLF
        // lines.
        std::ofstream(server_files() / "signaturedb.txt") << "#SignatureDB: " << number << "\r\n#Message: hello\r\n";
    }

    // Records number as the last merged update, so a run starts from number + 1: a counter of 3
    // makes it fetch 4 and 5.
    void set_counter(std::int64_t number)
    {
        ASSERT_TRUE(session().append(store::Table::SignatureUpdateCounter, {number}).ok());
    }

    // Points the client at the local HTTP server and trusts only the test's public key. FTP tests
    // pass port 0 and set their own ports. The three-second stall timeout keeps a hung download
    // short.
    UpdateContext context(int port)
    {
        UpdateContext c;
        c.program_folder = home();
        c.session = m_dm->session();
        c.store_options = m_dm->options();
        c.connection.host = "127.0.0.1";
        c.connection.http_port = port;
        c.connection.stall_timeout_seconds = 3;
        c.archive_password = m_archive_password;
        c.trusted_keys = {m_keys.public_hex};
        c.linter = &engine::definition_checker();
        return c;
    }

    bool has(const std::string& name)
    {
        // Merged updates land in the built-in definitions, so that is where this looks.
        return store::find_definition(session(), store::DefinitionSet::BuiltIn, name).ok();
    }

    std::int64_t count(store::Table table)
    {
        auto n = session().count(table);
        // A failed count gives -1, which never equals an expected count.
        return n.ok() ? *n : -1;
    }

    testsupport::TempDir m_dir;
    KeyPair m_keys;
    std::string m_archive_password = "pw-archive";
    std::unique_ptr<store::TThreadsDatabaseDM> m_dm;
};

TEST_F(UpdateRunTest, MergesTheMissingUpdatesInOrder)
{
    // Local is 3 and the server has 4 and 5, so two updates merge, 4 before 5. Update 5 modifies
    // WORM.FOUR, deletes WORM.GONE, adds WORM.FIVE and modifies NEVER.SEEN, which no update ever
    // added.
    set_counter(3);
    publish(4, {row("WORM.FOUR", "Add", "four.exe"), row("WORM.GONE", "Add", "gone.exe")});
    publish(5, {row("WORM.FOUR", "Modify", "four-b.exe"), row("WORM.GONE", "Delete", "gone.exe"),
                row("WORM.FIVE", "Add", "five.exe"), row("NEVER.SEEN", "Modify", "x.exe")});
    UpdateServer server(m_dir.path() / "server", m_dir.path() / "port", "normal");
    ASSERT_NE(server.port(), 0);

    const auto check = check_for_updates(context(server.port()));
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(check.local, 3);
    EXPECT_EQ(check.newest, 5);
    EXPECT_EQ(check.message, "hello");

    std::vector<std::int64_t> progress;
    auto c = context(server.port());
    // Called once per merged update with the running total, hence 1 then 2.
    c.events.progress = [&](std::int64_t merged) { progress.push_back(merged); };
    const auto run = run_signature_update(c, check.newest);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.merged, 2);
    EXPECT_EQ(local_update_number(session()), 5);
    EXPECT_EQ(progress, (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(has("WORM.FOUR"));
    EXPECT_TRUE(has("WORM.FIVE"));
    EXPECT_FALSE(has("WORM.GONE"));
    // A Modify of a definition that does not exist adds nothing.
    EXPECT_FALSE(has("NEVER.SEEN"));
    const auto four = store::find_definition(session(), store::DefinitionSet::BuiltIn, "WORM.FOUR");
    // Update 5's Modify replaced the file the definition looks for.
    EXPECT_NE(four->ExistsList.find("four-b.exe"), std::string::npos);
    // The row's timestamp is stored with a space in place of the T.
    EXPECT_EQ(four->DateModified, "2026-02-02 00:00:00");
    EXPECT_NE(four->DateAdded, "2026-01-01 00:00:00"); // set when update 4 added it, kept by the Modify
    // One history row per merged update.
    EXPECT_EQ(count(store::Table::SignatureUpdates), 2);
    EXPECT_EQ(count(store::Table::LiveSignatureUpdate), 5); // two lines of update 4, three of update 5
    // The extracted set of each update is kept, while the download folder and the fetched index
    // are removed once the run ends.
    EXPECT_TRUE(fs::exists(home() / "SignaturesExtracted" / "signatures5" / store::kSignatureSetFileName));
    EXPECT_FALSE(fs::exists(home() / "SignaturesDownload"));
    EXPECT_FALSE(fs::exists(home() / "signaturedb.txt"));

    // The kept set of update 5 holds its rows with their update kinds.
    auto set_session = m_dm->GetNewSession();
    ASSERT_TRUE(set_session.ok());
    ASSERT_TRUE((*set_session)->attach_set(home() / "SignaturesExtracted" / "signatures5", false).ok());
    const auto gone = store::find_definition(**set_session, store::DefinitionSet::SignatureUpdate, "WORM.GONE");
    ASSERT_TRUE(gone.ok());
    // The set keeps the Delete row even though the definition is gone from the built-in set.
    EXPECT_EQ(gone->UpdateKind, "Delete");
}

struct RefusedCase
{
    const char* label;
    const char* expected;
};

class UpdateRefusedTest : public UpdateRunTest, public ::testing::WithParamInterface<RefusedCase>
{};

// Update 4 is good; update 5 is spoiled in one way. The run stops at 5 with the store as update 4
// left it, and once 5 is published properly a rerun merges it without a duplicate row.
TEST_P(UpdateRefusedTest, AFailureAfterFourLeavesTheCounterAtFour)
{
    const std::string label = GetParam().label;
    set_counter(3);
    publish(4, {row("WORM.FOUR", "Add", "four.exe")});
    const std::vector<nlohmann::json> five{row("WORM.FIVE", "Add", "five.exe")};
    // BadSignature signs with a key nobody trusts, and Unsigned removes the .sig. FailsTheCheck
    // puts a directory delete of %windir% in the actions, which the definition checker refuses.
    // Missing removes the archive, so the server answers 404.
    if (label == "BadSignature") {
        publish(5, five, generate_key_pair()->private_hex);
    } else if (label == "Unsigned") {
        publish(5, five);
        fs::remove(server_files() / "signatures" / "signatures5.zip.sig");
    } else if (label == "FailsTheCheck") {
        auto bad = five;
        bad[0]["ActionList"] = "[DIR_DEL]=%windir%";
        publish(5, bad);
    } else if (label == "Missing") {
        publish(5, five);
        fs::remove(server_files() / "signatures" / "signatures5.zip");
    }
    UpdateServer server(m_dir.path() / "server", m_dir.path() / "port", "normal");
    ASSERT_NE(server.port(), 0);
    const auto run = run_signature_update(context(server.port()), 5);
    // The error names the reason update 5 was refused.
    EXPECT_NE(run.error.find(GetParam().expected), std::string::npos) << run.error;
    // Update 4 merges before update 5 fails, so merged is 1 and both the counter and the history
    // stop at 4.
    EXPECT_EQ(run.merged, 1);
    EXPECT_EQ(local_update_number(session()), 4);
    EXPECT_TRUE(has("WORM.FOUR"));
    EXPECT_FALSE(has("WORM.FIVE"));
    EXPECT_FALSE(fs::exists(home() / "SignaturesExtracted" / "signatures5"));
    EXPECT_EQ(count(store::Table::SignatureUpdates), 1);

    // Publishing 5 again writes the archive and a .sig made with the trusted key. The running
    // server then serves the new files.
    publish(5, five);
    const auto rerun = run_signature_update(context(server.port()), 5);
    ASSERT_EQ(rerun.error, "");
    EXPECT_EQ(local_update_number(session()), 5);
    EXPECT_TRUE(has("WORM.FIVE"));
    // Two history rows, not three: the failed attempt left none for update 5.
    EXPECT_EQ(count(store::Table::SignatureUpdates), 2);
}

INSTANTIATE_TEST_SUITE_P(Spoiled, UpdateRefusedTest,
                         ::testing::Values(RefusedCase{"BadSignature", "signature is not valid"},
                                           RefusedCase{"Unsigned", "signature could not be fetched"},
                                           RefusedCase{"FailsTheCheck", "fails the check"},
                                           RefusedCase{"Missing", "404"}),
                         [](const auto& info) { return std::string(info.param.label); });

// mode is handed to the update server, and succeeds says whether the check should work.
struct ServerCase
{
    const char* mode;
    bool succeeds;
};

class UpdateServerModes : public UpdateRunTest, public ::testing::WithParamInterface<ServerCase>
{};

// Only a complete 200 answer counts; a redirect is followed.
TEST_P(UpdateServerModes, OnlyACompleteAnswerIsTaken)
{
    publish(1, {row("WORM.ONE", "Add", "one.exe")});
    UpdateServer server(m_dir.path() / "server", m_dir.path() / "port", GetParam().mode);
    ASSERT_NE(server.port(), 0);
    const auto check = check_for_updates(context(server.port()));
    // A 404 or a body cut short must fail the check, while a redirect is followed to the file.
    EXPECT_EQ(check.error.empty(), GetParam().succeeds) << check.error;
    if (GetParam().succeeds) {
        EXPECT_EQ(run_signature_update(context(server.port()), check.newest).error, "");
        EXPECT_TRUE(has("WORM.ONE"));
    } else {
        // A failed check leaves neither the index nor its partial download in the program folder.
        EXPECT_FALSE(fs::exists(home() / "signaturedb.txt"));
        EXPECT_FALSE(fs::exists(home() / "signaturedb.txt.part"));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, UpdateServerModes,
                         ::testing::Values(ServerCase{"normal", true}, ServerCase{"redirect", true},
                                           ServerCase{"404", false}, ServerCase{"truncated", false}),
                         [](const auto& info) { return std::string(info.param.mode); });

// An archive whose body stops coming times out; nothing of it is kept or merged.
TEST_F(UpdateRunTest, AStalledDownloadTimesOutAndMergesNothing)
{
    set_counter(3);
    publish(4, {row("WORM.FOUR", "Add", "four.exe")});
    UpdateServer server(m_dir.path() / "server", m_dir.path() / "port", "stall");
    ASSERT_NE(server.port(), 0);
    auto c = context(server.port());
    // Lowered to one second so the stalled body times out quickly.
    c.connection.stall_timeout_seconds = 1;
    const auto run = run_signature_update(c, 4);
    // The error names the archive whose download stalled.
    EXPECT_NE(run.error.find("signatures4.zip"), std::string::npos) << run.error;
    EXPECT_EQ(run.merged, 0);
    EXPECT_EQ(local_update_number(session()), 3);
    EXPECT_FALSE(has("WORM.FOUR"));
    EXPECT_EQ(count(store::Table::SignatureUpdates), 0);
    EXPECT_FALSE(fs::exists(home() / "SignaturesExtracted" / "signatures4"));
    // Neither the finished nor the partial download file is left behind.
    EXPECT_FALSE(fs::exists(home() / "SignaturesDownload" / "signatures4.zip"));
    EXPECT_FALSE(fs::exists(home() / "SignaturesDownload" / "signatures4.zip.part"));
}

// A cancel asked for while update 4 is merged stops the run before update 5: 4 stays whole.
TEST_F(UpdateRunTest, ACancelKeepsTheUpdatesMergedSoFar)
{
    set_counter(3);
    publish(4, {row("WORM.FOUR", "Add", "four.exe")});
    publish(5, {row("WORM.FIVE", "Add", "five.exe")});
    UpdateServer server(m_dir.path() / "server", m_dir.path() / "port", "normal");
    ASSERT_NE(server.port(), 0);
    std::stop_source cancel;
    auto c = context(server.port());
    c.connection.stop = cancel.get_token();
    // Stop is requested from the first progress call, which comes after update 4 has merged, so
    // the run stops before update 5.
    c.events.progress = [&](std::int64_t) { cancel.request_stop(); };
    const auto run = run_signature_update(c, 5);
    EXPECT_NE(run.error.find("cancelled"), std::string::npos) << run.error;
    EXPECT_EQ(run.merged, 1);
    EXPECT_EQ(local_update_number(session()), 4);
    EXPECT_TRUE(has("WORM.FOUR"));
    EXPECT_FALSE(has("WORM.FIVE"));
    EXPECT_EQ(count(store::Table::SignatureUpdates), 1);
}

// The FTP proxy methods: through an HTTP proxy that fetches ftp:// URLs, and a login as
// user@host at a proxy (here a server that knows that account); methods libcurl cannot speak are
// refused by name before anything is sent.
struct ProxyCase
{
    const char* method;
    const char* refused; // part of the error; nullptr: the update merges
};

class UpdateThroughProxy : public UpdateRunTest, public ::testing::WithParamInterface<ProxyCase>
{};

TEST_P(UpdateThroughProxy, FetchesOrRefusesByMethod)
{
    const std::string method = GetParam().method;
    const fs::path login = m_dir.path() / "ftp";
    fs::create_directories(login);
    publish(1, {row("WORM.PROXY", "Add", "proxy.exe")});
    // The FTP server serves a flat login folder, so the archive, its signature and the index are
    // copied out of the signatures subfolder.
    for (const char* name : {"signatures/signatures1.zip", "signatures/signatures1.zip.sig", "signaturedb.txt"}) {
        fs::copy_file(server_files() / name, login / fs::path(name).filename());
    }
    // With user@host the proxy's own account is "updates@127.0.0.1"; otherwise the server's is "updates".
    testsupport::FtpServer ftp(login, method == "fpcmUserPass" ? "updates@127.0.0.1" : "updates", "secret");
    if (ftp.port() == 0) {
        GTEST_SKIP() << "no FTP server (python3-pyftpdlib) could be started";
    }
    const fs::path log = m_dir.path() / "proxy.log";
    std::optional<ServerProcess> http_proxy;
    // Port 0 for HTTP, since everything in this test goes over FTP.
    auto c = context(0);
    c.connection.use_ftp = true;
    c.connection.ftp_user = "updates";
    c.connection.ftp_password = "secret";
    c.connection.ftp_port = ftp.port();
    c.connection.proxy_method = method;
    // The proxy script writes its port to proxy-port and logs the URLs it is asked for, which the
    // end of the test reads back.
    if (method == "fpcmHttpProxyWithFtp") {
        http_proxy.emplace(std::vector<std::string>{python(), source_dir() + "/tests/updates/ftp_http_proxy.py",
                                                    (m_dir.path() / "proxy-port").string(), log.string()},
                           m_dir.path() / "proxy-port");
        ASSERT_NE(http_proxy->port(), 0);
        c.connection.proxy_host = "127.0.0.1";
        c.connection.proxy_port = http_proxy->port();
    } else if (method == "fpcmUserPass") {
        c.connection.host = "127.0.0.1";
        c.connection.proxy_host = "127.0.0.1";
        c.connection.proxy_port = ftp.port();
        c.connection.ftp_port = 21; // the real server's port is the proxy's business
    } else {
        // For the remaining methods the FTP server stands as the proxy; fpcmSite and fpcmOpen must
        // be refused before it is contacted.
        c.connection.proxy_host = "127.0.0.1";
        c.connection.proxy_port = ftp.port();
    }
    const auto check = check_for_updates(c);
    if (GetParam().refused != nullptr) {
        EXPECT_NE(check.error.find(GetParam().refused), std::string::npos) << check.error;
        // A refused method must not leave the index behind.
        EXPECT_FALSE(fs::exists(home() / "signaturedb.txt"));
        return;
    }
    ASSERT_EQ(check.error, "");
    EXPECT_EQ(run_signature_update(c, check.newest).error, "");
    EXPECT_TRUE(has("WORM.PROXY"));
    if (method == "fpcmHttpProxyWithFtp") {
        std::ifstream in(log);
        std::string first;
        std::getline(in, first);
        EXPECT_EQ(first.rfind("ftp://", 0), 0u) << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, UpdateThroughProxy,
                         ::testing::Values(ProxyCase{"fpcmHttpProxyWithFtp", nullptr},
                                           ProxyCase{"fpcmUserPass", nullptr}, ProxyCase{"fpcmTransparent", nullptr},
                                           ProxyCase{"fpcmSite", "fpcmSite is not supported"},
                                           ProxyCase{"fpcmOpen", "fpcmOpen is not supported"}),
                         [](const auto& info) { return std::string(info.param.method); });

// What an administrator types: the settings, then "update download", then the kept sets.
TEST_F(UpdateRunTest, CommandLineDownloadsOnlyWithATrustedKey)
{
    // ctest supplies the path of the command-line program; without it the test fails rather than
    // skips.
    const char* cli = std::getenv("TARVOLO_CLI");
    if (cli == nullptr) {
        GTEST_FAIL() << "TARVOLO_CLI is not set: run the tests through ctest";
    }
    m_dm.reset(); // the command opens the store itself
    // The command line unpacks with the default archive password from the settings, so the test's
    // archives must be packed with that password.
    m_archive_password = settings::Options::defaults().SignatureUpdatesSettings.ArchivePassword.reveal();
    publish(1, {row("WORM.CLI", "Add", "cli.exe")});
    UpdateServer server(m_dir.path() / "server", m_dir.path() / "port", "normal");
    ASSERT_NE(server.port(), 0);
    const std::string settings = (m_dir.path() / "hkcu.reg").string();
    // Every call uses the same home and settings file. Standard input comes from /dev/null, so a
    // confirmation prompt gets no answer.
    auto run = [&](const std::string& args) {
        return testsupport::run_command(testsupport::shell_quoted(cli) + " --home " +
                                        testsupport::shell_quoted(home().string()) + " --settings " +
                                        testsupport::shell_quoted(settings) + " " + args + " </dev/null");
    };
    ASSERT_EQ(run("settings set 'SignatureUpdatesSettings\\UpdateServer' 127.0.0.1").code, 0);
    ASSERT_EQ(run("settings set 'SignatureUpdatesSettings\\HttpPort' " + std::to_string(server.port())).code, 0);

    // With no trusted key, even --yes must fail with a nonzero exit and say why.
    const auto untrusted = run("update download --yes");
    EXPECT_NE(untrusted.code, 0);
    EXPECT_NE(untrusted.output.find("no update key is trusted"), std::string::npos) << untrusted.output;

    ASSERT_EQ(run("settings set TrustedUpdateKeys " + m_keys.public_hex).code, 0);
    const auto unanswered = run("update download"); // no answer on standard input: nothing happens
    EXPECT_EQ(unanswered.code, 0) << unanswered.output;
    // Nothing was merged, so no set is listed.
    EXPECT_EQ(run("update list").output.find("signatures1"), std::string::npos);

    const auto merged = run("update download --yes");
    EXPECT_EQ(merged.code, 0) << merged.output;
    // The merge reports each definition it adds by name.
    EXPECT_NE(merged.output.find("Adding: WORM.CLI Malware Definition"), std::string::npos) << merged.output;
    const auto listed = run("update list");
    EXPECT_NE(listed.output.find("signatures1"), std::string::npos) << listed.output;
    EXPECT_NE(run("update show 1").output.find("WORM.CLI"), std::string::npos);
    // A chosen set that is gone is an error, never a scan for nothing.
    fs::rename(home() / "SignaturesExtracted" / "signatures1", home() / "moved");
    const auto missing = run("update show 1");
    EXPECT_NE(missing.code, 0);
    EXPECT_NE(missing.output.find("missing"), std::string::npos) << missing.output;
    fs::rename(home() / "moved", home() / "SignaturesExtracted" / "signatures1");
    // With update 1 merged, the check finds nothing newer.
    EXPECT_NE(run("update check").output.find("You have the latest signature updates"), std::string::npos);

    // Forgetting the row keeps the set and the counter; clearing all removes the sets.
    EXPECT_EQ(run("update delete 1").code, 0);
    EXPECT_EQ(run("update list").output.find("signatures1"), std::string::npos);
    EXPECT_TRUE(fs::exists(home() / "SignaturesExtracted" / "signatures1"));
    // The counter still says 1 after the row is forgotten, so nothing is offered again.
    EXPECT_NE(run("update check").output.find("You have the latest signature updates"), std::string::npos);
    // A second delete of the same row fails, since the row is gone.
    EXPECT_NE(run("update delete 1").code, 0);
    EXPECT_EQ(run("update delete --all").code, 0);
    EXPECT_FALSE(fs::exists(home() / "SignaturesExtracted"));
}

// A scan from a chosen update looks for that update's definitions on the lab's computers.
TEST_F(UpdateRunTest, AScanFromAChosenUpdateFindsItsThreats)
{
    const char* cli = std::getenv("TARVOLO_CLI");
    if (cli == nullptr) {
        GTEST_FAIL() << "TARVOLO_CLI is not set: run the tests through ctest";
    }
    m_dm.reset();
    // Archives must use the default password, as in the test above, because the command line
    // unpacks them.
    m_archive_password = settings::Options::defaults().SignatureUpdatesSettings.ArchivePassword.reveal();
    publish(1, {row("WORM.CHOSEN", "Add", "chosen.exe"), row("WORM.ABSENT", "Add", "absent.exe")});
    UpdateServer server(m_dir.path() / "server", m_dir.path() / "port", "normal");
    ASSERT_NE(server.port(), 0);
    testsupport::LabBuilder lab(m_dir.path() / "lab");
    // A 32-bit Windows, where %programfiles% is the plain "Program Files".
    lab.add_host("PC1", "WORKGROUP", "6.1", 32).files["C:\\Program Files\\chosen.exe"] = {'M', 'Z'};
    // PC1 is the only computer the lab lists in WORKGROUP.
    lab.network().browse["WORKGROUP"] = {"PC1"};
    lab.write();
    auto run = [&](const std::string& args) {
        // env -u clears TARVOLO_LAB and TARVOLO_HOME, so only the flags given choose the lab and
        // the home.
        return testsupport::run_command("env -u TARVOLO_LAB -u TARVOLO_HOME " + testsupport::shell_quoted(cli) +
                                        " --home " + testsupport::shell_quoted(home().string()) + " --settings " +
                                        testsupport::shell_quoted((m_dir.path() / "hkcu.reg").string()) + " --lab " +
                                        testsupport::shell_quoted(lab.dir().string()) + " " + args + " </dev/null");
    };
    ASSERT_EQ(run("settings set 'SignatureUpdatesSettings\\UpdateServer' 127.0.0.1").code, 0);
    ASSERT_EQ(run("settings set 'SignatureUpdatesSettings\\HttpPort' " + std::to_string(server.port())).code, 0);
    ASSERT_EQ(run("settings set TrustedUpdateKeys " + m_keys.public_hex).code, 0);
    const auto merged = run("update download --yes");
    ASSERT_EQ(merged.code, 0) << merged.output;

    EXPECT_NE(run("scan --updates 2 --start-pause 0").code, 0); // no such update: no scan for nothing
    // Queues the workgroup's computers for the scan.
    ASSERT_EQ(run("queue domain WORKGROUP").code, 0);
    const auto scan = run("scan --updates 1 --start-pause 0");
    ASSERT_EQ(scan.code, 0) << scan.output;
    const auto found = run("results FoundMalware --format csv");
    // Only chosen.exe exists on PC1, so WORM.CHOSEN is found and WORM.ABSENT is not.
    EXPECT_NE(found.output.find("WORM.CHOSEN"), std::string::npos) << scan.output << found.output;
    EXPECT_EQ(found.output.find("WORM.ABSENT"), std::string::npos) << found.output;
}

// The application-update check believes only a signed manifest and only names the new version.
TEST_F(UpdateRunTest, ApplicationCheckTrustsOnlyASignedManifest)
{
    // The signature covers these exact CRLF bytes, which is why the file is written in binary
    // mode.
    const std::string text = "#Version: 99.0.1\r\n#Where: https://example.invalid/get\r\n";
    std::ofstream(server_files() / "tarvolo-version.txt", std::ios::binary) << text;
    auto sign_with = [&](const std::string& key) {
        std::ofstream(server_files() / "tarvolo-version.txt.sig")
            << *sign(key, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    };
    UpdateServer server(m_dir.path() / "server", m_dir.path() / "port", "normal");
    ASSERT_NE(server.port(), 0);

    // A manifest signed by a key that is not trusted is refused.
    sign_with(generate_key_pair()->private_hex);
    EXPECT_NE(check_application_update(context(server.port())).error.find("signature is not valid"), std::string::npos);

    sign_with(m_keys.private_hex);
    // The current version 4.10.35 is lower than 99.0.1, so the manifest's release counts as newer.
    const auto outcome = check_application_update(context(server.port()), "4.10.35");
    ASSERT_EQ(outcome.error, "");
    EXPECT_TRUE(outcome.newer);
    EXPECT_EQ(outcome.release.version, "99.0.1");
    EXPECT_EQ(outcome.release.where, "https://example.invalid/get");
    // An equal version is not newer.
    EXPECT_FALSE(check_application_update(context(server.port()), "99.0.1").newer);
    // Versions compare by number, one dot-separated part at a time: 4.9 is older than 4.10.1
    // because 9 < 10, and 4.10 is not older than 4.9.9.
    EXPECT_TRUE(older_version("4.9", "4.10.1"));
    EXPECT_FALSE(older_version("4.10", "4.9.9"));
}

// Over FTP (passive and active), from the account's login folder, with the account's login; a
// refused login is a failed transfer.
struct FtpCase
{
    const char* label;
    bool passive;
    const char* password;
    bool succeeds;
};

class UpdateOverFtp : public UpdateRunTest, public ::testing::WithParamInterface<FtpCase>
{};

TEST_P(UpdateOverFtp, MergesFromTheLoginFolder)
{
    const fs::path login = m_dir.path() / "ftp";
    fs::create_directories(login);
    publish(1, {row("WORM.FTP", "Add", "ftp.exe")});
    for (const char* name : {"signatures/signatures1.zip", "signatures/signatures1.zip.sig", "signaturedb.txt"}) {
        // The archive, signature and index are copied flat into the account's login folder, which
        // is where the client looks.
        fs::copy_file(server_files() / name, login / fs::path(name).filename());
    }
    testsupport::FtpServer server(login, "updates", "secret");
    if (server.port() == 0) {
        GTEST_SKIP() << "no FTP server (python3-pyftpdlib) could be started";
    }
    auto c = context(0);
    c.connection.use_ftp = true;
    c.connection.ftp_port = server.port();
    c.connection.ftp_user = "updates";
    // A wrong password makes the login fail, and with it the check.
    c.connection.ftp_password = GetParam().password;
    c.connection.passive = GetParam().passive;
    const auto check = check_for_updates(c);
    EXPECT_EQ(check.error.empty(), GetParam().succeeds) << check.error;
    if (GetParam().succeeds) {
        EXPECT_EQ(run_signature_update(c, check.newest).error, "");
        EXPECT_TRUE(has("WORM.FTP"));
    } else {
        // A refused login leaves no index in the program folder.
        EXPECT_FALSE(fs::exists(home() / "signaturedb.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Ftp, UpdateOverFtp,
                         ::testing::Values(FtpCase{"Passive", true, "secret", true},
                                           FtpCase{"Active", false, "secret", true},
                                           FtpCase{"RefusedLogin", true, "wrong", false}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace tarvolo::updates
