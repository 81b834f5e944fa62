// The lab's hive files (a computer's registry as registration text): what reads must write back
// to text that reads to the same hive.
#include "platform/lab/hive.h"

#include "fuzz_support.h"

using namespace tarvolo;

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRoots[] = {"HKEY_LOCAL_MACHINE", "HKEY_USERS\\S-1-5-21-1000003-2000003-3000003-1110",
                                       "HKEY_CURRENT_USER"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const std::string root(kRoots[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kRoots) - 1)]);
    const int form = data.ConsumeIntegralInRange<int>(0, 7);
    std::string text;
    if (form <= 5) {
        text = std::string(kHeader) + (form < 4 ? "\r\n\r\n" : "\n");
        if (form % 2 == 0) {
            // The sections of a real file name the hive's root first.
            text += "[" + root + "]\r\n";
        }
    }
    std::string body = data.ConsumeRemainingBytesAsString();
    // The file must be UTF-8 as a whole; bytes that are not become U+FFFD in all but the raw form,
    // so that the parser beyond that check sees most inputs.
    text += form == 7 ? body : platform::valid_utf8(body);

    platform::lab::Hive hive(root);
    std::vector<platform::lab::Diagnostic> diags;
    const bool read = platform::lab::Hive::parse(text, "fuzz.reg", hive, diags);
    // Past the text and header checks: read whole, or stopped at a later line by the parser.
    fuzz::count_run(read ||
                    (!diags.empty() && diags.front().line > 1 && diags.front().message != "text is not valid UTF-8"));
    if (!read) {
        return 0;
    }
    const std::string written = hive.to_text();
    platform::lab::Hive again(root);
    diags.clear();
    if (!platform::lab::Hive::parse(written, "written.reg", again, diags)) {
        fuzz::fail("a hive's own text does not read back", diags.empty() ? written : diags.front().text());
    }
    if (again.to_text() != written) {
        fuzz::fail("a hive's text reads back to another hive", written + "\n----\n" + again.to_text());
    }
    return 0;
}
