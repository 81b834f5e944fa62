#pragma once
// The application-update check: the server's release manifest ("tarvolo-version.txt" beside the
// version file, with "#Version: 4.11.0" and "#Where: <address>" lines) carries a detached
// signature like an update archive. The check only tells whether a newer version exists and
// where to get it; it never downloads or runs a program.

#include <optional>
#include <string>
#include <string_view>

#include "updates/signature_updates.h"

namespace tarvolo::updates {

inline constexpr std::string_view kReleaseManifestName = "tarvolo-version.txt";

// This program's version ("4.10.35").
std::string_view program_version();

struct ReleaseManifest
{
    std::string version;
    std::string where;
};
// nullopt when the "#Version:" line is missing or not dotted whole numbers.
std::optional<ReleaseManifest> parse_release_manifest(std::string_view text);
// True when `a` is an older dotted version than `b` ("4.9" < "4.10.1").
bool older_version(std::string_view a, std::string_view b);

struct AppCheckOutcome
{
    std::string error;
    bool newer = false;
    ReleaseManifest release;
};
AppCheckOutcome check_application_update(const UpdateContext& context, std::string_view current = program_version());

} // namespace tarvolo::updates
