/*
 * Plants one definition row's threat on a host spec so that the row's detection script finds it.
 * Only the first line of the detection script (`exists_list`) is used. Its path or registry target
 * is translated to this host, and the code adds the file it tests (a shortcut with its target
 * program, a program image or a data file), or a folder, key, value or Uninstall entry. The
 * removal script (`action_list`) then supplies kill-process and delete-service lines, which become
 * running processes and services whose program files are added too. `Planter` records each added
 * item in order for the `PlantResult`. It remembers the planted file or folder so that later
 * programs are placed beside it.
 */
#include "labtool/planter.h"

#include <optional>

#include "engine/detection_line.h"
#include "engine/removal_line.h"
#include "engine/script_text.h"
#include "labtool/host_folders.h"
#include "labtool/random.h"
#include "labtool/shortcut_writer.h"
#include "orv/wildcard.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/version_resource.h"

namespace tarvolo::labtool {

namespace {

using engine::DetectionKind;
using engine::DetectionLine;
using engine::RegistryRoot;
using engine::RemovalKind;

// The arguments of the removal script's lines of one kind (and root), read by the engine's parser.
std::vector<std::string> removal_arguments(std::string_view action_list, RemovalKind kind,
                                           RegistryRoot root = RegistryRoot::None)
{
    // Returns the targets of the removal lines of one kind and root, in script order. A line
    // counts only when its tag stands at its start and it names a target. File, folder, process
    // and service lines carry no registry root, hence the None default.
    std::vector<std::string> out;
    for (const std::string& text : engine::split_script_lines(action_list)) {
        const engine::RemovalLine line = engine::parse_removal_line(text);
        if (line.kind == kind && line.root == root && line.tag_at_start && !line.target.empty()) {
            out.push_back(line.target);
        }
    }
    return out;
}

// Takes pattern first and text second, the reverse of the OrvIsMatchingText order it forwards to.
bool wildcard_match(std::string_view pattern, std::string_view text)
{
    return orv::OrvIsMatchingText(text, pattern);
}

// The part after the last backslash: "C:\a\b.exe" gives "b.exe", and a path with no backslash is
// returned whole.
std::string file_name_of(const std::string& path)
{
    const auto cut = path.rfind('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Everything before the last backslash: "C:\a\b.exe" gives "C:\a". A bare name gives an empty
// string, not ".".
std::string folder_of(const std::string& path)
{
    const auto cut = path.rfind('\\');
    return cut == std::string::npos ? std::string{} : path.substr(0, cut);
}

// Cuts at the last dot only, so "setup.tar.gz" gives "setup.tar". A name without a dot is returned
// whole.
std::string stem_of(const std::string& file)
{
    const auto dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// A case-insensitive suffix test, so "X.EXE" counts while "x.exe.txt" does not.
bool is_program_image(const std::string& path)
{
    for (const char* ext : {".exe", ".dll", ".sys", ".scr", ".ocx", ".cpl", ".com"}) {
        if (platform::iends_with(path, ext)) {
            return true;
        }
    }
    return false;
}

// A maker's name for the threat's files: the middle part of "Type.Name.Variant", or the name.
std::string maker_of(const std::string& threat)
{
    const auto first = threat.find('.');
    if (first == std::string::npos) {
        return threat;
    }
    const auto second = threat.find('.', first + 1);
    return threat.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

// Builds a PE image whose version resource is derived from the threat and file names. The version
// is 1.M.B.0, with M = stable_hash(threat) % 10 (0..9) and B = stable_hash(file) % 4000. The
// company, description and product strings are all the maker part of the threat name.
std::vector<std::uint8_t> program_bytes(const std::string& threat, const std::string& file)
{
    platform::VersionSpec version;
    version.major = 1;
    version.minor = static_cast<std::uint16_t>(stable_hash(threat) % 10);
    version.build = static_cast<std::uint16_t>(stable_hash(file) % 4000);
    const std::string text = "1." + std::to_string(version.minor) + "." + std::to_string(version.build) + ".0";
    version.strings = {{"CompanyName", maker_of(threat) + " Software"},
                       {"FileDescription", maker_of(threat)},
                       {"FileVersion", text},
                       {"InternalName", stem_of(file)},
                       {"OriginalFilename", file},
                       {"ProductName", maker_of(threat)},
                       {"ProductVersion", text}};
    return platform::build_pe_with_version(version);
}

// A concrete name for a wildcard part: "*" becomes a short token, "?" one character.
std::string concrete_name(const std::string& pattern, std::uint64_t seed)
{
    // The token is the six lowest hex digits of the seed, lowest first: for seed 0xABCDEF it is
    // "fedcba", so "*.exe" becomes "fedcba.exe". Each "?" takes the next digit from the lowest
    // upward, wrapping after 16: "x?.dll" becomes "xf.dll". Any other character is copied.
    static const char* hex = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 6; ++i) {
        token.push_back(hex[(seed >> (4 * i)) & 15]);
    }
    std::string out;
    std::size_t next = 0;
    for (const char c : pattern) {
        if (c == '*') {
            out += token;
        } else if (c == '?') {
            out.push_back(hex[(seed >> (4 * (next++ % 16))) & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// A text that the pattern matches, preferring one of the candidates (real paths of the threat).
std::optional<std::string> text_for_pattern(const std::string& pattern, const std::vector<std::string>& candidates,
                                            const std::string& windows_dir)
{
    // Candidates are tried in order and the first one the pattern matches wins, so a file the
    // removal script deletes is preferred over made-up text.
    for (const auto& c : candidates) {
        if (wildcard_match(pattern, c)) {
            return c;
        }
    }
    // Otherwise the text is built character by character. "*" adds nothing, except a leading "*\"
    // becomes the Windows folder, so "*\x.exe" gives "C:\Windows\x.exe". "?" becomes 'a', and a
    // [set] becomes its first match from a-z, 0-9 and '_'.
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '*') {
            if (i == 0 && pattern.size() > 1 && pattern[1] == '\\') {
                out += windows_dir;
            }
        } else if (c == '?') {
            out.push_back('a');
        } else if (c == '[') {
            const auto close = pattern.find(']', i + 1);
            if (close == std::string::npos) {
                // An unclosed bracket, or a set with no match in the alphabet below, means no text
                // can be built.
                return std::nullopt;
            }
            const std::string set = pattern.substr(i + 1, close - i - 1);
            bool chosen = false;
            for (const char candidate : std::string("abcdefghijklmnopqrstuvwxyz0123456789_")) {
                if (wildcard_match("[" + set + "]", std::string(1, candidate))) {
                    out.push_back(candidate);
                    chosen = true;
                    break;
                }
            }
            if (!chosen) {
                return std::nullopt;
            }
            i = close;
        } else {
            out.push_back(c);
        }
    }
    // The built text is checked against the pattern once more, and nothing is returned unless it
    // matches.
    if (!wildcard_match(pattern, out)) {
        return std::nullopt;
    }
    return out;
}

// Removes every leading backslash, not just one, so "\\SOFTWARE\X" gives "SOFTWARE\X".
std::string strip_leading_backslash(std::string key)
{
    while (!key.empty() && key.front() == '\\') {
        key.erase(0, 1);
    }
    return key;
}

// Plants one row on one host in a single run() call, which moves the collected items out of the
// object. It keeps references to the spec and the row, so both must outlive it; plant_definition
// uses a temporary for this.
class Planter
{
public:
    Planter(HostSpec& spec, const DefinitionRow& row) : m_spec(spec), m_row(row), m_folders(spec) {}

    PlantResult run();

private:
    // A failed result carries the reason and `host_specific`. The flag is set when the failure
    // comes from this host's state, such as having no logged-on user, so another host may still
    // succeed.
    PlantResult fail(std::string reason, bool host_specific = false)
    {
        PlantResult r;
        r.reason = std::move(reason);
        r.host_specific = host_specific;
        return r;
    }
    // A hive and key path for a registry line; nullptr with `why` when it cannot be planted.
    platform::lab::Hive* registry_target(const DetectionLine& line, std::string& key, std::string& root,
                                         std::string& why, bool& host_specific);
    void add_file(const std::string& path, std::vector<std::uint8_t> bytes);
    std::string ensure_program(const std::string& path);
    // Paths of the removal script's file deletions that translate on this host.
    std::vector<std::string> deleted_files();
    std::vector<std::string> deleted_folders();
    std::string home_folder();
    void plant_processes();
    void plant_services();

    HostSpec& m_spec;
    const DefinitionRow& m_row;
    HostFolders m_folders;
    std::vector<PlantedItem> m_items;
    // Set by the FileExists and DirExists cases respectively. home_folder reads them so that later
    // programs land beside the tested item.
    std::string m_planted_file;
    std::string m_planted_folder;
};

// Paths are compared without regard to case, so a file the host already holds, in any spelling, is
// kept unchanged and is not recorded as a planted item.
void Planter::add_file(const std::string& path, std::vector<std::uint8_t> bytes)
{
    for (const auto& [existing, content] : m_spec.files) {
        if (platform::iequals(existing, path)) {
            return; // never overwrite what the host already holds
        }
    }
    m_spec.add_file(path, std::move(bytes));
    m_items.push_back({"file", "", path, "", ""});
}

// Respells the path as the host spells it, adds a version-stamped program there unless a file
// already exists, and returns the respelled path for callers to use.
std::string Planter::ensure_program(const std::string& path)
{
    const std::string spelled = spelled_as_on_host(m_spec, path);
    add_file(spelled, program_bytes(m_row.name, file_name_of(spelled)));
    return spelled;
}

// Recomputed on each call. Arguments with wildcards and ones the host cannot translate are
// skipped.
std::vector<std::string> Planter::deleted_files()
{
    std::vector<std::string> out;
    for (const auto& arg : removal_arguments(m_row.action_list, RemovalKind::DeleteFile)) {
        std::string why;
        if (arg.find_first_of("*?") != std::string::npos) {
            continue;
        }
        if (auto path = m_folders.translate(arg, why)) {
            out.push_back(spelled_as_on_host(m_spec, *path));
        }
    }
    return out;
}

// Unlike deleted_files, wildcard arguments are not filtered out here; they are kept if translation
// accepts them.
std::vector<std::string> Planter::deleted_folders()
{
    std::vector<std::string> out;
    for (const auto& arg : removal_arguments(m_row.action_list, RemovalKind::DeleteDir)) {
        std::string why;
        if (auto path = m_folders.translate(arg, why)) {
            out.push_back(spelled_as_on_host(m_spec, *path));
        }
    }
    return out;
}

// Where the threat keeps its programs on this host.
std::string Planter::home_folder()
{
    // Priority: the planted folder, then the planted file's folder, then the first folder the
    // removal script deletes. Last comes %winsys%, or WINDOWS_DIR\System32 when that cannot be
    // resolved.
    if (!m_planted_folder.empty()) {
        return m_planted_folder;
    }
    if (!m_planted_file.empty()) {
        return folder_of(m_planted_file);
    }
    if (const auto folders = deleted_folders(); !folders.empty()) {
        return folders.front();
    }
    return m_folders.folder("%winsys%").value_or(m_spec.windows_dir() + "\\System32");
}

platform::lab::Hive* Planter::registry_target(const DetectionLine& line, std::string& key, std::string& root,
                                              std::string& why, bool& host_specific)
{
    // Sets `key`, `root` and the returned hive together. A nullptr return comes with a reason in
    // `why`, and `host_specific` is set when another host could succeed.
    key = strip_leading_backslash(line.target);
    if (key.empty()) {
        why = "the line names no key (an empty key is never found)";
        return nullptr;
    }
    switch (line.root) {
    case RegistryRoot::LocalMachine:
        root = "HKLM";
        return m_spec.hklm.get();
    // HKCR is planted in HKLM below SOFTWARE\Classes, so "\.xyz" becomes
    // HKLM\SOFTWARE\Classes\.xyz.
    case RegistryRoot::ClassesRoot:
        root = "HKLM";
        key = "SOFTWARE\\Classes\\" + key;
        return m_spec.hklm.get();
    case RegistryRoot::CurrentUser: {
        // Needs both a logged-on user and a loaded hive for that user's SID.
        if (!m_spec.config.logged_on || m_spec.user_hives.count(m_spec.config.logged_on->sid) == 0) {
            why = "needs a logged-on user for its HKCU key";
            host_specific = true;
            return nullptr;
        }
        root = "HKU";
        const auto& sid = m_spec.config.logged_on->sid;
        auto* hive = m_spec.user_hives.at(sid).get();
        // The SID is put in front of the key so the recorded item reads as an HKEY_USERS path;
        // run() strips it again for the hive's own path.
        key = sid + "\\" + key;
        return hive;
    }
    case RegistryRoot::Users: {
        // The first part of the key is the SID. Loaded hives are matched without regard to case,
        // but the key keeps the line's own spelling.
        const auto cut = key.find('\\');
        const std::string sid = key.substr(0, cut);
        for (auto& [loaded, hive] : m_spec.user_hives) {
            if (platform::iequals(loaded, sid)) {
                root = "HKU";
                return hive.get();
            }
        }
        why = "HKEY_USERS\\" + sid + " is not a loaded hive on this host";
        host_specific = true;
        return nullptr;
    }
    case RegistryRoot::None:
        break;
    }
    why = "the line has no registry root";
    return nullptr;
}

PlantResult Planter::run()
{
    // Only the first detection line is planted; any further lines are never looked at.
    const auto lines = engine::split_script_lines(m_row.exists_list);
    if (lines.empty()) {
        return fail("the detection script is empty");
    }
    const DetectionLine line = engine::parse_detection_line(lines.front());
    // MD5 and file-version tests are refused, as are lines the parser cannot classify.
    if (line.kind == DetectionKind::Unknown || line.kind == DetectionKind::Md5File ||
        line.kind == DetectionKind::FileVersion) {
        return fail("the first detection line has no test that can be made true");
    }
    if (!line.tag_at_start) {
        return fail("the tag of the first detection line does not stand at its start");
    }
    // These kinds test a named value, so the line must carry its [VALUE] part; the two data kinds
    // also need [DATA].
    const bool needs_value = line.kind == DetectionKind::RegValueExists || line.kind == DetectionKind::RegStringData ||
                             line.kind == DetectionKind::RegValueWithData || line.kind == DetectionKind::AppInUninstall;
    if (needs_value && !line.has_value_marker) {
        return fail("the first detection line lacks its [VALUE] part");
    }
    if ((line.kind == DetectionKind::RegStringData || line.kind == DetectionKind::RegValueWithData) &&
        !line.has_data_marker) {
        return fail("the first detection line lacks its [DATA] part");
    }

    std::string why;
    bool host_specific = false;
    switch (line.kind) {
    case DetectionKind::FileExists: {
        auto path = m_folders.translate(line.target, why, &host_specific);
        if (!path) {
            return fail(why, host_specific);
        }
        const std::string folder = folder_of(*path);
        // Only the file name may hold wildcards; a wildcard in a folder part gives no single place
        // to plant.
        if (folder.find_first_of("*?") != std::string::npos) {
            return fail("wildcards stand outside the last part of the path");
        }
        // The seed combines the host and threat names, so each host gets its own concrete name
        // while a rerun on the same host gives the same one.
        const std::string name = concrete_name(file_name_of(*path), stable_hash(m_spec.config.name + "|" + m_row.name));
        m_planted_file = spelled_as_on_host(m_spec, folder + "\\" + name);
        // For a shortcut, the target is the first .exe among the deleted files. Without one it is
        // HOME\STEM.exe, so "Foo.lnk" points to "Foo.exe" in the threat's home folder.
        if (platform::iends_with(name, ".lnk")) {
            const auto files = deleted_files();
            std::string target;
            for (const auto& f : files) {
                if (platform::iends_with(f, ".exe")) {
                    target = f;
                    break;
                }
            }
            if (target.empty()) {
                target = home_folder() + "\\" + stem_of(name) + ".exe";
            }
            // The shortcut is what the line tests, so it is the first item; its target follows.
            target = spelled_as_on_host(m_spec, target);
            Shortcut link;
            link.target = target;
            link.working_dir = folder_of(target);
            link.description = maker_of(m_row.name);
            add_file(m_planted_file, write_shortcut(link));
            ensure_program(target);
        } else if (is_program_image(name)) {
            add_file(m_planted_file, program_bytes(m_row.name, name));
        } else {
            const std::string text = maker_of(m_row.name) + " data\r\n";
            add_file(m_planted_file, std::vector<std::uint8_t>(text.begin(), text.end()));
        }
        break;
    }
    case DetectionKind::DirExists: {
        auto path = m_folders.translate(line.target, why, &host_specific);
        if (!path) {
            return fail(why, host_specific);
        }
        if (path->find_first_of("*?") != std::string::npos) {
            return fail("a folder test takes no wildcards");
        }
        m_planted_folder = spelled_as_on_host(m_spec, *path);
        m_spec.add_folder(m_planted_folder);
        m_items.push_back({"folder", "", m_planted_folder, "", ""});
        // A small settings file is added so the folder holds something.
        const std::string text = "[" + maker_of(m_row.name) + "]\r\nchannel=7\r\n";
        add_file(m_planted_folder + "\\settings.ini", std::vector<std::uint8_t>(text.begin(), text.end()));
        break;
    }
    case DetectionKind::RegKeyExists:
    case DetectionKind::RegValueExists:
    case DetectionKind::RegStringData:
    case DetectionKind::RegValueWithData: {
        std::string key, root;
        auto* hive = registry_target(line, key, root, why, host_specific);
        if (hive == nullptr) {
            return fail(why, host_specific);
        }
        // The hive's own paths are below its root; HKEY_USERS paths start with the SID.
        const std::string hive_key = root == "HKU" ? key.substr(key.find('\\') + 1) : key;
        if (root == "HKU" && key.find('\\') == std::string::npos) {
            return fail("the line names a whole user hive, not a key in it");
        }
        if (line.kind == DetectionKind::RegKeyExists) {
            // A key test only needs the key path to exist; no value is written.
            hive->ensure(hive_key);
            m_items.push_back({"key", root, key, "", ""});
            break;
        }
        if (line.value_name.empty()) {
            return fail("the line names no value (an empty value name is never found)");
        }
        // The files the removal script deletes serve as value data: the first one for a plain
        // value test, or the first one a data pattern matches.
        std::vector<std::string> candidates = deleted_files();
        std::string data;
        if (line.kind == DetectionKind::RegStringData) {
            if (line.data.empty()) {
                return fail("the line names no data (empty data is never matched)");
            }
            data = line.data;
        } else if (line.kind == DetectionKind::RegValueWithData) {
            const auto text = text_for_pattern(line.data, candidates, m_spec.windows_dir());
            if (!text) {
                return fail("no text matches the data pattern \"" + line.data + "\"");
            }
            data = *text;
        } else {
            // A bare value test accepts any data, so the first deleted file is used, or "1" when
            // the script deletes no file.
            data = candidates.empty() ? std::string("1") : candidates.front();
        }
        hive->set_string(hive_key, line.value_name, data);
        m_items.push_back({"value", root, key, line.value_name, data});
        break;
    }
    case DetectionKind::AppInUninstall: {
        if (line.target.empty()) {
            return fail("the line names no program");
        }
        std::string key;
        // The key name comes from the first HKLM key deletion that contains "\Uninstall\", taking
        // the text after it (that marker is 11 characters long). For example,
        // "...\Uninstall\FooApp" gives "FooApp".
        for (const auto& arg :
             removal_arguments(m_row.action_list, RemovalKind::DeleteKey, RegistryRoot::LocalMachine)) {
            const auto at = platform::ifind(arg, "\\Uninstall\\");
            if (at != std::string::npos) {
                key = arg.substr(at + 11);
                break;
            }
        }
        // A missing name, or one with deeper parts, falls back to the program name with each
        // backslash turned into '_'.
        if (key.empty() || key.find('\\') != std::string::npos) {
            key.clear();
            for (const char c : line.target) {
                key.push_back(c == '\\' ? '_' : c);
            }
        }
        // The line's value part is passed as the entry's version.
        m_spec.add_uninstall_entry(key, line.target, line.value_name);
        const std::string path = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key;
        m_spec.hklm->set_string(path, "Publisher", maker_of(m_row.name) + " Software");
        m_items.push_back({"uninstall", "HKLM", path, line.target, line.value_name});
        break;
    }
    default:
        break;
    }

    // Run after the tested item so home_folder can use the planted file or folder, and so the
    // result lists the tested item first.
    plant_processes();
    plant_services();
    PlantResult result;
    result.planted = true;
    result.line = lines.front();
    result.items = std::move(m_items);
    return result;
}

void Planter::plant_processes()
{
    // Names holding path separators or wildcards are skipped, since they give no single process
    // name.
    for (const auto& name : removal_arguments(m_row.action_list, RemovalKind::KillProcess)) {
        if (name.find_first_of("\\/*?") != std::string::npos) {
            continue;
        }
        std::string image;
        // The loop does not stop at a match, so the last deleted file with that name wins.
        for (const auto& f : deleted_files()) {
            if (platform::iequals(file_name_of(f), name)) {
                image = f;
            }
        }
        if (image.empty() && platform::iequals(file_name_of(m_planted_file), name)) {
            image = m_planted_file;
        }
        if (image.empty()) {
            image = home_folder() + "\\" + name;
        }
        image = ensure_program(image);
        bool running = false;
        // A process with the same name and image, compared without regard to case, counts as
        // already running and is not added twice.
        for (const auto& p : m_spec.processes) {
            running = running || (platform::iequals(p.name, name) && platform::iequals(p.path, image));
        }
        if (running) {
            continue;
        }
        // A program below the user's profile runs as that user; elsewhere it runs as a service would.
        const auto& user = m_spec.config.logged_on;
        const bool in_profile = user && platform::istarts_with(image, m_spec.profiles_dir() + "\\" + user->user + "\\");
        if (in_profile) {
            m_spec.add_process(file_name_of(image), image, user->user, user->domain);
        } else {
            m_spec.add_process(file_name_of(image), image);
        }
        m_items.push_back({"process", "", image, file_name_of(image), ""});
    }
}

void Planter::plant_services()
{
    // Names with path separators are skipped. A service name the host already has, compared
    // without regard to case, is left as the host has it.
    for (const auto& name : removal_arguments(m_row.action_list, RemovalKind::DeleteService)) {
        if (name.find_first_of("\\/") != std::string::npos) {
            continue;
        }
        bool exists = false;
        for (const auto& s : m_spec.services) {
            exists = exists || platform::iequals(s.name, name);
        }
        if (exists) {
            continue;
        }
        // Its program: a deleted file named like the service, else one in the system folder, else
        // one in the threat's own folder.
        std::string binary;
        const std::string system = m_folders.folder("%winsys%").value_or("");
        // A .exe whose stem equals the service name wins at once. Failing that, the first .exe in
        // the system folder is kept as a fallback while the search goes on.
        for (const auto& f : deleted_files()) {
            if (!platform::iends_with(f, ".exe")) {
                continue;
            }
            if (platform::iequals(stem_of(file_name_of(f)), name)) {
                binary = f;
                break;
            }
            if (binary.empty() && !system.empty() && platform::iequals(folder_of(f), system)) {
                binary = f;
            }
        }
        if (binary.empty()) {
            binary = home_folder() + "\\" + name + ".exe";
        }
        binary = ensure_program(binary);
        platform::lab::ServiceConfigEntry service;
        service.name = name;
        service.display_name = name;
        // A path with a space is quoted, as a service command line needs.
        service.binary_path = binary.find(' ') == std::string::npos ? binary : "\"" + binary + "\"";
        // 0x10 and 2 are the Windows values for a service in its own process and for automatic
        // start.
        service.type = 0x10;
        service.start_type = 2;
        service.state = "running";
        service.stop_ms = 300;
        service.wait_hint_ms = 1000;
        m_spec.add_service(service);
        m_items.push_back({"service", "", binary, name, ""});
    }
}

} // namespace

// The definition-level entry point: a fresh Planter for each call, so no state carries over from
// one row or host to the next.
PlantResult plant_definition(HostSpec& spec, const DefinitionRow& row)
{
    return Planter(spec, row).run();
}

} // namespace tarvolo::labtool
