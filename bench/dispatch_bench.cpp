// bench_dispatch: whole scan jobs through the dispatcher and the real worker over generated labs.
//   scaling:    200 hosts, 5 ms per remote round trip, a subset of the built-in definitions,
//               MaxScan 1 against MaxScan 20 (the goal is a speed-up of 15x or more);
//   throughput: 1,000 hosts, every built-in definition, no latency: hosts per second and the peak
//               memory of the scanning process (goal: under 200 MB).
// Each measured job runs in a child process of its own (this program started again with --job),
// so that generating the labs does not count towards the memory peak.
//
// Usage: bench_dispatch [--work DIR] [--scaling-hosts N] [--definitions N] [--throughput-hosts N]
//                       [--skip-scaling] [--skip-throughput]
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include "dispatch/dispatcher.h"
#include "dispatch/machine_queue.h"
#include "engine/script_lint.h"
#include "labtool/generator.h"
#include "platform/lab/lab_config.h"
#include "platform/lab/lab_platform.h"
#include "platform/platform.h"
#include "settings/secret_box.h"
#include "settings/settings.h"
#include "store/interchange.h"
#include "store/store_files.h"
#include "store/threads_database.h"

namespace {

using namespace tarvolo;
using Clock = std::chrono::steady_clock;

class SilentFrontEnd final : public dispatch::FrontEnd
{
public:
    void main_status(const std::string&) override {}
    void panel_text(dispatch::Panel, const std::string&) override {}
    void progress(int, int) override {}
    void current_detections(bool, const std::string&) override {}
    void live_line_added(int, const dispatch::LiveLineState&) override {}
    void live_line_changed(int, const dispatch::LiveLineState&) override {}
    bool tables_locked(const std::string&, const std::string&, bool) override { return true; }
    void information(const std::string&, const std::string&) override {}
    void job_started(engine::JobKind) override {}
    void job_ended(const dispatch::JobSummary& summary) override { ended = summary; }
    void notice(const std::string& text) override { std::cerr << "notice: " << text << "\n"; }
    dispatch::JobSummary ended;
};

std::filesystem::path source_dir()
{
    const char* dir = std::getenv("TARVOLO_SOURCE_DIR");
    return dir != nullptr ? dir : TARVOLO_SOURCE_DIR_DEFAULT;
}

std::unique_ptr<store::TThreadsDatabaseDM> open_store(const std::filesystem::path& home)
{
    auto dm = std::make_unique<store::TThreadsDatabaseDM>(home);
    if (!dm->OpenDatabase(store::data_folder_of(home), settings::Secret("bench")) && !dm->is_open()) {
        return nullptr;
    }
    return dm;
}

// A lab of `hosts` computers with threats planted from `definitions`; every host answers after
// `rtt_ms` per round trip and an offline one after `timeout_ms`.
bool make_lab(const std::filesystem::path& dir, std::size_t hosts, const std::vector<labtool::DefinitionRow>& rows,
              std::uint32_t rtt_ms, std::uint32_t timeout_ms)
{
    labtool::GenerateOptions options;
    options.out = dir;
    options.hosts = hosts;
    options.seed = 4711;
    options.definitions = rows;
    options.definitions_source = "data/definitions/builtin.json";
    options.plant_share = 0.2;
    options.latency = false;
    const auto result = labtool::generate(options);
    if (!result.status.ok()) {
        std::cerr << "generate: " << result.status.message() << "\n";
        return false;
    }
    std::vector<platform::lab::Diagnostic> diags;
    platform::lab::NetworkConfig network;
    if (!platform::lab::load_network_config(dir / "network.json", network, diags)) {
        return false;
    }
    network.rtt_ms = rtt_ms;
    network.timeout_ms = timeout_ms;
    platform::lab::save_network_config(dir / "network.json", network);
    for (const auto& entry : std::filesystem::directory_iterator(dir / "hosts")) {
        platform::lab::HostConfig host;
        if (platform::lab::load_host_config(entry.path() / "host.json", host, diags)) {
            host.rtt_ms = rtt_ms;
            host.timeout_ms = timeout_ms;
            platform::lab::save_host_config(entry.path() / "host.json", host);
        }
    }
    return true;
}

// A store in `home` with the definitions of `file` and every host of the lab queued.
bool make_store(const std::filesystem::path& home, const std::filesystem::path& definitions,
                const std::filesystem::path& lab_dir)
{
    auto dm = open_store(home);
    if (!dm) {
        return false;
    }
    const auto report = store::import_definitions_file(*dm->session(), store::DefinitionSet::BuiltIn, definitions,
                                                       engine::definition_checker());
    if (!report.ok()) {
        std::cerr << report.summary() << "\n";
        return false;
    }
    std::vector<platform::lab::Diagnostic> diags;
    auto lab = platform::lab::open_lab(lab_dir, platform::lab::LabOptions{}, diags);
    if (!lab) {
        return false;
    }
    std::vector<dispatch::QueueEntry> entries;
    for (auto* host : lab->model().hosts()) {
        dispatch::QueueEntry entry;
        entry.domain = host->config().domain;
        entry.machine = host->config().name;
        entries.push_back(entry);
    }
    return dispatch::append_machine_queue(*dm->session(), entries).status.ok();
}

// The child: one scan job; prints "seconds hosts failed infections maxrss_kb".
int run_job(const std::filesystem::path& lab_dir, const std::filesystem::path& home, int max_scan, bool latency)
{
    std::vector<platform::lab::Diagnostic> diags;
    platform::lab::LabOptions lab_options;
    lab_options.apply_latency = latency;
    auto lab = platform::lab::open_lab(lab_dir, lab_options, diags);
    auto dm = open_store(home);
    auto box = settings::SecretBox::open(home / "secret.key");
    if (!lab || !dm || !box.box) {
        std::cerr << "the lab, the store or the key cannot be opened\n";
        return 2;
    }
    const platform::ScopedPlatform installed(lab);
    settings::Settings options(*box.box);
    options.update([&](settings::Options& o) {
        o.MaxScan = max_scan;
        o.PingResponse = 1;
    });
    SilentFrontEnd front;
    dispatch::Dispatcher dispatcher(
        dispatch::DispatcherContext{*dm, options, front, home, settings::StartPauseRange{0, 0}});
    const auto start = Clock::now();
    if (dispatcher.start_scan({engine::JobKind::AllThreads}) != dispatch::StartResult::Started) {
        return 2;
    }
    dispatcher.run_until_idle();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::cout << seconds << " " << front.ended.done << " " << front.ended.failed << " " << front.ended.infections << " "
              << usage.ru_maxrss << " " << dispatcher.peak_running_workers() << "\n";
    return 0;
}

struct JobFigures
{
    double seconds = 0;
    int hosts = 0;
    int failed = 0;
    int infections = 0;
    long maxrss_kb = 0;
    int peak = 0;
    bool ok = false;
};

JobFigures child_job(const std::filesystem::path& lab, const std::filesystem::path& home, int max_scan, bool latency)
{
    // Read here: inside the shell that popen starts, /proc/self/exe is the shell.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + self + "' --job '" + lab.string() + "' '" + home.string() + "' " +
                                std::to_string(max_scan) + " " + (latency ? "1" : "0");
    JobFigures figures;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return figures;
    }
    std::array<char, 512> line{};
    if (std::fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr) {
        figures.ok = std::sscanf(line.data(), "%lf %d %d %d %ld %d", &figures.seconds, &figures.hosts, &figures.failed,
                                 &figures.infections, &figures.maxrss_kb, &figures.peak) == 6;
    }
    figures.ok = pclose(pipe) == 0 && figures.ok;
    return figures;
}

