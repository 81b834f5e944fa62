/*
 * Checks parse_version_file against a table of sample texts: each row says whether parsing should
 * succeed and, if so, which newest number and message it should yield.
 */
#include <gtest/gtest.h>

#include "updates/version_file.h"

namespace tarvolo::updates {
namespace {

// The expected number and message are compared only for rows marked valid.
struct VersionCase
{
    const char* text;
    bool valid;
    std::int64_t newest;
    const char* message;
};

class VersionFileTest : public ::testing::TestWithParam<VersionCase>
{};

TEST_P(VersionFileTest, ReadsNumberAndMessage)
{
    const auto& c = GetParam();
    std::string error;
    const auto parsed = parse_version_file(c.text, &error);
    // ASSERT ends the case on a mismatch, so an empty parsed is never dereferenced; the error text
    // explains the failure.
    ASSERT_EQ(parsed.has_value(), c.valid) << error;
    if (parsed) {
        EXPECT_EQ(parsed->newest, c.newest);
        EXPECT_EQ(parsed->message, c.message);
    } else {
        // A rejected text must also leave an explanation in error.
        EXPECT_FALSE(error.empty());
    }
}

// The first row expects the message without its trailing carriage return.
INSTANTIATE_TEST_SUITE_P(
    Lines, VersionFileTest,
    ::testing::Values(VersionCase{"#SignatureDB: 5\r\n#Message: New worms\r\n", true, 5, "New worms"},
                      VersionCase{"junk\n#signaturedb: 7\n", true, 7, ""},            // case ignored
                      VersionCase{"#SignatureDB: 2\n#SignatureDB: 9\n", true, 9, ""}, // the last one counts
                      VersionCase{"#Message: hi\n", false, 0, ""},                    // no number line
                      VersionCase{"#SignatureDB: 12abc\n", false, 0, ""},             // not a whole number
                      VersionCase{"#SignatureDB: -3\n", false, 0, ""}, VersionCase{"#SignatureDB: \n", false, 0, ""},
                      VersionCase{"#SignatureDB: 99999999999\n", false, 0, ""}, // beyond the cap
                      VersionCase{"", false, 0, ""}));

} // namespace
} // namespace tarvolo::updates
