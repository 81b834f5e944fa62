// The posix backend on this machine's own network: ICMP echo to loopback addresses, silence
// inside a network namespace the test makes (a route that leads nowhere), and names from a test
// hosts file read through the system resolver (nss_wrapper). Cases that need a namespace or the
// wrapper run this test program again inside them.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <net/if.h>

#include <gtest/gtest.h>

#include "platform/posix/posix_network.h"
#include "support/command_run.h"
#include "support/lab_builder.h"

namespace tarvolo::platform::posix {
namespace {

using testsupport::run_command;
using testsupport::shell_quoted;

std::string self()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

bool inside(const char* marker)
{
    const char* value = std::getenv(marker);
    return value != nullptr && std::string(value) == "1";
}

// Runs one test of this program again with `prefix` before it; its outcome decides this test.
void run_again(const std::string& prefix, const std::string& test, const char* marker)
{
    const std::string command =
        prefix + " env " + marker + "=1 " + shell_quoted(self()) + " --gtest_filter=" + shell_quoted(test) + " 2>&1";
    const testsupport::CommandRun run = run_command(command);
    if (run.output.find("[  SKIPPED ]") != std::string::npos) {
        GTEST_SKIP() << run.output;
    }
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

// A namespace made for the test has the loopback device and nothing else.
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

Error ping(const char* address, std::uint32_t timeout_ms, EchoReply& reply)
{
    std::uint32_t replies = 0;
    const Error e = posix_icmp_echo(*ipv4_from_text(address), {'a', 'b', 'c'}, timeout_ms, reply, replies);
    EXPECT_EQ(replies, e == err::Success ? 1u : 0u);
    return e;
}

TEST(PosixIcmp, LoopbackAddressesAnswer)
{
    for (const char* address : {"127.0.0.1", "127.0.0.2", "127.10.20.30"}) {
        EchoReply reply;
        const Error e = ping(address, 1000, reply);
        if (e == err::AccessDenied) {
            GTEST_SKIP() << "this process may open neither a raw nor a datagram ICMP socket";
        }
        EXPECT_EQ(e, err::Success) << address;
        EXPECT_EQ(reply.status, err::Success);
        EXPECT_GE(reply.round_trip_ms, 1u);
        EXPECT_EQ(reply.data, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    }
}

TEST(PosixIcmp, AnAddressRoutedNowhereStaysSilentForTheTimeOut)
{
    if (!inside("TARVOLO_IN_NETNS")) {
        if (run_command("unshare -n true").code != 0) {
            GTEST_SKIP() << "network namespaces are not permitted here (unshare -n failed)";
        }
        run_again("unshare -n sh -c 'ip link set lo up && ip route add 10.99.0.0/24 dev lo && exec \"$0\" \"$@\"'",
                  "PosixIcmp.AnAddressRoutedNowhereStaysSilentForTheTimeOut", "TARVOLO_IN_NETNS");
        return;
    }
    if (!only_loopback()) {
        GTEST_FAIL() << "refusing to ping a private range outside a namespace of its own";
    }
    // Inside the namespace: 10.99.0.0/24 leads to the loopback device, where nothing owns it and
    // nothing forwards it.
    EchoReply reply;
    const auto start = std::chrono::steady_clock::now();
    const Error e = ping("10.99.0.5", 300, reply);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (e == err::AccessDenied) {
        GTEST_SKIP() << "this process may open neither a raw nor a datagram ICMP socket";
    }
    EXPECT_EQ(e, err::IpReqTimedOut);
    EXPECT_EQ(reply.status, err::IpReqTimedOut);
    EXPECT_GE(elapsed, std::chrono::milliseconds(290));
    EXPECT_LT(elapsed, std::chrono::milliseconds(1500));
}

TEST(PosixResolver, NamesFromATestHostsFileBothWays)
{
    if (!inside("TARVOLO_IN_NSS_WRAPPER")) {
        const std::filesystem::path wrapper = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so";
        if (!std::filesystem::exists(wrapper)) {
            GTEST_SKIP() << "libnss-wrapper is not installed";
        }
        testsupport::TempDir dir;
        const auto hosts = dir.path() / "hosts";
        std::ofstream(hosts) << "127.0.0.77 labpc7.corp.test labpc7\n127.0.0.78 labpc8.corp.test\n";
        run_again("LD_PRELOAD=" + shell_quoted(wrapper.string()) + " NSS_WRAPPER_HOSTS=" + shell_quoted(hosts.string()),
                  "PosixResolver.NamesFromATestHostsFileBothWays", "TARVOLO_IN_NSS_WRAPPER");
        return;
    }
    testsupport::TempDir lab_dir;
    testsupport::LabBuilder lab(lab_dir.path());
    const auto base = lab.open();
    ASSERT_NE(base, nullptr);
    const auto network = make_posix_network(base->network(), {});
    struct Case
    {
        const char* name;
        const char* address; // nullptr: does not resolve
    };
    for (const Case c :
         {Case{"labpc7.corp.test", "127.0.0.77"}, Case{"labpc7", "127.0.0.77"}, Case{"labpc8.corp.test", "127.0.0.78"},
          Case{"nosuchhost.corp.test", nullptr}, Case{"127.0.0.9", "127.0.0.9"}}) {
        Ipv4 address = 0;
        const Error e = network->resolve(c.name, address);
        if (c.address == nullptr) {
            EXPECT_EQ(e, err::WsaHostNotFound) << c.name;
        } else {
            EXPECT_EQ(e, err::Success) << c.name;
            EXPECT_EQ(ipv4_to_text(address), c.address) << c.name;
        }
    }
    std::string name;
    EXPECT_EQ(network->reverse_resolve(*ipv4_from_text("127.0.0.78"), name), err::Success);
    EXPECT_EQ(name, "labpc8.corp.test");
    EXPECT_EQ(network->reverse_resolve(*ipv4_from_text("127.0.0.99"), name), err::WsaHostNotFound);
}

TEST(PosixNetwork, ConnectionsAndTheBrowseListStayWithTheLab)
{
    testsupport::TempDir lab_dir;
    testsupport::LabBuilder lab(lab_dir.path());
    lab.add_host("PC1", "CORP");
    const auto base = lab.open();
    ASSERT_NE(base, nullptr);
    const auto platform = with_posix_network(base, {});
    std::vector<std::string> computers;
    EXPECT_EQ(platform->network().browse_computers("CORP", computers), err::Success);
    EXPECT_EQ(computers, std::vector<std::string>{"PC1"});
    EXPECT_EQ(&platform->registry(), &base->registry());
    DirectoryQuery query{"DC=corp,DC=example", "(objectClass=computer)", {}, 100};
    EXPECT_EQ(platform->network().directory_search(query, [](const DirectoryRow&) { return true; }),
              err::NoSuchDomain); // no directory server configured
}

} // namespace
} // namespace tarvolo::platform::posix
