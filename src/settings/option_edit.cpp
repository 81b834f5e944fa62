#include "settings/option_edit.h"

#include <optional>

#include "platform/text.h"
#include "settings/derived.h"
#include "settings/option_codec.h"

namespace tarvolo::settings {

namespace {

constexpr std::string_view kMasked = "********";

bool is(const OptionDescriptor& option, std::string_view subkey, std::string_view name)
{
    return option.subkey == subkey && option.name == name;
}

bool is_scan_type(const OptionDescriptor& option)
{
    return is(option, kSettingsSubkey, "FileAndRegistryLevelScanning") ||
           is(option, kSettingsSubkey, "RegistryLevelScanning") || is(option, kSettingsSubkey, "FileLevelScanning");
}

bool is_peer_to_peer(const OptionDescriptor& option)
{
    return is(option, kSettingsSubkey, "ScanPEERTOPEERAPP") || is(option, kSettingsSubkey, "ScanPeerToPeer");
}

std::optional<bool> flag_word(std::string_view text)
{
    for (const auto word : {"1", "true", "yes", "on"}) {
        if (platform::iequals(text, word)) {
            return true;
        }
    }
    for (const auto word : {"0", "false", "no", "off"}) {
        if (platform::iequals(text, word)) {
            return false;
        }
    }
    return std::nullopt;
}

// The stored form of what the user typed; empty with `error` set when it is no value of the option.
std::string stored_form(const OptionDescriptor& option, std::string_view text, std::string& error)
{
    const std::string typed = platform::trim(text);
    switch (option.kind) {
    case OptionKind::Flag:
        if (const auto on = flag_word(typed)) {
            return *on ? "1" : "0";
        }
        error = "takes 1 or 0 (true/false, yes/no, on/off)";
        return {};
    case OptionKind::List:
        for (std::size_t i = 0; i < option.items.size(); ++i) {
            if (platform::iequals(typed, option.items[i])) {
                return std::to_string(i);
            }
        }
        return typed;
    case OptionKind::Text:
        for (const auto item : option.items) {
            if (platform::iequals(typed, item)) {
                return std::string(item);
            }
        }
        return std::string(text); // texts are stored as typed
    default:
        return typed;
    }
}

// The rules of the settings window once `option` holds its new value.
void follow_rules(const OptionDescriptor& option, Options& options, OptionEdit& edit)
{
    if (is_scan_type(option) && std::get<FlagField>(option.field)(options)) {
        // One of three radio buttons: choosing one clears the others.
        for (const auto name : {"FileAndRegistryLevelScanning", "RegistryLevelScanning", "FileLevelScanning"}) {
            if (const auto* other = find_option(kSettingsSubkey, name); other != nullptr && other != &option) {
                std::get<FlagField>(other->field)(options) = false;
                edit.changed.push_back(other);
            }
        }
    }
    if (is_peer_to_peer(option)) {
        set_scan_peer_to_peer(options, std::get<FlagField>(option.field)(options));
        for (const auto name : {"ScanPEERTOPEERAPP", "ScanPeerToPeer"}) {
            if (const auto* other = find_option(kSettingsSubkey, name); other != nullptr && other != &option) {
                edit.changed.push_back(other);
            }
        }
    }
}

// What a new value may not be, beyond its kind and range.
std::string refused(const OptionDescriptor& option, const Options& before, const Options& after)
{
    if (is_scan_type(option) && !std::get<FlagField>(option.field)(const_cast<Options&>(after))) {
        if (std::get<FlagField>(option.field)(const_cast<Options&>(before))) {
            return "is the chosen scan type: choose another one (set it to 1) instead";
        }
    }
    if (is(option, kSettingsSubkey, "UpdateScanResult") && after.UpdateScanResult == 0) {
        return "cannot be set to 0: give a value above 0";
    }
    return {};
}

OptionEdit finish(const OptionDescriptor& option, const Options& before, Options& after, Options& options)
{
    OptionEdit edit;
    if (std::string why = refused(option, before, after); !why.empty()) {
        edit.error = option_path(option) + " " + why;
        return edit;
    }
    edit.changed.push_back(&option);
    follow_rules(option, after, edit);
    options = std::move(after);
    return edit;
}

} // namespace

std::string option_path(const OptionDescriptor& option)
{
    return std::string(option.subkey) + "\\" + std::string(option.name);
}

const OptionDescriptor* find_option_named(std::string_view name, std::string& error)
{
    std::string_view subkey;
    if (const auto cut = name.find('\\'); cut != std::string_view::npos) {
        subkey = name.substr(0, cut);
        name = name.substr(cut + 1);
    }
    const OptionDescriptor* found = nullptr;
    std::string candidates;
    for (const auto& option : option_table()) {
        if (!platform::iequals(option.name, name) || (!subkey.empty() && !platform::iequals(option.subkey, subkey))) {
            continue;
        }
        candidates += (candidates.empty() ? "" : ", ") + option_path(option);
        if (found != nullptr) {
            error = "\"" + std::string(name) + "\" names more than one option: " + candidates;
            return nullptr;
        }
        found = &option;
    }
    if (found == nullptr) {
        error = "no option is named \"" + std::string(name) + "\" (see \"settings list\")";
    }
    return found;
}

OptionEdit set_option_text(const OptionDescriptor& option, std::string_view text, Options& options)
{
    OptionEdit edit;
    if (option.kind == OptionKind::Secret) {
        edit.error = option_path(option) + " is a secret: it is read from standard input or an environment variable";
        return edit;
    }
    std::string why;
    const std::string stored = stored_form(option, text, why);
    Options after = options;
    if (why.empty()) {
        const ParseOutcome outcome = parse_stored(option, stored, after);
        if (outcome != ParseOutcome::Ok) {
            why = describe(outcome, option);
        }
    }
    if (!why.empty()) {
        edit.error = option_path(option) + ": \"" + std::string(text) + "\" " + why;
        return edit;
    }
    return finish(option, options, after, options);
}

OptionEdit set_option_secret(const OptionDescriptor& option, Secret secret, Options& options)
{
    OptionEdit edit;
    if (option.kind != OptionKind::Secret) {
        edit.error = option_path(option) + " is no secret";
        return edit;
    }
    std::get<SecretField>(option.field)(options) = std::move(secret);
    edit.changed.push_back(&option);
    return edit;
}

OptionEdit reset_option(const OptionDescriptor& option, Options& options)
{
    Options after = options;
    apply_default(option, after);
    return finish(option, options, after, options);
}

std::string shown_value(const OptionDescriptor& option, const Options& options)
{
    if (option.kind == OptionKind::Secret) {
        return std::get<SecretField>(option.field)(const_cast<Options&>(options)).empty() ? std::string()
                                                                                          : std::string(kMasked);
    }
    const std::string stored = format_stored(option, options);
    if (option.kind == OptionKind::List) {
        const int index = std::get<IntegerField>(option.field)(const_cast<Options&>(options));
        if (index >= 0 && static_cast<std::size_t>(index) < option.items.size()) {
            return stored + " (" + std::string(option.items[static_cast<std::size_t>(index)]) + ")";
        }
    }
    return stored;
}

std::string kind_text(const OptionDescriptor& option)
{
    auto items = [&] {
        std::string out;
        for (const auto item : option.items) {
            out += (out.empty() ? "" : "|") + std::string(item);
        }
        return out;
    };
    switch (option.kind) {
    case OptionKind::Flag:
        return "flag";
    case OptionKind::Integer:
        return "integer " + std::to_string(option.minimum) + ".." + std::to_string(option.maximum);
    case OptionKind::List:
        return "list " + items();
    case OptionKind::Text:
        return option.items.empty() ? "text" : "one of " + items();
    case OptionKind::Secret:
        return "secret";
    }
    return "?";
}

} // namespace tarvolo::settings
