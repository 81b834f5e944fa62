// Timed command: the update merge against the store's own JSON import of the same 10,000 rows,
// and a 50 MB download from a loopback HTTP server against `curl -o` of the same file.
//   bench_update [SOURCE_DIR]

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>

#include "engine/script_lint.h"
#include "store/interchange.h"
#include "store/threads_database.h"
#include "updates/archive.h"
#include "updates/signature.h"
#include "updates/signature_updates.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace tarvolo;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::unique_ptr<store::TThreadsDatabaseDM> open_store(const fs::path& home)
{
    store::StoreOptions options;
    options.linter = &engine::definition_checker();
    auto dm = std::make_unique<store::TThreadsDatabaseDM>(home, options);
    dm->OpenDatabase(store::data_folder_of(home), settings::Secret("pw"));
    return dm;
}

std::string rows_json(int count, bool with_kind)
{
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        nlohmann::json row = {{"ThreadName", "BENCH.WORM." + std::to_string(i)},
                              {"TypeName", "WORM"},
                              {"RiskLevel", "3"},
                              {"ExistsList", "[EXISTS_FILE]=%programfiles%\\bench\\w" + std::to_string(i) + ".exe"},
                              {"ActionList", "[FILE_DEL]=%programfiles%\\bench\\w" + std::to_string(i) + ".exe"},
                              {"RegistryListHKCU", ""},
                              {"RegistryListHKLM", ""},
                              {"MalwareDescriptions", "bench"},
                              {"DateAdded", "2026-01-01T00:00:00"},
                              {"DateModified", "2026-01-01T00:00:00"}};
        if (with_kind) {
            row["UpdateKind"] = "Add";
        }
        rows.push_back(row);
    }
    return rows.dump();
}

void bench_merge(const fs::path& dir)
{
    constexpr int kRows = 10000;
    const auto import_home = dir / "import";
    auto import_dm = open_store(import_home);
    const std::string plain = rows_json(kRows, false);
    auto start = Clock::now();
    const auto report = store::import_definitions(*import_dm->session(), store::DefinitionSet::BuiltIn, plain, "bench",
                                                  engine::definition_checker());
    const double import_s = seconds_since(start);
    if (!report.ok()) {
        std::cerr << report.summary() << "\n";
    }

    const auto keys = *updates::generate_key_pair();
    const auto archive = dir / "signatures1.zip";
    updates::write_update_archive(archive, rows_json(kRows, true), "pw");
    std::ifstream in(archive, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(archive.string() + ".sig") << *updates::sign(
        keys.private_hex, std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    const auto merge_home = dir / "merge";
    auto merge_dm = open_store(merge_home);
    updates::UpdateContext context;
    context.program_folder = merge_home;
    context.session = merge_dm->session();
    context.store_options = merge_dm->options();
    context.archive_password = "pw";
    context.trusted_keys = {keys.public_hex};
    context.linter = &engine::definition_checker();
    start = Clock::now();
    const std::string error = updates::merge_update_archive(context, archive, 1);
    const double merge_s = seconds_since(start);
    if (!error.empty()) {
        std::cerr << error << "\n";
    }
    std::cout << "merge of " << kRows << " definitions: " << kRows / merge_s << " rows/s (" << merge_s << " s)\n"
              << "JSON import of the same rows: " << kRows / import_s << " rows/s (" << import_s << " s)\n"
              << "ratio merge/import: " << import_s / merge_s << "\n";
}

void bench_download(const fs::path& dir, const std::string& source_dir)
{
    const fs::path served = dir / "server" / "autoupdate" / "tarvolo" / "v3";
    fs::create_directories(served);
    {
        std::mt19937_64 random(7);
        std::ofstream out(served / "big.zip", std::ios::binary);
        std::vector<std::uint64_t> block(8192);
        for (int i = 0; i < 50 * 1024 * 1024 / static_cast<int>(block.size() * 8); ++i) {
            for (auto& word : block) {
                word = random();
            }
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }
    std::vector<std::string> args{"python3", source_dir + "/scripts/update-server", (dir / "server").string(),
                                  "--port-file", (dir / "port").string()};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ);
    int port = 0;
    for (int i = 0; i < 400 && port == 0; ++i) {
        std::ifstream(dir / "port") >> port;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    updates::Connection connection;
    connection.host = "127.0.0.1";
    connection.http_port = port;
    double ours = 1e9;
    double theirs = 1e9;
    for (int round = 0; round < 3; ++round) {
        auto start = Clock::now();
        const std::string error = updates::fetch(connection, {}, "big.zip", dir / "ours.zip");
        ours = std::min(ours, seconds_since(start));
        if (!error.empty()) {
            std::cerr << error << "\n";
        }
        const std::string command = "curl -s -o " + (dir / "curl.zip").string() +
                                    " http://127.0.0.1:" + std::to_string(port) + "/autoupdate/tarvolo/v3/big.zip";
        start = Clock::now();
        if (std::system(command.c_str()) != 0) {
            std::cerr << "curl failed\n";
        }
        theirs = std::min(theirs, seconds_since(start));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::cout << "50 MB download (best of 3): " << 50 / ours << " MB/s; curl -o: " << 50 / theirs
              << " MB/s; ratio: " << theirs / ours << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string source_dir = argc > 1 ? argv[1] : TARVOLO_SOURCE_DIR_DEFAULT;
    const fs::path dir = fs::temp_directory_path() / ("tarvolo-update-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    bench_merge(dir);
    bench_download(dir, source_dir);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
