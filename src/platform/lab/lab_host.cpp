#include "platform/lab/lab_host.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/lab/host_files.h"
#include "platform/lab/host_processes.h"
#include "platform/lab/host_registry.h"
#include "platform/lab/host_services.h"
#include "platform/lab/lab_model.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace tarvolo::platform::lab {

namespace {

bool is_connection(OpKind kind)
{
    return kind == OpKind::NetConnect || kind == OpKind::RegConnect || kind == OpKind::ServiceConnect ||
           kind == OpKind::WmiConnect;
}

// Sleeps `modelled` and says how long that really took. A thread's sleeps overshoot by the
// scheduler's wake-up delay; the overshoot is carried into its next sleep so that a run of
// operations costs what the model says rather than a few percent more.
bool modelled_sleep(std::chrono::microseconds modelled, std::chrono::microseconds& slept)
{
    thread_local std::chrono::microseconds overshoot{0};
    const std::chrono::microseconds target = modelled - overshoot;
    if (target <= std::chrono::microseconds::zero()) {
        overshoot -= modelled;
        slept = std::chrono::microseconds::zero();
        return !current_stop_token().stop_requested();
    }
    const auto start = std::chrono::steady_clock::now();
    const bool woke = interruptible_sleep_for(target);
    slept = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    // A long stall (a stopped process) is not the next calls' debt.
    overshoot = std::min(slept - target, std::chrono::microseconds(std::chrono::milliseconds(100)));
    return woke;
}

} // namespace

const char* op_kind_name(OpKind kind)
{
    static constexpr const char* names[kOpKinds] = {
        "ping",        "net_connect", "reg_connect", "reg_open",   "reg_query", "reg_enum",        "reg_write",
        "file_search", "file_stat",   "file_read",   "file_write", "service",   "service_connect", "wmi",
        "wmi_connect", "security"};
    const auto index = static_cast<std::size_t>(kind);
    return index < kOpKinds ? names[index] : "?";
}

std::uint64_t OpCounters::total() const
{
    std::uint64_t sum = 0;
    for (const auto c : counts) {
        sum += c;
    }
    return sum;
}

OpCounters& OpCounters::operator+=(const OpCounters& other)
{
    for (std::size_t i = 0; i < kOpKinds; ++i) {
        counts[i] += other.counts[i];
    }
    round_trips += other.round_trips;
    timeouts += other.timeouts;
    modelled_us += other.modelled_us;
    slept_us += other.slept_us;
    return *this;
}

struct LabHost::Holds
{
    explicit Holds(LabHost* owner) : host(owner) {}

    void add()
    {
        const std::lock_guard lock(mutex);
        ++count;
    }
    void drop()
    {
        // Released under the mutex: a hold taken meanwhile waits, and then finds the state whole
        // or dropped, never half-way.
        const std::lock_guard lock(mutex);
        if (--count == 0 && host != nullptr) {
            host->release_state();
        }
    }

    std::mutex mutex;
    LabHost* host;         // nullptr once the host is gone
    std::size_t count = 0; // guarded by mutex
};

LabHost::LabHost(LabModel& model, std::filesystem::path dir, HostConfig config)
    : m_model(model), m_dir(std::move(dir)), m_config(std::move(config)), m_holds(std::make_shared<Holds>(this))
{}

LabHost::~LabHost()
{
    {
        const std::lock_guard lock(m_holds->mutex);
        m_holds->host = nullptr;
    }
    // The registry writes its pending changes as it goes, which needs the write lock: it must go
    // before the lock's members do.
    m_registry.reset();
    if (m_lock_fd >= 0) {
        ::close(m_lock_fd);
    }
}

bool LabHost::is_console() const
{
    return iequals(name(), m_model.network().console);
}

HostConfig LabHost::config() const
{
    std::lock_guard lock(m_config_mutex);
    return m_config;
}

Error LabHost::update_config(const HostConfig& config)
{
    WriteLock write(*this);
    if (const Error e = save_host_config(m_dir / "host.json", config); e != err::Success) {
        return e;
    }
    std::lock_guard lock(m_config_mutex);
    m_config = config;
    return err::Success;
}

