#pragma once
// Logging users on and off a host of an existing lab, as Windows does it: at logon the user's hive
// is loaded (the one left from an earlier logon, or a new profile's), Winlogon remembers the user
// and explorer.exe starts; at logoff the hive is unloaded and the user's processes end.

#include <ostream>
#include <string>

#include "labtool/lab_session.h"
#include "labtool/status.h"

namespace tarvolo::labtool {

// `domain` empty: the host's domain when it is a member of one, else a local account.
// `sid`: the account's SID (a real machine's user); its existing profile folder, ProfileList entry
// and hive are reused. Profile folders are found whatever their letter case.
Status logon(LabSession& session, std::string_view host, const std::string& user, const std::string& domain,
             std::ostream& out, const std::string& sid = {});
Status logoff(LabSession& session, std::string_view host, std::ostream& out);

} // namespace tarvolo::labtool
