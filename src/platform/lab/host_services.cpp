/*
 * Keeps the service state of one lab host in services.json, read and written through a CachedList.
 * Queries take m_mutex, refresh the list and compute each status from the stored state and the
 * current time, so a pending stop finishes by itself without any timer. Every change goes through
 * mutate, which takes the host's write lock, then m_mutex, settles finished stops, applies the
 * change to a copy and stores the copy. Open handles are counted per service, so a service removed
 * while handles remain answers "marked for delete" until the last handle is released.
 */
#include "platform/lab/host_services.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/lab/host_registry.h"
#include "platform/lab/host_services_impl.h"
#include "platform/lab/lab_host.h"

namespace tarvolo::platform::lab {

namespace {

// Bit flags combined into controls_accepted: a running service accepts only stop, a paused one
// accepts stop and pause/continue.
constexpr std::uint32_t kAcceptStop = 0x1;
constexpr std::uint32_t kAcceptPauseContinue = 0x2;

using Services = std::vector<ServiceConfigEntry>;

// Pending stops are stamped in epoch milliseconds so that every process reading the file agrees.
std::int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Templated so that a const list yields a const pointer and a mutable list a mutable one; the
// result is the element's address, or nullptr when no name matches under iequals.
template <typename List>
auto find_service(List& services, std::string_view name) -> decltype(&services.front())
{
    const auto it = std::find_if(services.begin(), services.end(),
                                 [&](const ServiceConfigEntry& s) { return iequals(s.name, name); });
    return it == services.end() ? nullptr : &*it;
}

// Dependency names are compared with iequals, the same comparison find_service uses, so case
// differences in services.json do not hide a dependent.
bool depends_on(const ServiceConfigEntry& service, std::string_view name)
{
    return std::any_of(service.dependencies.begin(), service.dependencies.end(),
                       [&](const std::string& dependency) { return iequals(dependency, name); });
}

// Any other value, including 0, is refused by dependents and enumerate with InvalidParameter
// before the list is read.
bool valid_state_class(std::uint32_t state_class)
{
    return state_class == svc::StateActive || state_class == svc::StateInactive || state_class == svc::StateAll;
}

// Anything not Stopped counts as active, so StopPending and Paused services fall in StateActive.
bool in_state_class(std::uint32_t current_state, std::uint32_t state_class)
{
    const bool active = current_state != svc::Stopped;
    return state_class == svc::StateAll || (state_class == svc::StateActive && active) ||
           (state_class == svc::StateInactive && !active);
}

// Completes the stops whose time has come; true when anything changed.
bool settle(Services& services, std::int64_t now)
{
    bool changed = false;
    for (auto& s : services) {
        // Uses the same time rule as queries, so the stored state never disagrees with what was
        // reported; a service with stop_hangs set never reaches Stopped here and stays
        // stop_pending.
        if (s.state == "stop_pending" && service_status_at(s, now).current_state == svc::Stopped) {
            s.state = "stopped";
            s.stop_requested_at_ms = 0;
            changed = true;
        }
    }
    return changed;
}

// All entries built in one pass share one `now`, so one listing cannot mix two instants.
ServiceEntry entry_of(const ServiceConfigEntry& service, std::int64_t now)
{
    return ServiceEntry{service.name, service.display_name, service_status_at(service, now)};
}

} // namespace

std::string service_program_file(std::string_view binary_path)
{
    const std::string trimmed = trim(binary_path);
    std::string_view text = trimmed;
    if (!text.empty() && text.front() == '"') {
        text.remove_prefix(1);
        text = text.substr(0, text.find('"'));
    } else if (const auto exe = ifind(text, ".exe"); exe != std::string_view::npos) {
        text = text.substr(0, exe + 4);
    } else {
        text = text.substr(0, text.find_first_of(" \t"));
    }
    // Native paths of drivers ("\??\C:\...") name the same file.
    if (text.starts_with("\\??\\")) {
        text.remove_prefix(4);
    }
    return std::string(text);
}

// Any state other than running, paused or stop_pending reads as Stopped. Example for a pending
// stop with stop_ms 5000 and wait_hint_ms 2000: at 4500 ms elapsed the checkpoint is 4500/2000+1 =
// 3; from 5000 ms on the status is Stopped with no wait hint or checkpoint.
ServiceStatus service_status_at(const ServiceConfigEntry& service, std::int64_t now_ms)
{
    ServiceStatus status;
    status.service_type = service.type;
    if (service.state == "running") {
        status.current_state = svc::Running;
        status.controls_accepted = kAcceptStop;
    } else if (service.state == "paused") {
        status.current_state = svc::Paused;
        status.controls_accepted = kAcceptStop | kAcceptPauseContinue;
    } else if (service.state == "stop_pending") {
        // A requested-at time later than now (clocks disagreeing between processes) counts as no
        // time elapsed rather than a negative span.
        const std::int64_t elapsed = std::max<std::int64_t>(0, now_ms - service.stop_requested_at_ms);
        if (!service.stop_hangs && elapsed >= service.stop_ms) {
            status.current_state = svc::Stopped;
            return status;
        }
        status.current_state = svc::StopPending;
        // The divisor below is at least 1, so a wait hint of 0 makes the checkpoint the elapsed
        // milliseconds plus 1 instead of dividing by zero.
        status.wait_hint = service.wait_hint_ms;
        // A hung service never reports progress.
        status.checkpoint =
            service.stop_hangs
                ? 1
                : static_cast<std::uint32_t>(elapsed / std::max<std::uint32_t>(1, service.wait_hint_ms)) + 1;
    } else {
        status.current_state = svc::Stopped;
    }
    return status;
}

// The list is bound to services.json in the host's folder; nothing is read until the first
// refresh.
HostServices::Impl::Impl(LabHost& host)
    : m_host(host), m_list(host.dir() / "services.json", &load_services, &save_services)
{}

// The caller's `change` receives the copy, the current time and the `changed` flag, which settle
// may already have set.
template <typename Change>
Error HostServices::Impl::mutate(Change&& change)
{
    // Write lock before m_mutex, the order every caller keeps; the refresh that follows is what
    // store requires after the lock is taken.
    const LabHost::WriteLock write(m_host);
    const std::lock_guard lock(m_mutex);
    if (const Error e = m_list.refresh(); e != err::Success) {
        return e;
    }
    const std::int64_t now = now_ms();
    // Working on a copy leaves the cache untouched when `change` fails or the store fails.
    Services next = m_list.entries();
    // Finished stops are written even when `change` then refuses, since `changed` already holds
    // true.
    bool changed = settle(next, now);
    const Error result = change(next, now, changed);
    if (changed) {
        if (const Error e = m_list.store(std::move(next)); e != err::Success) {
            return e;
        }
    }
    return result;
}

// Each successful open must be matched by one release with the returned canonical name, which is
// the key of the handle count.
Error HostServices::Impl::open(std::string_view name, std::string& canonical)
{
    const std::lock_guard lock(m_mutex);
    // Checked before the refresh: a removed service that still has handles answers "marked for
    // delete" rather than "does not exist".
    if (m_marked_for_delete.contains(name)) {
        return err::ServiceMarkedForDelete;
    }
    if (const Error e = m_list.refresh(); e != err::Success) {
        return e;
    }
    const ServiceConfigEntry* service = find_service(m_list.entries(), name);
    if (service == nullptr) {
        return err::ServiceDoesNotExist;
    }
    canonical = service->name;
    ++m_open_handles[canonical];
    return err::Success;
}

void HostServices::Impl::release(const std::string& name)
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_open_handles.find(name);
    if (it == m_open_handles.end()) {
        return;
    }
    if (--it->second <= 0) {
        m_open_handles.erase(it);
        // The last handle is gone: the deleted service is forgotten, as the manager does.
        m_marked_for_delete.erase(name);
    }
}

