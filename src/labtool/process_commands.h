#pragma once
// Process commands of the lab tool: start a process on a host (processes.json, under the host's
// lock), end them, and list the running ones.

#include <optional>
#include <ostream>
#include <string>

#include "labtool/lab_session.h"
#include "labtool/status.h"

namespace tarvolo::labtool {

struct NewProcess
{
    std::string host;
    std::string name;
    std::string path;
    std::string user;                  // "user", "DOMAIN\user"; empty: SYSTEM
    std::optional<std::string> refuse; // what Terminate answers instead of ending it
};

Status add_process(LabSession& session, const NewProcess& request, std::ostream& out);
Status list_processes(LabSession& session, std::string_view host, std::ostream& out);
// Ends the processes of a pid ("1234") or of a name ("app.exe", every one of that name).
Status remove_process(LabSession& session, std::string_view host, const std::string& which, std::ostream& out);

} // namespace tarvolo::labtool
