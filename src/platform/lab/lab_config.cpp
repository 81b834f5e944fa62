/*
 * Reads and writes the JSON files of the lab: network and host configuration, and the services,
 * processes and attribute lists. Each loader reads the text, parses it and requires an object at
 * the top, then runs its field extraction in guarded_load. The getters there throw FieldError for
 * a field of the wrong shape, which becomes a Diagnostic pointing at the key's line. A loader that
 * fails leaves its output as it was, except the list loaders, which clear it first. Savers build
 * the JSON and write it with write_file_atomic; credentials keep only a salted SHA-256 hex digest.
 */
#include "platform/lab/lab_config.h"

#include <array>
#include <cerrno>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <type_traits>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "platform/lab/posix_files.h"
#include "platform/work_file.h"

namespace tarvolo::platform::lab {

using nlohmann::json;

namespace {

// Raised inside the loaders for a field of the wrong shape; turned into a Diagnostic.
struct FieldError
{
    std::string key;
    std::string message;
};

int line_at(std::string_view text, std::size_t offset)
{
    int line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
        }
    }
    return line;
}

// The line of the first occurrence of "key" in the file: good enough to point at the field.
int line_of_key(std::string_view text, std::string_view key)
{
    // 0 means "no line" and Diagnostic::text then prints no line number.
    if (key.empty()) {
        return 0;
    }
    const std::string quoted = "\"" + std::string(key) + "\"";
    const auto pos = text.find(quoted);
    return pos == std::string_view::npos ? 0 : line_at(text, pos);
}

bool read_text(const std::filesystem::path& file, std::string& text, std::vector<Diagnostic>& diags)
{
    std::string error;
    // kMaxLabJsonBytes is passed as the read limit; the reader's error text becomes a line-less
    // diagnostic.
    if (!read_lab_file(file, kMaxLabJsonBytes, text, error)) {
        diags.push_back({file.string(), 0, error});
        return false;
    }
    return true;
}

bool parse_json(const std::filesystem::path& file, const std::string& text, json& out, std::vector<Diagnostic>& diags)
{
    try {
        out = json::parse(text);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // nlohmann's text starts with "[json.exception.parse_error.101] "; keep the readable part.
        if (const auto pos = what.find("] "); pos != std::string::npos) {
            what = what.substr(pos + 2);
        }
        // A byte of 0 stays at offset 0, so the subtraction cannot wrap around.
        diags.push_back({file.string(), line_at(text, e.byte == 0 ? 0 : e.byte - 1), "invalid JSON: " + what});
        return false;
    }
    if (!out.is_object()) {
        diags.push_back({file.string(), 1, "the file must hold a JSON object"});
        return false;
    }
    return true;
}

// A whole number of T's range: a fraction, or a number T cannot hold, is no value of the field
// (converting it would be undefined, or silently another number).
template <typename T>
bool fits(const json& value)
{
    // For std::uint32_t: 4294967296 is refused, -1 fails the min check, and a fraction falls
    // through to false.
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return number >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
               (number < 0 ||
                static_cast<std::uint64_t>(number) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()));
    }
    return false;
}

template <typename T>
void get(const json& object, const char* key, T& target)
{
    const auto it = object.find(key);
    // Absent and null both leave `target` at the value it had, so callers preset defaults.
    if (it == object.end() || it->is_null()) {
        return;
    }
    // Checked before get<T>, which would otherwise convert an out-of-range or fractional number; a
    // non-number still reaches get<T> and is reported as the wrong type.
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if (it->is_number() && !fits<T>(*it)) {
            throw FieldError{key, std::string("\"") + key + "\" must be a whole number from " +
                                      std::to_string(std::numeric_limits<T>::min()) + " to " +
                                      std::to_string(std::numeric_limits<T>::max())};
        }
    }
    try {
        target = it->get<T>();
    } catch (const json::exception&) {
        throw FieldError{key, std::string("\"") + key + "\" has the wrong type (" + it->type_name() + ")"};
    }
}

void get_u32(const json& object, const char* key, std::optional<std::uint32_t>& target)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return;
    }
    // nlohmann stores a non-negative integer as unsigned, so this refuses negatives, fractions and
    // anything above the 32-bit range.
    if (!it->is_number_unsigned() || !fits<std::uint32_t>(*it)) {
        throw FieldError{key, std::string("\"") + key + "\" must be a whole number from 0 to 4294967295"};
    }
    target = it->get<std::uint32_t>();
}

