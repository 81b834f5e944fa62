#pragma once
// Changing one option from outside the settings window (tarvolo-cli settings): an option found by
// its name, a value read the way a user types it and checked against the option's kind and range,
// and the rules the settings window keeps between options (exactly one scan type, the two
// peer-to-peer choices always alike, an update interval above 0). Secrets are never shown.

#include <string>
#include <string_view>
#include <vector>

#include "settings/options.h"

namespace tarvolo::settings {

// "MaxScan" or "Settings\MaxScan" (any case); a name that two subkeys share needs its subkey.
// nullptr with the reason in `error` when no option (or more than one) has the name.
const OptionDescriptor* find_option_named(std::string_view name, std::string& error);
// "Settings\MaxScan".
std::string option_path(const OptionDescriptor& option);

struct OptionEdit
{
    std::string error; // empty: done
    // Every option the edit changed, the named one first.
    std::vector<const OptionDescriptor*> changed;
    bool ok() const { return error.empty(); }
};

// Flags take 1/0, true/false, yes/no, on/off; lists their index or item; texts with a set of
// choices one of them; numbers their range. Not for secrets.
OptionEdit set_option_text(const OptionDescriptor& option, std::string_view text, Options& options);
OptionEdit set_option_secret(const OptionDescriptor& option, Secret secret, Options& options);
// Puts the option's default back (with the same rules).
OptionEdit reset_option(const OptionDescriptor& option, Options& options);

// The value as `settings list` shows it: stored form; list items by name; secrets "********"
// when set, else empty.
std::string shown_value(const OptionDescriptor& option, const Options& options);
// "flag", "integer 1..100", "list HTML|EXCEL|XML", "text", "secret".
std::string kind_text(const OptionDescriptor& option);

} // namespace tarvolo::settings
