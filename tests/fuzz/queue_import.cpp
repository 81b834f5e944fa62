// Machine-queue lists (.txt one name per line, .csv name[,domain[,ip]]): every name taken must be
// one that can reach a computer, every refusal message must be short, harmless text.
#include "dispatch/queue_import.h"

#include "dispatch/machine_queue.h"
#include "fuzz_support.h"
#include "platform/text.h"

using namespace tarvolo;

namespace {

// Pieces that text_piece may put inside a line: names, addresses, separators, quotes, whitespace,
// a header row, and non-ASCII and control bytes.
constexpr std::string_view kWords[] = {"WS001",
                                       "srv-01.corp.example",
                                       "10.0.0.1",
                                       "192.168.1.300",
                                       "CORP",
                                       "WORKGROUP",
                                       ",",
                                       "\"",
                                       " ",
                                       "\t",
                                       "name,domain,ip",
                                       "\xC4\xD6\xDC",
                                       "\x1b]0;x\x07",
                                       "\xEF\xBB\xBF",
                                       "*",
                                       "\\",
                                       "caf\xC3\xA9"};

// Every refusal message must be valid UTF-8, at most 1000 bytes, and free of bytes below 0x20 and
// of 0x7f; tab, CR and LF therefore fail too, while bytes of 0x80 and above pass as parts of
// UTF-8.
void check_message(const std::string& text)
{
    if (!platform::is_valid_utf8(text) || text.size() > 1000) {
        fuzz::fail("a refusal quotes the line unsafely", text);
    }
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) {
            fuzz::fail("a refusal carries a control character", text);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    // The format is chosen before the text, so built CSV lines can get extra fields.
    const auto format = data.ConsumeBool() ? dispatch::ImportFormat::Csv : dispatch::ImportFormat::Text;
    std::string text;
    if (data.ConsumeIntegralInRange<int>(0, 7) == 7) {
        text = data.ConsumeRemainingBytesAsString();
    } else {
        // One to eight lines, all ending the same way, CRLF or LF.
        const int lines = data.ConsumeIntegralInRange<int>(1, 8);
        const std::string_view end = data.ConsumeBool() ? "\r\n" : "\n";
        for (int i = 0; i < lines; ++i) {
            std::string line = fuzz::text_piece(data, kWords, 24);
            if (line.empty()) {
                line = fuzz::pick(data, kWords); // an empty line would only be skipped
            }
            // Only CSV lines get fields: half of them a second field, and half of those a third.
            if (format == dispatch::ImportFormat::Csv && data.ConsumeBool()) {
                line += "," + fuzz::text_piece(data, kWords, 16);
                if (data.ConsumeBool()) {
                    line += "," + fuzz::text_piece(data, kWords, 16);
                }
            }
            // Most lines are text; the rest keep whatever bytes came.
            text += data.ConsumeIntegralInRange<int>(0, 3) == 3 ? line : platform::valid_utf8(line);
            text += end;
        }
    }
    // The list keeps the names it took and one problem for each line it refused.
    const dispatch::ImportList list = dispatch::parse_import_text(text, format);
    // The first check is the line's text: taken, or refused for what it names rather than its bytes.
    bool past = !list.names.empty();
    for (const auto& problem : list.problems) {
        past = past || problem.text.find("is not UTF-8 text") == std::string::npos;
        // Every message is checked, in counted runs and uncounted ones alike.
        check_message(problem.text);
    }
    fuzz::count_run(past);
    for (const auto& name : list.names) {
        // computer_name_problem gives a message for a name that cannot reach a computer; a list
        // must never hand such a name on.
        if (const auto problem = dispatch::computer_name_problem(name.name)) {
            fuzz::fail("a list gave a name that reaches no computer", *problem);
        }
        if (dispatch::domain_name_problem(name.domain)) {
            fuzz::fail("a list gave a domain that cannot be one", name.domain);
        }
    }
    return 0;
}
