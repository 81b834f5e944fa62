#pragma once
// The removal actions that act on a computer's running system rather than its data: ending the
// processes of a name, stopping and deleting a service with its program file, and asking for a
// restart or shut-down. None throws.

#include <cstdint>
#include <string_view>

namespace tarvolo::settings {
struct Options;
}

namespace tarvolo::engine {

// Ends every running process of that name on the computer. With "Use WMIEx for all terminate
// process actions" the processes are listed and ended one by one (with the WMIEx credentials
// when those are asked for and the computer is not this one): true when at least one was ended.
// Otherwise the library's WMI call: true when at least one was found and every one was ended.
bool UmeKillProcess(std::string_view machine, std::string_view process_name, const settings::Options& options);

// Stops the service (waiting for the stopped state when asked), pauses 500 ms (cut short when
// the worker is stopped) and deletes it. Once it is gone, its program — when the service runs it
// from the computer's system folder and it is no Windows component — is handed back in `program`
// (its share path) for the caller to save and delete as a file action; it is "" otherwise.
// False only when the service library raised; the outcomes of the calls themselves do not count.
bool UmeDeleteService(std::string_view machine, std::string_view service, bool wait_stopped, std::string& program);

// Asks the computer to restart (or shut down) after `seconds`, showing the message, closing
// applications without asking. What the computer answers is not looked at.
void request_shutdown(std::string_view machine, std::uint32_t seconds, std::string_view message, bool reboot);

} // namespace tarvolo::engine
