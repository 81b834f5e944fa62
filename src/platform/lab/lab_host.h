#pragma once
// One computer of the lab: its configuration, the state its subsystems keep in memory,
// the operation counters, and the cost model that charges each remote call what a LAN does.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/error.h"
#include "platform/lab/lab_config.h"

namespace tarvolo::platform::lab {

class LabModel;
class HostRegistry;
class HostFiles;
class HostServices;
class HostProcesses;

enum class OpKind : std::size_t
{
    Ping,
    NetConnect, // WNetAddConnection2, share session set-up
    RegConnect, // RegConnectRegistry
    RegOpen,
    RegQuery,
    RegEnum,
    RegWrite,
    FileSearch,
    FileStat,
    FileRead,
    FileWrite,
    Service, // any service-manager call; opening the manager costs a connection
    ServiceConnect,
    Wmi,
    WmiConnect,
    Security, // account lookups and LSA queries
    Count_
};
inline constexpr std::size_t kOpKinds = static_cast<std::size_t>(OpKind::Count_);
const char* op_kind_name(OpKind kind);

struct OpCounters
{
    std::array<std::uint64_t, kOpKinds> counts{};
    std::uint64_t operator[](OpKind kind) const { return counts[static_cast<std::size_t>(kind)]; }
    std::uint64_t total() const;
    // Round trips charged (a connection counts several; an operation that times out, one).
    std::uint64_t round_trips = 0;
    // Operations that waited the full time-out of a host that does not answer.
    std::uint64_t timeouts = 0;
    // What the latency model charged (round trips and time-outs), and what the lab really slept
    // for it; both zero when latency is off.
    std::uint64_t modelled_us = 0;
    std::uint64_t slept_us = 0;

    OpCounters& operator+=(const OpCounters& other);
};

// The distinct places remote calls looked at on a host: folders searched or whose entries were
// looked up, keys opened, values queried.
enum class PlaceKind
{
    Folder,
    Key,
    Value,
};

struct PlaceCounts
{
    std::size_t folders = 0;
    std::size_t keys = 0;
    std::size_t values = 0;
};

class LabHost
{
public:
    LabHost(LabModel& model, std::filesystem::path dir, HostConfig config);
    ~LabHost();
    LabHost(const LabHost&) = delete;
    LabHost& operator=(const LabHost&) = delete;

    LabModel& model() { return m_model; }
    const std::filesystem::path& dir() const { return m_dir; }
    const std::string& name() const { return m_config.name; }
    bool is_console() const;

    // A copy: the configuration may be changed by update_config from another thread.
    HostConfig config() const;
    // The admin share's state without copying the configuration (asked on every file call).
    ShareState admin_share() const
    {
        const std::lock_guard lock(m_config_mutex);
        return m_config.admin_share;
    }
    // Replaces host.json (atomically) and the in-memory configuration.
    Error update_config(const HostConfig& config);

    // Keeps the host's in-memory state (parsed hives, directory index, cached lists) while it
    // lives. Every open handle (key, file, service manager, WMI session, share connection) owns one,
    // and so does each call while it runs; when the last one goes the state is dropped, so that a
    // scan of many computers holds only those it is working on. The files are read again on next use.
    struct Holds;
    class Hold
    {
    public:
        Hold() = default;
        explicit Hold(LabHost* host);
        ~Hold();
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        std::shared_ptr<Holds> m_holds; // outlives the host: handles may outlive the lab
    };
    // How many holds are alive (for tests).
    std::size_t holds() const;

    // Subsystem state, created on first use; each is internally synchronised. Callers outside a
    // Hold (tests, the lab tool) keep what they load until the next time the last hold goes.
    HostRegistry& registry_state();
    HostFiles& file_state();
    HostServices& service_state();
    HostProcesses& process_state();

    // Charges one operation: counts it, then fails it the way the host's state and faults say
    // (offline or timing out: BadNetPath after the time-out; refusing: RpcServerUnavailable;
    // dropped after N operations: BadNetPath), else waits the latency. Operations on the console
    // itself are counted but cost nothing. OperationAborted when the calling worker is stopped.
    Error charge(OpKind kind);
    // Like charge, and then checks that the console may administer the host (AccessDenied).
    Error charge_admin(OpKind kind);
    // Whether the console may administer the host right now (credentials connected, ...).
    bool admin_allowed() const;

    OpCounters counters() const;
    // When a remote call first reached the host since the counters were reset (steady clock, in
    // nanoseconds); 0 when none did.
    std::int64_t first_reached_ns() const { return m_first_reached_ns.load(std::memory_order_relaxed); }
    void reset_counters();
    // Notes a place a remote call looked at (names compare without case); only when the lab
    // records places.
    void note_place(PlaceKind kind, std::string_view place);
    PlaceCounts places() const;
    // The modelled cost of one round trip and of a time-out, in milliseconds.
    std::uint32_t rtt_ms() const;
    std::uint32_t timeout_ms() const;

    // Serialises changes to this host's files between threads and between processes
    // (an advisory lock on hosts/<NAME>/.lock). Hold it while reading-modifying-writing a file.
    class WriteLock
    {
    public:
        explicit WriteLock(LabHost& host);
        ~WriteLock();
        WriteLock(const WriteLock&) = delete;
        WriteLock& operator=(const WriteLock&) = delete;

    private:
        std::unique_lock<std::recursive_mutex> m_lock;
        int m_fd = -1;
        LabHost& m_host;
    };

private:
    Error fail_or_wait(OpKind kind, bool connection);
    // With the holds' mutex held and no hold alive: drops what the subsystems cached.
    void release_state();

    LabModel& m_model;
    std::filesystem::path m_dir;
    mutable std::mutex m_config_mutex;
    HostConfig m_config;

    std::once_flag m_registry_once, m_files_once, m_services_once, m_processes_once;
    std::unique_ptr<HostRegistry> m_registry;
    std::unique_ptr<HostFiles> m_files;
    std::unique_ptr<HostServices> m_services;
    std::unique_ptr<HostProcesses> m_processes;
    // Set once each subsystem exists (release_state must not wait on a creation in progress).
    std::atomic<bool> m_registry_made{false}, m_files_made{false}, m_services_made{false}, m_processes_made{false};

    std::shared_ptr<Holds> m_holds;

    std::array<std::atomic<std::uint64_t>, kOpKinds> m_counts{};
    std::atomic<std::uint64_t> m_round_trips{0};
    std::atomic<std::uint64_t> m_timeouts{0};
    std::atomic<std::uint64_t> m_modelled_us{0};
    std::atomic<std::uint64_t> m_slept_us{0};
    std::atomic<std::int64_t> m_first_reached_ns{0};
    std::atomic<std::uint64_t> m_ops_since_start{0};
    std::atomic<bool> m_dropped{false};
    std::atomic<bool> m_share_session{false};

    mutable std::mutex m_places_mutex;
    std::array<std::unordered_set<std::string>, 3> m_places; // guarded by m_places_mutex

    std::recursive_mutex m_write_mutex;
    int m_write_depth = 0; // guarded by m_write_mutex
    int m_lock_fd = -1;    // guarded by m_write_mutex
    friend class WriteLock;
};

} // namespace tarvolo::platform::lab
