#include "labtool/user_commands.h"

#include <charconv>
#include <fstream>

#include "labtool/lab_writer.h"
#include "platform/lab/hive.h"
#include "platform/lab/host_registry.h"
#include "platform/security.h"
#include "platform/text.h"
#include "platform/work_file.h"

namespace tarvolo::labtool {

namespace lab = platform::lab;
namespace fs = std::filesystem;

namespace {

std::string diag_text(const std::vector<lab::Diagnostic>& diags, const fs::path& file)
{
    return diags.empty() ? file.string() + ": cannot be read" : diags.front().text();
}

// The next free relative id after every account's.
std::uint32_t next_rid(const std::vector<lab::AccountConfig>& accounts, std::uint32_t floor)
{
    std::uint32_t rid = floor;
    for (const auto& a : accounts) {
        const auto cut = a.sid.rfind('-');
        std::uint32_t value = 0;
        if (cut == std::string::npos) {
            continue;
        }
        const char* begin = a.sid.data() + cut + 1;
        const char* end = a.sid.data() + a.sid.size();
        if (const auto [ptr, ec] = std::from_chars(begin, end, value);
            ec == std::errc{} && ptr == end && value < 100000) {
            rid = std::max(rid, value + 1);
        }
    }
    return rid;
}

bool valid_user_name(std::string_view name)
{
    return !name.empty() && name.size() <= 20 && name.find_first_of("\\/\"[]:;|=,+*?<>") == std::string_view::npos;
}

} // namespace

Status logon(LabSession& session, std::string_view host_name, const std::string& user, const std::string& domain,
             std::ostream& out, const std::string& given_sid)
{
    Status status;
    auto* host = session.host(host_name, status);
    if (host == nullptr) {
        return status;
    }
    if (!valid_user_name(user)) {
        return Status::failure("\"" + user + "\" is not a user name");
    }
    if (!given_sid.empty() && !platform::sid_from_text(given_sid).has_value()) {
        return Status::failure("\"" + given_sid + "\" is not a SID (S-1-5-21-...)");
    }
    lab::LabHost::WriteLock lock(*host);
    const auto config = host->config();
    std::string sid;
    std::string account_domain;
    const Status result = session.edit_network([&](lab::NetworkConfig& network) -> Status {
        // Which account: a domain's, or one of the host's own.
        std::string wanted = domain;
        const lab::DomainConfig* host_domain = nullptr;
        for (const auto& d : network.domains) {
            if (d.is_domain && platform::iequals(d.name, config.domain)) {
                host_domain = &d;
            }
        }
        if (wanted.empty()) {
            wanted = host_domain != nullptr ? host_domain->name : config.name;
        }
        const lab::DomainConfig* chosen = nullptr;
        for (const auto& d : network.domains) {
            if (d.is_domain && platform::iequals(d.name, wanted)) {
                chosen = &d;
            }
        }
        if (chosen == nullptr && !platform::iequals(wanted, config.name)) {
            return Status::failure("\"" + wanted + "\" is neither a domain of the lab nor the host's own name " +
                                   config.name + " (for a local account)");
        }
        if (chosen != nullptr && (host_domain == nullptr || !platform::iequals(chosen->name, host_domain->name))) {
            return Status::failure(config.name + " is not a member of the domain " + chosen->name);
        }
        if (config.logged_on) {
            return Status::failure(config.logged_on->domain + "\\" + config.logged_on->user + " is logged on at " +
                                   config.name + "; log that user off first");
        }
        account_domain = chosen != nullptr ? chosen->name : config.name;
        const std::uint32_t rid =
            chosen != nullptr ? next_rid(chosen->accounts, 1110) : next_rid(config.accounts, 1001);

        HostSpec spec(config);
        const auto hklm_file = host->dir() / "registry" / "HKLM.reg";
        std::vector<lab::Diagnostic> diags;
        if (!lab::Hive::load(hklm_file, *spec.hklm, diags)) {
            return Status::failure(diag_text(diags, hklm_file));
        }
        sid = logon_user(spec, network, user, account_domain, rid, given_sid);

        // The machine's part: ProfileList and the last-user values.
        if (const auto e = spec.hklm->save(hklm_file); e != platform::err::Success) {
            return Status::failure(port_error(hklm_file.string(), e));
        }
        // The user's hive: the one kept from an earlier logon, else the new profile's.
        const auto unloaded = host->dir() / "registry" / "unloaded" / (sid + ".reg");
        const auto loaded = host->dir() / "registry" / "users" / (sid + ".reg");
        std::error_code ec;
        if (fs::exists(loaded, ec)) {
            // Already there (an imported machine's): the user's own, never replaced.
        } else if (fs::exists(unloaded, ec)) {
            if (const auto e = host->registry_state().load_user_hive(sid); e != platform::err::Success) {
                return Status::failure(port_error("loading the hive of " + user, e));
            }
        } else if (const auto e = spec.user_hives.at(sid)->save(host->dir() / "registry" / "users" / (sid + ".reg"));
                   e != platform::err::Success) {
            return Status::failure(port_error("writing the hive of " + user, e));
        }
        // Profile folders and files that do not exist yet; existing ones are the user's and stay.
        for (const auto& folder : spec.folders) {
            const auto real = drive_path(host->dir(), folder);
            if (!real.empty()) {
                fs::create_directories(real, ec);
            }
        }
        for (const auto& [path, bytes] : spec.files) {
            const auto real = drive_path(host->dir(), path);
            if (real.empty() || fs::exists(real, ec)) {
                continue;
            }
            fs::create_directories(real.parent_path(), ec);
            if (const std::string error = platform::replace_file(
                    real, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                !error.empty()) {
                return Status::failure(error);
            }
        }
        if (!spec.attributes.empty()) {
            const auto file = host->dir() / "attributes.json";
            std::map<std::string, std::uint32_t> attributes;
            if (!lab::load_attributes(file, attributes, diags)) {
                return Status::failure(diag_text(diags, file));
            }
            for (const auto& [path, bits] : spec.attributes) {
                attributes[platform::to_lower(path)] = bits;
            }
            if (const auto e = lab::save_attributes(file, attributes); e != platform::err::Success) {
                return Status::failure(port_error(file.string(), e));
            }
        }
        // The shell starts as the user.
        const auto processes_file = host->dir() / "processes.json";
        std::vector<lab::ProcessConfigEntry> processes;
        if (!lab::load_processes(processes_file, processes, diags)) {
            return Status::failure(diag_text(diags, processes_file));
        }
        std::uint32_t pid = 4;
        for (const auto& p : processes) {
            pid = std::max(pid, p.pid + 4);
        }
        for (auto p : spec.processes) {
            p.pid = pid;
            pid += 4;
            processes.push_back(std::move(p));
        }
        if (const auto e = lab::save_processes(processes_file, processes); e != platform::err::Success) {
            return Status::failure(port_error(processes_file.string(), e));
        }
        if (const auto e = host->update_config(spec.config); e != platform::err::Success) {
            return Status::failure(port_error((host->dir() / "host.json").string(), e));
        }
        return {};
    });
    if (!result) {
        return result;
    }
    out << account_domain << "\\" << user << " (" << sid << ") logged on at " << config.name << "\n";
    return {};
}

Status logoff(LabSession& session, std::string_view host_name, std::ostream& out)
{
    Status status;
    auto* host = session.host(host_name, status);
    if (host == nullptr) {
        return status;
    }
    lab::LabHost::WriteLock lock(*host);
    auto config = host->config();
    if (!config.logged_on) {
        return Status::failure("nobody is logged on at " + config.name);
    }
    const auto user = *config.logged_on;
    std::error_code ec;
    if (fs::exists(host->dir() / "registry" / "users" / (user.sid + ".reg"), ec)) {
        if (const auto e = host->registry_state().unload_user_hive(user.sid); e != platform::err::Success) {
            return Status::failure(port_error("unloading the hive of " + user.user, e));
        }
    }
    const auto file = host->dir() / "processes.json";
    std::vector<lab::ProcessConfigEntry> processes;
    std::vector<lab::Diagnostic> diags;
    if (!lab::load_processes(file, processes, diags)) {
        return Status::failure(diag_text(diags, file));
    }
    const auto ended = std::erase_if(processes, [&user](const lab::ProcessConfigEntry& p) {
        return platform::iequals(p.user, user.user) && platform::iequals(p.domain, user.domain);
    });
    if (const auto e = lab::save_processes(file, processes); e != platform::err::Success) {
        return Status::failure(port_error(file.string(), e));
    }
    config.logged_on.reset();
    if (const auto e = host->update_config(config); e != platform::err::Success) {
        return Status::failure(port_error((host->dir() / "host.json").string(), e));
    }
    out << user.domain << "\\" << user.user << " logged off " << config.name << " (" << ended << " processes ended)\n";
    return {};
}

} // namespace tarvolo::labtool
