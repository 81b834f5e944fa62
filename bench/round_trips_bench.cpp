// bench_round_trips: what a whole scan costs in remote operations and round trips, with every
// question asked of the computer ("before") and with each worker answering repeats from what it
// already read ("after"), side by side in one run.
//   per OS kind (a healthy Windows XP 32-bit, 7 64-bit and 10 64-bit host): remote operations and
//       round trips against the distinct folders and keys the scan looked at (goal: operations <=
//       folders + keys);
//   the whole job (200 hosts, 2 ms per round trip, MaxScan 50, no start pause, the built-in
//       definitions): wall time against the round-trip lower bound (goal: <= 1.2x), the bound
//       with the time-outs of hosts that do not answer, and the queue-order bound (what no run
//       that starts the hosts in the queue's order can beat);
//   the lab itself: how close its sleeps land to the modelled round trips (goal: within 5%), and
//       the peak memory of a 1,000-host scan without latency (goal: under 100 MB).
// Each job runs in a child process of its own (this program started again with --job), so that
// generating the labs does not count towards the memory peak.
//
// Usage: bench_round_trips [--work DIR] [--hosts N] [--rtt MS] [--max-scan N] [--memory-hosts N]
//                          [--skip-memory] [--keep]
// --keep leaves the labs and stores in the work folder, so a job can be run again on its own:
//   bench_round_trips --job LAB HOME MAX_SCAN LATENCY(0|1) READ_THROUGH(0|1) [HOST...]
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// The OS kinds the figures are given for, and a healthy host of each in the lab.
struct OsKind
{
    const char* label;
    const char* version; // CurrentVersion
    int major;           // 0: any
    int bits;
};
constexpr std::array<OsKind, 3> kKinds{
    {{"XP 32-bit", "5.1", 0, 32}, {"7 64-bit", "6.1", 0, 64}, {"10 64-bit", "6.3", 10, 64}}};

bool healthy(const platform::lab::HostConfig& h)
{
    return h.online && h.ping && h.remote_registry && h.admin_share == platform::lab::ShareState::Ok &&
           h.access == platform::lab::AccessMode::Granted && !h.faults.refuse && !h.faults.timeout &&
           h.faults.drop_after_ops == 0 && h.os.product.find("Server") == std::string::npos;
}

// Generates the lab, sets its latency, and names one healthy host without threats per OS kind
// (empty where the lab has none).
bool make_lab(const std::filesystem::path& dir, std::size_t hosts, const std::vector<labtool::DefinitionRow>& rows,
              std::uint32_t rtt_ms, std::vector<std::string>& picks)
{
    labtool::GenerateOptions options;
    options.out = dir;
    options.hosts = hosts;
    options.seed = 4711;
    options.definitions = rows;
    options.definitions_source = "data/definitions/builtin.json";
    options.plant_share = 0.2;
    options.latency = rtt_ms != 0;
    const auto result = labtool::generate(options);
    if (!result.status.ok()) {
        std::cerr << "generate: " << result.status.message() << "\n";
        return false;
    }
    std::set<std::string> planted;
    for (const auto& threat : result.planted) {
        planted.insert(threat.host);
    }
    std::vector<platform::lab::Diagnostic> diags;
    platform::lab::NetworkConfig network;
    if (!platform::lab::load_network_config(dir / "network.json", network, diags)) {
        return false;
    }
    network.rtt_ms = rtt_ms;
    platform::lab::save_network_config(dir / "network.json", network);
    picks.assign(kKinds.size(), "");
    std::map<std::string, platform::lab::HostConfig> configs;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "hosts")) {
        platform::lab::HostConfig host;
        if (platform::lab::load_host_config(entry.path() / "host.json", host, diags)) {
            host.rtt_ms = rtt_ms;
            platform::lab::save_host_config(entry.path() / "host.json", host);
            configs.emplace(host.name, host);
        }
    }
    for (const auto& [name, host] : configs) {
        if (!healthy(host) || planted.contains(name) || name == network.console) {
            continue;
        }
        for (std::size_t k = 0; k < kKinds.size(); ++k) {
            const OsKind& kind = kKinds[k];
            if (picks[k].empty() && host.os.version == kind.version && host.os.bits == kind.bits &&
                (kind.major == 0 || host.os.major == kind.major)) {
                picks[k] = name;
            }
        }
    }
    return true;
}

// A store in `home` with the built-in definitions and every host of the lab queued.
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

struct HostFigures
{
    std::uint64_t ops = 0;
    std::uint64_t round_trips = 0;
    std::size_t folders = 0;
    std::size_t keys = 0;
    std::size_t values = 0;
};

struct JobFigures
{
    double seconds = 0;
    int hosts = 0;
    int failed = 0;
    int infections = 0;
    long maxrss_kb = 0;
    std::uint64_t ops = 0;
    std::uint64_t round_trips = 0;
    std::uint64_t timeouts = 0;
    double bound_s = 0;
    double bound_full_s = 0;
    double order_bound_s = 0;
    double slept_s = 0;
    double modelled_s = 0;
    std::vector<HostFigures> picked;
    bool ok = false;
};

