#include "platform/lab/host_processes.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/lab/host_processes_impl.h"
#include "platform/lab/lab_host.h"
#include "platform/text.h"

namespace tarvolo::platform::lab {

HostProcesses::Impl::Impl(LabHost& host)
    : m_host(host), m_list(host.dir() / "processes.json", &load_processes, &save_processes)
{}

Error HostProcesses::Impl::list(std::string_view name, std::vector<ProcessInfo>& out)
{
    out.clear();
    const std::lock_guard lock(m_mutex);
    if (const Error e = m_list.refresh(); e != err::Success) {
        return e;
    }
    for (const auto& p : m_list.entries()) {
        if (name.empty() || iequals(p.name, name)) {
            out.push_back(ProcessInfo{p.pid, p.name, p.path, p.user, p.domain});
        }
    }
    return err::Success;
}

Error HostProcesses::Impl::terminate(std::uint32_t pid, std::uint32_t& result)
{
    const LabHost::WriteLock write(m_host);
    const std::lock_guard lock(m_mutex);
    if (const Error e = m_list.refresh(); e != err::Success) {
        return e;
    }
    const auto& entries = m_list.entries();
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& p) { return p.pid == pid; });
    if (it == entries.end()) {
        result = kTerminateProcessGone;
        return err::Success;
    }
    if (it->terminate_result != 0) {
        // The process refuses (protected, access denied...) and keeps running.
        result = it->terminate_result;
        return err::Success;
    }
    std::vector<ProcessConfigEntry> next;
    next.reserve(entries.size() - 1);
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(next), [&](const auto& p) { return p.pid != pid; });
    if (const Error e = m_list.store(std::move(next)); e != err::Success) {
        return e;
    }
    result = 0;
    return err::Success;
}

bool HostProcesses::Impl::holds_file(std::string_view local_path)
{
    const std::lock_guard lock(m_mutex);
    if (m_list.refresh() != err::Success) {
        return false;
    }
    return std::any_of(m_list.entries().begin(), m_list.entries().end(),
                       [&](const ProcessConfigEntry& p) { return !p.path.empty() && iequals(p.path, local_path); });
}

std::vector<Diagnostic> HostProcesses::Impl::diagnostics()
{
    const std::lock_guard lock(m_mutex);
    m_list.refresh();
    return m_list.diagnostics();
}

HostProcesses::HostProcesses(LabHost& host) : m_impl(std::make_unique<Impl>(host)) {}

HostProcesses::~HostProcesses() = default;

void HostProcesses::drop_cache()
{
    m_impl->drop_cache();
}

void HostProcesses::Impl::drop_cache()
{
    const std::unique_lock lock(m_mutex, std::try_to_lock);
    if (lock.owns_lock()) {
        m_list.drop_cache();
    }
}

bool HostProcesses::holds_file(std::string_view local_path)
{
    return m_impl->holds_file(local_path);
}

} // namespace tarvolo::platform::lab
