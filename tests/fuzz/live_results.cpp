// Live-results files ("LVF", 16-bit counts and lengths): a file that loads must write back to the
// bytes it was read from (what follows the last line aside), and its lines must export as JSON
// that parses. Damaged files (a count past the end, a length cut off) must be refused, never read
// outside the bytes.
#include <fstream>
#include <iterator>

#include "fuzz_support.h"
#include "platform/text.h"
#include "review/live_results_file.h"

using namespace tarvolo;

namespace {

constexpr std::string_view kWords[] = {"CORP",         "WORKGROUP", "WS001",  "SRV01", "100%", "42%",  "0%",
                                       "Finished",     "Scanning",  "Failed", "\x80",  "\x81", "\xFF", "\xC4\xD6\xDC",
                                       "\x1b]0;x\x07", "\"",        "<",      "&",     ","};

void put_u16(std::string& out, std::size_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// A file as the console writes it, with a few lies in it now and then: a count larger or smaller
// than the lines that follow, a text length past its bytes, the tail cut off.
std::string build_file(FuzzedDataProvider& data)
{
    std::string out = "LVF";
    const int lines = data.ConsumeIntegralInRange<int>(0, 6);
    const int told_lines = data.ConsumeIntegralInRange<int>(0, 15) == 0 ? data.ConsumeIntegral<std::uint16_t>() : lines;
    put_u16(out, static_cast<std::size_t>(told_lines));
    for (int i = 0; i < lines; ++i) {
        const int items = data.ConsumeIntegralInRange<int>(0, 4);
        const int told_items =
            data.ConsumeIntegralInRange<int>(0, 15) == 0 ? data.ConsumeIntegral<std::uint16_t>() : items;
        put_u16(out, static_cast<std::size_t>(told_items));
        const auto icon = data.ConsumeIntegral<std::int32_t>();
        for (int shift = 0; shift < 32; shift += 8) {
            out += static_cast<char>((static_cast<std::uint32_t>(icon) >> shift) & 0xFF);
        }
        for (int t = 0; t <= items; ++t) {
            const std::string text = fuzz::text_piece(data, kWords, 32);
            const bool lie = data.ConsumeIntegralInRange<int>(0, 31) == 0;
            put_u16(out, lie ? text.size() + data.ConsumeIntegralInRange<std::size_t>(1, 300) : text.size());
            out += text;
        }
    }
    if (data.ConsumeIntegralInRange<int>(0, 7) == 0 && !out.empty()) {
        out.resize(data.ConsumeIntegralInRange<std::size_t>(0, out.size() - 1));
    } else if (data.ConsumeIntegralInRange<int>(0, 7) == 0) {
        out += fuzz::text_piece(data, kWords, 8); // what follows the last line stays unread
    }
    return out;
}

void check_export(const std::vector<review::LiveFileLine>& lines)
{
    const auto file = fuzz::scratch_folder() / "lines.json";
    const review::ExportOutcome written = review::export_live_lines(lines, review::ExportFormat::Json, file);
    if (!written.status.ok()) {
        fuzz::fail("loaded lines do not export", written.status.message());
    }
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (nlohmann::json::parse(text, nullptr, false).is_discarded()) {
        fuzz::fail("loaded lines export as JSON that does not parse", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const bool raw = data.ConsumeIntegralInRange<int>(0, 7) == 7;
    const bool export_too = data.ConsumeIntegralInRange<int>(0, 7) == 0;
    const std::string file = raw ? data.ConsumeRemainingBytesAsString() : build_file(data);

    const review::LiveFileOutcome loaded = review::decode_live_file(file);
    fuzz::count_run(loaded.error != review::LiveFileErrc::NotLiveFile);
    if (!loaded.ok()) {
        if (!loaded.lines.empty()) {
            fuzz::fail("a refused file still gives lines", loaded.detail);
        }
        return 0;
    }
    for (const auto& line : loaded.lines) {
        if (!platform::is_valid_utf8(line.caption)) {
            fuzz::fail("a loaded caption is not UTF-8", line.caption);
        }
        for (const auto& item : line.sub_items) {
            if (!platform::is_valid_utf8(item)) {
                fuzz::fail("a loaded text is not UTF-8", item);
            }
        }
    }
    std::string again;
    const review::LiveFileOutcome saved = review::encode_live_file(loaded.lines, again);
    if (!saved.ok() || saved.lossy || saved.cut_texts != 0 || file.compare(0, again.size(), again) != 0) {
        fuzz::fail("a loaded file does not write back to its own bytes", file);
    }
    if (export_too) {
        check_export(loaded.lines);
    }
    return 0;
}
