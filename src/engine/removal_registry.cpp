#include "engine/removal_registry.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "orv/registry.h"
#include "orv/wildcard.h"
#include "platform/text.h"

namespace tarvolo::engine {

platform::RootKey registry_port_root(RegistryRoot root)
{
    switch (root) {
    case RegistryRoot::LocalMachine:
        return platform::RootKey::LocalMachine;
    case RegistryRoot::ClassesRoot:
        return platform::RootKey::ClassesRoot;
    default:
        return platform::RootKey::Users; // HKCU below the user's SID, HKUS as written
    }
}

std::optional<std::string> registry_root_path(const RegistryLine& line)
{
    std::string_view key = line.key;
    while (key.starts_with('\\')) {
        key.remove_prefix(1);
    }
    if (line.root == RegistryRoot::None) {
        return std::nullopt;
    }
    if (line.root == RegistryRoot::CurrentUser) {
        if (line.user_sid.empty()) {
            return std::nullopt;
        }
        return "\\" + std::string(line.user_sid) + (key.empty() ? "" : "\\" + std::string(key));
    }
    return "\\" + std::string(key);
}

namespace {

// The line's key names nothing below its root (or the user's hive key itself).
bool names_root(const RegistryLine& line)
{
    return line.key.find_first_not_of("\\ ") == std::string_view::npos;
}

// A full-access registry object on the line's root, connected to the computer.
std::unique_ptr<orv::TOrvRegistry> connect(const RegistryLine& line)
{
    auto registry = std::make_unique<orv::TOrvRegistry>(platform::reg::KeyAllAccess);
    registry->SetRootKey(registry_port_root(line.root));
    if (!registry->RegistryConnect(line.machine)) {
        return nullptr;
    }
    return registry;
}

// Runs an action on the connected root and the line's key; any exception is a failure.
template <typename Action>
bool with_key(const RegistryLine& line, Action&& action)
{
    try {
        const auto path = registry_root_path(line);
        if (!path) {
            return false;
        }
        const auto registry = connect(line);
        return registry != nullptr && action(*registry, *path);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool UmeDeleteRegistryKey(const RegistryLine& line)
{
    if (names_root(line)) {
        return false;
    }
    return with_key(line, [](orv::TOrvRegistry& registry, const std::string& path) {
        if (!registry.OpenKey(path, false)) {
            return false;
        }
        registry.CloseKey();
        return registry.DeleteKey(path);
    });
}

bool UmeDeleteRegistryValue(const RegistryLine& line, std::string_view name)
{
    return with_key(line, [&](orv::TOrvRegistry& registry, const std::string& path) {
        return registry.OpenKey(path, false) && registry.DeleteValue(name);
    });
}

bool UmeAddRegistryKey(const RegistryLine& line)
{
    return with_key(line,
                    [](orv::TOrvRegistry& registry, const std::string& path) { return registry.OpenKey(path, true); });
}

bool UmeAddModifyStringRegistryValue(const RegistryLine& line, std::string_view name, std::string_view text)
{
    return with_key(line, [&](orv::TOrvRegistry& registry, const std::string& path) {
        if (!registry.OpenKey(path, true)) {
            return false;
        }
        registry.WriteString(name, text);
        return true;
    });
}

bool UmeAddModifyExpandStringRegistryValue(const RegistryLine& line, std::string_view name, std::string_view text)
{
    return with_key(line, [&](orv::TOrvRegistry& registry, const std::string& path) {
        if (!registry.OpenKey(path, true)) {
            return false;
        }
        registry.WriteMultiSZString(name, {std::string(text)});
        return true;
    });
}

bool UmeAddModifyIntegerRegistryValue(const RegistryLine& line, std::string_view name, std::uint32_t number)
{
    return with_key(line, [&](orv::TOrvRegistry& registry, const std::string& path) {
        if (!registry.OpenKey(path, true)) {
            return false;
        }
        registry.WriteInteger(name, number);
        return true;
    });
}

bool UmeValueAndDataMatchStringDelete(const RegistryLine& line, std::string_view name, std::string_view pattern)
{
    return with_key(line, [&](orv::TOrvRegistry& registry, const std::string& path) {
        if (!registry.OpenKey(path, false) || !registry.ValueExists(platform::to_lower(name))) {
            return false;
        }
        std::string text;
        if (!registry.ReadText(name, text)) {
            return false;
        }
        if (!orv::OrvIsMatchingText(platform::to_lower(text), platform::to_lower(pattern))) {
            return false;
        }
        return registry.DeleteValue(name);
    });
}

} // namespace tarvolo::engine