const json& member_object(const json& object, const char* key)
{
    // A static empty object lets callers iterate or look up keys on an absent member through the
    // returned reference.
    static const json empty = json::object();
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return empty;
    }
    if (!it->is_object()) {
        throw FieldError{key, std::string("\"") + key + "\" must be an object"};
    }
    return *it;
}

const json& member_array(const json& object, const char* key)
{
    static const json empty = json::array();
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return empty;
    }
    if (!it->is_array()) {
        throw FieldError{key, std::string("\"") + key + "\" must be an array"};
    }
    return *it;
}

// FieldError is placed at the key's first line; any other json::exception, such as a browse list
// holding a non-string, is reported with no line.
template <typename T, typename F>
bool guarded_load(const std::filesystem::path& file, const std::string& text, std::vector<Diagnostic>& diags, F&& fn)
{
    try {
        fn();
        return true;
    } catch (const FieldError& e) {
        diags.push_back({file.string(), line_of_key(text, e.key), e.message});
    } catch (const json::exception& e) {
        diags.push_back({file.string(), 0, e.what()});
    }
    return false;
}

std::vector<AccountConfig> accounts_from(const json& list)
{
    std::vector<AccountConfig> out;
    for (const auto& item : list) {
        if (!item.is_object()) {
            throw FieldError{"accounts", "an account must be an object"};
        }
        AccountConfig account;
        get(item, "name", account.name);
        get(item, "sid", account.sid);
        get(item, "kind", account.kind);
        if (account.name.empty()) {
            throw FieldError{"accounts", "an account has no \"name\""};
        }
        // Reported under "kind" so that the diagnostic points at that key's line rather than at
        // "accounts".
        if (account.kind != "user" && account.kind != "group" && account.kind != "computer") {
            throw FieldError{"kind", "account kind must be user, group or computer, not \"" + account.kind + "\""};
        }
        out.push_back(std::move(account));
    }
    return out;
}

json accounts_to(const std::vector<AccountConfig>& accounts)
{
    json list = json::array();
    for (const auto& a : accounts) {
        list.push_back({{"name", a.name}, {"sid", a.sid}, {"kind", a.kind}});
    }
    return list;
}

std::optional<UserRef> user_from(const json& object, const char* key)
{
    const json& item = member_object(object, key);
    // An empty object counts as absent, the same as a missing or null member.
    if (item.empty()) {
        return std::nullopt;
    }
    UserRef user;
    get(item, "user", user.user);
    get(item, "domain", user.domain);
    get(item, "sid", user.sid);
    return user;
}

json user_to(const UserRef& user)
{
    return {{"user", user.user}, {"domain", user.domain}, {"sid", user.sid}};
}

// High nibble first: the byte 0xA5 gives "a5".
std::string to_hex(const unsigned char* data, std::size_t size)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