// The mutex is released before mutate runs, because mutate takes the host's write lock first and
// then m_mutex; holding m_mutex across the call would reverse that order.
Error HostServices::Impl::query_status(const std::string& name, ServiceStatus& status)
{
    bool finished_stop = false;
    {
        const std::lock_guard lock(m_mutex);
        if (const Error e = m_list.refresh(); e != err::Success) {
            return e;
        }
        const ServiceConfigEntry* service = find_service(m_list.entries(), name);
        if (service == nullptr || m_marked_for_delete.contains(name)) {
            return err::ServiceMarkedForDelete;
        }
        status = service_status_at(*service, now_ms());
        // Only a stop that has finished but is still written as stop_pending needs to be stored.
        finished_stop = service->state == "stop_pending" && status.current_state == svc::Stopped;
    }
    if (finished_stop) {
        // Write the completed stop down; the answer stands even if that write fails.
        mutate([](Services&, std::int64_t, bool&) { return err::Success; });
    }
    return err::Success;
}

Error HostServices::Impl::query_config(const std::string& name, ServiceConfig& config)
{
    const std::lock_guard lock(m_mutex);
    if (const Error e = m_list.refresh(); e != err::Success) {
        return e;
    }
    const ServiceConfigEntry* service = find_service(m_list.entries(), name);
    if (service == nullptr || m_marked_for_delete.contains(name)) {
        return err::ServiceMarkedForDelete;
    }
    config.service_type = service->type;
    config.start_type = service->start_type;
    config.error_control = service->error_control;
    config.binary_path = service->binary_path;
    config.display_name = service->display_name;
    config.dependencies = service->dependencies;
    return err::Success;
}