// The child: one scan job. Prints the job's figures on one line, then one line per picked host.
int run_job(const std::filesystem::path& lab_dir, const std::filesystem::path& home, int max_scan, bool latency,
            bool read_through, const std::vector<std::string>& picks)
{
    std::vector<platform::lab::Diagnostic> diags;
    platform::lab::LabOptions lab_options;
    lab_options.apply_latency = latency;
    // Only the picked hosts' places are printed; noting every host's would weigh on the memory figure.
    lab_options.record_places = !picks.empty();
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
    dispatch::DispatcherContext context{*dm, options, front, home, settings::StartPauseRange{0, 0}};
    context.read_through = read_through;
    dispatch::Dispatcher dispatcher(std::move(context));
    lab->reset_counters();
    const auto start = Clock::now();
    if (dispatcher.start_scan({engine::JobKind::AllThreads}) != dispatch::StartResult::Started) {
        return 2;
    }
    dispatcher.run_until_idle();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const platform::lab::LabCost cost = lab->cost(static_cast<unsigned>(max_scan));
    std::printf("%f %d %d %d %ld %llu %llu %llu %f %f %f %f %f\n", seconds, front.ended.done, front.ended.failed,
                front.ended.infections, usage.ru_maxrss, static_cast<unsigned long long>(cost.total.total()),
                static_cast<unsigned long long>(cost.total.round_trips),
                static_cast<unsigned long long>(cost.total.timeouts), cost.bound_s, cost.bound_full_s,
                static_cast<double>(cost.total.slept_us) / 1e6, static_cast<double>(cost.total.modelled_us) / 1e6,
                cost.order_bound_s);
    for (const std::string& name : picks) {
        platform::lab::LabHost* host = name == "-" ? nullptr : lab->model().find_host(name);
        const platform::lab::OpCounters c = host != nullptr ? host->counters() : platform::lab::OpCounters{};
        const platform::lab::PlaceCounts p = host != nullptr ? host->places() : platform::lab::PlaceCounts{};
        // Where a picked host's operations went, for whoever reads the child's error output.
        std::fprintf(stderr, "%s:", name.c_str());
        for (std::size_t k = 0; k < platform::lab::kOpKinds; ++k) {
            const auto kind = static_cast<platform::lab::OpKind>(k);
            if (c[kind] != 0) {
                std::fprintf(stderr, " %s %llu", platform::lab::op_kind_name(kind),
                             static_cast<unsigned long long>(c[kind]));
            }
        }
        std::fprintf(stderr, "\n");
        std::printf("%llu %llu %zu %zu %zu\n", static_cast<unsigned long long>(c.total()),
                    static_cast<unsigned long long>(c.round_trips), p.folders, p.keys, p.values);
    }
    return 0;
}

JobFigures child_job(const std::filesystem::path& lab, const std::filesystem::path& home, int max_scan, bool latency,
                     bool read_through, const std::vector<std::string>& picks)
{
    // Read here: inside the shell that popen starts, /proc/self/exe is the shell.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string command = "'" + self + "' --job '" + lab.string() + "' '" + home.string() + "' " +
                          std::to_string(max_scan) + " " + (latency ? "1" : "0") + " " + (read_through ? "1" : "0");
    for (const std::string& name : picks) {
        command += " " + (name.empty() ? std::string("-") : name);
    }
    JobFigures f;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return f;
    }
    std::array<char, 512> line{};
    if (std::fgets(line.data(), static_cast<int>(line.size()), pipe) != nullptr) {
        unsigned long long ops = 0;
        unsigned long long trips = 0;
        unsigned long long timeouts = 0;
        f.ok = std::sscanf(line.data(), "%lf %d %d %d %ld %llu %llu %llu %lf %lf %lf %lf %lf", &f.seconds, &f.hosts,
                           &f.failed, &f.infections, &f.maxrss_kb, &ops, &trips, &timeouts, &f.bound_s, &f.bound_full_s,
                           &f.slept_s, &f.modelled_s, &f.order_bound_s) == 13;
        f.ops = ops;
        f.round_trips = trips;
        f.timeouts = timeouts;
    }
    for (std::size_t i = 0; i < picks.size(); ++i) {
        HostFigures h;
        unsigned long long ops = 0;
        unsigned long long trips = 0;
        if (std::fgets(line.data(), static_cast<int>(line.size()), pipe) == nullptr ||
            std::sscanf(line.data(), "%llu %llu %zu %zu %zu", &ops, &trips, &h.folders, &h.keys, &h.values) != 5) {
            f.ok = false;
        }
        h.ops = ops;
        h.round_trips = trips;
        f.picked.push_back(h);
    }
    f.ok = pclose(pipe) == 0 && f.ok;
    return f;
}

