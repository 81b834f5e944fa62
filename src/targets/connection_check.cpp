#include "targets/connection_check.h"

#include <algorithm>

#include "engine/remote_connection.h"
#include "orv/files.h"
#include "orv/paths.h"
#include "orv/registry_access.h"
#include "orv/service.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "store/schema.h"
#include "targets/os_details.h"

namespace tarvolo::targets {

namespace {

using store::Cell;

std::string queue_table()
{
    return store::qualified_name(store::table_def(store::Table::MachineQueue));
}

// Closes the alternate-credential connection the check opened, whatever the outcome.
class CredentialConnection
{
public:
    CredentialConnection(const std::string& machine, const std::string& domain, const CheckOptions& options)
        : m_machine(machine)
    {
        if (!options.use_alt_credentials) {
            return;
        }
        const auto it =
            std::find_if(options.credentials.begin(), options.credentials.end(),
                         [&](const store::AltCredential& c) { return platform::iequals(c.Domain, domain); });
        if (it != options.credentials.end()) {
            m_open = engine::UmeOpenConnection(machine, it->UserName, it->Password.reveal());
        }
    }
    ~CredentialConnection()
    {
        if (m_open) {
            engine::UmeCloseConnection(m_machine);
        }
    }
    CredentialConnection(const CredentialConnection&) = delete;
    CredentialConnection& operator=(const CredentialConnection&) = delete;

private:
    std::string m_machine;
    bool m_open = false;
};

void start_remote_registry(const std::string& machine)
{
    orv::TOrvService service(machine);
    service.SetServiceName("RemoteRegistry");
    if (service.GetAlreadyExists() && !service.GetisRunning()) {
        service.Start();
    }
}

CheckResult failed(std::string_view reason, const CheckOptions& options)
{
    CheckResult result;
    result.image_index = dispatch::kFailed;
    result.descriptions = std::string(reason);
    if (!options.fetch_user) {
        result.user_name = "Skipped";
    }
    return result;
}

} // namespace

CheckResult check_computer(const std::string& machine, const std::string& domain, const CheckOptions& options)
{
    CheckResult result = failed("", options);
    try {
        if (!engine::ping_machine(machine, static_cast<std::uint32_t>(std::max(0, options.ping_seconds)) * 1000u)) {
            return failed(kFailedToPing, options);
        }
        const CredentialConnection connection(machine, domain, options);
        if (options.start_remote_registry) {
            start_remote_registry(machine);
        }
        if (!orv::OrvCanCurrentUserConnectToRegAdminKey(machine)) {
            return failed(kFailedRegistry, options);
        }
        if (!orv::OrvDirectoryExists("\\\\" + orv::RemoveUNCName(machine) + "\\ADMIN$")) {
            return failed(kFailedAdminShare, options);
        }
        OsDetails details;
        if (read_os_details(machine, options.fetch_user, details)) {
            result.operating_system = details.family;
            result.product_name = details.product_name;
            result.os_bits = details.bits;
            result.build = details.version_build;
            result.csd = details.service_pack;
            if (options.fetch_user) {
                result.user_name = details.user;
            }
        }
        result.image_index = dispatch::kReachable;
        result.descriptions = std::string(kCheckOk);
        return result;
    } catch (...) {
        result.image_index = dispatch::kFailed;
        result.descriptions = std::string(kExceptionOccurs);
        return result;
    }
}

store::StoreStatus reset_check_fields(store::Session& session)
{
    const auto reset =
        session.execute("UPDATE " + queue_table() +
                        " SET \"ImageIndex\" = 2, \"OperatingSystem\" = '', \"ProductName\" = '', \"OSBits\" = '', "
                        "\"CurrentBuildNumber\" = '', \"CSDVersion\" = '', \"UserName\" = '', \"Descriptions\" = ''");
    return reset.ok() ? store::StoreStatus{} : reset.status();
}

store::StoreStatus write_check_result(store::Session& session, std::int64_t id, const CheckResult& result)
{
    const std::string sql = "UPDATE " + queue_table() +
                            " SET \"ImageIndex\" = ?, \"OperatingSystem\" = ?, \"ProductName\" = ?, \"OSBits\" = ?, "
                            "\"CurrentBuildNumber\" = ?, \"CSDVersion\" = ?, \"UserName\" = ?, \"Descriptions\" = ? "
                            "WHERE \"ID\" = ?";
    // Texts are cut to their column widths as the queue keeps them.
    const auto cut = [](const std::string& text, std::size_t width) {
        std::size_t end = std::min(text.size(), width);
        while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) {
            --end;
        }
        return text.substr(0, end);
    };
    const std::vector<Cell> params{Cell(result.image_index),
                                   Cell(cut(result.operating_system, 35)),
                                   Cell(cut(result.product_name, 100)),
                                   Cell(cut(result.os_bits, 30)),
                                   Cell(cut(result.build, 30)),
                                   Cell(cut(result.csd, 45)),
                                   Cell(cut(result.user_name, 30)),
                                   Cell(cut(result.descriptions, 255)),
                                   Cell(id)};
    const auto updated = session.execute(sql, params);
    if (!updated.ok()) {
        return updated.status();
    }
    if (*updated == 0) {
        return {store::StoreErrc::NotFound, "no machine queue entry has the ID " + std::to_string(id)};
    }
    return {};
}

store::StoreResult<std::int64_t> remove_entries_in_state(store::Session& session, int image_index)
{
    const std::vector<Cell> params{Cell(image_index)};
    return session.execute("DELETE FROM " + queue_table() + " WHERE \"ImageIndex\" = ?", params);
}

int run_connection_check(store::Session& session, const CheckOptions& options, std::stop_token stop,
                         const CheckProgress& progress)
{
    if (!reset_check_fields(session).ok()) {
        return 0;
    }
    auto entries = dispatch::read_machine_queue(session);
    if (!entries.ok()) {
        return 0;
    }
    const int total = static_cast<int>(entries->size());
    int processed = 0;
    const platform::CancelScope cancel(stop);
    for (const dispatch::QueueEntry& entry : *entries) {
        if (stop.stop_requested()) {
            break;
        }
        ++processed;
        const CheckResult result = check_computer(entry.machine, entry.domain, options);
        // An entry removed meanwhile is simply passed over.
        (void)write_check_result(session, entry.id, result);
        if (progress) {
            progress(processed, total);
        }
    }
    return processed;
}

TRemoteConnectionCheckThread::TRemoteConnectionCheckThread(std::unique_ptr<store::Session> session,
                                                           CheckOptions options, CheckProgress progress,
                                                           std::function<void(int processed)> on_terminate)
    : m_session(std::move(session))
{
    m_thread = std::jthread([this, options = std::move(options), progress = std::move(progress),
                             on_terminate = std::move(on_terminate)](std::stop_token stop) {
        int processed = 0;
        try {
            processed = run_connection_check(*m_session, options, stop, progress);
        } catch (...) {
            // The entries written so far stay; the end is reported as always.
        }
        m_running = false;
        if (on_terminate) {
            on_terminate(processed);
        }
    });
}

TRemoteConnectionCheckThread::~TRemoteConnectionCheckThread()
{
    Stop();
    Wait();
}

void TRemoteConnectionCheckThread::Wait()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

} // namespace tarvolo::targets
