/*
 * Reads and writes the data file that holds the live scan list, and exports those lines as a
 * table. The file is "LVF", a little-endian 16-bit line count, then for each line a 16-bit
 * sub-item count, a 32-bit icon, the caption and the sub-items. Every text is a 16-bit byte length
 * followed by Windows-1252 bytes. Saving encodes into memory and checks the limits before the file
 * is touched, while loading decodes with a bounds check before every read.
 */
#include "review/live_results_file.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "platform/text.h"
#include "review/export_file.h"
#include "review/text_writers.h"
#include "review/xlsx_row_writer.h"

namespace tarvolo::review {

namespace {

constexpr std::string_view kMagic = "LVF";

// Low byte first; only the low 16 bits of value are written.
void put_u16(std::string& out, std::size_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put_i32(std::string& out, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((bits >> shift) & 0xFF);
    }
}

void put_text(std::string& out, std::string_view text, LiveFileOutcome& outcome)
{
    // Converts from UTF-8 to Windows-1252, passing outcome.lossy for the conversion to report
    // into, then cuts the text to kLiveFileMaxCount bytes, counting each cut in cut_texts.
    std::string bytes = platform::utf8_to_cp1252(text, &outcome.lossy);
    if (bytes.size() > kLiveFileMaxCount) {
        bytes.resize(kLiveFileMaxCount);
        ++outcome.cut_texts;
    }
    put_u16(out, bytes.size());
    out += bytes;
}

// Reads forward through the file's bytes; every read first checks that the bytes are there.
class Reader
{
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    std::optional<std::size_t> u16()
    {
        if (left() < 2) {
            return std::nullopt;
        }
        const std::size_t value = byte(0) | (byte(1) << 8);
        m_at += 2;
        return value;
    }
    std::optional<std::int32_t> i32()
    {
        if (left() < 4) {
            return std::nullopt;
        }
        const std::uint32_t bits =
            byte(0) | (byte(1) << 8) | (byte(2) << 16) | (static_cast<std::uint32_t>(byte(3)) << 24);
        m_at += 4;
        return static_cast<std::int32_t>(bits);
    }
    // A length prefix longer than the bytes left fails rather than reading past the end.
    std::optional<std::string> text()
    {
        const auto length = u16();
        if (!length || left() < *length) {
            return std::nullopt;
        }
        std::string decoded = platform::cp1252_to_utf8(m_bytes.substr(m_at, *length));
        m_at += *length;
        return decoded;
    }
    std::size_t left() const { return m_bytes.size() - m_at; }
    std::size_t offset() const { return m_at; }

private:
    std::uint32_t byte(std::size_t i) const { return static_cast<unsigned char>(m_bytes[m_at + i]); }

    std::string_view m_bytes;
    std::size_t m_at = 0;
};

// Line numbers are shown from 1, and callers add the magic's length so the offset counts from the
// file's first byte.
LiveFileOutcome damaged(std::size_t line, std::size_t count, std::size_t offset)
{
    LiveFileOutcome outcome;
    outcome.error = LiveFileErrc::Damaged;
    outcome.detail = "line " + std::to_string(line + 1) + " of " + std::to_string(count) + " is cut off at byte " +
                     std::to_string(offset);
    return outcome;
}

std::string quoted_name(const std::filesystem::path& file)
{
    return "\"" + file.filename().string() + "\"";
}

} // namespace

LiveFileLine live_file_line(std::string domain, std::string machine, int percent, std::string description, int icon)
{
    // Clamps the percent to 0..100: -5 gives "0%" and 140 gives "100%". The sub-items are the
    // machine, the percent text and the description.
    const int shown = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    return {std::move(domain), {std::move(machine), std::to_string(shown) + "%", std::move(description)}, icon};
}

int live_status_percent(std::string_view status)
{
    int value = 0;
    std::size_t digits = 0;
    // Reads at most four leading digits and stops at the first other character: "85%" gives 85,
    // "999" and "1234" give 100, and "abc" or "" give 0.
    while (digits < status.size() && digits < 4 && status[digits] >= '0' && status[digits] <= '9') {
        value = value * 10 + (status[digits] - '0');
        ++digits;
    }
    return value > 100 ? 100 : value;
}

LiveFileOutcome encode_live_file(const std::vector<LiveFileLine>& lines, std::string& bytes)
{
    LiveFileOutcome outcome;
    bytes.clear();
    // Both limits are checked for every line before any byte is written, so a refused save leaves
    // bytes empty.
    if (lines.size() > kLiveFileMaxCount) {
        outcome.error = LiveFileErrc::TooManyLines;
        outcome.detail = std::to_string(lines.size()) + " lines";
        return outcome;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].sub_items.size() > kLiveFileMaxCount) {
            outcome.error = LiveFileErrc::TooManySubItems;
            outcome.detail =
                "line " + std::to_string(i + 1) + " has " + std::to_string(lines[i].sub_items.size()) + " sub-items";
            return outcome;
        }
    }
    bytes += kMagic;
    put_u16(bytes, lines.size());
    for (const LiveFileLine& line : lines) {
        put_u16(bytes, line.sub_items.size());
        put_i32(bytes, line.icon);
        put_text(bytes, line.caption, outcome);
        for (const std::string& item : line.sub_items) {
            put_text(bytes, item, outcome);
        }
    }
    return outcome;
}