HostRegistry& LabHost::registry_state()
{
    std::call_once(m_registry_once, [this] {
        m_registry = std::make_unique<HostRegistry>(*this);
        m_registry_made.store(true, std::memory_order_release);
    });
    return *m_registry;
}

HostFiles& LabHost::file_state()
{
    std::call_once(m_files_once, [this] {
        m_files = std::make_unique<HostFiles>(*this);
        m_files_made.store(true, std::memory_order_release);
    });
    return *m_files;
}

HostServices& LabHost::service_state()
{
    std::call_once(m_services_once, [this] {
        m_services = std::make_unique<HostServices>(*this);
        m_services_made.store(true, std::memory_order_release);
    });
    return *m_services;
}

HostProcesses& LabHost::process_state()
{
    std::call_once(m_processes_once, [this] {
        m_processes = std::make_unique<HostProcesses>(*this);
        m_processes_made.store(true, std::memory_order_release);
    });
    return *m_processes;
}

LabHost::Hold::Hold(LabHost* host) : m_holds(host != nullptr ? host->m_holds : nullptr)
{
    if (m_holds) {
        m_holds->add();
    }
}

LabHost::Hold::~Hold()
{
    if (m_holds) {
        m_holds->drop();
    }
}

LabHost::Hold::Hold(Hold&& other) noexcept : m_holds(std::move(other.m_holds)) {}

LabHost::Hold& LabHost::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        if (m_holds) {
            m_holds->drop();
        }
        m_holds = std::move(other.m_holds);
    }
    return *this;
}

std::size_t LabHost::holds() const
{
    const std::lock_guard lock(m_holds->mutex);
    return m_holds->count;
}

void LabHost::release_state()
{
    if (m_registry_made.load(std::memory_order_acquire)) {
        m_registry->drop_cache();
    }
    if (m_files_made.load(std::memory_order_acquire)) {
        m_files->drop_cache();
    }
    if (m_services_made.load(std::memory_order_acquire)) {
        m_services->drop_cache();
    }
    if (m_processes_made.load(std::memory_order_acquire)) {
        m_processes->drop_cache();
    }
}

Error LabHost::charge(OpKind kind)
{
    m_counts[static_cast<std::size_t>(kind)].fetch_add(1, std::memory_order_relaxed);
    if (m_first_reached_ns.load(std::memory_order_relaxed) == 0) {
        std::int64_t none = 0;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        m_first_reached_ns.compare_exchange_strong(
            none, std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
            std::memory_order_relaxed);
    }
    if (current_stop_token().stop_requested()) {
        return err::OperationAborted;
    }
    if (is_console()) {
        return err::Success;
    }
    return fail_or_wait(kind, is_connection(kind));
}

Error LabHost::fail_or_wait(OpKind kind, bool connection)
{
    bool online = false;
    FaultConfig faults;
    std::uint32_t rtt = 0;
    std::uint32_t timeout = 0;
    {
        std::lock_guard lock(m_config_mutex);
        online = m_config.online;
        faults = m_config.faults;
        rtt = m_config.rtt_ms.value_or(m_model.network().rtt_ms);
        timeout = m_config.timeout_ms.value_or(m_model.network().timeout_ms);
    }
    const bool wait = m_model.options().apply_latency;
    auto sleep = [&](std::uint32_t ms) {
        if (!wait || ms == 0) {
            return true;
        }
        const std::chrono::microseconds modelled = std::chrono::milliseconds(ms);
        m_modelled_us.fetch_add(static_cast<std::uint64_t>(modelled.count()), std::memory_order_relaxed);
        std::chrono::microseconds slept{0};
        const bool woke = modelled_sleep(modelled, slept);
        m_slept_us.fetch_add(static_cast<std::uint64_t>(slept.count()), std::memory_order_relaxed);
        return woke;
    };

    if (faults.drop_after_ops != 0 && kind != OpKind::Ping &&
        m_ops_since_start.fetch_add(1, std::memory_order_relaxed) >= faults.drop_after_ops) {
        m_dropped.store(true, std::memory_order_relaxed);
    }
    if (!online || faults.timeout || m_dropped.load(std::memory_order_relaxed)) {
        m_round_trips.fetch_add(1, std::memory_order_relaxed);
        m_timeouts.fetch_add(1, std::memory_order_relaxed);
        return sleep(timeout) ? err::BadNetPath : err::OperationAborted;
    }
    const std::uint32_t trips = connection ? 3 : 1;
    m_round_trips.fetch_add(trips, std::memory_order_relaxed);
    if (!sleep(rtt * trips)) {
        return err::OperationAborted;
    }
    if (faults.refuse) {
        return err::RpcServerUnavailable;
    }
    return err::Success;
}

