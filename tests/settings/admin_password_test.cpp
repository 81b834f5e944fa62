/*
 * Checks that the admin password hash never contains the password, differs on each call, verifies
 * only the exact password and rejects malformed stored strings. Also checks that it round-trips
 * through the settings registry, where no stored hash means none is set.
 */
#include <gtest/gtest.h>

#include "settings/admin_password.h"
#include "settings_fixture.h"

namespace tarvolo::settings {
namespace {

TEST(AdminPassword, TheHashIsSaltedAndOnlyTheExactPasswordMatches)
{
    const std::string hash = hash_admin_password("S3cret!");
    ASSERT_FALSE(hash.empty());
    EXPECT_EQ(hash.find("S3cret!"), std::string::npos);
    EXPECT_NE(hash, hash_admin_password("S3cret!")) << "a fresh salt each time";
    EXPECT_TRUE(verify_admin_password(hash, "S3cret!"));
    for (const char* wrong : {"s3cret!", "S3cret", "", "S3cret!!"}) {
        EXPECT_FALSE(verify_admin_password(hash, wrong)) << wrong;
    }
    // The malformed values are an empty string, a bare password and two strings in the wrong
    // format. None of them may verify the correct password.
    for (const char* malformed : {"", "S3cret!", "pbkdf2-sha256$x$AAAA$AAAA", "md5$1$AA$AA"}) {
        EXPECT_FALSE(verify_admin_password(malformed, "S3cret!")) << malformed;
    }
}

using test::SettingsTest;

TEST_F(SettingsTest, TheStoredHashRoundTripsAndNoneMeansLocked)
{
    EXPECT_FALSE(ReadAdminPasswordHash(registry()).has_value());
    ASSERT_TRUE(WriteAdminPasswordHash(registry(), hash_admin_password("pw")));
    const auto stored = ReadAdminPasswordHash(registry());
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(verify_admin_password(*stored, "pw"));
}

} // namespace
} // namespace tarvolo::settings