// Paused and StopPending both count as not stopped here, so both answer ServiceAlreadyRunning; a
// disabled service is refused only once it is stopped.
Error HostServices::Impl::start(const std::string& name)
{
    return mutate([&](Services& services, std::int64_t now, bool& changed) {
        ServiceConfigEntry* service = find_service(services, name);
        if (service == nullptr || m_marked_for_delete.contains(name)) {
            return err::ServiceMarkedForDelete;
        }
        if (service_status_at(*service, now).current_state != svc::Stopped) {
            return err::ServiceAlreadyRunning;
        }
        if (service->start_type == svc::Disabled) {
            return err::ServiceDisabled;
        }
        service->state = "running";
        service->stop_requested_at_ms = 0;
        changed = true;
        return err::Success;
    });
}

// `status` is written before each refusal, so a caller also sees the state that caused it.
Error HostServices::Impl::stop(const std::string& name, ServiceStatus& status)
{
    return mutate([&](Services& services, std::int64_t now, bool& changed) {
        ServiceConfigEntry* service = find_service(services, name);
        if (service == nullptr || m_marked_for_delete.contains(name)) {
            return err::ServiceMarkedForDelete;
        }
        status = service_status_at(*service, now);
        if (status.current_state == svc::Stopped) {
            return err::ServiceNotActive;
        }
        if (status.current_state == svc::StopPending) {
            return err::ServiceCannotAcceptControl;
        }
        // Dependents are matched by the stored name, and one that is stopping but not yet stopped
        // still blocks the stop.
        const bool dependent_active = std::any_of(services.begin(), services.end(), [&](const ServiceConfigEntry& s) {
            return depends_on(s, service->name) && service_status_at(s, now).current_state != svc::Stopped;
        });
        if (dependent_active) {
            return err::DependentServicesRunning;
        }
        // A service with stop_ms 0 that does not hang stops at once with no pending phase and no
        // timestamp; otherwise the request time is kept for service_status_at.
        const bool immediate = service->stop_ms == 0 && !service->stop_hangs;
        service->state = immediate ? "stopped" : "stop_pending";
        service->stop_requested_at_ms = immediate ? 0 : now;
        changed = true;
        status = service_status_at(*service, now);
        return err::Success;
    });
}