void print_job(const char* what, const JobFigures& f)
{
    std::printf("  %-7s %7.2f s  %4d hosts (%d failed, %d infections)  %8llu operations  %8llu round trips "
                "(%llu timed out)  peak memory %.1f MB\n",
                what, f.seconds, f.hosts, f.failed, f.infections, static_cast<unsigned long long>(f.ops),
                static_cast<unsigned long long>(f.round_trips), static_cast<unsigned long long>(f.timeouts),
                static_cast<double>(f.maxrss_kb) / 1024.0);
    if (f.bound_s > 0) {
        std::printf("          bound %.2f s -> wall %.2fx (goal <= 1.2x); bound with time-outs %.2f s -> wall %.2fx\n",
                    f.bound_s, f.seconds / f.bound_s, f.bound_full_s, f.seconds / f.bound_full_s);
    }
    if (f.order_bound_s > 0) {
        // No run that keeps the queue's order can end sooner: a computer that starts late and
        // takes long (a time-out) ends after this.
        std::printf("          queue-order bound %.2f s (%.2fx the bound) -> wall %.2fx\n", f.order_bound_s,
                    f.order_bound_s / f.bound_s, f.seconds / f.order_bound_s);
    }
    if (f.modelled_s > 0) {
        std::printf("          lab sleeps: %.2f s for %.2f s modelled (%+.2f%%, goal within 5%%)\n", f.slept_s,
                    f.modelled_s, 100.0 * (f.slept_s / f.modelled_s - 1.0));
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 6 && args[0] == "--job") {
        return run_job(args[1], args[2], std::stoi(args[3]), args[4] == "1", args[5] == "1",
                       std::vector<std::string>(args.begin() + 6, args.end()));
    }
    std::filesystem::path work = std::filesystem::temp_directory_path() / "tarvolo-bench-round-trips";
    std::size_t hosts = 200;
    std::uint32_t rtt = 2;
    int max_scan = 50;
    std::size_t memory_hosts = 1000;
    bool memory = true;
    bool keep = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool has_value = i + 1 < args.size();
        if (args[i] == "--work" && has_value) {
            work = args[++i];
        } else if (args[i] == "--hosts" && has_value) {
            hosts = std::stoul(args[++i]);
        } else if (args[i] == "--rtt" && has_value) {
            rtt = static_cast<std::uint32_t>(std::stoul(args[++i]));
        } else if (args[i] == "--max-scan" && has_value) {
            max_scan = std::stoi(args[++i]);
        } else if (args[i] == "--memory-hosts" && has_value) {
            memory_hosts = std::stoul(args[++i]);
        } else if (args[i] == "--skip-memory") {
            memory = false;
        } else if (args[i] == "--keep") {
            keep = true;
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
    const auto lab = work / "lab";
    std::vector<std::string> picks;
    if (!make_lab(lab, hosts, rows, rtt, picks) || !make_store(work / "home-before", builtin, lab) ||
        !make_store(work / "home-after", builtin, lab)) {
        return 1;
    }
    std::printf("%zu hosts, %u ms per round trip, MaxScan %d, no start pause, the built-in definitions\n", hosts, rtt,
                max_scan);
    const JobFigures before = child_job(lab, work / "home-before", max_scan, true, true, picks);
    const JobFigures after = child_job(lab, work / "home-after", max_scan, true, false, picks);
    if (!before.ok || !after.ok) {
        std::cerr << "a scan job failed\n";
        return 1;
    }
    std::printf("per healthy host: operations (round trips) before -> after, against the distinct places looked at\n");
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
        if (picks[k].empty()) {
            std::printf("  %-10s no healthy host of this kind in the lab\n", kKinds[k].label);
            continue;
        }
        const HostFigures& b = before.picked[k];
        const HostFigures& a = after.picked[k];
        const std::size_t places = b.folders + b.keys;
        std::printf("  %-10s %-8s %5llu (%5llu) -> %5llu (%5llu)   folders %zu + keys %zu = %zu (values %zu)   "
                    "%s\n",
                    kKinds[k].label, picks[k].c_str(), static_cast<unsigned long long>(b.ops),
                    static_cast<unsigned long long>(b.round_trips), static_cast<unsigned long long>(a.ops),
                    static_cast<unsigned long long>(a.round_trips), b.folders, b.keys, places, b.values,
                    a.ops <= places ? "within the goal" : "above the goal");
    }
    std::printf("the whole job:\n");
    print_job("before", before);
    print_job("after", after);
    if (before.hosts != after.hosts || before.failed != after.failed || before.infections != after.infections) {
        std::printf("  RESULTS DIFFER between before and after\n");
    }
    if (memory) {
        const auto big = work / "memory-lab";
        std::vector<std::string> none;
        if (!make_lab(big, memory_hosts, rows, 0, none) || !make_store(work / "memory-home", builtin, big)) {
            return 1;
        }
        const JobFigures m = child_job(big, work / "memory-home", 20, false, false, {});
        std::printf(
            "memory: %zu hosts, no latency, MaxScan 20: %.2f s, %d hosts, peak memory %.1f MB (goal < 100 MB)\n",
            memory_hosts, m.seconds, m.hosts, static_cast<double>(m.maxrss_kb) / 1024.0);
    }
    if (!keep) {
        std::filesystem::remove_all(work);
    }
    return 0;
}
