#include "engine/removal_system.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/lint_deny_lists.h"
#include "orv/paths.h"
#include "orv/registry_access.h"
#include "orv/service.h"
#include "orv/wmi.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "settings/options.h"

namespace tarvolo::engine {

namespace {

namespace err = platform::err;

constexpr std::uint32_t kPauseBeforeDeleteMs = 500;

bool kill_through_wmiex(std::string_view machine, std::string_view process_name, const settings::Options& options)
{
    std::string user;
    std::optional<std::string> password;
    // Credentials are never handed to this computer's own WMI.
    if (options.WMIExSpecificCredentials && !options.WMIExUserName.empty() && !orv::OrvIsLocalMachine(machine)) {
        user = options.WMIExUserName;
        password = options.WMIExPassword.reveal();
    }
    std::unique_ptr<platform::WmiSession> session;
    if (platform::current().wmi().connect(orv::RemoveUNCName(machine), user, password, session) != err::Success ||
        !session) {
        return false;
    }
    std::vector<platform::ProcessInfo> processes;
    if (session->processes({}, processes) != err::Success) {
        return false;
    }
    int ended = 0;
    for (const platform::ProcessInfo& process : processes) {
        if (!platform::iequals(process.name, process_name)) {
            continue;
        }
        std::uint32_t result = 0;
        if (session->terminate(process.pid, result) == err::Success && result == 0) {
            ++ended;
        }
    }
    return ended > 0;
}

// The service's program as a file of the computer's system folder, once the service is gone: only
// a program that its configuration places in the system folder (or names without a folder), and
// never a Windows component that other services run in (svchost.exe and its kind).
std::string program_to_delete(orv::TOrvService& object)
{
    std::string path = platform::to_lower(platform::trim(object.ProgramPath()));
    if (path.starts_with('"')) {
        path.erase(0, 1);
    }
    const auto exe = path.find(".exe");
    if (exe == std::string::npos) {
        return {};
    }
    path.resize(exe + 4);
    const auto slash = path.rfind('\\');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const bool system_folder =
        folder.empty() || folder.ends_with("\\system32") || folder.ends_with("\\syswow64") || folder == "system32";
    if (!system_folder || lint::is_protected_name(name)) {
        return {};
    }
    return object.GetUNCFIleName();
}

} // namespace

bool UmeKillProcess(std::string_view machine, std::string_view process_name, const settings::Options& options)
{
    if (process_name.empty()) {
        return false;
    }
    try {
        if (options.UseWMIExTerminateProcess) {
            return kill_through_wmiex(machine, process_name, options);
        }
        return orv::OrvWmiKillProcess(machine, process_name, true);
    } catch (const std::exception&) {
        return false;
    }
}

bool UmeDeleteService(std::string_view machine, std::string_view service, bool wait_stopped, std::string& program)
{
    program.clear();
    try {
        orv::TOrvService object(machine);
        object.SetServiceName(service);
        if (wait_stopped) {
            object.StopWait();
        } else {
            object.Stop();
        }
        platform::interruptible_sleep_ms(kPauseBeforeDeleteMs);
        // The program goes too, as intended, but only once the service is gone: deleting the service
        // a second time (and so never the file) would leave the program behind to be found again.
        if (object.Delete(false)) {
            program = program_to_delete(object);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void request_shutdown(std::string_view machine, std::uint32_t seconds, std::string_view message, bool reboot)
{
    try {
        platform::current().wmi().initiate_shutdown(orv::RemoveUNCName(machine), message, seconds, true, reboot);
    } catch (const std::exception&) {
        // The outcome of the request is not looked at.
    }
}

} // namespace tarvolo::engine
