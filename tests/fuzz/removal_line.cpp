// Removal script lines: read as the engine reads them, their report texts, and the definitions
// lint over a definition whose detection script names the same place (so its safety rules run).
#include "engine/removal_line.h"

#include "engine/lint_line.h"
#include "engine/script_lint.h"
#include "fuzz_support.h"
#include "script_words.h"

using namespace tarvolo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    std::string line;
    if (data.ConsumeIntegralInRange<int>(0, 7) == 7) {
        line = data.ConsumeRemainingBytesAsString();
    } else {
        const auto tags = engine::removal_tags();
        line = fuzz::script_line(data, tags[data.ConsumeIntegralInRange<std::size_t>(0, tags.size() - 1)].tag);
    }
    const engine::RemovalLine parsed = engine::parse_removal_line(line);
    fuzz::count_run(parsed.kind != engine::RemovalKind::Unknown);
    for (const auto outcome :
         {engine::RemovalOutcome::Done, engine::RemovalOutcome::OnReboot, engine::RemovalOutcome::Failed}) {
        (void)engine::removal_report(parsed, outcome);
    }
    (void)engine::parse_decimal(parsed.target);
    std::vector<std::string> problems;
    (void)engine::lint::parse_lint_line(line, false, problems);
    // The detection script establishes the place the removal acts on, as real definitions do.
    const std::string exists = parsed.kind == engine::RemovalKind::DeleteDir ? "[EXISTS_DIR]=" + parsed.target
                                                                             : "[EXISTS_FILE]=" + parsed.target;
    for (const auto& problem : engine::lint_definition("Fuzz.Threat", exists, line)) {
        (void)problem.text();
    }
    return 0;
}
