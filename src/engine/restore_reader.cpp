#include "engine/restore_reader.h"

#include <system_error>

#include "engine/quarantine.h"
#include "engine/quarantine_names.h"
#include "orv/regfile_parser.h"
#include "orv/wildcard.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace tarvolo::engine {

namespace fs = std::filesystem;

namespace {

struct RootTag
{
    std::string_view tag;
    platform::RootKey root;
};

constexpr RootTag kRootTags[] = {
    {"HKCU", platform::RootKey::CurrentUser},
    {"HKLM", platform::RootKey::LocalMachine},
    {"HKCR", platform::RootKey::ClassesRoot},
    {"HKUS", platform::RootKey::Users},
};

std::string dots(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        out += c == '\\' ? '.' : c;
    }
    return out;
}

// The key as its file name spells it, without the leading dots of a leading "\".
std::string dotted(std::string_view key)
{
    const std::string out = dots(key);
    const std::size_t first = out.find_first_not_of('.');
    return first == std::string::npos ? std::string() : out.substr(first);
}

// What a section of a registration file may hold, judged by the item its file name names.
enum class SectionFit
{
    Foreign,   // a key the name does not name
    WholeKey,  // the saved key itself or one below it: any value
    ValueOnly, // the key of a saved value: only that value
};

// The name's item is "key" or "key.value" ("\" written as "."); the section's key must be the
// key itself, one below it, or the key the value's name follows. `value` gets the value's name.
SectionFit section_fit(std::string_view key, std::string_view named, std::string& value)
{
    const std::string section = dotted(key);
    if (section.empty() || named.empty()) {
        return SectionFit::Foreign;
    }
    if (platform::iequals(section, named) || platform::istarts_with(section, std::string(named) + ".")) {
        return SectionFit::WholeKey;
    }
    if (platform::istarts_with(named, section + ".")) {
        value = std::string(named.substr(section.size() + 1));
        return SectionFit::ValueOnly;
    }
    return SectionFit::Foreign;
}

std::string shown(const fs::path& path)
{
    return native_path_text(path);
}

bool is_link(const fs::directory_entry& entry)
{
    std::error_code ec;
    return entry.is_symlink(ec) || ec;
}

} // namespace

bool resolves_within(const fs::path& path, const fs::path& folder)
{
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (ec) {
        return false;
    }
    const fs::path base = fs::canonical(folder, ec);
    if (ec) {
        return false;
    }
    auto inner = real.begin();
    for (auto outer = base.begin(); outer != base.end(); ++outer, ++inner) {
        if (inner == real.end() || *inner != *outer) {
            return false;
        }
    }
    return true;
}

SavedEntries read_saved_files(const fs::path& files_folder, std::stop_token stop)
{
    SavedEntries out;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(files_folder, ec))) {
        if (fs::is_symlink(fs::symlink_status(files_folder, ec))) {
            out.refused.push_back(shown(files_folder) + ": a link");
        }
        return out;
    }
    fs::recursive_directory_iterator it(files_folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (stop.stop_requested()) {
            break;
        }
        const fs::directory_entry& entry = *it;
        auto refuse = [&](const std::string& why) {
            out.refused.push_back(shown(entry.path()) + ": " + why);
            if (entry.is_directory(ec)) {
                it.disable_recursion_pending();
            }
        };
        if (is_link(entry)) {
            refuse("a link");
            continue;
        }
        SavedEntry saved{entry.path(), {}, entry.is_directory(ec)};
        std::vector<std::string> stored;
        for (const fs::path& part : entry.path().lexically_relative(files_folder)) {
            stored.push_back(native_path_text(part));
        }
        if (saved.folder && !stored.empty() && stored.back().starts_with("%>")) {
            continue; // a piece of a long name: the entry below it completes the name
        }
        const auto names = quarantine_unescape_components(stored);
        bool plain = names.has_value() && !names->empty();
        for (std::size_t i = 0; plain && i < names->size(); ++i) {
            plain = is_plain_windows_name((*names)[i]);
        }
        if (!plain) {
            refuse("not a name a Windows path can hold");
            continue;
        }
        saved.names = *names;
        if (!saved.folder && !entry.is_regular_file(ec)) {
            refuse("not a file");
            continue;
        }
        if (!resolves_within(entry.path(), files_folder)) {
            refuse("lies outside the quarantine folder");
            continue;
        }
        out.entries.push_back(std::move(saved));
    }
    return out;
}