// The service leaves services.json first and its registry key afterwards; a failure to delete the
// key is returned, but the entry stays removed from the file.
Error HostServices::Impl::remove(const std::string& name)
{
    // One write lock over both files, so that no other writer sees the service half removed.
    const LabHost::WriteLock write(m_host);
    std::string key_name;
    const Error e = mutate([&](Services& services, std::int64_t, bool& changed) {
        const auto it = std::find_if(services.begin(), services.end(),
                                     [&](const ServiceConfigEntry& s) { return iequals(s.name, name); });
        if (it == services.end() || m_marked_for_delete.contains(name)) {
            return err::ServiceMarkedForDelete;
        }
        key_name = it->name;
        services.erase(it);
        changed = true;
        // Marked at once (under the same lock): an open in between must not see it merely gone.
        if (m_open_handles.contains(name)) {
            m_marked_for_delete.insert(name);
        }
        return err::Success;
    });
    if (e != err::Success) {
        // key_name is set only once `change` has run and erased the entry, so a non-empty name
        // here means the store failed and the mark must be undone.
        if (!key_name.empty()) {
            // The file could not be written: the service is still there.
            const std::lock_guard lock(m_mutex);
            m_marked_for_delete.erase(name);
        }
        return e;
    }
    // The key is built from the stored name, not the caller's spelling.
    return m_host.registry_state().delete_machine_tree(R"(SYSTEM\CurrentControlSet\Services\)" + key_name);
}

// `out` is cleared first, so every failure returns an empty list.
Error HostServices::Impl::dependents(const std::string& name, std::uint32_t state_class, std::vector<ServiceEntry>& out)
{
    out.clear();
    if (!valid_state_class(state_class)) {
        return err::InvalidParameter;
    }
    const std::lock_guard lock(m_mutex);
    if (const Error e = m_list.refresh(); e != err::Success) {
        return e;
    }
    const ServiceConfigEntry* service = find_service(m_list.entries(), name);
    if (service == nullptr || m_marked_for_delete.contains(name)) {
        return err::ServiceMarkedForDelete;
    }
    const std::int64_t now = now_ms();
    for (const auto& s : m_list.entries()) {
        if (depends_on(s, service->name)) {
            ServiceEntry entry = entry_of(s, now);
            if (in_state_class(entry.status.current_state, state_class)) {
                out.push_back(std::move(entry));
            }
        }
    }
    return err::Success;
}

Error HostServices::Impl::enumerate(std::uint32_t state_class, std::vector<ServiceEntry>& out)
{
    out.clear();
    if (!valid_state_class(state_class)) {
        return err::InvalidParameter;
    }
    const std::lock_guard lock(m_mutex);
    if (const Error e = m_list.refresh(); e != err::Success) {
        return e;
    }
    const std::int64_t now = now_ms();
    for (const auto& s : m_list.entries()) {
        ServiceEntry entry = entry_of(s, now);
        if (in_state_class(entry.status.current_state, state_class)) {
            out.push_back(std::move(entry));
        }
    }
    return err::Success;
}

// A services.json that cannot be read holds no file. Only services that are not stopped count, so
// a stopping service still holds its program file.
bool HostServices::Impl::holds_file(std::string_view local_path)
{
    const std::lock_guard lock(m_mutex);
    if (m_list.refresh() != err::Success) {
        return false;
    }
    const std::int64_t now = now_ms();
    return std::any_of(m_list.entries().begin(), m_list.entries().end(), [&](const ServiceConfigEntry& s) {
        return service_status_at(s, now).current_state != svc::Stopped &&
               iequals(service_program_file(s.binary_path), local_path);
    });
}

// The refresh result is ignored: when it fails, the diagnostics it leaves are what this returns.
std::vector<Diagnostic> HostServices::Impl::diagnostics()
{
    const std::lock_guard lock(m_mutex);
    m_list.refresh();
    return m_list.diagnostics();
}

HostServices::HostServices(LabHost& host) : m_impl(std::make_unique<Impl>(host)) {}

HostServices::~HostServices() = default;

void HostServices::drop_cache()
{
    m_impl->drop_cache();
}

// try_to_lock makes this a no-op while another call holds the mutex, so it never waits and never
// clears the list under a running query.
void HostServices::Impl::drop_cache()
{
    const std::unique_lock lock(m_mutex, std::try_to_lock);
    if (lock.owns_lock()) {
        m_list.drop_cache();
    }
}

bool HostServices::holds_file(std::string_view local_path)
{
    return m_impl->holds_file(local_path);
}

} // namespace tarvolo::platform::lab
