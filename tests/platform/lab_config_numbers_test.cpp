// Numbers in the lab's host.json: a fraction or a number out of its field's range is refused with
// the field's name (converting it was undefined or wrapped it to another number, found by fuzzing).
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "platform/lab/lab_config.h"
#include "support/lab_builder.h"

namespace tarvolo::platform::lab {
namespace {

using nlohmann::json;

struct NumberCase
{
    const char* name;
    const char* pointer; // JSON pointer of the field
    json value;
    bool loads;
};

void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostNumbers : public ::testing::TestWithParam<NumberCase>
{};

TEST_P(HostNumbers, AreTakenOnlyWithinTheirRange)
{
    const NumberCase& c = GetParam();
    const char* source = std::getenv("TARVOLO_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "TARVOLO_SOURCE_DIR is set by CTest";
    std::ifstream in(std::filesystem::path(source) / "examples" / "lab" / "hosts" / "WS001" / "host.json");
    json host = json::parse(in);
    host[json::json_pointer(c.pointer)] = c.value;
    testsupport::TempDir dir;
    const auto file = dir.path() / "host.json";
    std::ofstream(file) << host.dump(2);

    HostConfig config;
    std::vector<Diagnostic> diags;
    EXPECT_EQ(load_host_config(file, config, diags), c.loads);
    if (!c.loads) {
        ASSERT_FALSE(diags.empty());
        const std::string field = std::string(c.pointer).substr(std::string(c.pointer).rfind('/') + 1);
        EXPECT_NE(diags.front().message.find(field), std::string::npos) << diags.front().text();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostNumbers,
                         ::testing::Values(NumberCase{"HugeFractionalBits", "/os/bits", json(8.10695e+307), false},
                                           NumberCase{"FractionalMajor", "/os/major", json(10.5), false},
                                           NumberCase{"MajorPastInt", "/os/major", json(4294967296LL), false},
                                           NumberCase{"NegativeMajor", "/os/major", json(-1), true},
                                           NumberCase{"RttPastUnsigned32", "/rtt_ms", json(4294967296ULL), false},
                                           NumberCase{"FractionalRtt", "/rtt_ms", json(2.5), false},
                                           NumberCase{"LargestRtt", "/rtt_ms", json(4294967295ULL), true},
                                           NumberCase{"PlainMajor", "/os/major", json(10), true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvolo::platform::lab
