#include "engine/removal_line.h"

#include <array>
#include <charconv>

namespace tarvolo::engine {

namespace {

using enum RemovalKind;
using enum RegistryRoot;
using enum ArgumentShape;

constexpr std::array<RemovalTag, 34> Tags{{
    {"[HKCU_KEY]", DeleteKey, CurrentUser, One},
    {"[HKLM_KEY]", DeleteKey, LocalMachine, One},
    {"[HKCR_KEY]", DeleteKey, ClassesRoot, One},
    {"[HKUS_KEY]", DeleteKey, Users, One},
    {"[HKCU_KEY_VALUE]", DeleteValue, CurrentUser, KeyValue},
    {"[HKLM_KEY_VALUE]", DeleteValue, LocalMachine, KeyValue},
    {"[HKCR_KEY_VALUE]", DeleteValue, ClassesRoot, KeyValue},
    {"[HKUS_KEY_VALUE]", DeleteValue, Users, KeyValue},
    {"[FILE_DEL]", DeleteFile, None, One},
    {"[DIR_DEL]", DeleteDir, None, One},
    {"[HKCU_ADD-KEY]", AddKey, CurrentUser, One},
    {"[HKLM_ADD-KEY]", AddKey, LocalMachine, One},
    {"[HKCR_ADD-KEY]", AddKey, ClassesRoot, One},
    {"[HKUS_ADD-KEY]", AddKey, Users, One},
    {"[HKCU_ADD-S_VALUE]", AddStringValue, CurrentUser, KeyValueData},
    {"[HKLM_ADD-S_VALUE]", AddStringValue, LocalMachine, KeyValueData},
    {"[HKCR_ADD-S_VALUE]", AddStringValue, ClassesRoot, KeyValueData},
    {"[HKUS_ADD-S_VALUE]", AddStringValue, Users, KeyValueData},
    {"[HKCU_ADD-EXPAND_VALUE]", AddExpandValue, CurrentUser, KeyValueData},
    {"[HKLM_ADD-EXPAND_VALUE]", AddExpandValue, LocalMachine, KeyValueData},
    {"[HKCR_ADD-EXPAND_VALUE]", AddExpandValue, ClassesRoot, KeyValueData},
    {"[HKUS_ADD-EXPAND_VALUE]", AddExpandValue, Users, KeyValueData},
    {"[HKCU_ADD-I_VALUE]", AddDwordValue, CurrentUser, KeyValueData},
    {"[HKLM_ADD-I_VALUE]", AddDwordValue, LocalMachine, KeyValueData},
    {"[HKCR_ADD-I_VALUE]", AddDwordValue, ClassesRoot, KeyValueData},
    {"[HKUS_ADD-I_VALUE]", AddDwordValue, Users, KeyValueData},
    {"[HKCU_REGVALUEWITHREGDATA_DEL]", DeleteValueWithData, CurrentUser, KeyValueData},
    {"[HKLM_REGVALUEWITHREGDATA_DEL]", DeleteValueWithData, LocalMachine, KeyValueData},
    {"[HKCR_REGVALUEWITHREGDATA_DEL]", DeleteValueWithData, ClassesRoot, KeyValueData},
    {"[HKUS_REGVALUEWITHREGDATA_DEL]", DeleteValueWithData, Users, KeyValueData},
    {"[KILL_PROCESS]", KillProcess, None, One},
    {"[REBOOT]", Reboot, None, KeyValue},
    {"[SHUTDOWN]", Shutdown, None, KeyValue},
    {"[DEL_SERVICE]", DeleteService, None, One},
}};

std::string seconds_text(const std::string& written)
{
    const auto number = parse_decimal(written);
    return number ? std::to_string(*number) : written;
}

std::string modified_text(const RemovalLine& line)
{
    return "Registry value modified in key : " + line.target + " in value -> " + line.value_name + " with data -> " +
           line.data;
}

} // namespace

std::span<const RemovalTag> removal_tags()
{
    return Tags;
}

RemovalLine parse_removal_line(std::string_view line)
{
    RemovalLine parsed;
    for (const RemovalTag& entry : Tags) {
        const std::size_t at = line.find(entry.tag);
        if (at == std::string_view::npos) {
            continue;
        }
        parsed.kind = entry.kind;
        parsed.root = entry.root;
        parsed.tag = entry.tag;
        parsed.tag_at_start = at == 0;
        LineArguments args = split_line_arguments(line, entry.tag.size(), entry.shape);
        parsed.target = std::move(args.first);
        parsed.value_name = std::move(args.second);
        parsed.data = std::move(args.third);
        parsed.has_value_marker = args.has_value_marker;
        parsed.has_data_marker = args.has_data_marker;
        break;
    }
    return parsed;
}

std::optional<std::uint32_t> parse_decimal(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::string removal_report(const RemovalLine& line, RemovalOutcome outcome)
{
    if (outcome == RemovalOutcome::OnReboot) {
        switch (line.kind) {
        case DeleteFile:
            return "File is locked and will be deleted on next reboot : " + line.target;
        case DeleteDir:
            return "Directory deleted on next reboot : " + line.target;
        default:
            return {};
        }
    }
    if (outcome == RemovalOutcome::Absent) {
        return {};
    }
    if (outcome == RemovalOutcome::Failed) {
        return line.kind == DeleteService ? "Failed to Delete Service : " + line.target : std::string();
    }
    switch (line.kind) {
    case DeleteKey:
        return "Registry key removed : " + line.target;
    case DeleteValue:
        return "Registry value removed : " + line.target + " -> " + line.value_name;
    case DeleteFile:
        return "File deleted : " + line.target;
    case DeleteDir:
        return "Directory deleted : " + line.target;
    case AddKey:
        return "Registry key created : " + line.target;
    case AddStringValue:
    case AddExpandValue:
    case AddDwordValue:
        return modified_text(line);
    case DeleteValueWithData:
        return "Registry value deleted : " + line.target + " in value -> " + line.value_name;
    case KillProcess:
        return "Running process terminated successfully : " + line.target;
    case Reboot:
        return "Reboot in : " + seconds_text(line.target) + " seconds";
    case Shutdown:
        return "Shutdown in : " + seconds_text(line.target) + " seconds";
    case DeleteService:
        return "Delete Service : " + line.target;
    case Unknown:
        break;
    }
    return {};
}

} // namespace tarvolo::engine
