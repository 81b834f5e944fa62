#include "engine/quarantine.h"

#include "engine/quarantine_names.h"
#include "orv/file_tree.h"
#include "orv/files.h"
#include "orv/last_error.h"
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
        for (const std::string& component : quarantine_name_components(name)) {
            base /= native_path(component);
        }
    }
    return base;
}

// Only the console's own user may read what a removal saved: every folder from the quarantine
// root down to the item, and the item itself.
void make_owner_only(const std::filesystem::path& root, const std::filesystem::path& item, bool folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path step = root;
    // The folder above the root ("Quarantine") holds nothing else of anyone's.
    fs::permissions(root.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
    fs::permissions(step, fs::perms::owner_all, fs::perm_options::replace, ec);
    const fs::path below = item.lexically_relative(root);
    if (below.empty() || *below.begin() == "..") {
        return;
    }
    auto last = below.end();
    if (!folder) {
        --last;
    }
    for (auto it = below.begin(); it != last; ++it) {
        step /= *it;
        fs::permissions(step, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    if (!folder) {
        fs::permissions(item, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    }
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
    : m_root(root), m_folder(escaped_below(root, {std::string(computer), std::string(threat)}))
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
    return escaped_below(registry_folder(), {name});
}

std::optional<std::filesystem::path> QuarantineFolder::files_place(std::string_view share_path) const
{
    const auto names = share_relative_names(share_path);
    if (!names || names->empty()) {
        return std::nullopt;
    }
    return escaped_below(files_folder(), *names);
}

SaveResult quarantine_save_file(const QuarantineFolder& quarantine, std::string_view share_path)
{
    const auto place = quarantine.files_place(share_path);
    if (!place) {
        return {false, {}, "its path cannot be kept below the quarantine"};
    }
    if (!orv::OrvForceDirectories(native_path_text(place->parent_path())) ||
        !orv::OrvCopyFile(share_path, native_path_text(*place), orv::OrvCopyOverwrite)) {
        return {false, *place, orv::OrvGetLastErrorMessage()};
    }
    make_owner_only(quarantine.root(), *place, false);
    return {true, *place, {}};
}

SaveResult quarantine_save_tree(const QuarantineFolder& quarantine, std::string_view share_folder, std::stop_token stop)
{
    const std::string folder = without_trailing_separators(share_folder);
    const auto place = quarantine.files_place(folder);
    if (!place) {
        return {false, {}, "its path cannot be kept below the quarantine"};
    }
    if (!orv::OrvForceDirectories(native_path_text(*place))) {
        return {false, *place, orv::OrvGetLastErrorMessage()};
    }
    make_owner_only(quarantine.root(), *place, true);
    orv::OrvFileList entries;
    // Every entry: names without a dot, hidden and system files and nested folders alike.
    if (!orv::OrvBuildFileTree(entries, folder, "*", stop, orv::kOrvAllAttributes,
                               orv::kOrvListFiles | orv::kOrvListAllFolders, true, true)) {
        return {false, *place, "the folder could not be listed"};
    }
    SaveResult result{true, *place, {}};
    std::size_t failed = 0;
    for (const orv::OrvFileEntry& entry : entries) {
        if (stop.stop_requested()) {
            return {false, *place, "stopped"};
        }
        const std::vector<std::string> names = split_below(entry.text, folder);
        if (names.empty()) {
            ++failed;
            continue;
        }
        const std::filesystem::path target = escaped_below(*place, names);
        const bool is_folder = entry.marker == 1;
        const bool saved = is_folder
                               ? orv::OrvForceDirectories(native_path_text(target))
                               : orv::OrvForceDirectories(native_path_text(target.parent_path())) &&
                                     orv::OrvCopyFile(entry.text, native_path_text(target), orv::OrvCopyOverwrite);
        if (saved) {
            make_owner_only(quarantine.root(), target, is_folder);
        } else {
            if (failed == 0) {
                result.error = entry.text + ": " + orv::OrvGetLastErrorMessage();
            }
            ++failed;
        }
    }
    if (failed > 0) {
        result.saved = false;
        result.error =
            std::to_string(failed) + (failed == 1 ? " item" : " items") + " not copied, first " + result.error;
    }
    return result;
}

SaveResult quarantine_save_registry(const QuarantineFolder& quarantine, std::string_view machine, RegistryRoot root,
                                    std::string_view key, std::optional<std::string_view> value,
                                    std::string_view user_sid)
{
    if (root == RegistryRoot::None || (root == RegistryRoot::CurrentUser && user_sid.empty())) {
        // Without the user's SID the console's own HKEY_CURRENT_USER would be read.
        return {false, {}, "no user is logged on"};
    }
    const std::filesystem::path target = quarantine.registry_file(root, key, value);
    if (!orv::OrvForceDirectories(native_path_text(target.parent_path()))) {
        return {false, target, orv::OrvGetLastErrorMessage()};
    }
    make_owner_only(quarantine.root(), target.parent_path(), true);
    const std::filesystem::path work = work_file(target);
    if (work.empty()) {
        return {false, target, "no work file can be made beside " + native_path_text(target)};
    }
    const std::string work_text = native_path_text(work);
    const std::string sid = root == RegistryRoot::CurrentUser ? std::string(user_sid) : std::string();
    const bool exported = value ? orv::OrvExportValueToRegFile(machine, export_root(root), key, sid, work_text, *value)
                                : orv::OrvExportToRegFile(machine, export_root(root), key, true, sid, work_text);
    const std::string export_error = exported ? std::string() : orv::OrvGetLastErrorMessage();
    bool kept = false;
    if (port_file_exists(work) && (exported || !port_file_exists(target))) {
        kept = orv::OrvCopyFile(work_text, native_path_text(target), orv::OrvCopyOverwrite);
    }
    orv::OrvDeleteFile(work_text);
    if (kept) {
        make_owner_only(quarantine.root(), target, false);
    }
    if (!exported) {
        return {false, target, export_error.empty() ? std::string("the export failed") : export_error};
    }
    return {kept, target, kept ? std::string() : std::string("the registration file could not be kept")};
}

} // namespace tarvolo::engine
