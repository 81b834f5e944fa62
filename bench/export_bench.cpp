// Exporting a result table of 10,000 and 100,000 rows: the general export in its five formats and
// the grid export (grouped, sorted) in its three. Besides the time, each run reports how far the
// process's peak resident memory rose above what it held before the export (the kernel's peak is
// reset before each export): a streaming export rises about as little for 100,000 rows as for
// 10,000.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "review/grid_export.h"
#include "review/table_export.h"
#include "store/threads_database.h"

namespace {

namespace fs = std::filesystem;
using tarvolo::review::ExportFormat;
using tarvolo::review::ExportOutcome;
using tarvolo::review::GridExportFormat;
using tarvolo::store::Table;

constexpr int kSmallRows = 10000;
constexpr int kLargeRows = 100000;
constexpr int kBatch = 1000;

// A program folder that removes itself.
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& name)
    {
        m_path = fs::temp_directory_path() / ("tarvolo-export-bench-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// A store whose Status table holds `rows` rows over 3 scan states, 5 domains and 500 computers,
// with texts that need escaping.
class FilledStore
{
public:
    explicit FilledStore(int rows) : m_folder(std::to_string(rows)), m_dm(m_folder.path()), m_rows(rows)
    {
        m_ok = m_dm.OpenDatabase(tarvolo::store::data_folder_of(m_folder.path()), tarvolo::settings::Secret("b"));
        const char* const states[] = {"Infected", "Clean", "Failed"};
        tarvolo::store::RowBatch batch;
        batch.reserve(kBatch);
        for (int i = 0; m_ok && i < rows; ++i) {
            batch.add(Table::Status,
                      {"DOMAIN-" + std::to_string(i % 5), "PC-" + std::to_string(i % 500),
                       "Found in C:\\Program Files\\<app " + std::to_string(i) + "> & \"more\"",
                       i % 2 == 0 ? "FILE" : "KEY", "TVD.Threat.Family" + std::to_string(i % 160), states[i % 3]});
            if (batch.size() == kBatch || i + 1 == rows) {
                m_ok = m_dm.session()->append_batch(batch).status.ok();
                batch = {};
                batch.reserve(kBatch);
            }
        }
    }

    bool ok() const { return m_ok; }
    int rows() const { return m_rows; }
    tarvolo::store::Session& session() { return *m_dm.session(); }
    fs::path file(const std::string& name) const { return m_folder.path() / name; }

private:
    ScratchFolder m_folder;
    tarvolo::store::TThreadsDatabaseDM m_dm;
    int m_rows = 0;
    bool m_ok = false;
};

// A field of /proc/self/status in kB; -1 when it cannot be read.
long status_kb(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// Sets the kernel's peak resident size back to the current one; false where that is refused.
bool reset_peak_rss()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

void run_export(benchmark::State& state, FilledStore& store, const std::string& file_name,
                const std::function<ExportOutcome(tarvolo::store::Session&, const fs::path&)>& export_to)
{
    if (!store.ok()) {
        state.SkipWithError("the store could not be filled");
        return;
    }
    const fs::path file = store.file(file_name);
    long peak_growth_kb = -1;
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(file);
        const bool measured = reset_peak_rss();
        const long before = status_kb("VmRSS");
        state.ResumeTiming();
        const ExportOutcome outcome = export_to(store.session(), file);
        state.PauseTiming();
        if (!outcome.status.ok() || outcome.rows != static_cast<std::size_t>(store.rows())) {
            state.SkipWithError("the export failed");
            break;
        }
        if (measured && before >= 0) {
            peak_growth_kb = std::max(peak_growth_kb, status_kb("VmHWM") - before);
        }
        bytes = fs::file_size(file);
        state.ResumeTiming();
    }
    state.counters["rows"] = store.rows();
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_rss_growth_kB"] = static_cast<double>(peak_growth_kb);
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(store.rows()), benchmark::Counter::kIsIterationInvariantRate);
    fs::remove(file);
}

struct TableCase
{
    const char* name;
    ExportFormat format;
};

struct GridCase
{
    const char* name;
    GridExportFormat format;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Filled before any benchmark runs, so that filling weighs on no measured peak.
    std::vector<std::unique_ptr<FilledStore>> stores;
    for (const int rows : {kSmallRows, kLargeRows}) {
        stores.push_back(std::make_unique<FilledStore>(rows));
    }
    const TableCase table_cases[] = {
        {"html", ExportFormat::Html}, {"csv", ExportFormat::Csv},   {"xml", ExportFormat::Xml},
        {"json", ExportFormat::Json}, {"xlsx", ExportFormat::Xlsx},
    };
    const GridCase grid_cases[] = {
        {"html", GridExportFormat::Html},
        {"excel", GridExportFormat::Excel},
        {"xml", GridExportFormat::Xml},
    };
    for (const auto& store : stores) {
        FilledStore* filled = store.get();
        const std::string rows = std::to_string(filled->rows());
        for (const auto& c : table_cases) {
            const ExportFormat format = c.format;
            benchmark::RegisterBenchmark(
                ("BM_ExportTable/" + std::string(c.name) + "/" + rows).c_str(),
                [filled, format, name = std::string(c.name)](benchmark::State& state) {
                    run_export(state, *filled, "table." + name, [format](auto& session, const fs::path& file) {
                        return tarvolo::review::export_table(session, Table::Status, format, file);
                    });
                })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2)
                ->UseRealTime();
        }
        for (const auto& c : grid_cases) {
            const GridExportFormat format = c.format;
            benchmark::RegisterBenchmark(
                ("BM_ExportGrid/" + std::string(c.name) + "/" + rows).c_str(),
                [filled, format, name = std::string(c.name)](benchmark::State& state) {
                    run_export(state, *filled, "grid." + name, [format](auto& session, const fs::path& file) {
                        const auto& layout =
                            tarvolo::review::grid_layout(tarvolo::review::ResultGrid::TaskExecutionResults);
                        return tarvolo::review::export_grid(session, layout, format, file);
                    });
                })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(2)
                ->UseRealTime();
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