std::string sha256_hex(std::string_view salt_hex, std::string_view password)
{
    // The digest covers "salt:password", with the salt taken as its hex text.
    std::string input(salt_hex);
    input += ':';
    input += password;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    // On failure the digest is empty; accepts requires a non-empty stored hash, so an empty result
    // cannot match it.
    if (EVP_Digest(input.data(), input.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    return to_hex(digest.data(), size);
}

Error save_json(const std::filesystem::path& file, const json& value)
{
    // A text that is not UTF-8 is written as U+FFFD rather than refusing the whole file.
    return write_file_atomic(file, value.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
}

} // namespace

// Gives "file:line: message", or "file: message" when the line is 0.
std::string Diagnostic::text() const
{
    std::string out = file;
    if (line > 0) {
        out += ":" + std::to_string(line);
    }
    out += ": " + message;
    return out;
}

CredentialConfig CredentialConfig::make(std::string user, std::string_view password, std::string salt_hex)
{
    // An empty salt is replaced by 8 bytes from std::random_device, each call truncated to one
    // byte, giving 16 hex digits.
    if (salt_hex.empty()) {
        std::random_device device;
        std::array<unsigned char, 8> salt{};
        for (auto& b : salt) {
            b = static_cast<unsigned char>(device());
        }
        salt_hex = to_hex(salt.data(), salt.size());
    }
    CredentialConfig config;
    config.user = std::move(user);
    config.password_sha256_hex = sha256_hex(salt_hex, password);
    config.salt_hex = std::move(salt_hex);
    return config;
}

bool CredentialConfig::accepts(std::string_view candidate_user, std::string_view password) const
{
    auto bare = [](std::string_view name) {
        const auto pos = name.rfind('\\');
        return pos == std::string_view::npos ? name : name.substr(pos + 1);
    };
    // A stored "LAB\alice" accepts "alice" and "LAB\alice" but not "OTHER\alice"; a stored "alice"
    // accepts "alice" and any "X\alice".
    const bool user_ok = iequals(candidate_user, user) ||
                         (candidate_user.find('\\') == std::string_view::npos && iequals(candidate_user, bare(user))) ||
                         (user.find('\\') == std::string::npos && iequals(bare(candidate_user), user));
    return user_ok && !password_sha256_hex.empty() && sha256_hex(salt_hex, password) == password_sha256_hex;
}

bool load_network_config(const std::filesystem::path& file, NetworkConfig& out, std::vector<Diagnostic>& diags)
{
    std::string text;
    json root;
    if (!read_text(file, text, diags) || !parse_json(file, text, root, diags)) {
        return false;
    }
    NetworkConfig config;
    const bool ok = guarded_load<NetworkConfig>(file, text, diags, [&] {
        get(root, "console", config.console);
        get(root, "console_user", config.console_user);
        get(root, "console_user_domain", config.console_user_domain);
        // rtt_ms and timeout_ms keep the defaults of NetworkConfig when absent.
        std::optional<std::uint32_t> rtt, timeout;
        get_u32(root, "rtt_ms", rtt);
        get_u32(root, "timeout_ms", timeout);
        config.rtt_ms = rtt.value_or(config.rtt_ms);
        config.timeout_ms = timeout.value_or(config.timeout_ms);
        for (const auto& item : member_array(root, "domains")) {
            if (!item.is_object()) {
                throw FieldError{"domains", "a domain must be an object"};
            }
            DomainConfig domain;
            get(item, "name", domain.name);
            // A domain without "kind" is a workgroup.
            std::string kind = "workgroup";
            get(item, "kind", kind);
            if (kind != "domain" && kind != "workgroup") {
                throw FieldError{"kind", "domain kind must be domain or workgroup, not \"" + kind + "\""};
            }
            domain.is_domain = kind == "domain";
            get(item, "dns_name", domain.dns_name);
            get(item, "sid", domain.sid);
            domain.accounts = accounts_from(member_array(item, "accounts"));
            for (const auto& ou : member_array(item, "directory")) {
                DirectoryOu entry;
                get(ou, "dn", entry.dn);
                get(ou, "computers", entry.computers);
                domain.directory.push_back(std::move(entry));
            }
            // The name is checked after the domain's accounts, so an account error is reported
            // first.
            if (domain.name.empty()) {
                throw FieldError{"domains", "a domain has no \"name\""};
            }
            config.domains.push_back(std::move(domain));
        }
        for (const auto& [name, list] : member_object(root, "browse").items()) {
            if (!list.is_array()) {
                throw FieldError{name, "browse list of \"" + name + "\" must be an array of names"};
            }
            config.browse[name] = list.get<std::vector<std::string>>();
        }
        for (const auto& [name, address] : member_object(root, "names").items()) {
            if (!address.is_string()) {
                throw FieldError{name, "address of \"" + name + "\" must be a string"};
            }
            config.names[name] = address.get<std::string>();
        }
        // Checked last, so any earlier field error is reported before a missing console.
        if (config.console.empty()) {
            throw FieldError{"console", "\"console\" names no host"};
        }
    });
    // `out` is replaced only on success; on failure the caller keeps its previous configuration.
    if (ok) {
        out = std::move(config);
    }
    return ok;
}

bool load_host_config(const std::filesystem::path& file, HostConfig& out, std::vector<Diagnostic>& diags)
{
    std::string text;
    json root;
    if (!read_text(file, text, diags) || !parse_json(file, text, root, diags)) {
        return false;
    }
    HostConfig config;
    const bool ok = guarded_load<HostConfig>(file, text, diags, [&] {
        get(root, "name", config.name);
        get(root, "address", config.address);
        get(root, "domain", config.domain);
        get(root, "online", config.online);
        get(root, "ping", config.ping);
        // These stay optional in HostConfig; absent fields remain empty and save_host_config then
        // writes nothing for them.
        get_u32(root, "rtt_ms", config.rtt_ms);
        get_u32(root, "timeout_ms", config.timeout_ms);
        const json& os = member_object(root, "os");
        get(os, "product", config.os.product);
        get(os, "version", config.os.version);
        get(os, "major", config.os.major);
        get(os, "build", config.os.build);
        get(os, "csd", config.os.csd);
        get(os, "bits", config.os.bits);
        if (config.os.bits != 32 && config.os.bits != 64) {
            throw FieldError{"bits", "\"bits\" must be 32 or 64"};
        }
        get(root, "remote_registry", config.remote_registry);
        // Without "admin_share" the share is Ok, and without "access" (below) access is Granted.
        std::string share = "ok";
        get(root, "admin_share", share);
        if (share == "ok") {
            config.admin_share = ShareState::Ok;
        } else if (share == "denied") {
            config.admin_share = ShareState::Denied;
        } else if (share == "absent") {
            config.admin_share = ShareState::Absent;
        } else {
            throw FieldError{"admin_share", "\"admin_share\" must be ok, denied or absent, not \"" + share + "\""};
        }
        std::string access = "granted";
        get(root, "access", access);
        if (access == "granted") {
            config.access = AccessMode::Granted;
        } else if (access == "denied") {
            config.access = AccessMode::Denied;
        } else if (access == "credentials") {
            config.access = AccessMode::Credentials;
        } else {
            throw FieldError{"access", "\"access\" must be granted, denied or credentials, not \"" + access + "\""};
        }
        const json& credentials = member_object(root, "credentials");
        // An empty "credentials" object counts as none, so "access": "credentials" would then fail
        // the check below.
        if (!credentials.empty()) {
            CredentialConfig c;
            get(credentials, "user", c.user);
            get(credentials, "salt", c.salt_hex);
            get(credentials, "password_sha256", c.password_sha256_hex);
            config.credentials = std::move(c);
        }
        config.accounts = accounts_from(member_array(root, "accounts"));
        config.logged_on = user_from(root, "logged_on");
        get(root, "locked_files", config.locked_files);
        for (const auto& [path, state] : member_object(root, "signed_files").items()) {
            if (!state.is_string()) {
                throw FieldError{path, "signature state of \"" + path + "\" must be a string"};
            }
            config.signed_files[path] = state.get<std::string>();
        }
        const json& faults = member_object(root, "faults");
        get(faults, "refuse", config.faults.refuse);
        get(faults, "timeout", config.faults.timeout);
        get(faults, "drop_after_ops", config.faults.drop_after_ops);
        if (config.name.empty()) {
            throw FieldError{"name", "\"name\" is missing"};
        }
        // Cross-field checks come after all fields are read.
        if (config.access == AccessMode::Credentials && !config.credentials) {
            throw FieldError{"access", "access \"credentials\" needs a \"credentials\" object"};
        }
    });
    if (ok) {
        out = std::move(config);
    }
    return ok;
}

bool load_services(const std::filesystem::path& file, std::vector<ServiceConfigEntry>& out,
                   std::vector<Diagnostic>& diags)
{
    out.clear();
    // A missing file is an empty list and a success, so a host without services.json has no
    // services rather than a broken file.
    if (!std::filesystem::exists(file)) {
        return true;
    }
    std::string text;
    json root;
    if (!read_text(file, text, diags) || !parse_json(file, text, root, diags)) {
        return false;
    }
    std::vector<ServiceConfigEntry> services;
    const bool ok = guarded_load<int>(file, text, diags, [&] {
        for (const auto& item : member_array(root, "services")) {
            if (!item.is_object()) {
                throw FieldError{"services", "a service must be an object"};
            }
            ServiceConfigEntry s;
            get(item, "name", s.name);
            get(item, "display_name", s.display_name);
            get(item, "binary_path", s.binary_path);
            get(item, "type", s.type);
            get(item, "start_type", s.start_type);
            get(item, "error_control", s.error_control);
            get(item, "dependencies", s.dependencies);
            get(item, "state", s.state);
            get(item, "stop_ms", s.stop_ms);
            get(item, "wait_hint_ms", s.wait_hint_ms);
            get(item, "stop_hangs", s.stop_hangs);
            get(item, "stop_requested_at_ms", s.stop_requested_at_ms);
            if (s.name.empty()) {
                throw FieldError{"services", "a service has no \"name\""};
            }
            // Only these four states are accepted, the same strings service_status_at and the
            // manager write.
            if (s.state != "stopped" && s.state != "running" && s.state != "stop_pending" && s.state != "paused") {
                throw FieldError{"state", "service \"" + s.name + "\" has an unknown state \"" + s.state + "\""};
            }
            services.push_back(std::move(s));
        }
    });
    if (ok) {
        out = std::move(services);
    }
    return ok;
}

bool load_processes(const std::filesystem::path& file, std::vector<ProcessConfigEntry>& out,
                    std::vector<Diagnostic>& diags)
{
    out.clear();
    // As with services, a missing processes file loads as an empty list.
    if (!std::filesystem::exists(file)) {
        return true;
    }
    std::string text;
    json root;
    if (!read_text(file, text, diags) || !parse_json(file, text, root, diags)) {
        return false;
    }
    std::vector<ProcessConfigEntry> processes;
    const bool ok = guarded_load<int>(file, text, diags, [&] {
        for (const auto& item : member_array(root, "processes")) {
            if (!item.is_object()) {
                throw FieldError{"processes", "a process must be an object"};
            }
            ProcessConfigEntry p;
            get(item, "pid", p.pid);
            get(item, "name", p.name);
            get(item, "path", p.path);
            get(item, "user", p.user);
            get(item, "domain", p.domain);
            get(item, "terminate_result", p.terminate_result);
            if (p.name.empty()) {
                throw FieldError{"processes", "a process has no \"name\""};
            }
            processes.push_back(std::move(p));
        }
    });
    if (ok) {
        out = std::move(processes);
    }
    return ok;
}

bool load_attributes(const std::filesystem::path& file, std::map<std::string, std::uint32_t>& out,
                     std::vector<Diagnostic>& diags)
{
    out.clear();
    // A missing attributes file loads as an empty map.
    if (!std::filesystem::exists(file)) {
        return true;
    }
    std::string text;
    json root;
    if (!read_text(file, text, diags) || !parse_json(file, text, root, diags)) {
        return false;
    }
    std::map<std::string, std::uint32_t> attributes;
    const bool ok = guarded_load<int>(file, text, diags, [&] {
        for (const auto& [path, bits] : root.items()) {
            if (!bits.is_number_unsigned()) {
                throw FieldError{path, "attributes of \"" + path + "\" must be a non-negative integer"};
            }
            // Keys are lowercased so lookups ignore case; two paths differing only in case keep
            // the value of the later one in the object's iteration order.
            attributes[to_lower(path)] = bits.get<std::uint32_t>();
        }
    });
    if (ok) {
        out = std::move(attributes);
    }
    return ok;
}

Error save_network_config(const std::filesystem::path& file, const NetworkConfig& config)
{
    json root;
    root["console"] = config.console;
    root["console_user"] = config.console_user;
    // Empty optional fields are left out; console_user, rtt_ms and timeout_ms are always written.
    if (!config.console_user_domain.empty()) {
        root["console_user_domain"] = config.console_user_domain;
    }
    root["rtt_ms"] = config.rtt_ms;
    root["timeout_ms"] = config.timeout_ms;
    json domains = json::array();
    for (const auto& d : config.domains) {
        json item{{"name", d.name}, {"kind", d.is_domain ? "domain" : "workgroup"}};
        if (!d.dns_name.empty()) {
            item["dns_name"] = d.dns_name;
        }
        if (!d.sid.empty()) {
            item["sid"] = d.sid;
        }
        if (!d.accounts.empty()) {
            item["accounts"] = accounts_to(d.accounts);
        }
        if (!d.directory.empty()) {
            json ous = json::array();
            for (const auto& ou : d.directory) {
                ous.push_back({{"dn", ou.dn}, {"computers", ou.computers}});
            }
            item["directory"] = ous;
        }
        domains.push_back(std::move(item));
    }
    root["domains"] = domains;
    json browse = json::object();
    for (const auto& [name, list] : config.browse) {
        browse[name] = list;
    }
    root["browse"] = browse;
    json names = json::object();
    for (const auto& [name, address] : config.names) {
        names[name] = address;
    }
    root["names"] = names;
    return save_json(file, root);
}

Error save_host_config(const std::filesystem::path& file, const HostConfig& config)
{
    json root;
    root["name"] = config.name;
    root["address"] = config.address;
    root["domain"] = config.domain;
    root["online"] = config.online;
    root["ping"] = config.ping;
    if (config.rtt_ms) {
        root["rtt_ms"] = *config.rtt_ms;
    }
    if (config.timeout_ms) {
        root["timeout_ms"] = *config.timeout_ms;
    }
    root["os"] = {{"product", config.os.product}, {"version", config.os.version}, {"major", config.os.major},
                  {"build", config.os.build},     {"csd", config.os.csd},         {"bits", config.os.bits}};
    root["remote_registry"] = config.remote_registry;
    // Any value other than Ok or Denied is written as "absent", and any access other than Granted
    // or Denied as "credentials".
    root["admin_share"] = config.admin_share == ShareState::Ok       ? "ok"
                          : config.admin_share == ShareState::Denied ? "denied"
                                                                     : "absent";
    root["access"] = config.access == AccessMode::Granted  ? "granted"
                     : config.access == AccessMode::Denied ? "denied"
                                                           : "credentials";
    if (config.credentials) {
        root["credentials"] = {{"user", config.credentials->user},
                               {"salt", config.credentials->salt_hex},
                               {"password_sha256", config.credentials->password_sha256_hex}};
    }
    root["accounts"] = accounts_to(config.accounts);
    if (config.logged_on) {
        root["logged_on"] = user_to(*config.logged_on);
    }
    if (!config.locked_files.empty()) {
        root["locked_files"] = config.locked_files;
    }
    if (!config.signed_files.empty()) {
        json signed_files = json::object();
        for (const auto& [path, state] : config.signed_files) {
            signed_files[path] = state;
        }
        root["signed_files"] = signed_files;
    }
    // "faults" is written only when at least one fault is set.
    if (config.faults.refuse || config.faults.timeout || config.faults.drop_after_ops != 0) {
        root["faults"] = {{"refuse", config.faults.refuse},
                          {"timeout", config.faults.timeout},
                          {"drop_after_ops", config.faults.drop_after_ops}};
    }
    return save_json(file, root);
}

Error save_services(const std::filesystem::path& file, const std::vector<ServiceConfigEntry>& services)
{
    json list = json::array();
    for (const auto& s : services) {
        json item{{"name", s.name},
                  {"display_name", s.display_name},
                  {"binary_path", s.binary_path},
                  {"type", s.type},
                  {"start_type", s.start_type},
                  {"error_control", s.error_control},
                  {"dependencies", s.dependencies},
                  {"state", s.state}};
        // Zero or false fields are left out; reading them back leaves the entry's defaults, as get
        // does for any absent key.
        if (s.stop_ms != 0) {
            item["stop_ms"] = s.stop_ms;
        }
        if (s.wait_hint_ms != 0) {
            item["wait_hint_ms"] = s.wait_hint_ms;
        }
        if (s.stop_hangs) {
            item["stop_hangs"] = true;
        }
        if (s.stop_requested_at_ms != 0) {
            item["stop_requested_at_ms"] = s.stop_requested_at_ms;
        }
        list.push_back(std::move(item));
    }
    return save_json(file, json{{"services", list}});
}

Error save_processes(const std::filesystem::path& file, const std::vector<ProcessConfigEntry>& processes)
{
    json list = json::array();
    for (const auto& p : processes) {
        json item{{"pid", p.pid}, {"name", p.name}, {"path", p.path}, {"user", p.user}, {"domain", p.domain}};
        // A zero terminate_result is left out, in the same way as the zero fields of services.
        if (p.terminate_result != 0) {
            item["terminate_result"] = p.terminate_result;
        }
        list.push_back(std::move(item));
    }
    return save_json(file, json{{"processes", list}});
}

Error save_attributes(const std::filesystem::path& file, const std::map<std::string, std::uint32_t>& attributes)
{
    json root = json::object();
    for (const auto& [path, bits] : attributes) {
        root[path] = bits;
    }
    return save_json(file, root);
}

Error write_file_atomic(const std::filesystem::path& file, std::string_view bytes)
{
    std::error_code ec;
    const auto folder = file.parent_path();
    if (!folder.empty()) {
        // A failure here is ignored through `ec`; it shows up when WorkFile is opened.
        std::filesystem::create_directories(folder, ec);
    }
    WorkFile work(file);
    if (!work.ok()) {
        // Permission denied maps to AccessDenied and every other open failure to PathNotFound.
        return work.error() == std::errc::permission_denied ? err::AccessDenied : err::PathNotFound;
    }
    // commit runs only after a successful write; a failure of either gives CantWrite.
    return work.write(bytes) && work.commit() ? err::Success : err::CantWrite;
}

} // namespace tarvolo::platform::lab
