#include "engine/inventory.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "orv/installed_programs.h"
#include "orv/paths.h"
#include "orv/wildcard.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "store/result_rows.h"

namespace tarvolo::engine {

namespace {

constexpr std::string_view kShieldFound = "Installed Shield Products";
constexpr std::string_view kShieldNone = "No Shield Product Installed";
constexpr std::string_view kShieldOff = "Scanning Shield Products not Enabled in Settings";
constexpr std::string_view kProcessesFailed = "Failed to Fetch Running Processes";

std::string name_part(const std::string& line)
{
    return line.substr(0, line.find('='));
}

std::string version_part(const std::string& line)
{
    const auto eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

void report_shield_row(StageContext& ctx, std::string_view status, std::string name, std::string version,
                       std::string definition_version, std::string rule)
{
    store::ShieldProductsRow row;
    row.DomainName = ctx.params.domain;
    row.MachineName = ctx.params.machine;
    row.ScanStatus = std::string(status);
    row.DisplayName = std::move(name);
    row.Version = std::move(version);
    row.DefinitionVersion = std::move(definition_version);
    row.Status = std::move(rule);
    ctx.report(Msg::InstalledShieldApps, std::move(row));
}

void report_process_row(StageContext& ctx, std::string name, std::string path)
{
    store::RunningProcessesRow row;
    row.DomainName = ctx.params.domain;
    row.MachineName = ctx.params.machine;
    row.ProcessName = std::move(name);
    row.ProcessExePath = std::move(path);
    ctx.report(Msg::RunningProcesses, std::move(row));
}

} // namespace

bool is_inventory_job(JobKind kind)
{
    return kind == JobKind::AllThreads || kind == JobKind::SingleThread || kind == JobKind::AllThreadsCustomQuery ||
           kind == JobKind::ThreadsSignatureUpdate;
}

bool match_shield_products(const std::vector<std::string>& installed, const ShieldRules& rules,
                           std::vector<std::string>& names, std::vector<std::string>& rule_names,
                           std::vector<std::string>& versions)
{
    names.clear();
    rule_names.clear();
    versions.clear();
    const std::size_t rule_count = std::min(rules.names.size(), rules.masks.size());

    // First pass: a program's name against every rule; one entry per rule it fits.
    for (const auto& line : installed) {
        const std::string name = name_part(line);
        for (std::size_t r = 0; r < rule_count; ++r) {
            if (orv::OrvIsMatchingText(name, rules.masks[r])) {
                names.push_back(name);
                versions.push_back(version_part(line));
                rule_names.push_back(rules.names[r]);
            }
        }
    }
    if (names.empty()) {
        return false;
    }

    // Second pass: each distinct "name=version" once, under the first rule that fits the whole line.
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string line = names[i] + "=" + versions[i];
        bool seen = false;
        for (const auto& kept : lines) {
            seen = seen || platform::iequals(kept, line);
        }
        if (!seen) {
            lines.push_back(std::move(line));
        }
    }
    names.clear();
    rule_names.clear();
    versions.clear();
    for (const auto& line : lines) {
        for (std::size_t r = 0; r < rule_count; ++r) {
            if (orv::OrvIsMatchingText(line, rules.masks[r])) {
                names.push_back(name_part(line));
                versions.push_back(version_part(line));
                rule_names.push_back(rules.names[r]);
                break;
            }
        }
    }
    return true;
}

bool UmeGetVIRUSAppsFromUnInstallAppKey(std::string_view machine, const ShieldRules& rules,
                                        std::vector<std::string>& names, std::vector<std::string>& rule_names,
                                        std::string& definition_version, std::vector<std::string>& versions)
{
    names.clear();
    rule_names.clear();
    versions.clear();
    definition_version.clear();
    try {
        std::vector<std::string> installed;
        if (!orv::OrvGetUnistallAppsList(machine, installed)) {
            return false;
        }
        return match_shield_products(installed, rules, names, rule_names, versions);
    } catch (const std::exception&) {
        names.clear();
        rule_names.clear();
        versions.clear();
        return false;
    }
}

bool FetchRunningProcesses(std::string_view machine, std::string_view local_computer, bool use_credentials,
                           std::string_view user, const std::string& password, std::vector<std::string>& names,
                           std::vector<std::string>& paths)
{
    names.clear();
    paths.clear();
    const std::string computer = orv::RemoveUNCName(machine);
    const bool own_account = !use_credentials || platform::iequals(computer, orv::RemoveUNCName(local_computer));
    std::unique_ptr<platform::WmiSession> session;
    const platform::Error connected =
        own_account ? platform::current().wmi().connect(computer, {}, std::nullopt, session)
                    : platform::current().wmi().connect(computer, user, std::optional<std::string>(password), session);
    if (connected != platform::err::Success || !session) {
        return false;
    }
    std::vector<platform::ProcessInfo> processes;
    if (session->processes({}, processes) != platform::err::Success || processes.empty()) {
        return false;
    }
    for (const auto& process : processes) {
        names.push_back(process.name);
        paths.push_back(process.executable_path);
    }
    return true;
}

void run_shield_products(StageContext& ctx)
{
    try {
        if (!ctx.options.ScanShieldProducts) {
            report_shield_row(ctx, kShieldOff, {}, {}, {}, "Activate in Settings");
            return;
        }
        if (!is_inventory_job(ctx.params.kind)) {
            return;
        }
        ctx.show(22, "Fetching Installed Shield Products");
        const ShieldRules no_rules;
        const ShieldRules& rules = ctx.params.shield_rules ? *ctx.params.shield_rules : no_rules;
        std::vector<std::string> names;
        std::vector<std::string> rule_names;
        std::vector<std::string> versions;
        std::string definition_version;
        if (!UmeGetVIRUSAppsFromUnInstallAppKey(ctx.params.machine, rules, names, rule_names, definition_version,
                                                versions)) {
            // An aborted computer's list was cut short: it says nothing about what is installed.
            if (!ctx.stop.stop_requested()) {
                report_shield_row(ctx, kShieldNone, "N/A", "N/A", "N/A", "N/A");
            }
            return;
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            report_shield_row(ctx, kShieldFound, names[i], versions[i], definition_version, rule_names[i]);
        }
    } catch (const std::exception&) {
        // An inventory failure never ends the computer's task; the stage just has no rows.
    }
}

void run_running_processes(StageContext& ctx)
{
    if (!is_inventory_job(ctx.params.kind) || !ctx.options.ScanRunningProcesses) {
        return;
    }
    try {
        ctx.show(23, "Fetching Running Processes");
        std::vector<std::string> names;
        std::vector<std::string> paths;
        bool fetched = false;
        try {
            fetched = FetchRunningProcesses(ctx.params.machine, ctx.params.local_computer_name, ctx.share_connected,
                                            ctx.alt_user, ctx.alt_password, names, paths);
        } catch (const std::exception&) {
            fetched = false;
        }
        if (!fetched) {
            if (!ctx.stop.stop_requested()) {
                report_process_row(ctx, std::string(kProcessesFailed), {});
            }
            return;
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            report_process_row(ctx, names[i], paths[i]);
        }
    } catch (const std::exception&) {
        // As above: no rows, the task goes on.
    }
}

} // namespace tarvolo::engine
