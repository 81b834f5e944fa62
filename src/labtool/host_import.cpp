#include "labtool/host_import.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "platform/lab/hive.h"
#include "platform/lab/lab_config.h"
#include "platform/lab/posix_files.h"
#include "platform/regfile_syntax.h"
#include "platform/security.h"
#include "platform/text.h"

namespace tarvolo::labtool {

namespace lab = platform::lab;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Reads an exported file into a hive of `root`. A user's file may name its keys below
// HKEY_CURRENT_USER (an export made as that user): they are read as the user's own.
Status read_export(const std::string& file, const std::string& root, lab::Hive& out)
{
    std::string bytes;
    std::string error;
    if (!lab::read_lab_file(file, lab::kMaxHiveFileBytes, bytes, error)) {
        return Status::failure(file + ": " + error);
    }
    std::string storage;
    std::string_view text;
    if (!platform::regfile::decode(bytes, storage, text, error)) {
        return Status::failure(file + ": " + error);
    }
    std::string mapped;
    mapped.reserve(text.size());
    constexpr std::string_view kUser = "[HKEY_CURRENT_USER";
    for (std::size_t pos = 0; pos < text.size();) {
        auto end = text.find('\n', pos);
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(pos, end - pos);
        if (root != "HKEY_LOCAL_MACHINE" && platform::istarts_with(line, kUser) &&
            (line.size() == kUser.size() || line[kUser.size()] == '\\' || line[kUser.size()] == ']')) {
            mapped += "[" + root;
            line.remove_prefix(kUser.size());
        }
        mapped += line;
        pos = end;
    }
    std::vector<lab::Diagnostic> diags;
    if (!lab::Hive::parse(mapped, file, out, diags)) {
        return Status::failure(diags.empty() ? file + ": cannot be read" : diags.front().text());
    }
    return {};
}

std::string text_value(const lab::Hive& hive, std::string_view key, std::string_view name)
{
    const lab::HiveKey* found = hive.find(key);
    const lab::HiveValue* value = found != nullptr ? found->find_value(name) : nullptr;
    if (value == nullptr || (value->type != 1 && value->type != 2)) {
        return {};
    }
    std::string text = platform::utf16le_to_utf8(value->data.data(), value->data.size());
    return text.substr(0, text.find('\0'));
}

// The Windows the registry names, as host.json describes it; nothing when it names none.
std::optional<lab::OsConfig> os_of(const lab::Hive& hklm)
{
    lab::OsConfig os;
    const std::string version = text_value(hklm, kCurrentVersion, "CurrentVersion");
    if (version.empty()) {
        return std::nullopt;
    }
    os.version = version;
    os.product = text_value(hklm, kCurrentVersion, "ProductName");
    os.build = text_value(hklm, kCurrentVersion, "CurrentBuildNumber");
    os.csd = text_value(hklm, kCurrentVersion, "CSDVersion");
    const lab::HiveKey* key = hklm.find(kCurrentVersion);
    const lab::HiveValue* major = key != nullptr ? key->find_value("CurrentMajorVersionNumber") : nullptr;
    os.major = major != nullptr && major->type == 4 && major->data.size() == 4 ? major->data[0] : 0;
    os.bits = hklm.find("SOFTWARE\\Wow6432Node") != nullptr ? 64 : 32;
    return os;
}

} // namespace

Status import_host(LabSession& session, const HostImport& request, std::ostream& out)
{
    std::error_code ec;
    if (!fs::is_directory(request.drive, ec)) {
        return Status::failure("--drive " + request.drive + ": not a folder");
    }
    lab::Hive hklm("HKEY_LOCAL_MACHINE");
    if (auto s = read_export(request.hklm, "HKEY_LOCAL_MACHINE", hklm); !s) {
        return s;
    }
    std::map<std::string, std::unique_ptr<lab::Hive>> users;
    for (const auto& item : request.hku) {
        const auto eq = item.find('=');
        const std::string sid = item.substr(0, eq);
        if (eq == std::string::npos || !platform::sid_from_text(sid).has_value() || eq + 1 == item.size()) {
            return Status::failure("--hku must be SID=FILE (S-1-5-21-...=user.reg), not \"" + item + "\"");
        }
        auto hive = std::make_unique<lab::Hive>("HKEY_USERS\\" + sid);
        if (auto s = read_export(item.substr(eq + 1), hive->root_name(), *hive); !s) {
            return s;
        }
        users[sid] = std::move(hive);
    }

    NewHost host = request.host;
    const std::optional<lab::OsConfig> os = os_of(hklm);
    if (os) {
        host.os = os->major == 10 ? "10.0" : os->version;
        host.bits = std::to_string(os->bits);
    }
    if (auto s = add_host(session, host, out); !s) {
        return s;
    }
    const fs::path dir = session.dir() / "hosts" / platform::to_upper(host.name);
    const auto fail = [&](const std::string& what, platform::Error e) { return Status::failure(port_error(what, e)); };
    // The fresh Windows that "host add" wrote gives way to the machine's own registry and disk.
    fs::remove_all(dir / "registry" / "users", ec);
    fs::remove_all(dir / "registry" / "unloaded", ec);
    if (const auto e = hklm.save(dir / "registry" / "HKLM.reg"); e != platform::err::Success) {
        return fail((dir / "registry" / "HKLM.reg").string(), e);
    }
    for (const auto& [sid, hive] : users) {
        const fs::path file = dir / "registry" / "unloaded" / (sid + ".reg");
        if (const auto e = hive->save(file); e != platform::err::Success) {
            return fail(file.string(), e);
        }
    }
    fs::remove_all(dir / "drives" / "C", ec);
    // Links are copied as links: the lab never follows one that leaves the drive.
    fs::copy(request.drive, dir / "drives" / "C", fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        return Status::failure("copying " + request.drive + ": " + ec.message());
    }
    lab::HostConfig config;
    std::vector<lab::Diagnostic> diags;
    if (!lab::load_host_config(dir / "host.json", config, diags)) {
        return Status::failure(diags.empty() ? (dir / "host.json").string() : diags.front().text());
    }
    if (os) {
        config.os = *os;
    }
    if (const auto e = lab::save_host_config(dir / "host.json", config); e != platform::err::Success) {
        return fail((dir / "host.json").string(), e);
    }
    out << "Imported " << config.name << ": " << config.os.product << " registry, " << users.size()
        << " user hive(s) (log a user on with \"user logon " << config.name << " NAME --sid SID\")\n";
    return {};
}

} // namespace tarvolo::labtool
