// bench_removal: a removal job through the dispatcher and the real worker over a generated lab.
// A first scan over a lab three times the size finds the planted threats (one to three per infected
// computer); `--hosts` computers holding `--threats` threats between them are queued and scanned
// again, and the timed removal job takes their threats off with quarantine on. Reported: the
// threats removed, the time, threats per second, and the bytes of the planted files and folders
// that were removed against the bytes below the quarantine folders' "Files" (the two must be
// equal), plus the registration files written.
//
// Usage: bench_removal [--work DIR] [--hosts N] [--threats N] [--max-scan N]
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dispatch/dispatcher.h"
#include "dispatch/machine_queue.h"
#include "engine/script_lint.h"
#include "labtool/generator.h"
#include "platform/lab/lab_platform.h"
#include "platform/platform.h"
#include "settings/secret_box.h"
#include "settings/settings.h"
#include "store/interchange.h"
#include "store/threads_database.h"

namespace {

using namespace tarvolo;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// This front end drops all dispatcher feedback except notices, which go to stderr, and the summary
// of the last job that ended. Table locks are always granted.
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
    // The summary is overwritten at the end of each job, so right after a scan it holds that
    // scan's figures, and after the removal it holds the removal's figures.
    void job_ended(const dispatch::JobSummary& summary) override { ended = summary; }
    void notice(const std::string& text) override { std::cerr << "notice: " << text << "\n"; }
    dispatch::JobSummary ended;
};

fs::path source_dir()
{
    // The environment variable, when set, overrides the folder compiled into the program.
    const char* dir = std::getenv("TARVOLO_SOURCE_DIR");
    return dir != nullptr ? dir : TARVOLO_SOURCE_DIR_DEFAULT;
}

// "C:\Windows\x.dll" on a lab host: its file below the host's drives folder.
fs::path lab_file(const fs::path& host_dir, const std::string& local_path)
{
    // A path needs a drive letter and a colon, otherwise the result is an empty path. The
    // character at index 2 is skipped as the separator.
    if (local_path.size() < 3 || local_path[1] != ':') {
        return {};
    }
    fs::path out = host_dir / "drives" / std::string(1, local_path[0]);
    std::string part;
    // The loop runs one step past the end to flush the last part. Empty parts from doubled
    // backslashes are dropped, so "C:\Windows\\x.dll" gives drives/C/Windows/x.dll.
    for (std::size_t i = 3; i <= local_path.size(); ++i) {
        if (i == local_path.size() || local_path[i] == '\\') {
            if (!part.empty()) {
                out /= part;
            }
            part.clear();
        } else {
            part += local_path[i];
        }
    }
    return out;
}

// This returns a file's size, or the sum of the regular files below a folder, or 0 when the path
// is neither. Errors land in ec and end the walk early, leaving a partial total.
std::uintmax_t bytes_below(const fs::path& path)
{
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        return fs::file_size(path, ec);
    }
    std::uintmax_t total = 0;
    if (!fs::is_directory(path, ec)) {
        return 0;
    }
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            total += it->file_size(ec);
        }
    }
    return total;
}

// Members are destroyed in reverse order, so the lab outlives nothing declared after it. The
// ScopedPlatform in main is declared after run and is removed first.
struct Run
{
    std::unique_ptr<store::TThreadsDatabaseDM> dm;
    std::shared_ptr<platform::lab::LabPlatform> lab;
    labtool::GenerateResult generated;
};

