#include "engine/quarantine.h"

#include "engine/quarantine_names.h"
#include "orv/file_tree.h"
#include "orv/files.h"
#include "orv/regfile_builder.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/work_file.h"

namespace tarvolo::engine {

namespace {

namespace err = platform::err;

std::filesystem::path escaped_below(std::filesystem::path base, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        base /= native_path(quarantine_escape_name(name));
    }
    return base;
}

// The names of a share path's item below the folder it was listed from.
std::vector<std::string> split_below(std::string_view path, std::string_view folder)
{
    std::vector<std::string> names;
    if (path.size() <= folder.size() + 1 || !path.starts_with(folder) || path[folder.size()] != '\\') {
        return names;
    }
    std::string_view rest = path.substr(folder.size() + 1);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\\');
        names.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return names;
}

std::string without_trailing_separators(std::string_view path)
{
    std::string out(path);
    while (out.size() > 2 && (out.ends_with('\\') || out.ends_with('/'))) {
        out.pop_back();
    }
    return out;
}

platform::RootKey export_root(RegistryRoot root)
{
    switch (root) {
    case RegistryRoot::CurrentUser:
        return platform::RootKey::CurrentUser;
    case RegistryRoot::LocalMachine:
        return platform::RootKey::LocalMachine;
    case RegistryRoot::ClassesRoot:
        return platform::RootKey::ClassesRoot;
    default:
        return platform::RootKey::Users;
    }
}

// A name beside the target that nobody else uses: made exclusively, so a link planted in the
// quarantine folder is never written through. Empty when none could be made.
std::filesystem::path work_file(const std::filesystem::path& target)
{
    return platform::reserve_work_file(target, platform::FileAccess::Private).value_or(std::filesystem::path());
}

bool port_file_exists(const std::filesystem::path& path)
{
    platform::FileInfo info;
    return platform::current().files().stat(native_path_text(path), info) == err::Success;
}

} // namespace

std::string native_path_text(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::filesystem::path native_path(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

QuarantineFolder::QuarantineFolder(const std::filesystem::path& root, std::string_view computer,
                                   std::string_view threat)
    : m_folder(root / native_path(quarantine_escape_name(computer)) / native_path(quarantine_escape_name(threat)))
{}

std::filesystem::path QuarantineFolder::registry_file(RegistryRoot root, std::string_view key,
                                                      std::optional<std::string_view> value) const
{
    std::string name(root_tag_name(root));
    for (const char c : key) {
        name += c == '\\' ? '.' : c;
    }
    if (value) {
        name += '.';
        name += *value;
    }
    name += ".reg";
    return registry_folder() / native_path(quarantine_escape_name(name));
}

std::optional<std::filesystem::path> QuarantineFolder::files_place(std::string_view share_path) const
{
    const auto names = share_relative_names(share_path);
    if (!names || names->empty()) {
        return std::nullopt;
    }
    return escaped_below(files_folder(), *names);
}

bool quarantine_save_file(const QuarantineFolder& quarantine, std::string_view share_path)
{
    const auto place = quarantine.files_place(share_path);
    if (!place) {
        return false;
    }
    return orv::OrvForceDirectories(native_path_text(place->parent_path())) &&
           orv::OrvCopyFile(share_path, native_path_text(*place), orv::OrvCopyOverwrite);
}

bool quarantine_save_tree(const QuarantineFolder& quarantine, std::string_view share_folder, std::stop_token stop)
{
    const std::string folder = without_trailing_separators(share_folder);
    const auto place = quarantine.files_place(folder);
    if (!place || !orv::OrvForceDirectories(native_path_text(*place))) {
        return false;
    }
    orv::OrvFileList entries;
    if (!orv::OrvBuildFileTree(entries, folder, "*.*", stop, orv::kOrvAllAttributes,
                               orv::kOrvListFiles | orv::kOrvListAllFolders, true, true)) {
        return false;
    }
    bool all = true;
    for (const orv::OrvFileEntry& entry : entries) {
        if (stop.stop_requested()) {
            return false;
        }
        const std::vector<std::string> names = split_below(entry.text, folder);
        if (names.empty()) {
            all = false;
            continue;
        }
        const std::filesystem::path target = escaped_below(*place, names);
        const bool saved = entry.marker == 1
                               ? orv::OrvForceDirectories(native_path_text(target))
                               : orv::OrvForceDirectories(native_path_text(target.parent_path())) &&
                                     orv::OrvCopyFile(entry.text, native_path_text(target), orv::OrvCopyOverwrite);
        all = all && saved;
    }
    return all;
}

bool quarantine_save_registry(const QuarantineFolder& quarantine, std::string_view machine, RegistryRoot root,
                              std::string_view key, std::optional<std::string_view> value, std::string_view user_sid)
{
    if (root == RegistryRoot::None || (root == RegistryRoot::CurrentUser && user_sid.empty())) {
        return false; // without the user's SID the console's own HKEY_CURRENT_USER would be read
    }
    const std::filesystem::path target = quarantine.registry_file(root, key, value);
    if (!orv::OrvForceDirectories(native_path_text(target.parent_path()))) {
        return false;
    }
    const std::filesystem::path work = work_file(target);
    if (work.empty()) {
        return false;
    }
    const std::string work_text = native_path_text(work);
    const std::string sid = root == RegistryRoot::CurrentUser ? std::string(user_sid) : std::string();
    const bool exported = value ? orv::OrvExportValueToRegFile(machine, export_root(root), key, sid, work_text, *value)
                                : orv::OrvExportToRegFile(machine, export_root(root), key, true, sid, work_text);
    bool kept = false;
    if (port_file_exists(work) && (exported || !port_file_exists(target))) {
        kept = orv::OrvCopyFile(work_text, native_path_text(target), orv::OrvCopyOverwrite);
    }
    orv::OrvDeleteFile(work_text);
    return exported && kept;
}

} // namespace tarvolo::engine
