// Registration files at scale: exporting a key with 10,000 and with 100,000 values and applying
// the file again. The cost must grow linearly; the ratio of the two sizes is printed at the end.
//
//  - ExportFromLab: the builder reading a lab host's hive through the port.
//  - ImportIntoMemory: the reader and writer applying that file to an in-memory registry.
//  - RoundTripInMemory: export and import both on the in-memory registry (the library alone).
//
// Imports go to an in-memory registry to time the library alone; regfile_import_bench.cpp times an
// import into a lab host.

#include <filesystem>
#include <iostream>
#include <map>
#include <unordered_map>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "labtool/lab_writer.h"
#include "orv/regfile_builder.h"
#include "orv/regfile_writer.h"
#include "platform/lab/lab_platform.h"
#include "platform/text.h"

namespace {

using namespace tarvolo;
namespace err = platform::err;

constexpr int kSmall = 10000;
constexpr int kLarge = 100000;

// ---- an in-memory registry port ---------------------------------------------------------------

struct MemNode
{
    std::vector<std::unique_ptr<MemNode>> children;
    std::unordered_map<std::string, MemNode*, platform::IHash, platform::IEqual> child_index;
    std::string name;
    std::vector<platform::RegValue> values;
    std::unordered_map<std::string, std::size_t, platform::IHash, platform::IEqual> value_index;
};

std::vector<std::string> split(std::string_view path)
{
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const auto end = std::min(path.find('\\', pos), path.size());
        if (end > pos) {
            parts.emplace_back(path.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return parts;
}

class MemKey final : public platform::RegKey
{
public:
    explicit MemKey(MemNode& node) : m_node(node) {}

    platform::Error open(std::string_view subkey, std::uint32_t, std::unique_ptr<platform::RegKey>& out) override
    {
        MemNode* node = &m_node;
        for (const auto& part : split(subkey)) {
            const auto it = node->child_index.find(part);
            if (it == node->child_index.end()) {
                return err::FileNotFound;
            }
            node = it->second;
        }
        out = std::make_unique<MemKey>(*node);
        return err::Success;
    }
    platform::Error create(std::string_view subkey, std::uint32_t, std::unique_ptr<platform::RegKey>& out,
                           bool* created) override
    {
        MemNode* node = &m_node;
        for (const auto& part : split(subkey)) {
            auto it = node->child_index.find(part);
            if (it == node->child_index.end()) {
                auto child = std::make_unique<MemNode>();
                child->name = part;
                it = node->child_index.emplace(part, child.get()).first;
                node->children.push_back(std::move(child));
                if (created != nullptr) {
                    *created = true;
                }
            }
            node = it->second;
        }
        out = std::make_unique<MemKey>(*node);
        return err::Success;
    }
    platform::Error delete_subkey(std::string_view subkey) override
    {
        const auto it = m_node.child_index.find(subkey);
        if (it == m_node.child_index.end()) {
            return err::FileNotFound;
        }
        if (!it->second->children.empty()) {
            return err::AccessDenied;
        }
        const MemNode* gone = it->second;
        m_node.child_index.erase(it);
        std::erase_if(m_node.children, [&](const auto& c) { return c.get() == gone; });
        return err::Success;
    }
    platform::Error enum_subkey(std::uint32_t index, std::string& name) override
    {
        if (index >= m_node.children.size()) {
            return err::NoMoreItems;
        }
        name = m_node.children[index]->name;
        return err::Success;
    }
    platform::Error enum_value(std::uint32_t index, platform::RegValue& value) override
    {
        if (index >= m_node.values.size()) {
            return err::NoMoreItems;
        }
        value = m_node.values[index];
        return err::Success;
    }
    platform::Error query_value(std::string_view name, platform::RegValue& value) override
    {
        const auto it = m_node.value_index.find(name);
        if (it == m_node.value_index.end()) {
            return err::FileNotFound;
        }
        value = m_node.values[it->second];
        return err::Success;
    }
    platform::Error set_value(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data) override
    {
        const auto it = m_node.value_index.find(name);
        platform::RegValue value{std::string(name), type, {data.begin(), data.end()}};
        if (it != m_node.value_index.end()) {
            m_node.values[it->second] = std::move(value);
        } else {
            m_node.value_index.emplace(std::string(name), m_node.values.size());
            m_node.values.push_back(std::move(value));
        }
        return err::Success;
    }
    platform::Error delete_value(std::string_view) override { return err::NotSupported; }
    platform::Error query_info(platform::RegKeyInfo& info) override
    {
        info.subkeys = static_cast<std::uint32_t>(m_node.children.size());
        info.values = static_cast<std::uint32_t>(m_node.values.size());
        return err::Success;
    }

private:
    MemNode& m_node;
};

class MemRegistry final : public platform::Registry
{
public:
    platform::Error connect(std::string_view, platform::RootKey root, std::unique_ptr<platform::RegKey>& out) override
    {
        out = std::make_unique<MemKey>(m_roots[static_cast<std::uint32_t>(root)]);
        return err::Success;
    }
    void clear() { m_roots.clear(); }

private:
    std::map<std::uint32_t, MemNode> m_roots;
};

// The lab for files, the local computer and the rest; the registry in memory.
class MemoryRegistryPlatform final : public platform::Platform
{
public:
    explicit MemoryRegistryPlatform(std::shared_ptr<platform::lab::LabPlatform> lab) : m_lab(std::move(lab)) {}
    platform::Registry& registry() override { return m_registry; }
    platform::FileSystem& files() override { return m_lab->files(); }
    platform::ServiceManager& services() override { return m_lab->services(); }
    platform::Network& network() override { return m_lab->network(); }
    platform::Security& security() override { return m_lab->security(); }
    platform::Wmi& wmi() override { return m_lab->wmi(); }
    platform::LocalComputer& local() override { return m_lab->local(); }
    MemRegistry& memory() { return m_registry; }

private:
    std::shared_ptr<platform::lab::LabPlatform> m_lab;
    MemRegistry m_registry;
};

// ---- the workload ---------------------------------------------------------------------------

std::string key_for(int values)
{
    return "SOFTWARE\\Bench" + std::to_string(values);
}

// A mix of every common type, as a real software key holds them.
void add_values(platform::lab::Hive& hive, int values)
{
    const std::string key = key_for(values);
    std::vector<std::uint8_t> blob(40);
    for (int i = 0; i < values; ++i) {
        const std::string name = "Value" + std::to_string(i);
        switch (i % 4) {
        case 0:
            hive.set_string(key, name, "C:\\Program Files\\Vendor\\item" + std::to_string(i) + ".dll");
            break;
        case 1:
            hive.set_dword(key, name, static_cast<std::uint32_t>(i));
            break;
        case 2:
            blob[0] = static_cast<std::uint8_t>(i);
            hive.set_binary(key, name, blob);
            break;
        default:
            hive.set_multi_string(key, name, {"first", "second " + std::to_string(i)});
            break;
        }
    }
}

struct World
{
    std::filesystem::path dir;
    std::shared_ptr<platform::lab::LabPlatform> lab;
    std::shared_ptr<MemoryRegistryPlatform> memory;

    World()
    {
        dir = std::filesystem::temp_directory_path() / ("tarvolo-bench-orv-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        platform::lab::NetworkConfig network;
        network.console = "CONSOLE";
        network.domains.push_back({"WORKGROUP", false, {}, {}, {}, {}});
        labtool::write_network(dir, network);
        for (const char* name : {"CONSOLE", "SRC"}) {
            platform::lab::HostConfig config;
            config.name = name;
            config.address = std::string("10.0.0.") + (name[0] == 'C' ? "1" : "2");
            config.domain = "WORKGROUP";
            config.os = labtool::os_for_version("10.0", 64);
            labtool::HostSpec spec(config);
            labtool::populate_windows(spec, name[0] == 'C' ? 1 : 2);
            if (name[0] == 'S') {
                add_values(*spec.hklm, kSmall);
                add_values(*spec.hklm, kLarge);
            }
            labtool::write_host(dir, spec);
        }
        std::vector<platform::lab::Diagnostic> diags;
        platform::lab::LabOptions options;
        options.apply_latency = false;
        lab = platform::lab::open_lab(dir, options, diags);
        if (!lab) {
            throw std::runtime_error("the benchmark lab did not open");
        }
        memory = std::make_shared<MemoryRegistryPlatform>(lab);
        // The lab reads a hive file on first use: pay that before anything is timed.
        const platform::ScopedPlatform installed(lab);
        orv::OrvExportToRegFile("SRC", platform::RootKey::LocalMachine, key_for(kSmall), true, "", file(0));
    }
    ~World() { std::filesystem::remove_all(dir); }

    std::string file(int values) const { return (dir / ("export" + std::to_string(values) + ".reg")).string(); }
};

World& world()
{
    static World instance;
    return instance;
}

void BM_ExportFromLab(benchmark::State& state)
{
    const int values = static_cast<int>(state.range(0));
    const platform::ScopedPlatform installed(world().lab);
    for (auto _ : state) {
        if (!orv::OrvExportToRegFile("SRC", platform::RootKey::LocalMachine, key_for(values), true, "",
                                     world().file(values))) {
            state.SkipWithError("export failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * values);
}

void BM_ImportIntoMemory(benchmark::State& state)
{
    const int values = static_cast<int>(state.range(0));
    {
        const platform::ScopedPlatform installed(world().lab);
        orv::OrvExportToRegFile("SRC", platform::RootKey::LocalMachine, key_for(values), true, "",
                                world().file(values));
    }
    const platform::ScopedPlatform installed(world().memory);
    for (auto _ : state) {
        state.PauseTiming();
        world().memory->memory().clear();
        state.ResumeTiming();
        std::vector<std::string> errors;
        if (!orv::OrvImportRegFile("", world().file(values), errors, "")) {
            state.SkipWithError("import failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * values);
}

void BM_RoundTripInMemory(benchmark::State& state)
{
    const int values = static_cast<int>(state.range(0));
    const platform::ScopedPlatform installed(world().memory);
    world().memory->memory().clear();
    std::vector<std::string> errors;
    {
        const platform::ScopedPlatform lab(world().lab);
        orv::OrvExportToRegFile("SRC", platform::RootKey::LocalMachine, key_for(values), true, "",
                                world().file(values));
    }
    orv::OrvImportRegFile("", world().file(values), errors, "");
    const std::string copy = (world().dir / "copy.reg").string();
    for (auto _ : state) {
        const bool exported =
            orv::OrvExportToRegFile("", platform::RootKey::LocalMachine, key_for(values), true, "", copy);
        const bool imported = orv::OrvImportRegFile("", copy, errors, "");
        if (!exported || !imported) {
            state.SkipWithError("round trip failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * values);
}

BENCHMARK(BM_ExportFromLab)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ImportIntoMemory)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RoundTripInMemory)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each run's time per benchmark and size, to print the growth ratio at the end.
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : benchmark::ConsoleReporter(OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // "BM_Name/10000/min_time:2.000": the name and the size.
                const std::string name = run.benchmark_name();
                const auto first = name.find('/');
                const auto second = name.find('/', first + 1);
                m_times[name.substr(0, first)][name.substr(first + 1, second - first - 1)] = {run.GetAdjustedRealTime(),
                                                                                              run.GetAdjustedCPUTime()};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        std::cout << "\nGrowth from " << kSmall << " to " << kLarge << " values (linear = 10.0):\n";
        for (const auto& [benchmark_name, sizes] : m_times) {
            const auto small = sizes.find(std::to_string(kSmall));
            const auto large = sizes.find(std::to_string(kLarge));
            if (small == sizes.end() || large == sizes.end() || small->second.real <= 0 || small->second.cpu <= 0) {
                continue;
            }
            std::cout << "  " << benchmark_name << ": real " << small->second.real << " ms -> " << large->second.real
                      << " ms (ratio " << large->second.real / small->second.real << "), cpu " << small->second.cpu
                      << " ms -> " << large->second.cpu << " ms (ratio " << large->second.cpu / small->second.cpu
                      << ")\n";
        }
    }

private:
    struct Times
    {
        double real = 0;
        double cpu = 0;
    };
    std::map<std::string, std::map<std::string, Times>> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