LiveFileOutcome decode_live_file(std::string_view bytes)
{
    if (bytes.size() < kMagic.size() || bytes.substr(0, kMagic.size()) != kMagic) {
        return {LiveFileErrc::NotLiveFile, "the file does not begin with \"LVF\"", {}, 0, false};
    }
    Reader reader(bytes.substr(kMagic.size()));
    const auto count = reader.u16();
    if (!count) {
        return {LiveFileErrc::Damaged, "the line count is cut off", {}, 0, false};
    }
    LiveFileOutcome outcome;
    // Each line takes at least eight bytes: a count that the file cannot hold is damage, and
    // nothing is reserved for it.
    outcome.lines.reserve(std::min(*count, reader.left() / 8));
    for (std::size_t i = 0; i < *count; ++i) {
        const auto sub_items = reader.u16();
        // Each read runs only if the one before succeeded, so the first missing field leaves
        // caption empty and reports the line as damaged.
        const auto icon = sub_items ? reader.i32() : std::nullopt;
        auto caption = icon ? reader.text() : std::nullopt;
        if (!caption) {
            return damaged(i, *count, kMagic.size() + reader.offset());
        }
        LiveFileLine line{std::move(*caption), {}, *icon};
        // Each sub-item needs at least two bytes, so the reservation never exceeds what the
        // remaining bytes could hold.
        line.sub_items.reserve(std::min(*sub_items, reader.left() / 2));
        for (std::size_t s = 0; s < *sub_items; ++s) {
            auto item = reader.text();
            if (!item) {
                return damaged(i, *count, kMagic.size() + reader.offset());
            }
            line.sub_items.push_back(std::move(*item));
        }
        outcome.lines.push_back(std::move(line));
    }
    // Bytes after the last line are left alone, as the Windows console leaves them.
    return outcome;
}

LiveFileOutcome save_live_file(const std::filesystem::path& file, const std::vector<LiveFileLine>& lines)
{
    std::string bytes;
    LiveFileOutcome outcome = encode_live_file(lines, bytes);
    if (!outcome.ok()) {
        return outcome;
    }
    // The encoded bytes go out in one write, reported as ok with the number of lines.
    const ExportOutcome written = write_whole_stream(file, [&](std::ostream& out) -> ExportOutcome {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return {{}, lines.size()};
    });
    // A write failure keeps the lossy and cut-text counts from encoding and adds the writer's
    // message as detail.
    if (!written.status.ok()) {
        outcome.error = LiveFileErrc::Unwritable;
        outcome.detail = written.status.message();
    }
    return outcome;
}

