#include "engine/lint_removal.h"

#include "engine/lint_deny_lists.h"

namespace tarvolo::engine::lint {

namespace {

std::string quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

std::string registry_item(RegistryRoot root, std::string_view key, std::string_view value = {})
{
    std::string item(root_tag_name(root));
    item += '\n';
    item += key;
    item += '\n';
    item += value;
    return item;
}

constexpr std::string_view ServicesKey = R"(\SYSTEM\CurrentControlSet\Services\)";

} // namespace

void establish(Established& found, const LintLine& line)
{
    switch (line.shape) {
    case Shape::Path:
        found.folders.insert(line.first);
        if (line.detection == DetectionKind::DirExists) {
            return;
        }
        [[fallthrough]];
    case Shape::FileCheck:
        found.files.insert(line.first);
        if (!lint::has_wildcard(lint::last_part(line.first))) {
            found.file_names.emplace(lint::last_part(line.first));
        }
        return;
    case Shape::Key:
        found.keys.insert(registry_item(line.root, line.first));
        return;
    case Shape::KeyValue:
    case Shape::KeyValueData:
        break;
    default:
        return;
    }
    found.values.insert(registry_item(line.root, line.first, line.second));
    if (line.shape != Shape::KeyValueData) {
        return;
    }
    if (auto name = lint::pattern_file_name(line.third)) {
        found.file_names.insert(*name);
    }
    const std::string_view key = line.first;
    if (line.root == RegistryRoot::LocalMachine && platform::istarts_with(key, ServicesKey) &&
        key.find('\\', ServicesKey.size()) == std::string_view::npos && platform::iequals(line.second, "ImagePath")) {
        found.service_images[std::string(key.substr(ServicesKey.size()))] = lint::service_program_name(line.third);
    }
}

Problem check_removal(const LintLine& line, const Established& established, const NameSet& later_kills)
{
    const std::string& first = line.first;
    switch (line.removal) {
    case RemovalKind::DeleteFile: {
        const std::string_view name = lint::last_part(first);
        if (lint::is_protected_folder(first)) {
            return "[FILE_DEL] names the folder " + quoted(first);
        }
        const auto slash = first.rfind('\\');
        const std::string_view folder =
            slash == std::string::npos ? std::string_view() : std::string_view(first).substr(0, slash);
        if (lint::is_protected_name(name) && lint::may_hold_component(folder, name)) {
            return "[FILE_DEL] of " + quoted(platform::to_lower(name)) + ", the name of a Windows component";
        }
        if (!established.files.contains(first)) {
            return "[FILE_DEL] " + quoted(first) + " is not tested by an [EXISTS_FILE] line";
        }
        if (later_kills.contains(std::string(name))) {
            return "[FILE_DEL] " + quoted(first) + " comes before the [KILL_PROCESS] of " +
                   quoted(platform::to_lower(name));
        }
        return std::nullopt;
    }
    case RemovalKind::DeleteDir:
        if (lint::is_protected_folder(first)) {
            return "[DIR_DEL] of the shared folder " + quoted(first);
        }
        if (!established.folders.contains(first)) {
            return "[DIR_DEL] " + quoted(first) + " is not tested by an [EXISTS_DIR] or [EXISTS_FILE] line";
        }
        return std::nullopt;
    case RemovalKind::KillProcess:
        if (lint::is_protected_name(first)) {
            return "[KILL_PROCESS] of " + quoted(first) + ", a Windows component";
        }
        if (!established.file_names.contains(first)) {
            return "[KILL_PROCESS] " + quoted(first) + " is not the name of a tested file";
        }
        return std::nullopt;
    case RemovalKind::DeleteService: {
        const auto image = established.service_images.find(first);
        if (image == established.service_images.end()) {
            return "[DEL_SERVICE] " + quoted(first) + " without an ImagePath test of its service key";
        }
        if (!image->second) {
            return "[DEL_SERVICE] " + quoted(first) + ": its tested ImagePath names no .exe program";
        }
        if (lint::is_protected_name(*image->second)) {
            return "[DEL_SERVICE] " + quoted(first) + " would delete the system folder's " + quoted(*image->second);
        }
        return std::nullopt;
    }
    case RemovalKind::Reboot:
    case RemovalKind::Shutdown:
        return std::nullopt;
    default:
        break;
    }
    const std::string tag(line.tag);
    if (line.shape == Shape::Key) {
        if (line.removal == RemovalKind::DeleteKey && lint::is_protected_key(line.root, first)) {
            return tag + " of the shared key " + quoted(first);
        }
        if (!established.keys.contains(registry_item(line.root, first))) {
            return tag + " " + quoted(first) + " is not tested by an [EXISTS_REGKEY_" +
                   std::string(root_tag_name(line.root)) + "] line";
        }
        return std::nullopt;
    }
    const bool deletes = line.removal == RemovalKind::DeleteValue || line.removal == RemovalKind::DeleteValueWithData;
    if (deletes && lint::is_protected_value(first, line.second)) {
        return tag + " removes the value " + quoted(line.second) + " that Windows needs (write it back instead)";
    }
    if (!established.values.contains(registry_item(line.root, first, line.second))) {
        return tag + " " + quoted(first) + " -> " + quoted(line.second) +
               " is not tested by a value line of the same root";
    }
    return std::nullopt;
}

} // namespace tarvolo::engine::lint
