// WMI on lab hosts: root\cimv2 sessions over the host's process list, and remote shutdown
// requests, which are written to the host's shutdown.log for tests and demos to see.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/lab/host_processes.h"
#include "platform/lab/host_processes_impl.h"
#include "platform/lab/lab_host.h"
#include "platform/lab/lab_ports.h"
#include "platform/lab/lab_rpc.h"

namespace tarvolo::platform::lab {

namespace {

class LabWmiSession final : public WmiSession
{
public:
    explicit LabWmiSession(LabHost& host) : m_host(host), m_hold(&host) {}

    Error processes(std::string_view name, std::vector<ProcessInfo>& out) override
    {
        out.clear();
        if (const Error e = m_host.charge(OpKind::Wmi); e != err::Success) {
            return as_rpc_error(e);
        }
        return m_host.process_state().impl().list(name, out);
    }

    Error terminate(std::uint32_t pid, std::uint32_t& result) override
    {
        if (const Error e = m_host.charge(OpKind::Wmi); e != err::Success) {
            return as_rpc_error(e);
        }
        return m_host.process_state().impl().terminate(pid, result);
    }

private:
    LabHost& m_host;
    LabHost::Hold m_hold;
};

LabHost* find_computer(LabModel& model, std::string_view computer)
{
    return computer == "." ? model.console() : model.find_host(computer);
}

std::string utc_iso_time()
{
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// One line per request; the message is kept on its line.
std::string shutdown_line(std::string_view message, std::uint32_t timeout_s, bool force, bool reboot)
{
    std::string flat;
    for (const char c : message) {
        flat.push_back(c == '\r' || c == '\n' || c == '\t' ? ' ' : c);
    }
    return utc_iso_time() + '\t' + (reboot ? "reboot" : "shutdown") + "\ttimeout=" + std::to_string(timeout_s) +
           "\tforce=" + (force ? "1" : "0") + '\t' + flat + '\n';
}

Error append_atomic(const std::filesystem::path& file, const std::string& line)
{
    std::string text;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return err::CantRead;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            return err::CantRead;
        }
    }
    return write_file_atomic(file, text + line);
}

} // namespace

Error LabWmi::connect(std::string_view computer, std::string_view user, const std::optional<std::string>& password,
                      std::unique_ptr<WmiSession>& out)
{
    out.reset();
    LabHost* host = find_computer(m_model, computer);
    if (host == nullptr) {
        return err::RpcServerUnavailable;
    }
    if (const Error e = host->charge(OpKind::WmiConnect); e != err::Success) {
        return as_rpc_error(e);
    }
    // Local connections always use the caller's own account; any user given is ignored.
    if (!host->is_console()) {
        if (!user.empty()) {
            const HostConfig config = host->config();
            if (!config.credentials || !config.credentials->accepts(user, password.value_or(std::string()))) {
                return err::LogonFailure;
            }
        } else if (!host->admin_allowed()) {
            return err::AccessDenied;
        }
    }
    out = std::make_unique<LabWmiSession>(*host);
    return err::Success;
}

Error LabWmi::initiate_shutdown(std::string_view computer, std::string_view message, std::uint32_t timeout_s,
                                bool force_apps_closed, bool reboot)
{
    LabHost* host = find_computer(m_model, computer);
    if (host == nullptr) {
        return err::BadNetPath;
    }
    if (const Error e = host->charge_admin(OpKind::Wmi); e != err::Success) {
        return e;
    }
    const LabHost::WriteLock write(*host);
    return append_atomic(host->dir() / "shutdown.log", shutdown_line(message, timeout_s, force_apps_closed, reboot));
}

} // namespace tarvolo::platform::lab