LiveFileOutcome load_live_file(const std::filesystem::path& file)
{
    std::error_code ec;
    // The error_code overload does not throw. A path that is missing or not a regular file counts
    // as missing, as does a file that cannot be opened.
    if (!std::filesystem::is_regular_file(file, ec)) {
        return {LiveFileErrc::Missing, file.string(), {}, 0, false};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {LiveFileErrc::Missing, file.string() + " cannot be opened", {}, 0, false};
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return {LiveFileErrc::Damaged, file.string() + " cannot be read", {}, 0, false};
    }
    return decode_live_file(bytes);
}

ExportOutcome export_live_lines(const std::vector<LiveFileLine>& lines, ExportFormat format,
                                const std::filesystem::path& file)
{
    const auto write = [&](RowWriter& writer) {
        const std::vector<std::string> captions{"Domain", "Machine", "Status", "Description"};
        ExportOutcome outcome;
        outcome.status = writer.begin("Scanning Results", captions);
        for (const LiveFileLine& line : lines) {
            // The status is checked before each line, so a failed begin() or row() stops the
            // export before the next row and skips finish().
            if (!outcome.status.ok()) {
                return outcome;
            }
            // Each line becomes four cells: the caption as Domain, then the first three sub-items,
            // with a missing sub-item written as empty text.
            std::vector<store::Cell> cells{store::Cell(line.caption)};
            for (std::size_t i = 0; i < 3; ++i) {
                cells.emplace_back(i < line.sub_items.size() ? line.sub_items[i] : std::string());
            }
            outcome.status = writer.row(cells);
            ++outcome.rows;
        }
        if (outcome.status.ok()) {
            outcome.status = writer.finish();
        }
        return outcome;
    };
    // The workbook writer writes to a path, so XLSX goes through write_whole_file with its partial
    // path; the text formats write to a stream.
    if (format == ExportFormat::Xlsx) {
        return write_whole_file(file, [&](const std::filesystem::path& partial) {
            XlsxRowWriter writer(partial);
            return write(writer);
        });
    }
    return write_whole_stream(file, [&](std::ostream& out) -> ExportOutcome {
        switch (format) {
        case ExportFormat::Html: {
            HtmlRowWriter writer(out);
            return write(writer);
        }
        case ExportFormat::Csv: {
            CsvRowWriter writer(out);
            return write(writer);
        }
        case ExportFormat::Xml: {
            XmlRowWriter writer(out);
            return write(writer);
        }
        // Xlsx was handled above; Json breaks out here to the JSON writer below the switch.
        case ExportFormat::Json:
        case ExportFormat::Xlsx:
            break;
        }
        JsonRowWriter writer(out);
        return write(writer);
    });
}

std::string live_file_message(const LiveFileOutcome& outcome, const std::filesystem::path& file)
{
    switch (outcome.error) {
    case LiveFileErrc::Ok:
        return {};
    case LiveFileErrc::Missing:
        return "File " + quoted_name(file) + " does not exist!\r";
    case LiveFileErrc::NotLiveFile:
        return quoted_name(file) + " is not a ListView file!\r";
    case LiveFileErrc::Damaged:
        return quoted_name(file) + " is damaged and was not loaded:\r" + outcome.detail + "\r";
    // Both size errors share one message; its detail names either the line count or the line and
    // its sub-item count.
    case LiveFileErrc::TooManyLines:
    case LiveFileErrc::TooManySubItems:
        return "The results cannot be saved: a result data file holds at most 65535 lines of at most 65535 "
               "sub-items each (" +
               outcome.detail + ").\r";
    case LiveFileErrc::Unwritable:
        return "The results could not be saved to " + quoted_name(file) + ":\r" + outcome.detail + "\r";
    }
    return {};
}

std::string live_file_caption(const LiveFileOutcome& outcome)
{
    // Missing and not-a-list files share one caption and damage has its own; every other outcome,
    // Ok included, gets the save caption.
    switch (outcome.error) {
    case LiveFileErrc::Missing:
    case LiveFileErrc::NotLiveFile:
        return "File Exists";
    case LiveFileErrc::Damaged:
        return "Damaged File";
    default:
        return "Save Scanning Results";
    }
}

} // namespace tarvolo::review
