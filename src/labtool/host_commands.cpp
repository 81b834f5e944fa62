#include "labtool/host_commands.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "labtool/host_content.h"
#include "labtool/host_folders.h"
#include "labtool/lab_writer.h"
#include "labtool/random.h"
#include "platform/lab/hive.h"
#include "platform/network.h"
#include "platform/text.h"

namespace tarvolo::labtool {

namespace lab = platform::lab;

namespace {

struct OsName
{
    const char* name;
    const char* version;
    int default_bits;
    bool server;
    bool only_64bit;
};

constexpr OsName kOsNames[] = {
    {"xp", "5.1", 32, false, false},    {"2003", "5.2", 32, true, false}, {"vista", "6.0", 64, false, false},
    {"2008", "6.0", 64, true, false},   {"7", "6.1", 64, false, false},   {"2008r2", "6.1", 64, true, true},
    {"8", "6.2", 64, false, false},     {"2012", "6.2", 64, true, true},  {"8.1", "6.3", 64, false, false},
    {"2012r2", "6.3", 64, true, true},  {"10", "10.0", 64, false, false}, {"2016", "10.0", 64, true, true},
    {"2019", "10.0", 64, true, true},   {"11", "11", 64, false, true},    {"5.0", "5.0", 32, false, false},
    {"5.1", "5.1", 32, false, false},   {"5.2", "5.2", 32, true, false},  {"6.0", "6.0", 64, false, false},
    {"6.1", "6.1", 64, false, false},   {"6.2", "6.2", 64, false, false}, {"6.3", "6.3", 64, false, false},
    {"10.0", "10.0", 64, false, false},
};

Status parse_flag(const std::optional<std::string>& text, const char* option, std::optional<bool>& out)
{
    if (!text) {
        return {};
    }
    if (platform::iequals(*text, "true") || platform::iequals(*text, "yes") || *text == "1" ||
        platform::iequals(*text, "on")) {
        out = true;
    } else if (platform::iequals(*text, "false") || platform::iequals(*text, "no") || *text == "0" ||
               platform::iequals(*text, "off")) {
        out = false;
    } else {
        return Status::failure(std::string(option) + " must be true or false, not \"" + *text + "\"");
    }
    return {};
}

bool parse_number(std::string_view text, std::uint32_t& out)
{
    if (text.empty()) {
        return false;
    }
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc{} && ptr == end;
}

// A number of milliseconds, or "default" (nullopt: the network's value applies).
Status parse_ms(const std::optional<std::string>& text, const char* option,
                std::optional<std::optional<std::uint32_t>>& out)
{
    if (!text) {
        return {};
    }
    if (platform::iequals(*text, "default")) {
        out = std::optional<std::uint32_t>{};
        return {};
    }
    std::uint32_t value = 0;
    if (!parse_number(*text, value)) {
        return Status::failure(std::string(option) + " must be a number of milliseconds or \"default\", not \"" +
                               *text + "\"");
    }
    out = value;
    return {};
}

bool valid_host_name(std::string_view name)
{
    if (name.empty() || name.size() > 15) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

const char* share_text(lab::ShareState s)
{
    return s == lab::ShareState::Ok ? "ok" : s == lab::ShareState::Denied ? "denied" : "absent";
}

const char* access_text(lab::AccessMode a)
{
    return a == lab::AccessMode::Granted ? "granted" : a == lab::AccessMode::Denied ? "denied" : "credentials";
}

std::string os_text(const lab::OsConfig& os)
{
    std::string text = os.product + ", version " + os.version;
    if (os.major != 0) {
        text += " (major " + std::to_string(os.major) + ")";
    }
    text += ", build " + os.build;
    if (!os.csd.empty()) {
        text += ", " + os.csd;
    }
    return text + ", " + std::to_string(os.bits) + "-bit";
}

// What keeps a scan from working normally on the host, in a few words.
std::string state_text(const lab::HostConfig& c)
{
    std::vector<std::string> parts;
    if (!c.online) {
        parts.emplace_back("offline");
    }
    if (!c.ping) {
        parts.emplace_back("no ping");
    }
    if (!c.remote_registry) {
        parts.emplace_back("remote registry off");
    }
    if (c.admin_share != lab::ShareState::Ok) {
        parts.emplace_back(std::string("share ") + share_text(c.admin_share));
    }
    if (c.access == lab::AccessMode::Denied) {
        parts.emplace_back("access denied");
    } else if (c.access == lab::AccessMode::Credentials) {
        parts.emplace_back("needs credentials");
    }
    if (c.faults.refuse) {
        parts.emplace_back("refuses");
    }
    if (c.faults.timeout) {
        parts.emplace_back("times out");
    }
    if (c.faults.drop_after_ops != 0) {
        parts.emplace_back("drops after " + std::to_string(c.faults.drop_after_ops));
    }
    if (parts.empty()) {
        return "ok";
    }
    std::string text;
    for (const auto& p : parts) {
        text += (text.empty() ? "" : ", ") + p;
    }
    return text;
}

std::string pad(std::string text, std::size_t width)
{
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

std::string next_address(LabSession& session, const lab::NetworkConfig& network, const std::string& domain)
{
    std::set<platform::Ipv4> used;
    platform::Ipv4 best = 0;
    for (auto* h : session.model().hosts()) {
        const auto c = h->config();
        if (const auto a = platform::ipv4_from_text(c.address)) {
            used.insert(*a);
            if (platform::iequals(c.domain, domain)) {
                best = std::max(best, *a);
            }
        }
    }
    for (const auto& [name, address] : network.names) {
        if (const auto a = platform::ipv4_from_text(address)) {
            used.insert(*a);
        }
    }
    platform::Ipv4 candidate = best != 0 ? best + 1 : *platform::ipv4_from_text("10.30.0.10");
    while (used.count(candidate) != 0 || (candidate & 0xFF) == 0 || (candidate & 0xFF) == 255) {
        ++candidate;
    }
    return platform::ipv4_to_text(candidate);
}

} // namespace

Status parse_os(std::string_view os, std::string_view bits, OsRequest& out)
{
    const OsName* found = nullptr;
    for (const auto& n : kOsNames) {
        if (platform::iequals(os, n.name)) {
            found = &n;
        }
    }
    if (found == nullptr) {
        return Status::failure("unknown Windows version \"" + std::string(os) +
                               "\" (use xp, 2003, vista, 2008, 7, 2008r2, 8, 2012, 8.1, 2012r2, 10, 2016, 2019, 11 "
                               "or a version number such as 6.1)");
    }
    out.version = found->version;
    out.server = found->server;
    out.bits = found->default_bits;
    if (!bits.empty()) {
        if (bits != "32" && bits != "64") {
            return Status::failure("--bits must be 32 or 64, not \"" + std::string(bits) + "\"");
        }
        out.bits = bits == "32" ? 32 : 64;
    }
    if (found->only_64bit && out.bits == 32) {
        return Status::failure("Windows \"" + std::string(os) + "\" exists only as a 64-bit system");
    }
    if (out.version == "5.1" && out.bits == 64) {
        out.version = "5.2"; // the x64 edition of XP is built on Server 2003's kernel
    }
    return {};
}

Status add_host(LabSession& session, const NewHost& request, std::ostream& out)
{
    if (!valid_host_name(request.name)) {
        return Status::failure("\"" + request.name +
                               "\" is not a computer name (1 to 15 letters, digits, \"-\" or \"_\")");
    }
    const std::string name = platform::to_upper(request.name);
    if (session.model().find_host(name) != nullptr) {
        return Status::failure("the lab already has a host \"" + name + "\"");
    }
    std::error_code ec;
    if (std::filesystem::exists(session.dir() / "hosts" / name, ec)) {
        return Status::failure((session.dir() / "hosts" / name).string() +
                               " exists already (a host the lab could not load?); not replacing it");
    }
    OsRequest os;
    if (auto s = parse_os(request.os, request.bits, os); !s) {
        return s;
    }

    lab::HostConfig config;
    config.name = name;
    config.os = os_for_version(os.version, os.bits, os.server);
    std::string address;
    const Status result = session.edit_network([&](lab::NetworkConfig& network) -> Status {
        std::string domain = request.domain;
        if (domain.empty()) {
            auto* console = session.model().console();
            domain = console != nullptr ? console->config().domain : "WORKGROUP";
        }
        const lab::DomainConfig* known = nullptr;
        for (const auto& d : network.domains) {
            if (platform::iequals(d.name, domain)) {
                known = &d;
                domain = d.name;
            }
        }
        const bool standalone = platform::iequals(domain, name);
        if (known == nullptr && !standalone) {
            return Status::failure("unknown domain or workgroup \"" + domain +
                                   "\" (give one of network.json, or the "
                                   "host's own name for a stand-alone computer)");
        }
        if (standalone) {
            domain = name;
        }
        address = request.address;
        if (address.empty()) {
            address = next_address(session, network, domain);
        } else if (!platform::ipv4_from_text(address)) {
            return Status::failure("\"" + address + "\" is not a dotted IPv4 address");
        } else if (session.model().find_host(address) != nullptr) {
            return Status::failure("the address " + address + " belongs to host " +
                                   session.model().find_host(address)->name());
        }
        config.domain = domain;
        config.address = address;

        HostSpec spec(config);
        populate_windows(spec, static_cast<std::uint32_t>(50000 + stable_hash(name) % 900000));
        add_system_services(spec);
        if (const auto e = write_host(session.dir(), spec); e != platform::err::Success) {
            return Status::failure(port_error((session.dir() / "hosts" / name).string(), e));
        }
        if (standalone) {
            return {};
        }
        network.browse[domain].push_back(name);
        if (known->is_domain) {
            for (auto& d : network.domains) {
                if (!platform::iequals(d.name, domain)) {
                    continue;
                }
                const std::string ou = os.server ? "OU=Servers" : "OU=Workstations";
                bool placed = false;
                for (auto& entry : d.directory) {
                    if (!placed && platform::istarts_with(entry.dn, ou + ",")) {
                        entry.computers.push_back(name);
                        placed = true;
                    }
                }
                if (!placed) {
                    std::string dc;
                    std::string dns = d.dns_name.empty() ? platform::to_lower(d.name) : d.dns_name;
                    for (std::size_t start = 0; start <= dns.size();) {
                        const auto dot = dns.find('.', start);
                        dc += ",DC=" + dns.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
                        if (dot == std::string::npos) {
                            break;
                        }
                        start = dot + 1;
                    }
                    d.directory.push_back({ou + dc, {name}});
                }
                std::uint32_t rid = 100000;
                for (const auto& a : d.accounts) {
                    const auto cut = a.sid.rfind('-');
                    std::uint32_t value = 0;
                    if (cut != std::string::npos && parse_number(std::string_view(a.sid).substr(cut + 1), value)) {
                        rid = std::max(rid, value + 1);
                    }
                }
                d.accounts.push_back({name + "$", d.sid + "-" + std::to_string(rid), "computer"});
                if (!d.dns_name.empty()) {
                    network.names[platform::to_lower(name) + "." + d.dns_name] = address;
                }
            }
        }
        return {};
    });
    if (!result) {
        return result;
    }
    out << "Added host " << name << " (" << config.os.product << ", " << os.bits << "-bit) in " << config.domain
        << " at " << address << "\n";
    return {};
}

Status set_host(LabSession& session, std::string_view name, const HostChanges& changes, std::ostream& out)
{
    Status status;
    auto* host = session.host(name, status);
    if (host == nullptr) {
        return status;
    }
    std::optional<bool> online, ping, remote_registry;
    std::optional<std::optional<std::uint32_t>> rtt, timeout;
    if (auto s = parse_flag(changes.online, "--online", online); !s) {
        return s;
    }
    if (auto s = parse_flag(changes.ping, "--ping", ping); !s) {
        return s;
    }
    if (auto s = parse_flag(changes.remote_registry, "--remote-registry", remote_registry); !s) {
        return s;
    }
    if (auto s = parse_ms(changes.rtt, "--rtt", rtt); !s) {
        return s;
    }
    if (auto s = parse_ms(changes.timeout, "--timeout", timeout); !s) {
        return s;
    }

    lab::LabHost::WriteLock lock(*host);
    lab::HostConfig config = host->config();
    if (changes.os || changes.bits) {
        OsRequest os;
        const std::string current = changes.os              ? *changes.os
                                    : config.os.major == 10 ? std::string("10.0")
                                                            : config.os.version;
        if (auto s = parse_os(current, changes.bits.value_or(std::to_string(config.os.bits)), os); !s) {
            return s;
        }
        const bool server = changes.os ? os.server : platform::ifind(config.os.product, "server") != std::string::npos;
        config.os = os_for_version(os.version, os.bits, server);
    }
    if (online) {
        config.online = *online;
    }
    if (ping) {
        config.ping = *ping;
    }
    if (remote_registry) {
        config.remote_registry = *remote_registry;
    }
    if (rtt) {
        config.rtt_ms = *rtt;
    }
    if (timeout) {
        config.timeout_ms = *timeout;
    }
    if (changes.admin_share) {
        const auto& t = *changes.admin_share;
        if (t == "ok") {
            config.admin_share = lab::ShareState::Ok;
        } else if (t == "denied") {
            config.admin_share = lab::ShareState::Denied;
        } else if (t == "absent") {
            config.admin_share = lab::ShareState::Absent;
        } else {
            return Status::failure("--admin-share must be ok, denied or absent, not \"" + t + "\"");
        }
    }
    if (changes.credentials) {
        const auto colon = changes.credentials->find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == changes.credentials->size()) {
            return Status::failure("--credentials must be USER:PASSWORD");
        }
        config.credentials = lab::CredentialConfig::make(changes.credentials->substr(0, colon),
                                                         changes.credentials->substr(colon + 1), "");
    }
    if (changes.access) {
        const auto& t = *changes.access;
        if (t == "granted") {
            config.access = lab::AccessMode::Granted;
        } else if (t == "denied") {
            config.access = lab::AccessMode::Denied;
        } else if (t == "credentials") {
            config.access = lab::AccessMode::Credentials;
        } else {
            return Status::failure("--access must be granted, denied or credentials, not \"" + t + "\"");
        }
    }
    if (config.access == lab::AccessMode::Credentials && !config.credentials) {
        return Status::failure("--access credentials needs --credentials USER:PASSWORD (the host has none yet)");
    }
    if (changes.fault) {
        const auto& t = *changes.fault;
        if (t == "refuse") {
            config.faults.refuse = true;
            config.faults.timeout = false;
        } else if (t == "timeout") {
            config.faults.timeout = true;
            config.faults.refuse = false;
        } else if (t == "none") {
            config.faults.refuse = false;
            config.faults.timeout = false;
        } else {
            return Status::failure("--fault must be refuse, timeout or none, not \"" + t + "\"");
        }
    }
    if (changes.drop_after) {
        std::uint32_t n = 0;
        if (!parse_number(*changes.drop_after, n)) {
            return Status::failure("--drop-after must be a number of operations, not \"" + *changes.drop_after + "\"");
        }
        config.faults.drop_after_ops = n;
    }

    if (remote_registry) {
        // The service that answers remote registry calls follows the switch.
        std::vector<lab::ServiceConfigEntry> services;
        std::vector<lab::Diagnostic> diags;
        const auto file = host->dir() / "services.json";
        if (!lab::load_services(file, services, diags)) {
            return Status::failure(diags.empty() ? file.string() + ": cannot be read" : diags.front().text());
        }
        bool changed = false;
        for (auto& s : services) {
            if (platform::iequals(s.name, "RemoteRegistry")) {
                s.state = *remote_registry ? "running" : "stopped";
                changed = true;
            }
        }
        if (changed) {
            if (const auto e = lab::save_services(file, services); e != platform::err::Success) {
                return Status::failure(port_error(file.string(), e));
            }
        }
    }
    if (const auto e = host->update_config(config); e != platform::err::Success) {
        return Status::failure(port_error((host->dir() / "host.json").string(), e));
    }
    out << "Host " << config.name << ": " << state_text(config) << "\n";
    return {};
}

Status show_host(LabSession& session, std::string_view name, std::ostream& out)
{
    Status status;
    auto* host = session.host(name, status);
    if (host == nullptr) {
        return status;
    }
    const auto c = host->config();
    const auto& network = session.model().network();
    const auto* domain = session.model().find_domain(c.domain);
    const char* kind = platform::iequals(c.domain, c.name) ? "stand-alone"
                       : domain == nullptr                 ? "unknown"
                       : domain->is_domain                 ? "domain"
                                                           : "workgroup";
    auto line = [&out](const char* label, const std::string& value) { out << "  " << pad(label, 17) << value << "\n"; };
    out << "Host " << c.name << (host->is_console() ? " (the console)" : "") << "\n";
    line("address", c.address);
    line("domain", c.domain + " (" + kind + ")");
    line("os", os_text(c.os));
    line("online", c.online ? "yes" : "no");
    line("ping", c.ping ? "answers" : "filtered");
    line("round trip",
         c.rtt_ms ? std::to_string(*c.rtt_ms) + " ms" : std::to_string(network.rtt_ms) + " ms (network default)");
    line("time-out", c.timeout_ms ? std::to_string(*c.timeout_ms) + " ms"
                                  : std::to_string(network.timeout_ms) + " ms (network default)");
    line("remote registry", c.remote_registry ? "on" : "off");
    line("admin share", share_text(c.admin_share));
    line("access", std::string(access_text(c.access)) +
                       (c.credentials ? " (accepts " + c.credentials->user + " with its password)" : ""));
    line("logged on", c.logged_on ? c.logged_on->domain + "\\" + c.logged_on->user + " (" + c.logged_on->sid + ")"
                                  : std::string("nobody"));

    lab::Hive hklm("HKEY_LOCAL_MACHINE");
    std::vector<lab::Diagnostic> diags;
    if (lab::Hive::load(host->dir() / "registry" / "HKLM.reg", hklm, diags)) {
        const std::string winlogon = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
        const auto user = hive_text(hklm, winlogon, "DefaultUserName");
        const auto dom = hive_text(hklm, winlogon, "DefaultDomainName");
        line("last user", user ? (dom && !dom->empty() ? *dom + "\\" : "") + *user : std::string("none"));
    } else {
        line("last user", "? (" + (diags.empty() ? std::string("HKLM.reg unreadable") : diags.front().text()) + ")");
    }
    std::string faults;
    if (c.faults.refuse) {
        faults += "refuses every call";
    }
    if (c.faults.timeout) {
        faults += std::string(faults.empty() ? "" : ", ") + "times out";
    }
    if (c.faults.drop_after_ops != 0) {
        faults += std::string(faults.empty() ? "" : ", ") + "drops off after " +
                  std::to_string(c.faults.drop_after_ops) + " operations";
    }
    line("faults", faults.empty() ? "none" : faults);

    std::vector<lab::ServiceConfigEntry> services;
    std::vector<lab::ProcessConfigEntry> processes;
    diags.clear();
    lab::load_services(host->dir() / "services.json", services, diags);
    lab::load_processes(host->dir() / "processes.json", processes, diags);
    const auto running = std::count_if(services.begin(), services.end(),
                                       [](const lab::ServiceConfigEntry& s) { return s.state == "running"; });
    line("services", std::to_string(services.size()) + " (" + std::to_string(running) + " running)");
    line("processes", std::to_string(processes.size()));
    std::string accounts;
    for (const auto& a : c.accounts) {
        accounts += (accounts.empty() ? "" : ", ") + a.name;
    }
    line("local accounts", accounts.empty() ? "none" : accounts);
    if (!c.locked_files.empty()) {
        std::string locked;
        for (const auto& f : c.locked_files) {
            locked += (locked.empty() ? "" : ", ") + f;
        }
        line("locked files", locked);
    }
    return {};
}

Status list_hosts(LabSession& session, std::ostream& out)
{
    auto hosts = session.model().hosts();
    std::sort(hosts.begin(), hosts.end(), [](auto* a, auto* b) { return a->name() < b->name(); });
    out << pad("NAME", 16) << pad("DOMAIN", 12) << pad("ADDRESS", 16) << pad("OS", 40) << pad("USER", 22) << "STATE\n";
    for (auto* h : hosts) {
        const auto c = h->config();
        const std::string user = c.logged_on ? c.logged_on->domain + "\\" + c.logged_on->user : "-";
        out << pad(c.name + (h->is_console() ? "*" : ""), 16) << pad(c.domain, 12) << pad(c.address, 16)
            << pad(c.os.product + " " + std::to_string(c.os.bits) + "-bit", 40) << pad(user, 22) << state_text(c)
            << "\n";
    }
    out << hosts.size() << " hosts (* the console)\n";
    for (const auto& d : session.model().diagnostics()) {
        out << "left out: " << d.text() << "\n";
    }
    return {};
}

} // namespace tarvolo::labtool