// Exit code 2 marks a setup failure. Code 1 is kept for quarantine bytes that do not match at the
// end.
int fail(const std::string& what)
{
    std::cerr << "bench_removal: " << what << "\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    fs::path work = fs::temp_directory_path() / "tarvolo-bench-removal";
    std::size_t hosts = 50;
    std::int64_t wanted = 100;
    int max_scan = 10;
    // Options are read in name/value pairs, so a trailing name without a value is ignored. A
    // non-numeric value makes stoul, stoll or stoi throw.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--work") {
            work = value;
        } else if (name == "--hosts") {
            hosts = static_cast<std::size_t>(std::stoul(value));
        } else if (name == "--threats") {
            wanted = std::stoll(value);
        } else if (name == "--max-scan") {
            max_scan = std::stoi(value);
        } else {
            return fail("unknown option " + name);
        }
    }
    const fs::path definitions = source_dir() / "data" / "definitions" / "builtin.json";
    std::vector<platform::lab::Diagnostic> diags;
    std::vector<labtool::DefinitionRow> rows;
    if (!labtool::load_definition_rows(definitions, rows, diags)) {
        return fail("cannot read " + definitions.string());
    }

    std::error_code ec;
    fs::remove_all(work, ec);
    const fs::path lab_dir = work / "lab";
    const fs::path home = work / "home";
    labtool::GenerateOptions generate;
    generate.out = lab_dir;
    // Three times as many computers as will be removed from, plus the console, so the first scan
    // finds more infected computers than are needed to pick from.
    generate.hosts = 3 * hosts + 1; // the console aside
    // A fixed seed generates the same lab and the same planted threats on every run.
    generate.seed = 20261213;
    generate.definitions = rows;
    generate.definitions_source = "data/definitions/builtin.json";
    generate.plant_share = 1.0;
    generate.latency = false;
    Run run;
    run.generated = labtool::generate(generate);
    if (!run.generated.status.ok()) {
        return fail(run.generated.status.message());
    }
    run.lab = platform::lab::open_lab(lab_dir, platform::lab::LabOptions{}, diags);
    run.dm = std::make_unique<store::TThreadsDatabaseDM>(home);
    if (!run.lab || !run.dm->OpenDatabase(store::data_folder_of(home), settings::Secret("bench"))) {
        return fail("the lab or the store cannot be opened");
    }
    // The lab stays installed as the platform for the rest of main, covering both scans and the
    // removal.
    const platform::ScopedPlatform installed(run.lab);
    store::Session& session = *run.dm->session();
    if (const auto report = store::import_definitions_file(session, store::DefinitionSet::BuiltIn, definitions,
                                                           engine::definition_checker());
        !report.ok()) {
        return fail(report.summary());
    }
    auto box = settings::SecretBox::open(home / "secret.key");
    if (!box.box) {
        return fail(box.error);
    }
    settings::Settings options(*box.box);
    options.update([&](settings::Options& o) {
        o.MaxScan = max_scan;
        o.PingResponse = 1;
    });
    SilentFrontEnd front;
    dispatch::Dispatcher dispatcher(
        dispatch::DispatcherContext{*run.dm, options, front, home, settings::StartPauseRange{0, 0}});

    // This counts the FoundMalware rows per machine and keeps each machine's domain for queueing
    // it again. A row without a MachineName is counted under the empty name.
    const auto found_per_host = [&] {
        std::map<std::string, std::pair<std::string, int>> out; // machine -> domain, threats
        session.read_table(store::Table::FoundMalware,
                           [&](std::span<const std::string> columns, std::span<const store::Cell> cells) {
                               std::string machine;
                               std::string domain;
                               for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
                                   if (columns[i] == "MachineName") {
                                       machine = cells[i].to_text();
                                   } else if (columns[i] == "DomainName") {
                                       domain = cells[i].to_text();
                                   }
                               }
                               out[machine].first = domain;
                               ++out[machine].second;
                               return true;
                           });
        return out;
    };
    // The machine queue is replaced by the given entries, then an all-threats scan runs until
    // idle. The && chain stops at the first step that fails.
    const auto scan = [&](const std::vector<dispatch::QueueEntry>& entries) {
        return run.dm->EmptyTable(store::Table::MachineQueue).ok() &&
               dispatch::append_machine_queue(session, entries).status.ok() &&
               dispatcher.start_scan({engine::JobKind::AllThreads}) == dispatch::StartResult::Started &&
               dispatcher.run_until_idle();
    };

    std::vector<dispatch::QueueEntry> everyone;
    // The console is never queued, so only generated hosts are scanned.
    for (auto* host : run.lab->model().hosts()) {
        if (host != run.lab->model().console()) {
            dispatch::QueueEntry entry;
            entry.domain = host->config().domain;
            entry.machine = host->config().name;
            everyone.push_back(entry);
        }
    }
    if (!scan(everyone)) {
        return fail("the first scan failed");
    }
    // The most infected computers first, as long as the computers still to come can keep the sum
    // at `wanted` with one threat each.
    std::vector<std::pair<int, std::string>> by_count;
    const auto infected = found_per_host();
    for (const auto& [machine, found] : infected) {
        by_count.emplace_back(found.second, machine);
    }
    // Reverse sorting puts the highest counts first, and ties fall in descending machine-name
    // order.
    std::sort(by_count.rbegin(), by_count.rend());
    std::vector<dispatch::QueueEntry> chosen;
    std::int64_t sum = 0;
    // Pass 0 takes computers only while the budget holds, and pass 1 fills the slots still open
    // regardless of the sum. For example, with hosts 3, wanted 5 and counts 3, 3, 2, 1: pass 0
    // takes 3 (0+3+2 ≤ 5) and 1 (3+1+1 ≤ 5); pass 1 takes the other 3, for a sum of 7.
    for (std::size_t pass = 0; pass < 2; ++pass) {
        for (const auto& [count, machine] : by_count) {
            // This is the number of slots left after this computer. It is -1 once `hosts`
            // computers are chosen, which skips every later one.
            const auto slots_after = static_cast<std::int64_t>(hosts) - static_cast<std::int64_t>(chosen.size()) - 1;
            if (slots_after < 0 || std::any_of(chosen.begin(), chosen.end(),
                                               [&](const dispatch::QueueEntry& e) { return e.machine == machine; })) {
                continue;
            }
            if (pass == 1 || sum + count + slots_after <= wanted) {
                dispatch::QueueEntry entry;
                entry.domain = infected.at(machine).first;
                entry.machine = machine;
                chosen.push_back(entry);
                sum += count;
            }
        }
    }
    if (!scan(chosen)) {
        return fail("the second scan failed");
    }
    // These are the second scan's infections, since `ended` still holds that scan's summary.
    const std::int64_t found = front.ended.infections;
    {
        // What the removal should move: the planted files and folders of the found threats.
        std::set<std::pair<std::string, std::string>> found_rows;
        // The (machine, threat) pairs the second scan found decide which planted items the removal
        // is expected to move.
        session.read_table(store::Table::FoundMalware,
                           [&](std::span<const std::string> columns, std::span<const store::Cell> cells) {
                               std::string machine;
                               std::string threat;
                               for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
                                   if (columns[i] == "MachineName") {
                                       machine = cells[i].to_text();
                                   } else if (columns[i] == "ThreadName") {
                                       threat = cells[i].to_text();
                                   }
                               }
                               found_rows.insert({machine, threat});
                               return true;
                           });
        std::set<fs::path> planted_paths;
        for (const auto& planted : run.generated.planted) {
            if (!found_rows.contains({planted.host, planted.threat})) {
                continue;
            }
            // A planted host that is not in the lab model is skipped. The set merges duplicate
            // paths.
            const auto* host = run.lab->model().find_host(planted.host);
            for (const auto& item : planted.items) {
                if (host != nullptr && (item.kind == "file" || item.kind == "folder")) {
                    planted_paths.insert(lab_file(host->dir(), item.path));
                }
            }
        }
        // A planted file inside a planted folder is counted with the folder.
        for (auto it = planted_paths.begin(); it != planted_paths.end();) {
            bool inside = false;
            // The walk climbs through the ancestors until parent_path stops changing at the root.
            // Erasing returns the next iterator, so the loop stays valid.
            for (fs::path parent = it->parent_path(); !inside && parent != parent.parent_path();
                 parent = parent.parent_path()) {
                inside = planted_paths.contains(parent);
            }
            it = inside ? planted_paths.erase(it) : std::next(it);
        }
        // Planted bytes are measured before the removal, as the amount the removal should move.
        std::uintmax_t planted_bytes = 0;
        for (const auto& path : planted_paths) {
            planted_bytes += bytes_below(path);
        }

        // Only starting the removal and running it until idle are timed.
        const auto start = Clock::now();
        if (dispatcher.start_removal() != dispatch::StartResult::Started) {
            return fail("the removal did not start");
        }
        dispatcher.run_until_idle();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

        std::uintmax_t left_bytes = 0;
        for (const auto& path : planted_paths) {
            // Whatever is still on a host is listed relative to the lab and subtracted from the
            // removed bytes.
            if (const std::uintmax_t left = bytes_below(path); left > 0) {
                std::cout << "left on the host: " << path.lexically_relative(lab_dir).string() << " (" << left
                          << " bytes)\n";
                left_bytes += left;
            }
        }
        // The quarantine holds one folder per computer, each with one folder per threat containing
        // "Files" and "Registry". A missing root sets ec and leaves the loops empty.
        const fs::path root = home / "Quarantine" / "Signature Threats";
        std::uintmax_t files_bytes = 0;
        std::uintmax_t registry_bytes = 0;
        std::size_t folders = 0;
        for (const auto& computer : fs::directory_iterator(root, ec)) {
            for (const auto& threat : fs::directory_iterator(computer.path(), ec)) {
                ++folders;
                files_bytes += bytes_below(threat.path() / "Files");
                registry_bytes += bytes_below(threat.path() / "Registry");
            }
        }
        // Threats per second divides the second scan's infections, not the removal's done count,
        // by the time.
        std::cout << "hosts " << chosen.size() << " of " << everyone.size() << " generated, MaxScan " << max_scan
                  << "\n"
                  << "threats removed: " << front.ended.done << " of " << found << ", failed computers "
                  << front.ended.failed << "\n"
                  << "removal time: " << seconds << " s (" << (seconds > 0 ? found / seconds : 0.0) << " threats/s)\n"
                  << "planted files removed: " << planted_bytes - left_bytes << " bytes (" << left_bytes
                  << " bytes left on the hosts)\n"
                  << "quarantine Files: " << files_bytes << " bytes in " << folders << " threat folders"
                  << (files_bytes == planted_bytes - left_bytes ? " (equal)" : " (DIFFERENT)") << "\n"
                  << "quarantine Registry: " << registry_bytes << " bytes of registration files\n";
        // The exit status is 1 when the quarantine Files bytes differ from the bytes removed from
        // the hosts.
        return files_bytes == planted_bytes - left_bytes ? 0 : 1;
    }
    return 0;
}