SavedEntries read_saved_registry_files(const fs::path& registry_folder)
{
    SavedEntries out;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(registry_folder, ec))) {
        return out;
    }
    // Recursive only for the pieces of long file names; nothing else is kept in folders here.
    fs::recursive_directory_iterator it(registry_folder, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::vector<std::string> stored;
        for (const fs::path& part : entry.path().lexically_relative(registry_folder)) {
            stored.push_back(native_path_text(part));
        }
        if (is_link(entry)) {
            out.refused.push_back(shown(entry.path()) + ": not a registration file of this folder");
            it.disable_recursion_pending();
            continue;
        }
        if (entry.is_directory(ec)) {
            if (stored.empty() || !stored.back().starts_with("%>")) {
                it.disable_recursion_pending();
            }
            continue;
        }
        const auto names = quarantine_unescape_components(stored);
        if (!names || names->size() != 1 || !orv::OrvIsMatchingText((*names)[0], "*.reg")) {
            if (stored.size() == 1 && !orv::OrvIsMatchingText(stored[0], "*.reg")) {
                continue; // not a registration file at all
            }
            out.refused.push_back(shown(entry.path()) + ": not a registration file of this folder");
            continue;
        }
        if (!entry.is_regular_file(ec) || !resolves_within(entry.path(), registry_folder)) {
            out.refused.push_back(shown(entry.path()) + ": not a registration file of this folder");
            continue;
        }
        out.entries.push_back({entry.path(), {(*names)[0]}, false});
    }
    return out;
}

std::optional<std::string> regfile_refusal(std::string_view file_name, std::string_view bytes)
{
    const RootTag* tag = nullptr;
    for (const RootTag& candidate : kRootTags) {
        if (file_name.starts_with(candidate.tag)) {
            tag = &candidate;
        }
    }
    if (tag == nullptr || !platform::iends_with(file_name, ".reg")) {
        return "its name names no registry root";
    }
    std::string_view stem = file_name.substr(tag->tag.size());
    stem.remove_suffix(4);
    const std::string named = dotted(stem);

    std::optional<std::string> refusal;
    auto refuse = [&](std::string why) {
        if (!refusal) {
            refusal = std::move(why);
        }
    };
    orv::TOrvRegFileParser parser{std::string(file_name)};
    parser.SetContinueOnError(true);
    parser.SetOnRootChanged([&](platform::RootKey root) {
        if (root != tag->root) {
            refuse("it writes to another registry root than its name says");
        }
    });
    std::optional<std::string> only_value;
    parser.SetOnKeyChanged([&](const std::string& key) {
        std::string value;
        const SectionFit fit = section_fit(key, named, value);
        if (fit == SectionFit::Foreign) {
            refuse("it writes the key \"" + key + "\", which its name does not name");
        }
        only_value = fit == SectionFit::ValueOnly ? std::optional<std::string>(value) : std::nullopt;
    });
    auto value_written = [&](const std::string& name) {
        if (only_value && !platform::iequals(dots(name), *only_value)) {
            refuse("it writes the value \"" + name + "\", which its name does not name");
        }
    };
    parser.SetOnDeleteKey([&](const std::string& key) { refuse("it deletes the key \"" + key + "\""); });
    parser.SetOnDeleteValue([&](const std::string& name) { refuse("it deletes the value \"" + name + "\""); });
    parser.SetOnDwordValue([&](const std::string& name, std::uint32_t) { value_written(name); });
    parser.SetOnStringValue([&](const std::string& name, const std::string&) { value_written(name); });
    parser.SetOnBinaryValue(
        [&](bool, const std::string& name, const std::vector<std::uint8_t>&, std::uint32_t) { value_written(name); });
    parser.ExecuteContent(bytes);
    return refusal;
}

} // namespace tarvolo::engine
