// The worker's reports and its stages up to the walks: checks, environment, inventory, queries.

#include <exception>
#include <optional>

#include "engine/custom_queries.h"
#include "engine/error_text.h"
#include "engine/fetch_variables.h"
#include "engine/inventory.h"
#include "engine/remote_connection.h"
#include "engine/user_profile.h"
#include "engine/worker.h"
#include "orv/registry_access.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/scan_view.h"
#include "settings/secret_box.h"
#include "store/alt_credentials.h"
#include "store/dates.h"

namespace tarvolo::engine {

namespace {

// Set as the last error by initialize when no session or no exclusion set could be had. Initialize
// does not call fail, so no status or failure rows carry this text; only the final live line and
// the statistics row do.
constexpr std::string_view kInitFailed = "Unknown Error Occured While Initialize Threads";
constexpr std::string_view kAltCredential = "Initialize Alternate Credential";
// Failure text for a computer that is a domain member reached from outside. The status row gets
// this text with a login hint appended; the failure rows get the text alone.
constexpr std::string_view kDomainFailure = "Failed to assign privileges to a machine that is part of a domain and "
                                            "you not!";
// Used for all three texts when the membership query throws; only the Failures row adds a trailing
// "!".
constexpr std::string_view kDomainQueryFailure = "Failed query is machine part of a domain";
constexpr std::string_view kLogonFailure = "Failed to Query for Interactive Logon";

} // namespace

// m_params is kept by reference, so the WorkerParams must outlive the worker. When the params
// carry no options, a fresh default set is made for this worker. The worker id is mixed into the
// random seed; the generator later draws the start pause and is handed to the risk-level lookup.
Worker::Worker(const WorkerParams& params, ReportSink& sink, std::stop_token stop, WorkerShared shared)
    : m_params(params), m_sink(sink), m_stop(std::move(stop)), m_shared(shared),
      m_options(params.options ? params.options
                               : std::make_shared<const settings::Options>(settings::Options::defaults())),
      m_random(static_cast<std::mt19937::result_type>(std::random_device{}() ^ params.worker_id))
{
    // Every live-line report carries this index, so each show() call updates this worker's own
    // line.
    m_live.line_index = params.line_index;
}

Worker::~Worker() = default;

// Wraps the body in a Report with this worker's id and a zero value, and returns the sink's
// answer. A std::exception from the sink is swallowed and 0 returned, so a lost row never ends a
// stage.
int Worker::report(Msg msg, ReportBody body)
{
    try {
        return m_sink.send(Report{msg, m_params.worker_id, 0, std::move(body)});
    } catch (const std::exception&) {
        return 0; // the row is lost; the worker goes on
    }
}

// Unlike report(), there is no body: the number travels in the value field (a failed or completed
// count), and both the sink's answer and its exceptions are dropped.
void Worker::post(Msg msg, std::uint32_t value)
{
    try {
        m_sink.post(Report{msg, m_params.worker_id, value, NoBody{}});
    } catch (const std::exception&) {
    }
}

// Every call resends the whole live line, so percent, icon and text are all set before the report.
// Icon 1 marks failure lines and 0 normal ones. last_percent is stored first so the front end's
// thread can read it without waiting for the report.
void Worker::show(int percent, const std::string& text, int icon)
{
    m_live.percent = percent;
    m_live.icon = icon;
    m_live.description = text;
    m_shared.last_percent.store(percent);
    // There is no drawing thread to synchronise with: both routes are the live-line report.
    report(Msg::AddToListView, m_live);
}

// Both tables get the same six fields; only the message and the row type follow `custom`.
void Worker::status(const std::string& description, std::string_view type, std::string_view name,
                    const std::string& scan_status, bool custom)
{
    if (custom) {
        report(Msg::StatusCustom, store::StatusCustomRow{m_params.domain, m_params.machine, description,
                                                         std::string(type), std::string(name), scan_status});
    } else {
        report(Msg::Status, store::StatusRow{m_params.domain, m_params.machine, description, std::string(type),
                                             std::string(name), scan_status});
    }
}

// The time is read once, so the date and time columns describe the same instant.
void Worker::history(std::string_view name, std::string_view type, const std::string& action)
{
    const auto now = std::chrono::system_clock::now();
    report(Msg::History, store::HistoryRow{m_params.domain, m_params.machine, std::string(name), std::string(type),
                                           action, store::local_short_date(now), store::local_long_time(now)});
}

// The status row (scan status "Operation Aborted") comes first, then the Failures and
// FailedComputers rows and the failed count. m_ok goes false in both branches, so every later
// stage skips itself and the summary shows `text` as the final line. Example: a failing membership
// query passes "Failed query is machine part of a domain" as the status text and the same text
// plus "!" as the failed text, while m_last_error, and the Re-Apply reason with it, keep the bare
// text.
void Worker::fail(const std::string& text, const std::string& type, std::optional<std::string> status_text,
                  std::optional<std::string> failed_text)
{
    if (stopped()) {
        // The stage ended because the job was aborted (its port calls answered OperationAborted):
        // the computer did not fail, and nothing may later offer it for "Re-Apply".
        m_ok = false;
        m_last_error = text;
        return;
    }
    status(status_text.value_or(text), type, "", "Operation Aborted", custom_status());
    m_ok = false;
    m_last_error = text;
    report_failed_computer(failed_text.value_or(text), m_last_error);
}

// The FailedComputers row holds what a Re-Apply needs: the job kind's text as Action and the
// removal mode as ScanRule. With shared state the posted count is the run-wide failed total after
// this increment; without it, each call posts 1.
void Worker::report_failed_computer(const std::string& failure_text, const std::string& reason)
{
    const auto now = std::chrono::system_clock::now();
    report(Msg::FailedPC, store::FailuresRow{m_params.domain, m_params.machine, failure_text,
                                             store::local_short_date(now), store::local_long_time(now)});
    store::FailedComputersRow task;
    task.DomainName = m_params.domain;
    task.MachineName = m_params.machine;
    task.FailReason = reason;
    task.Action = std::string(job_kind_text(m_params.kind));
    task.ScanRule = m_params.removal_mode;
    report(Msg::FailedComputersReApply, std::move(task));
    int failed = 1;
    if (m_params.shared != nullptr) {
        failed = ++m_params.shared->failed_count;
    }
    post(Msg::FailedPCCount, static_cast<std::uint32_t>(failed));
}

// Only std::exception is caught. The failure text is applied only while m_ok is still true, so a
// stage that called fail() and then threw is reported once; a stage without a failure text just
// ends.
void Worker::guarded(const std::function<void()>& stage, const std::optional<std::string>& failure)
{
    try {
        stage();
    } catch (const std::exception&) {
        if (failure && m_ok) {
            fail(*failure);
        }
    }
}

void Worker::execute()
{
    // A scan reads each place of the computer once; removal and restore always ask the computer.
    std::optional<platform::ScanView> view;
    // Declared after `view`, so it is destroyed first and the thread's platform is swapped back
    // before the view it refers to goes away; both live until execute() returns.
    std::optional<platform::ThreadPlatform> viewing;
    if (is_scan_job(m_params.kind) && !m_params.read_through && platform::has_current()) {
        view.emplace(platform::current());
        viewing.emplace(*view);
    }
    // Stage 1.
    m_started = std::chrono::steady_clock::now();
    // Reset so a worker whose execute() runs again starts with no leftover failure.
    m_ok = true;
    m_last_error = "No Error";
    guarded([&] { show(0, m_params.start_text); });
    // The order here is the stage order. A stage paired with a text fails the computer with that
    // text if it throws; the others swallow their exceptions. The loop does not stop on failure:
    // every stage from ping on checks m_ok itself and returns, so a failed computer still reaches
    // the summary.
    const std::vector<std::pair<void (Worker::*)(), std::optional<std::string>>> stages{
        {&Worker::start_pause, std::nullopt},
        {&Worker::initialize, std::nullopt},
        {&Worker::ping, ping_failure_text(m_params.ping_timeout_s)},
        {&Worker::alternate_credentials, std::string("Initialize Alternate Credential Failed")},
        {&Worker::remote_connection, std::string("Failed Establish Remote Connection")},
        {&Worker::hklm_connection, std::string("Failed to Connect to HKLM Registry Key")},
        {&Worker::admin_share, std::string("Failed to Connect to C$ Drive Share")},
        {&Worker::domain_membership, std::nullopt},
        {&Worker::fetch_variables, std::string("Failed to Fetch Remote User Variables")},
        {&Worker::interactive_logon, std::nullopt},
        {&Worker::current_user, std::nullopt},
        {&Worker::bitness, std::nullopt},
        {&Worker::system_drive, std::nullopt},
        {&Worker::make_context, std::nullopt},
        {&Worker::inventory_before_registry, std::nullopt},
        {&Worker::connect_registry, std::nullopt},
        {&Worker::inventory_after_registry, std::nullopt},
        {&Worker::walks, std::nullopt},
        {&Worker::custom_queries, std::nullopt},
    };
    // A stop between stages returns at once and skips the summary, so a stopped worker sends no
    // statistics row and posts no completion count.
    for (const auto& [stage, failure] : stages) {
        if (stopped()) {
            return;
        }
        guarded([&, stage = stage] { (this->*stage)(); }, failure);
    }
    if (stopped()) {
        return;
    }
    summary();
}

void Worker::start_pause()
{
    // The pause is drawn from [min, max − 1] milliseconds: min 100 and max 500 give 100 to 499.
    // When max is not above min the pause is exactly min, and 0 skips the sleep.
    const std::uint32_t low = m_params.start_pause_min_ms;
    const std::uint32_t high = m_params.start_pause_max_ms;
    std::uint32_t pause = low;
    if (high > low) {
        pause = std::uniform_int_distribution<std::uint32_t>(low, high - 1)(m_random);
    }
    if (pause > 0) {
        platform::interruptible_sleep_ms(pause);
    }
}

// Any exception drops the session, and a missing session or exclusion set sets m_ok false. So m_ok
// still true after this stage means session, exclusions and registry all exist, which later stages
// dereference without checking. An empty open_session callback fails the same way.
void Worker::initialize()
{
    try {
        if (m_params.open_session) {
            m_session = m_params.open_session();
        }
        if (m_session) {
            auto exclusions = store::ExclusionSet::load(*m_session);
            // A load that reports failure leaves m_exclusions empty, which fails the stage below
            // just as an exception would.
            if (exclusions.ok()) {
                m_exclusions = std::move(*exclusions);
            }
        }
        m_types = store::TypeFilter::from_options(options());
        m_registry = std::make_unique<RemoteRegistry>(m_params.machine);
    } catch (const std::exception&) {
        m_session.reset();
    }
    if (!m_session || !m_exclusions) {
        m_ok = false;
        m_last_error = std::string(kInitFailed);
    }
}

void Worker::ping()
{
    if (!m_ok || !m_params.ping_first) {
        return;
    }
    show(5, "Pinging Machine");
    // Negative seconds count as 0; 3 s becomes 3000 ms.
    const auto timeout = static_cast<std::uint32_t>(std::max(0, m_params.ping_timeout_s)) * 1000u;
    if (!ping_machine(m_params.machine, timeout)) {
        fail(ping_failure_text(m_params.ping_timeout_s));
    }
}

// Every early return below leaves m_ok as it was. With the option on but no rows, no key,
// unreadable rows or no entry for this domain, the job goes on with the current account's rights.
// Only a matching credential that fails to connect fails the computer.
void Worker::alternate_credentials()
{
    if (!m_ok || !options().UseAltCredentials) {
        return;
    }
    // m_session is set whenever m_ok is true after initialize.
    const auto rows = m_session->count(store::Table::AltCredentials);
    if (!rows.ok() || *rows == 0) {
        return;
    }
    // Cleared first, so no credential or share flag from an earlier run of this worker survives
    // when this domain has no entry.
    m_alt_domain.clear();
    m_alt_user.clear();
    m_alt_password = settings::Secret();
    m_shared.share_connected.store(false);

    // Holds the box opened from the default key file; `box` points into it, so it must live to the
    // end of the function.
    std::optional<settings::SecretBox> own_box;
    const settings::SecretBox* box = m_params.secret_box.get();
    if (box == nullptr) {
        own_box = settings::SecretBox::open(settings::SecretBox::default_key_file()).box;
        box = own_box ? &*own_box : nullptr;
    }
    if (box == nullptr) {
        return; // no key to open a password with: as if none applied
    }
    auto credentials = store::read_alt_credentials(*m_session, *box);
    if (!credentials.ok()) {
        return;
    }
    auto credential = credential_for_domain(*credentials, m_params.domain);
    if (!credential) {
        return;
    }
    m_alt_domain = credential->Domain;
    m_alt_user = credential->UserName;
    m_alt_password = credential->Password;
    show(8, std::string(kAltCredential));
    if (UmeOpenConnection(m_params.machine, m_alt_user, m_alt_password.reveal())) {
        m_ok = true;
        // The front end reads this flag, make_context reads it once, and the summary closes the
        // connection when it is set.
        m_shared.share_connected.store(true);
        return;
    }
    m_shared.share_connected.store(false);
    show(8, std::string(kAltCredential));
    fail("Initialize Alternate Credential Failed");
}

void Worker::remote_connection()
{
    if (!m_ok || !m_params.check_remote_connection) {
        return;
    }
    show(6, "Establishing Remote Connection");
    if (!IsWindowsOperatingSystem(m_params.machine)) {
        // The hint goes into the status row's type column; the failure rows get only the first
        // text.
        fail("Failed Establish Remote Connection",
             "Check Following (Ping Host Allowed / Connection to Remote Registry)");
    }
}

void Worker::hklm_connection()
{
    if (!m_ok || !options().ConnectToHKLMRegistryKey) {
        return;
    }
    show(12, "Establish Connection to HKLM Registry Key");
    if (!orv::OrvCanCurrentUserConnectToRegAdminKey(m_params.machine)) {
        fail("Failed to Connect to HKLM Registry Key");
    }
}

void Worker::admin_share()
{
    if (!m_ok || !options().ConnectToADMINShare) {
        return;
    }
    show(14, "Establish Connection to ADMIN Share");
    if (!admin_share_reachable(m_params.machine)) {
        fail("Failed to Connect to C$ Drive Share");
    }
}

void Worker::domain_membership()
{
    if (!m_ok || !options().EnableWorkDomainCheck) {
        return;
    }
    show(15, "Query Domain/Workgroup Membership");
    // Allowed is the default, so any answer other than DomainMemberFromOutside passes.
    Membership membership = Membership::Allowed;
    try {
        membership = check_domain_membership(m_params.machine);
    } catch (const std::exception&) {
        fail(std::string(kDomainQueryFailure), {}, std::string(kDomainQueryFailure),
             std::string(kDomainQueryFailure) + "!");
        return;
    }
    if (membership == Membership::DomainMemberFromOutside) {
        fail(std::string(kDomainFailure), {},
             std::string(kDomainFailure) + ", please log in as a domain administrator");
    }
}

void Worker::fetch_variables()
{
    if (!m_ok) {
        return;
    }
    show(20, "Fetching Remote User Variables");
    // The variables filled here supply the root that system_drive probes and go into every
    // detection target.
    if (!FetchVariables(m_params.machine, m_params.local_computer_name, options().UseOldProgramFilesOn64BitOS,
                        m_variables)) {
        fail("Failed to Fetch Remote User Variables");
    }
}

// The query is tried twice. A throw on the first try is ignored; only a throw on the second fails
// the computer, after a failure line at 100 percent. A second try that returns without a SID
// leaves the stage passing with m_user_sid empty.
void Worker::interactive_logon()
{
    if (!m_ok) {
        return;
    }
    show(20, "Query for Interactive Logon");
    try {
        query_interactive_user(m_params.machine, m_user_sid);
    } catch (const std::exception&) {
    }
    if (!m_user_sid.empty()) {
        return;
    }
    show(20, "Query for Interactive Logon");
    try {
        query_interactive_user(m_params.machine, m_user_sid);
    } catch (const std::exception&) {
        show(100, std::string(kLogonFailure), 1);
        fail(std::string(kLogonFailure));
    }
}

void Worker::current_user()
{
    if (!m_ok) {
        return;
    }
    show(20, "Query Current Logged in User");
    std::string user;
    try {
        user = UmeGetUserName(m_params.machine);
    } catch (const std::exception&) {
        user.clear();
    }
    m_variables.machine = m_params.machine;
    m_variables.domain = m_params.domain;
    // An empty or failing lookup falls back to "Administrator". Machine and domain are set here,
    // after fetch_variables, from the job's own values.
    m_variables.user_name = user.empty() ? std::string("Administrator") : user;
}

void Worker::bitness()
{
    if (!m_ok) {
        return;
    }
    // The probes of the operating-system family change nothing: only their line is shown.
    show(20, "Query Installed Operating System");
    // Both flags go into the stage context, and the remote one also goes into every detection
    // target.
    m_local_64bit = IsLocalOperatingSystem64Bit();
    m_remote_64bit = IsOperatingSystem64Bit(m_params.machine);
}

void Worker::system_drive()
{
    // A restore never tests remote files, so it skips the probe.
    if (!m_ok || m_params.kind == JobKind::RestoreFromQuarantine) {
        return;
    }
    // Without the system drive's share every file and folder line would be false: that is no
    // clean computer. (The admin-share setting fails the computer at once instead.)
    platform::Error error = platform::err::BadNetName;
    if (!m_variables.root.empty()) {
        platform::FileInfo info;
        error = platform::current().files().stat(m_variables.root, info);
        // Something at the root that is not a directory is a failure too, reported as the
        // Directory error.
        if (error == platform::err::Success && (info.attributes & platform::attr::Directory) == 0) {
            error = platform::err::Directory;
        }
    }
    if (error == platform::err::Success) {
        return;
    }
    // Unlike fail(), this leaves m_ok true and m_last_error at "No Error". The walks still run,
    // but lines that need files are reported as Not Checked, no clean rows are written, and the
    // summary shows this text. The computer still gets its failure rows and a failed count.
    m_file_checks_error = "File checks not possible: " + error_text(error);
    status(m_file_checks_error, "", "", "Files and folders not scanned", custom_status());
    report_failed_computer(m_file_checks_error, m_file_checks_error);
}

void Worker::make_context()
{
    if (!m_ok || !m_session) {
        return;
    }
    // The share flag is read once, here. The callbacks capture this, so the context must not be
    // used after the worker is gone. Later stages run only when the context was made.
    m_context.emplace(StageContext{
        m_params,
        options(),
        m_variables,
        *m_session,
        m_user_sid,
        m_remote_64bit,
        m_local_64bit,
        m_shared.share_connected.load(),
        m_alt_user,
        m_alt_password.reveal(),
        m_stop,
        [this](Msg msg, ReportBody body) { report(msg, std::move(body)); },
        [this](int percent, const std::string& text) { show(percent, text); },
    });
}

void Worker::inventory_before_registry()
{
    if (!m_ok || !m_context) {
        return;
    }
    // Each inventory stage decides from the job kind and its option whether it has work.
    guarded([&] { run_shield_products(*m_context); });
    if (stopped()) {
        return;
    }
    guarded([&] { run_running_processes(*m_context); });
}

void Worker::connect_registry()
{
    if (!m_ok) {
        return;
    }
    show(24, "Initialize Registry Connection");
    // In the stage table this runs after the shield and process inventory and before the
    // startup-program inventory.
    m_registry->connect_all();
}

void Worker::inventory_after_registry()
{
    if (!m_ok || !m_context) {
        return;
    }
    guarded([&] { run_startup_programs(*m_context); });
}

void Worker::custom_queries()
{
    if (!m_ok || !m_context) {
        return;
    }
    guarded([&] { run_custom_queries(*m_context); });
}

} // namespace tarvolo::engine
