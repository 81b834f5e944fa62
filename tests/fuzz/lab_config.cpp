// The lab's own files, host.json and network.json: real ones changed in a few places. What loads
// must save to a file that loads and saves to the same bytes again.
#include "platform/lab/lab_config.h"

#include <fstream>
#include <iterator>

#include "fuzz_support.h"

using namespace tarvolo;
using nlohmann::json;

namespace {

// Texts that mutate_json may put in as replacement values: member names the files use, and values
// of several kinds as text, so that a replaced value often still looks like something the loader
// checks.
constexpr std::string_view kWords[] = {"name",
                                       "address",
                                       "domain",
                                       "online",
                                       "ping",
                                       "rtt_ms",
                                       "timeout_ms",
                                       "os",
                                       "major",
                                       "version",
                                       "build",
                                       "bits",
                                       "product",
                                       "csd",
                                       "access",
                                       "granted",
                                       "denied",
                                       "refuse",
                                       "admin_share",
                                       "absent",
                                       "credentials",
                                       "accounts",
                                       "logged_on",
                                       "sid",
                                       "user",
                                       "kind",
                                       "group",
                                       "computer",
                                       "faults",
                                       "timeout",
                                       "drop_after_ops",
                                       "browse",
                                       "console",
                                       "console_user",
                                       "domains",
                                       "directory",
                                       "dn",
                                       "names",
                                       "workgroup",
                                       "6.3",
                                       "10.0.0.300",
                                       "S-1-5-21-1-2-3-500",
                                       "C:\\pagefile.sys",
                                       "trusted",
                                       "64",
                                       "-1",
                                       "4294967296"};

// Reads the whole file as bytes; a file that cannot be opened reads as the empty string.
std::string read(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sample documents, parsed once per process; parse is told not to throw, so a missing or broken
// sample becomes a discarded value instead of ending the run. There are four host samples and one
// network sample, so neither list is empty.
const std::vector<json>& samples(bool network)
{
    // One loader serves both lists; `net` chooses the single network file or the four host
    // folders.
    static const auto load = [](bool net) {
        std::vector<json> out;
        if (net) {
            out.push_back(json::parse(fuzz::source_file("examples/lab/network.json"), nullptr, false));
        } else {
            for (const char* host : {"WS001", "SRV01", "KIOSK01", "WGPC01"}) {
                out.push_back(
                    json::parse(fuzz::source_file(std::filesystem::path("examples/lab/hosts") / host / "host.json"),
                                nullptr, false));
            }
        }
        return out;
    };
    // Both statics are built on the first call, whichever kind was asked for.
    static const std::vector<json> hosts = load(false);
    static const std::vector<json> networks = load(true);
    return network ? networks : hosts;
}

// Oracle shared by both kinds: an input that loads must save, the saved file must load, and saving
// that again must give the same bytes. The input is never compared with the first save, so a save
// may rewrite the input's form as long as the rewrite is stable.
template <typename Config, typename Load, typename Save>
void round_trip(const std::string& text, Load load, Save save)
{
    // Every run writes to the same three file names, so each run overwrites the last run's files.
    const auto dir = fuzz::scratch_folder();
    fuzz::write_file(dir / "input.json", text);
    Config config;
    std::vector<platform::lab::Diagnostic> diags;
    // A refused input is not a finding; the loader may reject anything.
    if (!load(dir / "input.json", config, diags)) {
        return;
    }
    if (save(dir / "first.json", config) != platform::err::Success) {
        fuzz::fail("a loaded file cannot be saved", text);
    }
    Config again;
    diags.clear();
    // Without a diagnostic, the saved file's bytes are shown instead.
    if (!load(dir / "first.json", again, diags)) {
        fuzz::fail("a saved file does not load", diags.empty() ? read(dir / "first.json") : diags.front().text());
    }
    // A failing second save and a byte difference between the two saves are reported as the same
    // finding.
    if (save(dir / "second.json", again) != platform::err::Success ||
        read(dir / "first.json") != read(dir / "second.json")) {
        fuzz::fail("a saved file loads to another configuration", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    // The first choice fixes the kind, so mutations start from a sample of that kind and the
    // matching loader is used.
    const bool network = data.ConsumeBool();
    std::string text;
    // One value in eight (7 of 0..7) sends the remaining bytes unchanged; the other seven mutate a
    // sample.
    if (data.ConsumeIntegralInRange<int>(0, 7) == 7) {
        text = data.ConsumeRemainingBytesAsString();
    } else {
        const auto& base = samples(network);
        text = fuzz::json_text(
            fuzz::mutate_json(base[data.ConsumeIntegralInRange<std::size_t>(0, base.size() - 1)], data, kWords));
    }
    // The run counts as past the first check when the text is a JSON object, whatever the loader
    // then decides.
    const json parsed = json::parse(text, nullptr, false);
    fuzz::count_run(parsed.is_object());
    if (network) {
        round_trip<platform::lab::NetworkConfig>(text, platform::lab::load_network_config,
                                                 platform::lab::save_network_config);
    } else {
        round_trip<platform::lab::HostConfig>(text, platform::lab::load_host_config, platform::lab::save_host_config);
    }
    return 0;
}
