#pragma once
// What the lab's WMI sessions call on a host's process list. The file is read again when it
// changed on disk; a terminated process leaves it under the host's write lock.

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/lab/host_processes.h"
#include "platform/lab/lab_cached_list.h"
#include "platform/lab/lab_config.h"
#include "platform/wmi.h"

namespace tarvolo::platform::lab {

// Win32_Process.Terminate result of a process that no longer exists ("path not found").
inline constexpr std::uint32_t kTerminateProcessGone = 9;

struct HostProcesses::Impl
{
    explicit Impl(LabHost& host);

    // All processes, or those named `name` (any case), in the order of the file.
    Error list(std::string_view name, std::vector<ProcessInfo>& out);
    // `result` is the Terminate result: the process's configured refusal, 0 when it ended,
    // kTerminateProcessGone when there is no such process.
    Error terminate(std::uint32_t pid, std::uint32_t& result);
    bool holds_file(std::string_view local_path);
    std::vector<Diagnostic> diagnostics();
    // Forgets the list read (skipped while another thread is using it).
    void drop_cache();

private:
    LabHost& m_host;
    std::mutex m_mutex; // taken after the host's write lock, never before
    CachedList<ProcessConfigEntry> m_list;
};

} // namespace tarvolo::platform::lab
