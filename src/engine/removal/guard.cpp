/*
 * Decides whether a removal line may touch a path, a registry key or value, or a process. The
 * constructor resolves the protected-places table against the computer's path variables into share
 * places: a host, a drive letter and folder names. On a 64-bit computer it also adds each System32
 * place's SysWOW64 twin. Path checks first go through read(), which parses a "\\host\X$\..." path,
 * and then compare the result case-insensitively with the resolved folders and component folders.
 * Registry checks first reduce a root and key to one canonical view and then compare it with the
 * table's key and value entries. Each check returns a Refusal, or nothing when the item may go.
 */
#include "engine/removal/guard.h"

#include <algorithm>

#include "engine/quarantine_names.h"
#include "engine/removal/protected_places.h"
#include "engine/script_text.h"
#include "orv/paths.h"
#include "platform/text.h"

namespace tarvolo::engine {

namespace {

using Kind = Refusal::Kind;

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

// Keeps empty parts: "a\b\" gives "a", "b", "" and an empty text gives one empty part. Callers
// decide whether to drop them.
std::vector<std::string_view> split_parts(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !is_separator(text[end])) {
            ++end;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool has_wildcard(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

// "PROGRA~1": Windows may answer a short name for a folder that is written otherwise.
bool looks_like_short_name(std::string_view name)
{
    // True only when a digit follows a tilde: "PROGRA~1" is true, "a~" and "~x" are not.
    const std::size_t tilde = name.find('~');
    return tilde != std::string_view::npos && tilde + 1 < name.size() && name[tilde + 1] >= '0' &&
           name[tilde + 1] <= '9';
}

// Compares the first count names case-insensitively; either list being shorter than count gives
// false.
bool same_names(const std::vector<std::string>& a, const std::vector<std::string>& b, std::size_t count)
{
    if (a.size() < count || b.size() < count) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!platform::iequals(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

// Our own table's paths and the computer's resolved folders: split, empty parts dropped.
std::optional<SharePlace> parse_known(std::string_view path)
{
    // Accepts "\\host\X$" followed by names: "\\srv\c$\Windows\\Fonts\" gives host srv, drive 'C',
    // names Windows and Fonts. Only the share's shape is checked here, not that the letter is A to
    // Z.
    if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) {
        return std::nullopt;
    }
    const auto parts = split_parts(path.substr(2));
    if (parts.size() < 2 || parts[1].size() != 2 || parts[1][1] != '$') {
        return std::nullopt;
    }
    SharePlace place{std::string(parts[0]), platform::to_upper(parts[1].substr(0, 1))[0], {}};
    for (std::size_t i = 2; i < parts.size(); ++i) {
        if (!parts[i].empty()) {
            place.names.emplace_back(parts[i]);
        }
    }
    return place;
}

// "%win%\Fonts" with the computer's value of %win%; nothing when the variable is not resolved.
std::optional<std::string> resolve_entry(std::string_view where, const PathVariables& variables)
{
    // The variable's text includes both percent signs. With %win% set to "\\srv\C$\Windows",
    // "%win%\Fonts" gives "\\srv\C$\Windows\Fonts"; an unset or empty variable gives nothing, so
    // that entry protects nothing.
    if (!where.starts_with('%')) {
        return std::nullopt;
    }
    const std::size_t end = where.find('%', 1);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string* value = find_variable(variables, where.substr(0, end + 1));
    if (value == nullptr || value->empty()) {
        return std::nullopt;
    }
    return *value + std::string(where.substr(end + 1));
}

std::string join_place(const SharePlace& place)
{
    // Builds the reverse of parse_known(), with no trailing separator.
    std::string text = "\\\\" + place.host + "\\" + place.drive + "$";
    for (const std::string& name : place.names) {
        text += "\\" + name;
    }
    return text;
}

// ---- registry ----------------------------------------------------------------------------------

enum class KeyView
{
    Machine,
    User,
    Classes,
};

struct CanonicalKey
{
    KeyView view = KeyView::Machine;
    std::vector<std::string> parts;
};

// Removes the part at position at only when it is the given name, compared case-insensitively;
// otherwise the list is left as it was.
void drop_at(std::vector<std::string>& parts, std::size_t at, std::string_view name)
{
    if (parts.size() > at && platform::iequals(parts[at], name)) {
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(at));
    }
}

bool is_control_set(std::string_view name)
{
    // Exactly "ControlSet" followed by three digits, such as ControlSet001; the prefix is compared
    // case-insensitively.
    return name.size() == 13 && platform::istarts_with(name, "ControlSet") &&
           name.substr(10).find_first_not_of("0123456789") == std::string_view::npos;
}

// "\SOFTWARE\Classes\X" of the machine or a user is the class X; Wow6432Node mirrors SOFTWARE and
// ControlSet00n the current control set. Nothing for the hive of HKEY_USERS itself (or its root).
std::optional<CanonicalKey> canonical_key(RegistryRoot root, std::string_view key)
{
    CanonicalKey out;
    for (const std::string_view part : split_parts(key)) {
        if (!part.empty()) {
            out.parts.emplace_back(part);
        }
    }
    // Under HKEY_USERS the first part is the hive's name; a name ending in "_Classes" makes the
    // rest a class key, so "S-1-5-21-1_Classes\foo" becomes the class foo.
    switch (root) {
    case RegistryRoot::Users:
        if (out.parts.size() < 2) {
            return std::nullopt;
        }
        out.view = platform::iends_with(out.parts.front(), "_Classes") ? KeyView::Classes : KeyView::User;
        out.parts.erase(out.parts.begin());
        break;
    case RegistryRoot::CurrentUser:
        out.view = KeyView::User;
        break;
    case RegistryRoot::ClassesRoot:
        out.view = KeyView::Classes;
        break;
    default:
        out.view = KeyView::Machine;
        break;
    }
    // "SOFTWARE\Wow6432Node\Classes\.exe" under the machine first loses Wow6432Node, then becomes
    // the class ".exe", so both spellings meet the same table entry.
    if (out.view != KeyView::Classes && !out.parts.empty() && platform::iequals(out.parts[0], "SOFTWARE")) {
        drop_at(out.parts, 1, "Wow6432Node");
        if (out.parts.size() >= 2 && platform::iequals(out.parts[1], "Classes")) {
            out.view = KeyView::Classes;
            out.parts.erase(out.parts.begin(), out.parts.begin() + 2);
        }
    }
    if (out.view == KeyView::Classes) {
        drop_at(out.parts, 0, "Wow6432Node");
    }
    // "SYSTEM\ControlSet002\Services" becomes "SYSTEM\CurrentControlSet\Services", so one table
    // entry covers every numbered set.
    if (out.view == KeyView::Machine && out.parts.size() >= 2 && platform::iequals(out.parts[0], "SYSTEM") &&
        is_control_set(out.parts[1])) {
        out.parts[1] = "CurrentControlSet";
    }
    return out;
}

bool entry_fits_view(const ProtectedPlace& entry, KeyView view)
{
    // A class key fits only the Classes view; a key or value entry fits the machine or user view
    // according to its flags. Any other kind never fits.
    switch (entry.kind) {
    case PlaceKind::ClassKey:
        return view == KeyView::Classes;
    case PlaceKind::Key:
    case PlaceKind::Value:
        return (view == KeyView::Machine && (entry.flags & place::Machine) != 0) ||
               (view == KeyView::User && (entry.flags & place::User) != 0);
    default:
        return false;
    }
}

bool entry_names_key(const ProtectedPlace& entry, const CanonicalKey& key)
{
    std::vector<std::string> parts;
    for (const std::string_view part : split_parts(entry.where)) {
        if (!part.empty()) {
            parts.emplace_back(part);
        }
    }
    // The depth must match exactly, so an entry protects neither its subkeys nor the keys above
    // it.
    return parts.size() == key.parts.size() && same_names(parts, key.parts, parts.size());
}

Refusal protected_place(std::string target, std::string_view what)
{
    return {Kind::ProtectedPlace, std::move(target), std::string(what)};
}

Refusal unsafe(std::string target, std::string why)
{
    return {Kind::UnsafePath, std::move(target), std::move(why)};
}

// The table's entry of a Windows component's file or process name; nullptr for any other name.
const ProtectedPlace* component_entry(std::string_view name)
{
    // A linear scan that returns the first ProgramName entry matching case-insensitively.
    for (const ProtectedPlace& entry : protected_places()) {
        if (entry.kind == PlaceKind::ProgramName && platform::iequals(entry.where, name)) {
            return &entry;
        }
    }
    return nullptr;
}

// The first entry of that kind supplies the reason text; with no such entry the reason is empty.
std::string_view what_of(PlaceKind kind)
{
    for (const ProtectedPlace& entry : protected_places()) {
        if (entry.kind == kind) {
            return entry.what;
        }
    }
    return {};
}

} // namespace

std::string Refusal::text() const
{
    // Gives, for example, "refused: protected place \\srv\C$\Windows (why)".
    return std::string(kind == Kind::ProtectedPlace ? "refused: protected place " : "refused: unsafe target ") +
           target + " (" + why + ")";
}

std::string registry_item_text(RegistryRoot root, std::string_view key)
{
    // Adds a backslash only when the key has none, so "Software" and "\Software" give the same
    // text.
    std::string text(root_tag_name(root));
    if (!key.starts_with('\\')) {
        text += '\\';
    }
    return text + std::string(key);
}

RemovalGuard::RemovalGuard(std::string_view machine, const PathVariables& variables, bool remote_64bit)
    : m_host(orv::RemoveUNCName(machine))
{
    // On a 64-bit computer a System32 folder stands for its SysWOW64 twin as well.
    auto places_of = [&](const std::string& path) {
        std::vector<SharePlace> places;
        std::vector<std::string> variants{path};
        // The check for System32 is case-insensitive; the twin is added only on a 64-bit computer.
        if (remote_64bit && platform::ifind(path, "System32") != std::string::npos) {
            variants.push_back(system32_to_syswow64(path));
        }
        for (const std::string& variant : variants) {
            // A value that is not a "\\host\X$\..." path is dropped and protects nothing.
            if (auto place = parse_known(variant)) {
                places.push_back(std::move(*place));
            }
        }
        return places;
    };
    auto add = [&](const std::string& path, std::string_view what, unsigned flags, bool children) {
        for (SharePlace& place : places_of(path)) {
            m_folders.push_back({std::move(place), what, flags, children});
        }
    };
    std::vector<std::string> variable_folders;
    // Only variables with a non-empty value take part.
    for (const std::string_view name : path_variable_names()) {
        const std::string* value = find_variable(variables, name);
        if (value != nullptr && !value->empty()) {
            variable_folders.push_back(*value);
        }
    }
    for (const ProtectedPlace& entry : protected_places()) {
        switch (entry.kind) {
        // Each entry of this kind protects every resolved variable folder itself, not what lies
        // inside it.
        case PlaceKind::VariableFolder:
            for (const std::string& folder : variable_folders) {
                add(folder, entry.what, entry.flags, false);
            }
            break;
        case PlaceKind::HoldsVariableFolder:
            // Protects each ancestor of a variable folder, down to the first name.
            // "\\srv\C$\Users\Public\Desktop" adds "...\Users\Public", then "...\Users", and stops
            // at one name.
            for (const std::string& folder : variable_folders) {
                auto place = parse_known(folder);
                while (place && place->names.size() > 1) {
                    place->names.pop_back();
                    add(join_place(*place), entry.what, entry.flags, false);
                }
            }
            break;
        case PlaceKind::Folder:
        case PlaceKind::FolderChildren:
            if (const auto path = resolve_entry(entry.where, variables)) {
                // A FolderChildren entry also protects each direct child of the folder.
                add(*path, entry.what, entry.flags, entry.kind == PlaceKind::FolderChildren);
            }
            break;
        case PlaceKind::ComponentFolder:
            if (const auto path = resolve_entry(entry.where, variables)) {
                // The entry's name may be empty, and then it matches any component in that folder
                // (see component_file()).
                for (SharePlace& place : places_of(*path)) {
                    m_component_folders.push_back({std::move(place), entry.name, entry.what});
                }
            }
            break;
        default:
            break;
        }
    }
}

std::optional<Refusal> RemovalGuard::read(std::string_view path, bool last_is_pattern, SharePlace& out) const
{
    const std::string target(path);
    if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) {
        return unsafe(target, "not a path on the computer's drives");
    }
    const auto parts = split_parts(path.substr(2));
    // "\\?\..." and "\\.\..." are device paths, and so is an empty host.
    if (parts.empty() || parts[0].empty() || parts[0] == "?" || parts[0] == ".") {
        return unsafe(target, "a device path");
    }
    // The host must be the guard's own computer, compared case-insensitively.
    if (!platform::iequals(parts[0], m_host)) {
        return unsafe(target, "a path on another computer");
    }
    const std::string_view share = parts.size() > 1 ? parts[1] : std::string_view();
    const bool letter = share.size() == 2 && share[1] == '$' &&
                        ((share[0] >= 'A' && share[0] <= 'Z') || (share[0] >= 'a' && share[0] <= 'z'));
    if (!letter) {
        return unsafe(target, "not on a drive's administrative share");
    }
    out = SharePlace{std::string(parts[0]), platform::to_upper(share.substr(0, 1))[0], {}};
    // Trailing separators are trimmed, so in "...\dir\" the last name is dir; that matters for
    // is_last below.
    std::size_t last = parts.size();
    while (last > 2 && parts[last - 1].empty()) {
        --last;
    }
    for (std::size_t i = 2; i < last; ++i) {
        const std::string_view name = parts[i];
        // Empty parts from doubled separators are skipped.
        if (name.empty()) {
            continue;
        }
        if (name == "." || name == "..") {
            return unsafe(target, "it climbs with \"" + std::string(name) + "\"");
        }
        const bool is_last = i + 1 == last;
        // A wildcard is allowed only in the last name, and only when the caller judges a pattern.
        if (has_wildcard(name) && !(is_last && last_is_pattern)) {
            return unsafe(target, "a wildcard in a folder's name");
        }
        std::string plain(name);
        // Wildcards are replaced with 'x' so that the rest of the name is still judged: "*.exe" is
        // checked as "x.exe".
        std::replace_if(
            plain.begin(), plain.end(), [](char c) { return c == '*' || c == '?'; }, 'x');
        if (!is_plain_windows_name(plain)) {
            return unsafe(target, "\"" + std::string(name) +
                                      "\" is no plain Windows name (a device, a stream, a trailing dot or blank)");
        }
        // The name is kept as written, wildcards included.
        out.names.emplace_back(name);
    }
    return std::nullopt;
}

std::optional<Refusal> RemovalGuard::protected_folder(const SharePlace& place, std::string_view path,
                                                      bool wildcard_inside) const
{
    if (place.names.empty()) {
        return protected_place(std::string(path), what_of(PlaceKind::DriveRoot));
    }
    for (const Folder& folder : m_folders) {
        if (!platform::iequals(folder.place.host, place.host) || folder.place.drive != place.drive) {
            continue;
        }
        // An entry matches its folder exactly, or, when it covers children, exactly one name
        // deeper; any deeper path is not matched by it.
        const std::size_t depth = folder.place.names.size() + (folder.children ? 1 : 0);
        if (place.names.size() != depth || !same_names(folder.place.names, place.names, folder.place.names.size())) {
            continue;
        }
        // A pattern inside a protected folder passes unless the entry is flagged NoWildcardInside;
        // a plain path is always refused.
        if (!wildcard_inside || (folder.flags & place::NoWildcardInside) != 0) {
            return protected_place(std::string(path), folder.what);
        }
    }
    return std::nullopt;
}

std::optional<Refusal> RemovalGuard::folder_delete(std::string_view share_path) const
{
    SharePlace place;
    if (auto refusal = read(share_path, false, place)) {
        return refusal;
    }
    for (const std::string& name : place.names) {
        // A short name could stand for a protected folder that the table writes in full, so any
        // short name in a folder path is refused.
        if (looks_like_short_name(name)) {
            return unsafe(std::string(share_path), "\"" + name + "\" may be the short name of another folder");
        }
    }
    return protected_folder(place, share_path, false);
}

std::optional<Refusal> RemovalGuard::file_delete(std::string_view share_path) const
{
    SharePlace place;
    if (auto refusal = read(share_path, false, place)) {
        return refusal;
    }
    // The place includes the file's own name, so a file is refused when its path is a protected
    // place itself or a covered child of one.
    if (auto refusal = protected_folder(place, share_path, false)) {
        return refusal;
    }
    return component_file(place, share_path);
}

std::optional<Refusal> RemovalGuard::component_file(const SharePlace& place, std::string_view path) const
{
    // Only the last name, the file's own, is compared with the table's component names.
    const ProtectedPlace* component = place.names.empty() ? nullptr : component_entry(place.names.back());
    if (component == nullptr) {
        return std::nullopt;
    }
    const std::string& name = place.names.back();
    if (m_component_folders.empty()) {
        // Without the computer's folders no place can be told from the system folder.
        return protected_place(std::string(path), what_of(PlaceKind::ProgramName));
    }
    // Only the folders above the file are checked for short names; a short file name is simply not
    // a component name.
    for (std::size_t i = 0; i + 1 < place.names.size(); ++i) {
        if (looks_like_short_name(place.names[i])) {
            return unsafe(std::string(path),
                          "\"" + place.names[i] + "\" may be the short name of the folder of a Windows component");
        }
    }
    const std::size_t depth = place.names.size() - 1;
    for (const ComponentFolder& folder : m_component_folders) {
        // The file must sit directly in the component folder, with the same host and drive. An
        // empty folder name matches any component.
        if (platform::iequals(folder.place.host, place.host) && folder.place.drive == place.drive &&
            folder.place.names.size() == depth && same_names(folder.place.names, place.names, depth) &&
            (folder.name.empty() || platform::iequals(folder.name, name))) {
            return protected_place(std::string(path), std::string(component->what) + " in " + std::string(folder.what));
        }
    }
    return std::nullopt;
}

std::optional<Refusal> RemovalGuard::file_pattern(std::string_view share_pattern) const
{
    SharePlace place;
    if (auto refusal = read(share_pattern, true, place)) {
        return refusal;
    }
    // "\\h\C$" without any name is the drive root.
    if (place.names.empty()) {
        return protected_place(std::string(share_pattern), what_of(PlaceKind::DriveRoot));
    }
    // The pattern is dropped, so the folder checks apply to the folder that holds the matches;
    // "\\h\C$\*.exe" leaves no names and is refused as the drive root.
    place.names.pop_back();
    for (const std::string& name : place.names) {
        if (looks_like_short_name(name)) {
            return unsafe(std::string(share_pattern), "\"" + name + "\" may be the short name of another folder");
        }
    }
    return protected_folder(place, share_pattern, true);
}

std::optional<Refusal> RemovalGuard::key_delete(RegistryRoot root, std::string_view key) const
{
    const std::string target = registry_item_text(root, key);
    const auto canonical = canonical_key(root, key);
    // Refused here: the HKEY_USERS root or a hive itself (canonical_key() gives nothing), an empty
    // key, and any key one level deep outside the classes, such as HKLM\SOFTWARE. A class of depth
    // 1 goes on to the checks below.
    if (!canonical || canonical->parts.empty() ||
        (canonical->view != KeyView::Classes && canonical->parts.size() == 1)) {
        return protected_place(target, "a registry root or a key of depth 1");
    }
    for (const std::string& part : canonical->parts) {
        if (part.find_first_of("*?") != std::string::npos) {
            return unsafe(target, "a wildcard in a key's name");
        }
    }
    // A class directly named like an extension, such as ".exe", is always refused.
    if (canonical->view == KeyView::Classes && canonical->parts.size() == 1 && canonical->parts[0].starts_with('.')) {
        return protected_place(target, what_of(PlaceKind::ExtensionClass));
    }
    for (const ProtectedPlace& entry : protected_places()) {
        if ((entry.kind == PlaceKind::Key || entry.kind == PlaceKind::ClassKey) &&
            entry_fits_view(entry, canonical->view) && entry_names_key(entry, *canonical)) {
            return protected_place(target, entry.what);
        }
    }
    return std::nullopt;
}

std::optional<Refusal> RemovalGuard::value_delete(RegistryRoot root, std::string_view key, std::string_view name) const
{
    const auto canonical = canonical_key(root, key);
    // A key that cannot be made canonical has no value entries to meet, so nothing is refused.
    if (!canonical) {
        return std::nullopt;
    }
    for (const ProtectedPlace& entry : protected_places()) {
        if (entry.kind == PlaceKind::Value && entry_fits_view(entry, canonical->view) &&
            entry_names_key(entry, *canonical) && platform::iequals(entry.name, name)) {
            return protected_place(registry_item_text(root, key) + " -> " + std::string(name), entry.what);
        }
    }
    return std::nullopt;
}

std::optional<Refusal> RemovalGuard::process(std::string_view name) const
{
    // A process is refused only by its name being a Windows component's, wherever its file is.
    if (const ProtectedPlace* entry = component_entry(name)) {
        return protected_place(std::string(name), entry->what);
    }
    return std::nullopt;
}

bool is_windows_component(std::string_view name)
{
    return component_entry(name) != nullptr;
}

} // namespace tarvolo::engine
