#include "engine/lint/lint_removal.h"

#include "engine/lint/model_computers.h"
#include "engine/removal/guard.h"
#include "engine/script_text.h"
#include "orv/paths.h"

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

std::string refused_text(std::string_view subject, const Refusal& refusal)
{
    return std::string(subject) +
           (refusal.kind == Refusal::Kind::ProtectedPlace ? " is a protected place (" : " is refused (") + refusal.why +
           ")";
}

std::string to_unc(std::string_view computer, std::string_view local_path)
{
    return orv::OrvGetIPCUniversalFileName(computer, local_path);
}

// The first refusal of a [FILE_DEL] or [DIR_DEL] path on any model computer, as the interpreter
// judges it there: translated, and on a 64-bit computer below SysWOW64 as well.
std::optional<Refusal> path_refusal(const LintLine& line)
{
    const bool folder = line.removal == RemovalKind::DeleteDir;
    for (const ModelComputer& computer : model_computers()) {
        const RemovalGuard guard(computer.machine, computer.variables, computer.is_64bit);
        const std::string path = translate_script_path(line.first, computer.variables, to_unc).path;
        std::vector<std::string> tries{path};
        if (computer.is_64bit) {
            tries.push_back(system32_to_syswow64(path));
        }
        for (const std::string& target : tries) {
            const bool pattern = !folder && lint::has_wildcard(lint::last_part(target));
            auto refusal = folder ? guard.folder_delete(target)
                                  : (pattern ? guard.file_pattern(target) : guard.file_delete(target));
            if (refusal) {
                return refusal;
            }
        }
    }
    return std::nullopt;
}

const RemovalGuard& registry_guard()
{
    // Registry and process judgements need no folders.
    static const RemovalGuard guard("LINT", PathVariables{}, false);
    return guard;
}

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

std::vector<Finding> check_removal(const LintLine& line, const Established& established, const NameSet& later_kills)
{
    std::vector<Finding> out;
    const std::string& first = line.first;
    const std::string tag(line.tag);
    const std::string subject = tag + " " + quoted(first);
    switch (line.removal) {
    case RemovalKind::DeleteFile: {
        if (const auto refusal = path_refusal(line)) {
            out.push_back(error(refused_text(subject, *refusal)));
            return out;
        }
        const std::string_view name = lint::last_part(first);
        if (!established.files.contains(first)) {
            out.push_back(warning(subject + " is not tested by an [EXISTS_FILE] line"));
        }
        if (later_kills.contains(std::string(name))) {
            out.push_back(warning(subject + " comes before the [KILL_PROCESS] of " + quoted(platform::to_lower(name))));
        }
        return out;
    }
    case RemovalKind::DeleteDir:
        if (const auto refusal = path_refusal(line)) {
            out.push_back(error(refused_text(subject, *refusal)));
        } else if (!established.folders.contains(first)) {
            out.push_back(warning(subject + " is not tested by an [EXISTS_DIR] or [EXISTS_FILE] line"));
        }
        return out;
    case RemovalKind::KillProcess:
        if (const auto refusal = registry_guard().process(first)) {
            out.push_back(error(refused_text(subject, *refusal)));
        } else if (!established.file_names.contains(first)) {
            out.push_back(warning(subject + " is not the name of a tested file"));
        }
        return out;
    case RemovalKind::DeleteService: {
        const auto image = established.service_images.find(first);
        if (image == established.service_images.end()) {
            out.push_back(warning(subject + " without an ImagePath test of its service key"));
        } else if (!image->second) {
            out.push_back(warning(subject + ": its tested ImagePath names no .exe program"));
        } else if (registry_guard().process(*image->second)) {
            out.push_back(error(subject + " would delete the system folder's " + quoted(*image->second)));
        }
        return out;
    }
    case RemovalKind::Reboot:
    case RemovalKind::Shutdown:
        return out;
    default:
        break;
    }
    if (line.shape == Shape::Key) {
        if (line.removal == RemovalKind::DeleteKey) {
            if (const auto refusal = registry_guard().key_delete(line.root, first)) {
                out.push_back(error(refused_text(subject, *refusal)));
                return out;
            }
        }
        if (!established.keys.contains(registry_item(line.root, first))) {
            out.push_back(warning(subject + " is not tested by an [EXISTS_REGKEY_" +
                                  std::string(root_tag_name(line.root)) + "] line"));
        }
        return out;
    }
    const std::string value_subject = subject + " -> " + quoted(line.second);
    const bool deletes = line.removal == RemovalKind::DeleteValue || line.removal == RemovalKind::DeleteValueWithData;
    if (deletes) {
        if (const auto refusal = registry_guard().value_delete(line.root, first, line.second)) {
            out.push_back(error(refused_text(value_subject, *refusal)));
            return out;
        }
    }
    if (!established.values.contains(registry_item(line.root, first, line.second))) {
        out.push_back(warning(value_subject + " is not tested by a value line of the same root"));
    }
    return out;
}

} // namespace tarvolo::engine::lint
