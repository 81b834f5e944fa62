// Applying a whole exported registry to a lab host: 1,000 to 8,000 keys of a realistic export
// (about six values a key) imported into a host's HKEY_LOCAL_MACHINE through the library, as
// "tarvolo-cli regfile import" does, with the lab writing its hive file as it goes. The cost must
// grow linearly with the key count: the last line prints time(8,000) / (8 x time(1,000)), which
// must stay at or below 2.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "labtool/lab_writer.h"
#include "orv/regfile_writer.h"
#include "platform/lab/lab_platform.h"
#include "support/regedit_export.h"

namespace {

using namespace tarvolo;
namespace fs = std::filesystem;

struct World
{
    fs::path dir;
    fs::path pristine;

    World()
    {
        // The process id in the folder name keeps benchmark processes running at the same time
        // apart, and remove_all clears whatever an earlier process with the same id left behind.
        dir = fs::temp_directory_path() / ("tarvolo-bench-regimport-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        platform::lab::NetworkConfig network;
        network.console = "CONSOLE";
        network.domains.push_back({"WORKGROUP", false, {}, {}, {}, {}});
        labtool::write_network(dir / "lab", network);
        for (const char* name : {"CONSOLE", "PC1"}) {
            platform::lab::HostConfig config;
            config.name = name;
            config.address = std::string("10.0.0.") + (name[0] == 'C' ? "1" : "2");
            config.domain = "WORKGROUP";
            config.os = labtool::os_for_version("10.0", 64);
            labtool::HostSpec spec(config);
            labtool::populate_windows(spec, name[0] == 'C' ? 1 : 2);
            labtool::write_host(dir / "lab", spec);
        }
        // The copy is taken once, right after the lab was written, so it holds PC1's freshly
        // populated HKLM hive that every timed iteration starts from. The earlier remove_all means
        // the target cannot exist yet.
        pristine = dir / "HKLM.pristine.reg";
        fs::copy_file(hive(), pristine);
    }
    ~World() { fs::remove_all(dir); }

    fs::path hive() const { return dir / "lab" / "hosts" / "PC1" / "registry" / "HKLM.reg"; }

    // Each key count's export is generated once and kept on disk as UTF-16 in binary mode, so
    // later calls with the same count reuse the file and generation never falls inside timed code.
    std::string file(std::size_t keys)
    {
        const fs::path path = dir / ("import" + std::to_string(keys) + ".reg");
        if (!fs::exists(path)) {
            std::ofstream(path, std::ios::binary) << test::as_utf16_file(test::make_regedit_export(keys));
        }
        return path.string();
    }
};

World& world()
{
    // A function-local static is built on the first call and destroyed at program exit, and its
    // destructor removes the whole work folder.
    static World instance;
    return instance;
}

void BM_ImportIntoLabHost(benchmark::State& state)
{
    const auto keys = static_cast<std::size_t>(state.range(0));
    const std::string file = world().file(keys);
    for (auto _ : state) {
        state.PauseTiming();
        // With timing paused, the hive is reset to the pristine copy and the lab is reopened, so
        // every iteration imports the same file into the same starting registry.
        fs::copy_file(world().pristine, world().hive(), fs::copy_options::overwrite_existing);
        std::vector<platform::lab::Diagnostic> diags;
        platform::lab::LabOptions options;
        options.apply_latency = false;
        auto lab = platform::lab::open_lab(world().dir / "lab", options, diags);
        if (!lab) {
            state.SkipWithError("the lab did not open");
            break;
        }
        {
            // Only the import call runs with timing resumed. Timing is paused again inside the
            // scope, so uninstalling the platform here and resetting the lab below are not
            // counted.
            const platform::ScopedPlatform installed(lab);
            state.ResumeTiming();
            std::vector<std::string> errors;
            if (!orv::OrvImportRegFile("PC1", file, errors, "")) {
                state.SkipWithError(("import failed: " + errors.front()).c_str());
            }
            state.PauseTiming();
        }
        lab.reset();
        state.ResumeTiming();
    }
    // Items are keys, so the reported rate is keys imported per second. For example, 3 iterations
    // of 8000 keys give 24,000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys));
}

// The key counts double from 1000 to 8000, and a fixed three iterations keeps the slow 8000-key
// case short. Times are reported in milliseconds.
BENCHMARK(BM_ImportIntoLabHost)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// This reporter remembers each argument's real time and prints the linearity ratio after the
// normal console output. For example, 40 ms for 1000 keys and 480 ms for 8000 keys give 480 / 320
// = 1.5.
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            // Aggregate runs such as mean or median carry the same argument text, so they are
            // skipped to keep the plain iteration time.
            if (run.run_type == Run::RT_Iteration) {
                // The key is the argument as text, such as "1000". The adjusted time is in the
                // benchmark's unit, milliseconds here.
                m_ms[run.run_name.args] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // The ratio is printed only when both ends ran, which a benchmark filter can prevent.
        if (m_ms.contains("1000") && m_ms.contains("8000")) {
            std::cout << "time(8000 keys) / (8 x time(1000 keys)) = " << m_ms["8000"] / (8 * m_ms["1000"])
                      << " (at most 2)\n";
        }
    }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
