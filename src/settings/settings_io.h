#pragma once
// Loading and saving every option through the port's registry: the product key
// "Software\Tarvolo 4" of HKEY_CURRENT_USER and its subkeys, every value a REG_SZ text. A missing value or one that
// does not read as its kind gives that option's default; a value of the wrong registry type does the same and adds a
// diagnostic, and the other options still load (older builds stopped at it).

#include <string>
#include <vector>

#include "platform/registry.h"
#include "settings/options.h"
#include "settings/secret_box.h"

namespace tarvolo::settings {

struct SettingsDiagnostic
{
    std::string value; // "Settings\MaxScan"
    std::string text;  // what was wrong; never the value of a secret
};

struct LoadReport
{
    // False when HKEY_CURRENT_USER or the product key could not be opened: all defaults.
    bool product_key_found = false;
    // Secrets still in the old Base64 form; they are sealed on the next save.
    int old_form_secrets = 0;
    std::vector<SettingsDiagnostic> diagnostics;
};

struct SaveReport
{
    platform::Error error = platform::err::Success;
    std::string failed_value; // the value that could not be written; those before it are written
    bool ok() const { return error == platform::err::Success; }
};

LoadReport load_options(platform::Registry& registry, const SecretBox& box, Options& out);
SaveReport save_options(platform::Registry& registry, const SecretBox& box, const Options& options);
// Writes the one option (creating its subkey).
SaveReport save_option(platform::Registry& registry, const SecretBox& box, const Options& options,
                       const OptionDescriptor& option);

// HKEY_CURRENT_USER of this computer, or nullptr with the error.
std::unique_ptr<platform::RegKey> open_current_user(platform::Registry& registry, platform::Error& error);

} // namespace tarvolo::settings
