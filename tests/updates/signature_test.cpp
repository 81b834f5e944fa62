/*
 * Checks update signing. A signature verifies only when the trusted list holds the signer's public
 * key and only over the very bytes that were signed, and key lists keep one hexadecimal key per
 * line while skipping comments.
 */
#include <gtest/gtest.h>

#include "updates/signature.h"

namespace tarvolo::updates {
namespace {

// Views the string's bytes in place; the span is valid only while text lives.
std::span<const unsigned char> bytes(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(UpdateSignature, OnlyTheTrustedKeyOnTheSameBytesVerifies)
{
    const auto maker = generate_key_pair();
    const auto stranger = generate_key_pair();
    ASSERT_TRUE(maker && stranger);
    // The public key can be rederived from the private one.
    EXPECT_EQ(public_key_of(maker->private_hex), maker->public_hex);
    const std::string data = "archive bytes";
    const auto signature = sign(maker->private_hex, bytes(data));
    ASSERT_TRUE(signature);

    const std::vector<std::string> trusted{stranger->public_hex, maker->public_hex};
    EXPECT_TRUE(verify(trusted, bytes(data), *signature));
    EXPECT_FALSE(verify(std::vector<std::string>{stranger->public_hex}, bytes(data), *signature));
    EXPECT_FALSE(verify(trusted, bytes("archive bytez"), *signature));
    EXPECT_FALSE(verify({}, bytes(data), *signature));
    std::string flipped = *signature;
    // Flipping one hex digit keeps the signature well formed but wrong.
    flipped[0] = flipped[0] == '0' ? '1' : '0';
    EXPECT_FALSE(verify(trusted, bytes(data), flipped));
    EXPECT_FALSE(verify(trusted, bytes(data), "not hex"));
}

TEST(UpdateSignature, KeyListsSkipCommentsAndRejectNonKeys)
{
    const std::string key(64, 'a');
    std::vector<std::string> rejected;
    // The comment line and the trailing "# x" are dropped, the uppercase key is kept, and "short"
    // is reported as rejected.
    const auto keys = parse_keys("# maker\n" + key + " ; short\n" + std::string(64, 'B') + "# x\n", &rejected);
    EXPECT_EQ(keys, (std::vector<std::string>{key, std::string(64, 'B')}));
    EXPECT_EQ(rejected, std::vector<std::string>{"short"});
}

} // namespace
} // namespace tarvolo::updates
