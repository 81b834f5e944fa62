// The console's arguments: FORCELOG, --home and --lab wherever they stand, then the switches.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmdline/start_options.h"

namespace tarvolo::cmdline::test {
namespace {

// One row of the switch table: the raw arguments, and what start_request must report once
// read_start_options has taken out the log switch and the folders.
struct StartCase
{
    std::vector<std::string> args;
    bool scan_local;
    bool show_notice;
    StartJob job;
    ScanMethod method;
    const char* item;
    bool unattended;
};

// Gtest finds this through argument-dependent lookup and uses it to name a failing row, e.g.
// {"/SCANONLY", "/NIGHT"} prints "arguments /SCANONLY /NIGHT" and the empty row prints just
// "arguments".
void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << "arguments";
    for (const auto& arg : c.args) {
        *out << " " << arg;
    }
}

class StartSwitches : public ::testing::TestWithParam<StartCase>
{};

TEST_P(StartSwitches, ChooseWhatTheConsoleDoesAtStart)
{
    const StartCase& c = GetParam();
    // start_request sees only options.arguments, so rows that carry -FORCELOG, --home or --lab
    // check that those are removed wherever they stand before the switches are read.
    const StartOptions options = read_start_options(c.args);
    const StartRequest request = start_request(options.arguments);
    EXPECT_EQ(request.scan_local, c.scan_local);
    EXPECT_EQ(request.show_notice, c.show_notice);
    EXPECT_EQ(request.job, c.job);
    // The method is compared only when the expected job is Scan; the method column of the other
    // rows is never checked.
    if (c.job == StartJob::Scan) {
        EXPECT_EQ(request.method, c.method);
    }
    EXPECT_EQ(request.item, c.item);
    EXPECT_EQ(request.unattended, c.unattended);
}

using M = ScanMethod;
// Read across the rows: /scanlocal matches in either case, but only an upper-case /SCANONLY starts
// an unattended Scan, while "/scanonly" or an unknown switch such as "/other" only loads the item.
// The item loses every slash and is upper-cased ("//NIGHT//SERVERS" gives "NIGHTSERVERS", "/night"
// gives "NIGHT"). The notice shows only in rows without an item.
INSTANTIATE_TEST_SUITE_P(
    Table, StartSwitches,
    ::testing::Values(
        StartCase{{}, false, true, StartJob::None, M::BuiltIn, "", false},
        StartCase{{"/scanlocal"}, true, true, StartJob::None, M::BuiltIn, "", false},
        StartCase{{"/SCANLOCAL"}, true, true, StartJob::None, M::BuiltIn, "", false},
        StartCase{{"/scanlocal", "-FORCELOG"}, true, true, StartJob::None, M::BuiltIn, "", false},
        StartCase{{"/SCANONLY", "/NIGHT-SERVERS"}, false, false, StartJob::Scan, M::BuiltIn, "NIGHT-SERVERS", true},
        StartCase{{"/SCANONLYCUSTOM", "/NIGHT"}, false, false, StartJob::Scan, M::Custom, "NIGHT", true},
        StartCase{{"/scanonly", "/NIGHT"}, false, false, StartJob::LoadOnly, M::BuiltIn, "NIGHT", false},
        StartCase{{"/SCANONLY", "//NIGHT//SERVERS"}, false, false, StartJob::Scan, M::BuiltIn, "NIGHTSERVERS", true},
        StartCase{{"/SCANONLY", "/night"}, false, false, StartJob::Scan, M::BuiltIn, "NIGHT", true},
        StartCase{
            {"-forcelog", "/SCANONLY", "/FORCELOG", "/NIGHT"}, false, false, StartJob::Scan, M::BuiltIn, "NIGHT", true},
        StartCase{{"--home", "/srv/tarvolo", "/SCANONLY", "--lab=/srv/lab", "/NIGHT"},
                  false,
                  false,
                  StartJob::Scan,
                  M::BuiltIn,
                  "NIGHT",
                  true},
        StartCase{{"/other", "/NIGHT"}, false, false, StartJob::LoadOnly, M::BuiltIn, "NIGHT", false}));

// --home takes its folder from the next argument and --lab from after "=". Both are removed
// together with /FORCELOG, and the switches keep their order.
TEST(StartOptions, TakeOutTheLogSwitchAndTheFolders)
{
    const std::vector<std::string> args{"/FORCELOG", "--home", "/srv/t", "/SCANONLY", "--lab=/srv/lab", "/NIGHT"};
    const StartOptions options = read_start_options(args);
    EXPECT_TRUE(options.force_log);
    EXPECT_EQ(options.home, "/srv/t");
    EXPECT_EQ(options.lab, "/srv/lab");
    EXPECT_EQ(options.arguments, (std::vector<std::string>{"/SCANONLY", "/NIGHT"}));
    EXPECT_TRUE(options.problems.empty());

    // A --home with nothing after it comes back as a message in problems rather than as a failure
    // of the call.
    const std::vector<std::string> missing{"/SCANONLY", "/NIGHT", "--home"};
    EXPECT_EQ(read_start_options(missing).problems, (std::vector<std::string>{"--home needs a folder"}));

    // --network takes the next argument as its value; the two reads are independent calls on the
    // same input.
    const std::vector<std::string> network{"--network", "posix", "/scanlocal"};
    EXPECT_EQ(read_start_options(network).network, "posix");
    EXPECT_EQ(read_start_options(network).arguments, (std::vector<std::string>{"/scanlocal"}));
    // With no value left, the message names the two values --network accepts.
    const std::vector<std::string> bare{"/scanlocal", "--network"};
    EXPECT_EQ(read_start_options(bare).problems, (std::vector<std::string>{"--network needs lab or posix"}));
}

} // namespace
} // namespace tarvolo::cmdline::test
