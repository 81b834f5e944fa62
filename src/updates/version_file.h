#pragma once
// The server's version file ("signaturedb.txt"): the newest update number ("#SignatureDB:") and
// the maker's message ("#Message:"). The number must be a plain whole number no larger than
// kMaxUpdateNumber, so that a damaged or hostile file cannot start a run of millions of downloads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvolo::updates {

inline constexpr std::int64_t kMaxUpdateNumber = 100000;

struct VersionFile
{
    std::int64_t newest = 0;
    std::string message;
};

// nullopt when there is no "#SignatureDB:" line or its number is not a whole number in range;
// `error` then says which.
std::optional<VersionFile> parse_version_file(std::string_view text, std::string* error = nullptr);

} // namespace tarvolo::updates