Error LabHost::charge_admin(OpKind kind)
{
    if (const Error e = charge(kind); e != err::Success) {
        return e;
    }
    return admin_allowed() ? err::Success : err::AccessDenied;
}

bool LabHost::admin_allowed() const
{
    if (is_console()) {
        return true;
    }
    AccessMode access = AccessMode::Granted;
    {
        std::lock_guard lock(m_config_mutex);
        access = m_config.access;
    }
    switch (access) {
    case AccessMode::Granted:
        return true;
    case AccessMode::Denied:
        return false;
    case AccessMode::Credentials:
        return m_model.connection(name()).has_value();
    }
    return false;
}

OpCounters LabHost::counters() const
{
    OpCounters out;
    for (std::size_t i = 0; i < kOpKinds; ++i) {
        out.counts[i] = m_counts[i].load(std::memory_order_relaxed);
    }
    out.round_trips = m_round_trips.load(std::memory_order_relaxed);
    out.timeouts = m_timeouts.load(std::memory_order_relaxed);
    out.modelled_us = m_modelled_us.load(std::memory_order_relaxed);
    out.slept_us = m_slept_us.load(std::memory_order_relaxed);
    return out;
}

std::uint32_t LabHost::rtt_ms() const
{
    const std::lock_guard lock(m_config_mutex);
    return m_config.rtt_ms.value_or(m_model.network().rtt_ms);
}

std::uint32_t LabHost::timeout_ms() const
{
    const std::lock_guard lock(m_config_mutex);
    return m_config.timeout_ms.value_or(m_model.network().timeout_ms);
}

void LabHost::note_place(PlaceKind kind, std::string_view place)
{
    if (!m_model.options().record_places || is_console()) {
        return;
    }
    std::string key = to_lower(place);
    const std::lock_guard lock(m_places_mutex);
    m_places[static_cast<std::size_t>(kind)].insert(std::move(key));
}

PlaceCounts LabHost::places() const
{
    const std::lock_guard lock(m_places_mutex);
    return {m_places[0].size(), m_places[1].size(), m_places[2].size()};
}

void LabHost::reset_counters()
{
    {
        const std::lock_guard lock(m_places_mutex);
        for (auto& set : m_places) {
            set.clear();
        }
    }
    for (auto& c : m_counts) {
        c.store(0, std::memory_order_relaxed);
    }
    m_round_trips.store(0, std::memory_order_relaxed);
    m_timeouts.store(0, std::memory_order_relaxed);
    m_modelled_us.store(0, std::memory_order_relaxed);
    m_slept_us.store(0, std::memory_order_relaxed);
    m_first_reached_ns.store(0, std::memory_order_relaxed);
}

LabHost::WriteLock::WriteLock(LabHost& host) : m_lock(host.m_write_mutex), m_host(host)
{
    if (m_host.m_write_depth++ == 0) {
        if (m_host.m_lock_fd < 0) {
            m_host.m_lock_fd = ::open((m_host.m_dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        }
        if (m_host.m_lock_fd >= 0) {
            while (::flock(m_host.m_lock_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            m_fd = m_host.m_lock_fd;
        }
    }
}

LabHost::WriteLock::~WriteLock()
{
    if (--m_host.m_write_depth == 0 && m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
    }
}

} // namespace tarvolo::platform::lab
