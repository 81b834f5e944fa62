// Timed sweeps of the enumeration engine on this machine's own network, side by side with
// Debian's fping in the same run:
//  1. 254 loopback addresses, 64 threads, 1 s time-out, one try (fping -r 0 the same);
//  2. inside a network namespace made for the run: 54 loopback addresses that answer and 200
//     addresses routed to nowhere, 64 threads, 500 ms, one try; bound ceil(200/64) x 0.5 s;
//  3. a directory of 2,500 computers in slapd on loopback, paged, over StartTLS.
// Prints one line per figure. Never sends a packet beyond this machine.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <net/if.h>

#include "platform/posix/posix_network.h"
#include "slapd_server.h"
#include "support/command_run.h"
#include "support/lab_builder.h"
#include "targets/pool_manager.h"

using namespace tarvolo;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A lab whose browse list holds the addresses; the posix network pings them for real.
struct Sweep
{
    int found = 0;
    double seconds = 0;
};

Sweep sweep(const std::vector<std::string>& addresses, int threads, std::uint32_t timeout_ms)
{
    testsupport::TempDir dir;
    testsupport::LabBuilder lab(dir.path());
    lab.add_domain("SWEEP", false);
    lab.network().browse["SWEEP"] = addresses;
    const auto base = lab.open();
    const platform::ScopedPlatform installed(platform::posix::with_posix_network(base, {}));
    targets::TEnumerationParams params;
    params.method = targets::WIN_INET_API | targets::IP_RESOLVE | targets::ONLINE_ONLY;
    params.thread_count = threads;
    params.ping_timeout_ms = timeout_ms;
    params.ping_tries = 1;
    params.location = {"SWEEP"};
    std::atomic<int> found{0};
    targets::TPoolManager manager(params, [&](const targets::TEnumerationResult&) {
        ++found;
        return true;
    });
    const auto start = Clock::now();
    manager.run();
    return {found.load(), seconds_since(start)};
}

double fping(const std::string& from, const std::string& to, int timeout_ms)
{
    const auto start = Clock::now();
    testsupport::run_command("fping -a -q -r 0 -t " + std::to_string(timeout_ms) + " -g " + from + " " + to);
    return seconds_since(start);
}

int loopback_sweep()
{
    std::vector<std::string> addresses;
    for (int i = 1; i <= 254; ++i) {
        addresses.push_back("127.0.0." + std::to_string(i));
    }
    const Sweep ours = sweep(addresses, 64, 1000);
    const double theirs = fping("127.0.0.1", "127.0.0.254", 1000);
    std::printf("loopback sweep 254, 64 threads, 1 s: %d online in %.3f s; fping %.3f s; ratio %.2f (bar 1.5)\n",
                ours.found, ours.seconds, theirs, ours.seconds / std::max(theirs, 0.001));
    return ours.found == 254 ? 0 : 1;
}

// A namespace made for the run has the loopback device and nothing else.
bool only_loopback()
{
    struct if_nameindex* names = ::if_nameindex();
    if (names == nullptr) {
        return false;
    }
    bool only = true;
    for (const struct if_nameindex* n = names; n->if_index != 0; ++n) {
        only = only && std::string(n->if_name) == "lo";
    }
    ::if_freenameindex(names);
    return only;
}

int silent_sweep()
{
    if (!only_loopback()) {
        std::printf("namespace sweep: refused, this is not a namespace of its own\n");
        return 1;
    }
    std::vector<std::string> addresses;
    for (int i = 1; i <= 54; ++i) {
        addresses.push_back("127.0.0." + std::to_string(i));
    }
    for (int i = 1; i <= 200; ++i) {
        addresses.push_back("10.99.0." + std::to_string(i));
    }
    const Sweep ours = sweep(addresses, 64, 500);
    const double bound = ((200 + 63) / 64) * 0.5;
    std::printf("namespace sweep 254 (200 silent), 64 threads, 500 ms: %d online in %.3f s; bound %.2f s; "
                "ratio %.2f (bar 1.2)\n",
                ours.found, ours.seconds, bound, ours.seconds / bound);
    return ours.found == 54 ? 0 : 1;
}

int directory_search()
{
    targets::test::SlapdServer server(targets::test::DirectoryLayout{1200, 800, 500}, 1000);
    if (!server.running()) {
        std::printf("directory: skipped (%s)\n", server.error().c_str());
        return 0;
    }
    testsupport::TempDir dir;
    testsupport::LabBuilder lab(dir.path());
    platform::posix::PosixNetworkOptions options;
    options.directory.uri = server.uri();
    options.directory.dns_domain = "corp.test";
    options.directory.ca_file = server.ca_file().string();
    const platform::ScopedPlatform installed(platform::posix::with_posix_network(lab.open(), options));
    targets::TEnumerationParams params;
    params.method = targets::AD | targets::NETBIOS_NAMES;
    std::atomic<int> found{0};
    targets::TPoolManager manager(params, [&](const targets::TEnumerationResult&) {
        ++found;
        return true;
    });
    const auto start = Clock::now();
    manager.run();
    const double took = seconds_since(start);
    std::printf("directory of 2500 computers, paged over StartTLS: %d found in %.3f s (bar 2 s)\n", found.load(), took);
    return found.load() == 2500 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    if (argc > 1 && std::string(argv[1]) == "--in-namespace") {
        return silent_sweep();
    }
    int failures = loopback_sweep();
    const auto run = testsupport::run_command(
        "unshare -n sh -c 'ip link set lo up && ip route add 10.99.0.0/24 dev lo && exec \"$0\" --in-namespace' " +
        testsupport::shell_quoted(self));
    std::cout << (run.code == 0 || run.output.find("namespace sweep") != std::string::npos
                      ? run.output
                      : "namespace sweep: skipped (no network namespace here: " + run.output + ")\n");
    failures += directory_search();
    return failures == 0 ? 0 : 1;
}
