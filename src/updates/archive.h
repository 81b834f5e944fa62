#pragma once
// Update archives: a ZIP file (entries encrypted with the archive password, which is part of the
// format, not a protection) holding exactly one entry, "definitions.json", the update's
// definitions as interchange JSON with UpdateKind. Reading takes nothing on trust: any other
// entry name (paths, "..", drive letters, folders), a link, a second entry or an entry that
// expands beyond the cap refuses the whole archive. Nothing is written to disk while reading.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvolo::updates {

inline constexpr std::string_view kDefinitionsEntry = "definitions.json";
inline constexpr std::size_t kMaxEntryBytes = 64u * 1024u * 1024u;

struct ArchiveRead
{
    std::string definitions_json;
    std::string error; // empty when the archive was read
    bool ok() const { return error.empty(); }
};

ArchiveRead read_update_archive(const std::filesystem::path& archive, std::string_view password,
                                std::size_t max_entry_bytes = kMaxEntryBytes);
// Writes an archive with the one entry; an error text, empty on success.
std::string write_update_archive(const std::filesystem::path& archive, std::string_view definitions_json,
                                 std::string_view password);

} // namespace tarvolo::updates
