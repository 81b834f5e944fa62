#pragma once
// What the lab's service manager handles call on a host's service state. Every call reads the
// file again when it changed on disk; every change is written back under the host's write lock.
// Handles name their service; the state tracks how many are open, so that a service deleted
// while handles remain answers "marked for delete" until the last one closes.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/lab/host_services.h"
#include "platform/lab/lab_cached_list.h"
#include "platform/lab/lab_config.h"
#include "platform/services.h"
#include "platform/text.h"

namespace tarvolo::platform::lab {

// The program file of a service command line: a quoted path up to its closing quote, else up
// to the first ".exe" (any case) included, else up to the first blank.
std::string service_program_file(std::string_view binary_path);

// The status a service reports at `now_ms` (epoch milliseconds): a pending stop completes once
// stop_ms have passed, its checkpoint advancing once per wait hint meanwhile.
ServiceStatus service_status_at(const ServiceConfigEntry& service, std::int64_t now_ms);

struct HostServices::Impl
{
    explicit Impl(LabHost& host);

    // Opens `name` (any case) for a new handle; `canonical` receives the name as stored.
    Error open(std::string_view name, std::string& canonical);
    // A handle on `name` was closed.
    void release(const std::string& name);

    Error query_status(const std::string& name, ServiceStatus& status);
    Error query_config(const std::string& name, ServiceConfig& config);
    Error start(const std::string& name);
    Error stop(const std::string& name, ServiceStatus& status);
    Error remove(const std::string& name);
    Error dependents(const std::string& name, std::uint32_t state_class, std::vector<ServiceEntry>& out);
    Error enumerate(std::uint32_t state_class, std::vector<ServiceEntry>& out);
    bool holds_file(std::string_view local_path);
    // Why services.json could not be used, when it could not.
    std::vector<Diagnostic> diagnostics();
    // Forgets the list read (skipped while another thread is using it).
    void drop_cache();

private:
    using Services = std::vector<ServiceConfigEntry>;
    // Runs `change` on a copy of the services under the write lock and stores the copy when
    // `change` reports it changed something (whatever it returns).
    template <typename Change>
    Error mutate(Change&& change);
    Error missing(const std::string& name) const;

    LabHost& m_host;
    std::mutex m_mutex; // guards everything below; taken after the host's write lock, never before
    CachedList<ServiceConfigEntry> m_list;
    std::unordered_map<std::string, int, IHash, IEqual> m_open_handles;
    std::unordered_set<std::string, IHash, IEqual> m_marked_for_delete;
};

} // namespace tarvolo::platform::lab
