#pragma once
// "Result Data" files: the live-results list (one line per worker: caption = domain, sub-items
// machine, status and description, and an icon) saved to and loaded from the binary "LVF" layout
// that the Windows console writes. Counts and lengths are 16-bit little-endian, the icon a signed
// 32-bit number, texts Windows-1252 without terminator.
//
// Loading checks every count and length against the file before it answers anything, so that a
// damaged or cut file is refused whole and the caller's list stays as it was. Saving refuses what
// the 16-bit counts cannot hold, cuts longer texts, and replaces the file only when the new one is
// complete.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "review/table_export.h"

namespace tarvolo::review {

inline constexpr std::string_view kLiveFileFilter = "Result Data|*.dat";
inline constexpr std::string_view kLiveFileExtension = "dat";
inline constexpr std::size_t kLiveFileMaxCount = 65535;

struct LiveFileLine
{
    std::string caption;                // "Domain"
    std::vector<std::string> sub_items; // "Machine", "Status", "Description"
    std::int32_t icon = 0;

    bool operator==(const LiveFileLine&) const = default;
};

// A live-list line as the file keeps it: the status column as the list shows it ("42%").
LiveFileLine live_file_line(std::string domain, std::string machine, int percent, std::string description, int icon);
// The percent a status text shows ("42%", "42"); 0 for any other text, clamped to 0..100.
int live_status_percent(std::string_view status);

enum class LiveFileErrc
{
    Ok,
    Missing,         // no such file
    NotLiveFile,     // does not begin with "LVF"
    Damaged,         // a count or length reaches beyond the end of the file
    TooManyLines,    // more lines than a 16-bit count holds
    TooManySubItems, // a line with more sub-items than a 16-bit count holds
    Unwritable,      // the file cannot be created, written or put in place
};

struct LiveFileOutcome
{
    LiveFileErrc error = LiveFileErrc::Ok;
    std::string detail; // what exactly went wrong, for the message
    std::vector<LiveFileLine> lines;
    // Saving: texts cut to 65,535 bytes, and whether a character had no Windows-1252 form ("?").
    std::size_t cut_texts = 0;
    bool lossy = false;

    bool ok() const { return error == LiveFileErrc::Ok; }
};

// The file's bytes for `lines`; refuses more than 65,535 lines or sub-items (nothing encoded).
LiveFileOutcome encode_live_file(const std::vector<LiveFileLine>& lines, std::string& bytes);
// The lines of a file's bytes; never reads outside `bytes`.
LiveFileOutcome decode_live_file(std::string_view bytes);

// SaveListViewToFile: writes beside `file` and renames over it when complete.
LiveFileOutcome save_live_file(const std::filesystem::path& file, const std::vector<LiveFileLine>& lines);
// LoadListViewToFile's reading half: the lines, or why there are none.
LiveFileOutcome load_live_file(const std::filesystem::path& file);

// "Export Scanning Results": the lines as a table with the columns Domain, Machine, Status and
// Description, in a format of the general export (by the file's extension).
ExportOutcome export_live_lines(const std::vector<LiveFileLine>& lines, ExportFormat format,
                                const std::filesystem::path& file);

// The console's message for a failed load or save of `file` (lines end with "\r"), and its
// caption; the missing-file and not-a-list texts name the file without its folder.
std::string live_file_message(const LiveFileOutcome& outcome, const std::filesystem::path& file);
std::string live_file_caption(const LiveFileOutcome& outcome);

} // namespace tarvolo::review