void print(const char* what, const JobFigures& f)
{
    std::printf("  %-28s %8.2f s  %4d hosts (%d failed, %d infections)  peak workers %d  peak memory %.1f MB\n", what,
                f.seconds, f.hosts, f.failed, f.infections, f.peak, static_cast<double>(f.maxrss_kb) / 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 5 && args[0] == "--job") {
        return run_job(args[1], args[2], std::stoi(args[3]), args[4] == "1");
    }
    std::filesystem::path work = std::filesystem::temp_directory_path() / "tarvolo-bench-dispatch";
    std::size_t scaling_hosts = 200;
    std::size_t definitions = 20;
    std::size_t throughput_hosts = 1000;
    bool scaling = true;
    bool throughput = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool has_value = i + 1 < args.size();
        if (args[i] == "--work" && has_value) {
            work = args[++i];
        } else if (args[i] == "--scaling-hosts" && has_value) {
            scaling_hosts = std::stoul(args[++i]);
        } else if (args[i] == "--definitions" && has_value) {
            definitions = std::stoul(args[++i]);
        } else if (args[i] == "--throughput-hosts" && has_value) {
            throughput_hosts = std::stoul(args[++i]);
        } else if (args[i] == "--skip-scaling") {
            scaling = false;
        } else if (args[i] == "--skip-throughput") {
            throughput = false;
        } else {
            std::cerr << "unknown argument " << args[i] << "\n";
            return 1;
        }
    }
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);

    const std::filesystem::path builtin = source_dir() / "data" / "definitions" / "builtin.json";
    std::vector<platform::lab::Diagnostic> diags;
    std::vector<labtool::DefinitionRow> rows;
    if (!labtool::load_definition_rows(builtin, rows, diags)) {
        std::cerr << "cannot read " << builtin << "\n";
        return 1;
    }
    nlohmann::json all;
    std::ifstream(builtin) >> all;

    if (scaling) {
        // The first N definitions, in the shipped order, both planted and scanned for.
        nlohmann::json subset = nlohmann::json::array();
        for (std::size_t i = 0; i < definitions && i < all.size(); ++i) {
            subset.push_back(all[i]);
        }
        const auto subset_file = work / "subset.json";
        std::ofstream(subset_file) << subset.dump(2);
        std::vector<labtool::DefinitionRow> planted(rows.begin(),
                                                    rows.begin() + static_cast<std::ptrdiff_t>(subset.size()));
        const auto lab = work / "scaling-lab";
        const auto home = work / "scaling-home";
        if (!make_lab(lab, scaling_hosts, planted, 5, 500) || !make_store(home, subset_file, lab)) {
            return 1;
        }
        std::printf("scaling: %zu hosts, %zu definitions, 5 ms per round trip, 500 ms time-out\n", scaling_hosts,
                    subset.size());
        const JobFigures one = child_job(lab, home, 1, true);
        print("MaxScan 1", one);
        const JobFigures twenty = child_job(lab, home, 20, true);
        print("MaxScan 20", twenty);
        if (one.ok && twenty.ok && twenty.seconds > 0) {
            std::printf("  speed-up MaxScan 20 / MaxScan 1: %.1fx (goal >= 15x)\n", one.seconds / twenty.seconds);
        }
    }
    if (throughput) {
        const auto lab = work / "throughput-lab";
        const auto home = work / "throughput-home";
        if (!make_lab(lab, throughput_hosts, rows, 0, 0) || !make_store(home, builtin, lab)) {
            return 1;
        }
        std::printf("throughput: %zu hosts, %zu definitions, no latency\n", throughput_hosts, rows.size());
        for (const int max_scan : {5, 20}) {
            const JobFigures f = child_job(lab, home, max_scan, false);
            print(max_scan == 5 ? "MaxScan 5" : "MaxScan 20", f);
            if (f.ok && f.seconds > 0) {
                std::printf("  %-28s %8.1f hosts/s  (goal for memory: < 200 MB)\n", "", f.hosts / f.seconds);
            }
        }
    }
    std::filesystem::remove_all(work);
    return 0;
}
