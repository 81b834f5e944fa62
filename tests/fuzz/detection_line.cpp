// Detection script lines: read as the engine reads them, checked as the definitions lint checks
// them, and tested against a computer of the sample lab (files, registry, installed programs).
#include "engine/detection_line.h"

#include <memory>

#include "engine/detection.h"
#include "engine/fetch_variables.h"
#include "engine/lint_line.h"
#include "fuzz_support.h"
#include "platform/lab/lab_platform.h"
#include "platform/platform.h"
#include "script_words.h"

using namespace tarvolo;

namespace {

constexpr std::string_view kMachine = "SRV01";

struct LabComputer
{
    std::unique_ptr<platform::ScopedPlatform> installed;
    engine::PathVariables variables;
    bool ready = false;
};

// The sample lab, copied once: reading it changes nothing, but a copy keeps the source tree out
// of harm's way.
LabComputer& computer()
{
    static LabComputer lab = [] {
        LabComputer made;
        const auto dir = fuzz::scratch_folder() / "lab";
        std::error_code ec;
        std::filesystem::copy(std::filesystem::path(TARVOLO_SOURCE_DIR) / "examples" / "lab", dir,
                              std::filesystem::copy_options::recursive, ec);
        platform::lab::LabOptions options;
        options.apply_latency = false;
        options.external_check_ms = 60'000;
        std::vector<platform::lab::Diagnostic> diags;
        auto platform = platform::lab::open_lab(dir, options, diags);
        if (platform) {
            made.installed = std::make_unique<platform::ScopedPlatform>(platform);
            made.ready = engine::FetchVariables(kMachine, "", false, made.variables);
        }
        return made;
    }();
    return lab;
}

} // namespace

// The lab is copied and opened before the first input: on a busy machine that alone can take
// longer than the time one input may take.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    computer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    std::string line;
    if (data.ConsumeIntegralInRange<int>(0, 7) == 7) {
        line = data.ConsumeRemainingBytesAsString();
    } else {
        const auto tags = engine::detection_tags();
        line = fuzz::script_line(data, tags[data.ConsumeIntegralInRange<std::size_t>(0, tags.size() - 1)].tag);
    }
    const engine::DetectionLine parsed = engine::parse_detection_line(line);
    fuzz::count_run(parsed.kind != engine::DetectionKind::Unknown);
    (void)engine::detection_text(parsed);
    std::vector<std::string> problems;
    (void)engine::lint::parse_lint_line(line, true, problems);

    LabComputer& lab = computer();
    if (lab.ready && parsed.kind != engine::DetectionKind::Unknown) {
        const engine::DetectionTarget target{kMachine, lab.variables, lab.variables.user_sid, true, nullptr};
        const engine::LineOutcome outcome = engine::UmeIsThreadAvailableFromExistsList(target, line);
        if (outcome.matched && outcome.detected.empty()) {
            fuzz::fail("a true line names nothing it found", line);
        }
    }
    return 0;
}
