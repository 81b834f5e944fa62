#pragma once
// Making a lab host from a real machine: its registry as exported by Windows' editor (the whole
// HKEY_LOCAL_MACHINE, and each user's hive) and a copy of its system drive. The host describes
// the Windows its registry names; each user's hive waits unloaded until "user logon --sid".

#include <ostream>
#include <string>
#include <vector>

#include "labtool/host_commands.h"
#include "labtool/lab_session.h"
#include "labtool/status.h"

namespace tarvolo::labtool {

struct HostImport
{
    NewHost host;                 // name, domain, address (the Windows comes from the registry)
    std::string drive;            // a folder holding a copy of the C: drive
    std::string hklm;             // an export of HKEY_LOCAL_MACHINE
    std::vector<std::string> hku; // SID=FILE: an export of HKEY_USERS\SID or of HKEY_CURRENT_USER
};

// Everything is read and checked before anything is written: a file that does not read, or a
// user's file whose keys lie outside its user, changes nothing.
Status import_host(LabSession& session, const HostImport& request, std::ostream& out);

} // namespace tarvolo::labtool
