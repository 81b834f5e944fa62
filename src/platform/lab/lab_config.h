#pragma once
// The lab's files: network.json, hosts/<NAME>/host.json, services.json, processes.json
// and attributes.json, as plain structs with loaders that report the file, the line and
// what is wrong, and writers that replace a file atomically (temp file + rename).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/text.h"

namespace tarvolo::platform::lab {

struct Diagnostic
{
    std::string file;
    int line = 0; // 0 when the problem is not tied to a line
    std::string message;
    std::string text() const; // "file:line: message"
};

struct AccountConfig
{
    std::string name;
    std::string sid;           // text form
    std::string kind = "user"; // user | group | computer
};

struct UserRef
{
    std::string user;
    std::string domain;
    std::string sid;
};

// Alternate credentials a host accepts. The password is kept as a salted SHA-256 digest.
struct CredentialConfig
{
    std::string user; // "DOMAIN\user" or "user"
    std::string salt_hex;
    std::string password_sha256_hex;
    static CredentialConfig make(std::string user, std::string_view password, std::string salt_hex);
    bool accepts(std::string_view user, std::string_view password) const;
};

enum class ShareState
{
    Ok,
    Denied,
    Absent,
};

// What the console's own account may do on the host.
enum class AccessMode
{
    Granted,     // it is an administrator there
    Denied,      // nothing it tries is allowed
    Credentials, // allowed once a connection with the host's credentials exists
};

struct OsConfig
{
    std::string product = "Windows 10 Pro";
    std::string version = "6.3"; // CurrentVersion
    int major = 10;              // CurrentMajorVersionNumber (0 when the system has none)
    std::string build = "19045";
    std::string csd; // service pack text
    int bits = 64;
};

struct FaultConfig
{
    bool refuse = false;              // every remote call is refused (RPC server unavailable)
    bool timeout = false;             // every remote call costs the time-out and fails
    std::uint32_t drop_after_ops = 0; // 0: never; else the host drops off after that many operations
};

struct HostConfig
{
    std::string name;                        // NetBIOS name, upper case
    std::string address;                     // dotted IPv4
    std::string domain;                      // domain or workgroup it belongs to (its own name: stand-alone)
    bool online = true;                      // false: nothing answers at all
    bool ping = true;                        // false: ICMP echo is filtered, the rest answers
    std::optional<std::uint32_t> rtt_ms;     // network default when absent
    std::optional<std::uint32_t> timeout_ms; // network default when absent
    OsConfig os;
    bool remote_registry = true;
    ShareState admin_share = ShareState::Ok;
    AccessMode access = AccessMode::Granted;
    std::optional<CredentialConfig> credentials;
    std::vector<AccountConfig> accounts;                    // local accounts
    std::optional<UserRef> logged_on;                       // interactive user; its hive is registry/users/<SID>.reg
    std::vector<std::string> locked_files;                  // local paths ("C:\pagefile.sys") held open by the system
    std::map<std::string, std::string, ILess> signed_files; // local path -> "trusted" or a trust error name
    FaultConfig faults;
};

struct DirectoryOu
{
    std::string dn;
    std::vector<std::string> computers;
};

struct DomainConfig
{
    std::string name;
    bool is_domain = false; // false: workgroup
    std::string dns_name;
    std::string sid;
    std::vector<AccountConfig> accounts;
    std::vector<DirectoryOu> directory;
};

struct NetworkConfig
{
    std::string console; // name of the host that is "this computer"
    std::string console_user = "Administrator";
    std::string console_user_domain; // empty: the console's own domain
    std::vector<DomainConfig> domains;
    std::map<std::string, std::vector<std::string>, ILess> browse; // domain -> computers the browse list shows
    std::map<std::string, std::string, ILess> names;               // extra name -> address
    std::uint32_t rtt_ms = 0;
    std::uint32_t timeout_ms = 2000;
};

struct ServiceConfigEntry
{
    std::string name;
    std::string display_name;
    std::string binary_path;
    std::uint32_t type = 0x10;
    std::uint32_t start_type = 3;
    std::uint32_t error_control = 1;
    std::vector<std::string> dependencies;
    std::string state = "stopped";         // stopped | running | stop_pending | paused
    std::uint32_t stop_ms = 0;             // how long a stop takes
    std::uint32_t wait_hint_ms = 0;        // what the service reports while stopping
    bool stop_hangs = false;               // stays stop-pending without progress
    std::int64_t stop_requested_at_ms = 0; // epoch ms of the pending stop
};

struct ProcessConfigEntry
{
    std::uint32_t pid = 0;
    std::string name;
    std::string path; // local path of its image, may be empty
    std::string user;
    std::string domain;
    std::uint32_t terminate_result = 0; // what Terminate answers (0 = it dies)
};

// Loaders return false (and add diagnostics) when the file cannot be used at all; a missing
// optional file (services, processes, attributes) loads as empty.
bool load_network_config(const std::filesystem::path& file, NetworkConfig& out, std::vector<Diagnostic>& diags);
bool load_host_config(const std::filesystem::path& file, HostConfig& out, std::vector<Diagnostic>& diags);
bool load_services(const std::filesystem::path& file, std::vector<ServiceConfigEntry>& out,
                   std::vector<Diagnostic>& diags);
bool load_processes(const std::filesystem::path& file, std::vector<ProcessConfigEntry>& out,
                    std::vector<Diagnostic>& diags);
// attributes.json: lower-case local path -> Win32 attribute bits.
bool load_attributes(const std::filesystem::path& file, std::map<std::string, std::uint32_t>& out,
                     std::vector<Diagnostic>& diags);

Error save_network_config(const std::filesystem::path& file, const NetworkConfig& config);
Error save_host_config(const std::filesystem::path& file, const HostConfig& config);
Error save_services(const std::filesystem::path& file, const std::vector<ServiceConfigEntry>& services);
Error save_processes(const std::filesystem::path& file, const std::vector<ProcessConfigEntry>& processes);
Error save_attributes(const std::filesystem::path& file, const std::map<std::string, std::uint32_t>& attributes);

// Writes `bytes` to `file` through a work file in the same folder (platform::WorkFile) and a rename, so a reader
// (or a process killed half way) only ever sees the old or the new whole file. No fsync: the lab
// guards against killed processes, not against power loss, and generating big labs stays fast.
// A file that is replaced keeps its permissions.
Error write_file_atomic(const std::filesystem::path& file, std::string_view bytes);

} // namespace tarvolo::platform::lab
