#pragma once
// The whole simulated network: network.json, every host, the console's connections with
// alternate credentials, and the diagnostics collected while loading.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/lab/lab_config.h"
#include "platform/lab/lab_host.h"
#include "platform/network.h"
#include "platform/text.h"

namespace tarvolo::platform::lab {

class LocalUserHive;

struct LabOptions
{
    // false: latency and time-outs are counted but not waited (benchmarks of pure work, tests).
    bool apply_latency = true;
    // The console user's own registry (HKEY_CURRENT_USER of this computer). Empty: no HKCU.
    std::filesystem::path hkcu_file;
    // How long (ms) a lab side file such as attributes.json is trusted unchanged before it is
    // checked again for changes made by other processes. 0 checks on every call (tests do this).
    std::uint32_t external_check_ms = 25;
    // Each host also notes the distinct places remote calls looked at (benchmarks compare the
    // operations a scan needed with them).
    bool record_places = false;
};

class LabModel
{
public:
    // Loads network.json and every hosts/<NAME>/host.json. A broken host is left out and reported;
    // a broken or missing network.json makes the whole lab unusable (nullptr).
    static std::shared_ptr<LabModel> open(const std::filesystem::path& dir, LabOptions options,
                                          std::vector<Diagnostic>& diags);
    LabModel(std::filesystem::path dir, LabOptions options, NetworkConfig network);
    ~LabModel();

    const std::filesystem::path& dir() const { return m_dir; }
    const LabOptions& options() const { return m_options; }
    const NetworkConfig& network() const { return m_network; }
    const std::vector<Diagnostic>& diagnostics() const { return m_diagnostics; }

    // By NetBIOS name (any case, with or without leading "\\"), or by dotted address.
    // An empty name is the console. nullptr when no such host exists.
    LabHost* find_host(std::string_view name_or_address);
    LabHost* host_by_address(Ipv4 address);
    LabHost* console();
    std::vector<LabHost*> hosts();
    const DomainConfig* find_domain(std::string_view name) const;

    // Creates hosts/<NAME>/ with its host.json and registers the host.
    Error add_host(const HostConfig& config, LabHost*& out);

    // Connections made with alternate credentials (per remote computer, as WNet keeps them).
    struct Connection
    {
        std::string user;
        bool with_password = false;
        int uses = 0;
    };
    std::optional<Connection> connection(std::string_view computer) const;
    void set_connection(std::string_view computer, Connection connection);
    bool drop_connection(std::string_view computer);

    // The console user's HKEY_CURRENT_USER hive.
    LocalUserHive& local_user_hive();

private:
    void register_host(std::unique_ptr<LabHost> host);

    std::filesystem::path m_dir;
    LabOptions m_options;
    NetworkConfig m_network;
    std::vector<Diagnostic> m_diagnostics;

    mutable std::mutex m_mutex; // guards the maps below
    std::vector<std::unique_ptr<LabHost>> m_hosts;
    std::unordered_map<std::string, LabHost*, IHash, IEqual> m_by_name;
    std::unordered_map<Ipv4, LabHost*> m_by_address;
    std::unordered_map<std::string, Connection, IHash, IEqual> m_connections;
    // A connection keeps its computer's state in memory, as any open handle does.
    std::unordered_map<std::string, LabHost::Hold, IHash, IEqual> m_connection_holds;

    std::once_flag m_hkcu_once;
    std::unique_ptr<LocalUserHive> m_hkcu;
};

} // namespace tarvolo::platform::lab
