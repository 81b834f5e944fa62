#pragma once
// File commands of the lab tool, carried out through the port's file system on the host's
// administrative share ("C:\x\y.dll" on WS001 is \\WS001\C$\x\y.dll), as the program would.

#include <optional>
#include <ostream>
#include <string>

#include "labtool/lab_session.h"
#include "labtool/status.h"

namespace tarvolo::labtool {

// "C:\x\y" on `host` -> "\\HOST\C$\x\y"; failure for a path that is not a drive path.
Status share_path(std::string_view host, std::string_view local_path, std::string& unc);

// Connects to the host with alternate credentials ("USER:PASSWORD") before a command, for hosts
// that demand them. Nothing happens when `credentials` is empty.
Status connect_as(LabSession& session, std::string_view host, const std::string& credentials);

// Copies a file of this machine to the host, creating the folders it needs.
Status put_file(LabSession& session, std::string_view host, const std::string& local_file,
                const std::string& remote_path, std::ostream& out, bool recursive = false);
// Makes a folder and every missing one above it.
Status make_folder(LabSession& session, std::string_view host, const std::string& remote_path, std::ostream& out);
// Deletes a file, or an empty folder.
Status remove_file(LabSession& session, std::string_view host, const std::string& remote_path, std::ostream& out);
// Lists a folder, or the entries matching a wildcard pattern.
Status list_files(LabSession& session, std::string_view host, const std::string& remote_path, std::ostream& out);

} // namespace tarvolo::labtool
