#include "engine/removal.h"

#include <exception>
#include <optional>

#include "engine/computer_locks.h"
#include "engine/quarantine.h"
#include "engine/removal_files.h"
#include "engine/removal_registry.h"
#include "engine/removal_system.h"
#include "engine/stage_context.h"
#include "platform/platform.h"
#include "settings/options.h"

namespace tarvolo::engine {

namespace {

using enum RemovalKind;

RemovalOutcome done_if(bool ok)
{
    return ok ? RemovalOutcome::Done : RemovalOutcome::Failed;
}

// The registry actions; all but the add-key actions save their key or value first.
RemovalOutcome registry_action(const RemovalTarget& target, const RemovalLine& line,
                               const std::optional<QuarantineFolder>& quarantine)
{
    const RegistryLine where{target.machine, line.root, line.target, target.user_sid};
    if (quarantine && line.kind != AddKey) {
        std::optional<std::string_view> value;
        if (line.kind != DeleteKey) {
            value = line.value_name;
        }
        quarantine_save_registry(*quarantine, target.machine, line.root, line.target, value, target.user_sid);
    }
    switch (line.kind) {
    case DeleteKey:
        return done_if(UmeDeleteRegistryKey(where));
    case DeleteValue:
        return done_if(UmeDeleteRegistryValue(where, line.value_name));
    case AddKey:
        return done_if(UmeAddRegistryKey(where));
    case AddStringValue:
        return done_if(UmeAddModifyStringRegistryValue(where, line.value_name, line.data));
    case AddExpandValue:
        return done_if(UmeAddModifyExpandStringRegistryValue(where, line.value_name, line.data));
    case AddDwordValue: {
        // A number that does not convert writes nothing.
        const auto number = parse_decimal(line.data);
        return done_if(number && UmeAddModifyIntegerRegistryValue(where, line.value_name, *number));
    }
    case DeleteValueWithData:
        return done_if(UmeValueAndDataMatchStringDelete(where, line.value_name, line.data));
    default:
        return RemovalOutcome::Failed;
    }
}

RemovalResult run_line(const RemovalTarget& target, RemovalLine line, std::string_view threat_name)
{
    std::optional<QuarantineFolder> quarantine;
    if (target.quarantine) {
        quarantine.emplace(target.quarantine_root, target.machine, threat_name);
    }
    const QuarantineFolder* saved_to = quarantine ? &*quarantine : nullptr;
    RemovalOutcome outcome = RemovalOutcome::Failed;
    switch (line.kind) {
    case DeleteKey:
    case DeleteValue:
    case AddKey:
    case AddStringValue:
    case AddExpandValue:
    case AddDwordValue:
    case DeleteValueWithData:
        outcome = registry_action(target, line, quarantine);
        break;
    case DeleteFile:
    case DeleteDir: {
        const FileActionResult result = line.kind == DeleteFile
                                            ? UmeDeleteFileAction(target, saved_to, line.target)
                                            : UmeDeleteDirectoryAction(target, saved_to, line.target);
        outcome = result.outcome;
        line.target = result.named_path;
        break;
    }
    case KillProcess:
        outcome = done_if(UmeKillProcess(target.machine, line.target, target.options));
        break;
    case Reboot:
    case Shutdown: {
        // Seconds that are no number ask for nothing and report nothing.
        const auto seconds = parse_decimal(line.target);
        if (seconds) {
            request_shutdown(target.machine, *seconds, line.value_name, line.kind == Reboot);
        }
        outcome = done_if(seconds.has_value());
        break;
    }
    case DeleteService: {
        std::string program;
        outcome = done_if(UmeDeleteService(target.machine, line.target, target.options.WaitServiceStopState, program));
        // Its program is deleted as a file line would delete it: saved to quarantine first.
        if (const auto local = program.empty() ? std::nullopt : local_path_on(target.machine, program)) {
            (void)UmeDeleteFileAction(target, saved_to, *local);
        }
        break;
    }
    case Unknown:
        break;
    }
    return {outcome, removal_report(line, outcome)};
}

} // namespace

RemovalResult execute_removal_line(const RemovalTarget& target, std::string_view line, std::string_view threat_name)
{
    // Waits inside the line (a service stopping, the pause before its delete) end with the worker.
    const platform::CancelScope cancel(target.stop);
    try {
        return run_line(target, parse_removal_line(line), threat_name);
    } catch (const std::exception&) {
        // Only an unexpected failure (memory) gets here; the line counts as failed.
        return {RemovalOutcome::Failed, {}};
    }
}

std::string UmeExecuteCleanFromActionList(const RemovalTarget& target, std::string_view line,
                                          std::string_view threat_name)
{
    RemovalResult result = execute_removal_line(target, line, threat_name);
    return target.options.ReportDetailStatus ? std::move(result.report) : std::string();
}

RemovalTarget removal_target(const StageContext& context, ComputerLocks* locks)
{
    return RemovalTarget{
        context.params.machine,
        context.vars,
        context.options,
        context.user_sid,
        context.remote_64bit,
        context.params.quarantine_root,
        context.options.QuarantineSignatureMalwareOnRemoval,
        context.stop,
        locks,
    };
}

RemovalLineHook make_removal_line_hook(std::shared_ptr<ComputerLocks> locks)
{
    return [locks = std::move(locks)](StageContext& context, std::string_view line, std::string_view threat_name) {
        return UmeExecuteCleanFromActionList(removal_target(context, locks.get()), line, threat_name);
    };
}

} // namespace tarvolo::engine
