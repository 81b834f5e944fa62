#include "settings/app_state.h"

#include <memory>
#include <string>

#include "settings/options.h"
#include "settings/settings_io.h"

namespace tarvolo::settings {

namespace {

constexpr std::string_view kApplicationClosedOK = "ApplicationClosedOK";
constexpr std::string_view kShowDatabaseNotice = "ShowDatabaseNotice";

std::string path_of(std::string_view subkey)
{
    return std::string(kProductKey) + "\\" + std::string(subkey);
}

// Opens (or with `create`, creates) Software\Tarvolo 4\<subkey>; nullptr on any failure.
std::unique_ptr<platform::RegKey> open_subkey(platform::Registry& registry, std::string_view subkey, bool create)
{
    platform::Error error = platform::err::Success;
    auto root = open_current_user(registry, error);
    if (!root) {
        return nullptr;
    }
    std::unique_ptr<platform::RegKey> key;
    const auto sam = platform::reg::KeyRead | platform::reg::KeyWrite;
    error = create ? root->create(path_of(subkey), sam, key) : root->open(path_of(subkey), sam, key);
    return error == platform::err::Success ? std::move(key) : nullptr;
}

enum class DwordRead
{
    Value,
    Missing,
    Failed,
};

DwordRead read_dword(platform::RegKey& key, std::string_view name, std::uint32_t& out)
{
    platform::RegValue value;
    const platform::Error error = key.query_value(name, value);
    if (error == platform::err::FileNotFound) {
        return DwordRead::Missing;
    }
    if (error != platform::err::Success || value.type != platform::reg::Dword || value.data.size() != 4) {
        return DwordRead::Failed;
    }
    out = platform::reg_dword_value(value);
    return DwordRead::Value;
}

bool write_dword(platform::RegKey& key, std::string_view name, std::uint32_t value)
{
    return key.set_value(name, platform::reg::Dword, platform::reg_dword(value)) == platform::err::Success;
}

} // namespace

bool WasApplicationClosedOK(platform::Registry& registry)
{
    auto key = open_subkey(registry, kSettingsSubkey, false);
    if (!key) {
        return false;
    }
    std::uint32_t value = 0;
    switch (read_dword(*key, kApplicationClosedOK, value)) {
    case DwordRead::Missing:
        // A first run is no crash; it is running now, so that a first run killed before its clean
        // close is one at the next start.
        (void)write_dword(*key, kApplicationClosedOK, 0);
        return true;
    case DwordRead::Failed:
        return false;
    case DwordRead::Value:
        break;
    }
    if (value != 1) {
        return false;
    }
    return write_dword(*key, kApplicationClosedOK, 0);
}

bool WriteApplicationExitState(platform::Registry& registry)
{
    auto key = open_subkey(registry, kSettingsSubkey, true);
    return key && write_dword(*key, kApplicationClosedOK, 1);
}

bool ShowDatabaseNotice(platform::Registry& registry)
{
    auto key = open_subkey(registry, kSettingsSubkey, true);
    if (!key) {
        return false;
    }
    std::uint32_t value = 0;
    switch (read_dword(*key, kShowDatabaseNotice, value)) {
    case DwordRead::Missing:
        return write_dword(*key, kShowDatabaseNotice, 1);
    case DwordRead::Failed:
        return false;
    case DwordRead::Value:
        break;
    }
    return value != 0;
}

bool SetShowDatabaseNotice(platform::Registry& registry, bool show)
{
    auto key = open_subkey(registry, kSettingsSubkey, true);
    return key && write_dword(*key, kShowDatabaseNotice, show ? 1 : 0);
}

bool ResetDatabaseNoticeState(platform::Registry& registry)
{
    auto key = open_subkey(registry, kSettingsSubkey, false);
    if (!key) {
        return true; // no Settings key: nothing to delete
    }
    const platform::Error error = key->delete_value(kShowDatabaseNotice);
    return error == platform::err::Success || error == platform::err::FileNotFound;
}

bool DialogIsShown(platform::Registry& registry, std::string_view title)
{
    auto key = open_subkey(registry, kDialogsSubkey, false);
    if (!key) {
        return true;
    }
    std::uint32_t value = 1;
    return read_dword(*key, title, value) != DwordRead::Value || value != 0;
}

void RememberDialogChoice(platform::Registry& registry, std::string_view title, bool do_not_show_again)
{
    if (auto key = open_subkey(registry, kDialogsSubkey, true)) {
        (void)write_dword(*key, title, do_not_show_again ? 0 : 1);
    }
}

bool ResetDialogsState(platform::Registry& registry)
{
    platform::Error error = platform::err::Success;
    auto root = open_current_user(registry, error);
    if (!root) {
        return false;
    }
    std::unique_ptr<platform::RegKey> product;
    if (root->open(kProductKey, platform::reg::KeyReadWrite, product) != platform::err::Success) {
        return true; // nothing stored yet
    }
    error = product->delete_subkey(kDialogsSubkey);
    const bool dialogs_gone = error == platform::err::Success || error == platform::err::FileNotFound;
    return ResetDatabaseNoticeState(registry) && dialogs_gone;
}

} // namespace tarvolo::settings
