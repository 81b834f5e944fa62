#include "labtool/process_commands.h"

#include <charconv>

#include "platform/lab/lab_config.h"
#include "platform/text.h"

namespace tarvolo::labtool {

namespace lab = platform::lab;

namespace {

std::string pad(std::string text, std::size_t width)
{
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

} // namespace

Status add_process(LabSession& session, const NewProcess& request, std::ostream& out)
{
    Status status;
    auto* host = session.host(request.host, status);
    if (host == nullptr) {
        return status;
    }
    if (request.name.empty() || request.name.find_first_of("\\/") != std::string::npos) {
        return Status::failure("\"" + request.name + "\" is not a process name (a file name like app.exe)");
    }
    if (request.path.size() < 3 || request.path[1] != ':' || request.path[2] != '\\') {
        return Status::failure("--path must be a local path of the host like C:\\x\\app.exe, not \"" + request.path +
                               "\"");
    }
    lab::ProcessConfigEntry process;
    process.name = request.name;
    process.path = request.path;
    const auto config = host->config();
    if (request.user.empty() || platform::iequals(request.user, "SYSTEM")) {
        process.user = "SYSTEM";
        process.domain = "NT AUTHORITY";
    } else if (const auto cut = request.user.find('\\'); cut != std::string::npos) {
        process.domain = request.user.substr(0, cut);
        process.user = request.user.substr(cut + 1);
        if (process.domain.empty() || process.user.empty()) {
            return Status::failure("--user must be USER or DOMAIN\\USER, not \"" + request.user + "\"");
        }
    } else {
        process.user = request.user;
        // The logged-on user's own name means that user; any other is a local account.
        process.domain = config.logged_on && platform::iequals(config.logged_on->user, request.user)
                             ? config.logged_on->domain
                             : config.name;
    }
    if (request.refuse) {
        const auto& t = *request.refuse;
        std::uint32_t code = 0;
        const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), code);
        const bool known = code == 0 || code == 2 || code == 3 || code == 8 || code == 9 || code == 21;
        if (t.empty() || ec != std::errc{} || ptr != t.data() + t.size() || !known) {
            return Status::failure("--refuse must be a Terminate result: 2 (access denied), 3 (insufficient "
                                   "privilege), 8 (unknown failure), 9 (path not found) or 21 (invalid parameter)");
        }
        process.terminate_result = code;
    }

    lab::LabHost::WriteLock lock(*host);
    const auto file = host->dir() / "processes.json";
    std::vector<lab::ProcessConfigEntry> processes;
    std::vector<lab::Diagnostic> diags;
    if (!lab::load_processes(file, processes, diags)) {
        return Status::failure(diags.empty() ? file.string() + ": cannot be read" : diags.front().text());
    }
    process.pid = 4;
    for (const auto& p : processes) {
        process.pid = std::max(process.pid, p.pid + 4);
    }
    processes.push_back(process);
    if (const auto e = lab::save_processes(file, processes); e != platform::err::Success) {
        return Status::failure(port_error(file.string(), e));
    }
    out << "Started " << process.name << " (pid " << process.pid << ") as " << process.domain << "\\" << process.user
        << " on " << host->name() << "\n";
    return {};
}

Status remove_process(LabSession& session, std::string_view host_name, const std::string& which, std::ostream& out)
{
    Status status;
    auto* host = session.host(host_name, status);
    if (host == nullptr) {
        return status;
    }
    std::uint32_t pid = 0;
    const auto [ptr, ec] = std::from_chars(which.data(), which.data() + which.size(), pid);
    const bool by_pid = !which.empty() && ec == std::errc{} && ptr == which.data() + which.size();
    lab::LabHost::WriteLock lock(*host);
    const auto file = host->dir() / "processes.json";
    std::vector<lab::ProcessConfigEntry> processes;
    std::vector<lab::Diagnostic> diags;
    if (!lab::load_processes(file, processes, diags)) {
        return Status::failure(diags.empty() ? file.string() + ": cannot be read" : diags.front().text());
    }
    const auto ended = std::erase_if(processes, [&](const lab::ProcessConfigEntry& p) {
        return by_pid ? p.pid == pid : platform::iequals(p.name, which);
    });
    if (ended == 0) {
        return Status::failure("no process " + std::string(by_pid ? "with pid " : "named ") + which + " runs on " +
                               host->name());
    }
    if (const auto e = lab::save_processes(file, processes); e != platform::err::Success) {
        return Status::failure(port_error(file.string(), e));
    }
    out << "Ended " << ended << (ended == 1 ? " process" : " processes") << " on " << host->name() << "\n";
    return {};
}

Status list_processes(LabSession& session, std::string_view host_name, std::ostream& out)
{
    Status status;
    auto* host = session.host(host_name, status);
    if (host == nullptr) {
        return status;
    }
    const auto file = host->dir() / "processes.json";
    std::vector<lab::ProcessConfigEntry> processes;
    std::vector<lab::Diagnostic> diags;
    if (!lab::load_processes(file, processes, diags)) {
        return Status::failure(diags.empty() ? file.string() + ": cannot be read" : diags.front().text());
    }
    out << pad("PID", 8) << pad("NAME", 24) << pad("OWNER", 28) << "PATH\n";
    for (const auto& p : processes) {
        std::string name = p.name;
        if (p.terminate_result != 0) {
            name += " (refuses: " + std::to_string(p.terminate_result) + ")";
        }
        out << pad(std::to_string(p.pid), 8) << pad(name, 24) << pad(p.domain + "\\" + p.user, 28) << p.path << "\n";
    }
    out << processes.size() << " processes on " << host->name() << "\n";
    return {};
}

} // namespace tarvolo::labtool
