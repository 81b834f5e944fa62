// Sealing secrets under the per-user key, and the Secret type that will not print itself.

#include <concepts>
#include <fstream>
#include <iterator>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "settings/base64.h"
#include "settings/secret_box.h"
#include "support/lab_builder.h"

namespace tarvolo::settings::test {
namespace {

template <class T>
concept Streamable = requires(std::ostream& stream, const T& value)
{
    stream << value;
};
static_assert(!Streamable<Secret>, "a secret must not print itself");

class SecretBoxTest : public ::testing::Test
{
protected:
    SecretBox open_box(const std::filesystem::path& file)
    {
        auto opened = SecretBox::open(file);
        EXPECT_TRUE(opened.box.has_value()) << opened.error;
        return *opened.box;
    }
    std::filesystem::path key_file() const { return m_dir.path() / "cfg" / "tarvolo" / "secret.key"; }

    testsupport::TempDir m_dir;
};

TEST_F(SecretBoxTest, SealedSecretsOpenOnlyUnderTheSameKeyAndContext)
{
    const SecretBox box = open_box(key_file());
    const std::string sealed = box.seal(Secret("correct horse"), "Settings\\MailPassword");
    EXPECT_TRUE(SecretBox::is_sealed(sealed));
    EXPECT_EQ(sealed.find("correct horse"), std::string::npos);
    EXPECT_EQ(box.unseal(sealed, "Settings\\MailPassword")->reveal(), "correct horse");
    EXPECT_FALSE(box.unseal(sealed, "Settings\\WMIExPassword").has_value()) << "another option's context";
    EXPECT_NE(box.seal(Secret("correct horse"), "c"), box.seal(Secret("correct horse"), "c")) << "fresh nonces";

    std::string tampered = sealed;
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(box.unseal(tampered, "Settings\\MailPassword").has_value());

    const SecretBox other = open_box(m_dir.path() / "other.key");
    EXPECT_FALSE(other.unseal(sealed, "Settings\\MailPassword").has_value());
}

TEST_F(SecretBoxTest, OldValuesAreBase64AndEmptyStaysEmpty)
{
    const SecretBox box = open_box(key_file());
    EXPECT_EQ(box.unseal(base64_encode(std::string_view("p@ss word")), "x")->reveal(), "p@ss word");
    EXPECT_FALSE(box.unseal("not base64!", "x").has_value());
    EXPECT_TRUE(box.unseal("", "x")->empty());
    EXPECT_EQ(box.seal(Secret(), "x"), "");
}

TEST_F(SecretBoxTest, TheKeyFileIsCreatedOnceAndOnlyItsOwnerMayReadIt)
{
    const SecretBox first = open_box(key_file());
    struct stat info
    {};
    ASSERT_EQ(::stat(key_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    ASSERT_EQ(::stat(key_file().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const SecretBox second = open_box(key_file());
    EXPECT_EQ(second.unseal(first.seal(Secret("s"), "c"), "c")->reveal(), "s") << "the same key is read back";
}

TEST_F(SecretBoxTest, AKeyFileOfTheWrongSizeIsRefusedAndKept)
{
    std::filesystem::create_directories(key_file().parent_path());
    std::ofstream(key_file()) << "short";
    ::chmod(key_file().c_str(), 0600); // the user's own, so that its size is what is wrong
    const auto opened = SecretBox::open(key_file());
    EXPECT_FALSE(opened.box.has_value());
    EXPECT_NE(opened.error.find("5 bytes"), std::string::npos) << opened.error;
    EXPECT_EQ(std::filesystem::file_size(key_file()), 5u);
}

// A key file (or its folder) that is not the user's own, or that others may read or change, is
// never used: whoever planted or can read it would know every secret sealed with it.
struct KeyPlaceCase
{
    const char* name;
    void (*spoil)(const std::filesystem::path& key); // changes the place of a good key file
    const char* says;                                // "" : the key is still used
    bool needs_root;
};

void PrintTo(const KeyPlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyPlaces : public SecretBoxTest, public ::testing::WithParamInterface<KeyPlaceCase>
{};

TEST_P(KeyPlaces, AreRefusedUnlessTheUsersOwn)
{
    const KeyPlaceCase& c = GetParam();
    if (c.needs_root && ::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    (void)open_box(key_file());
    c.spoil(key_file());
    const auto opened = SecretBox::open(key_file());
    if (*c.says == '\0') {
        EXPECT_TRUE(opened.box.has_value()) << opened.error;
        return;
    }
    EXPECT_FALSE(opened.box.has_value());
    EXPECT_NE(opened.error.find(c.says), std::string::npos) << opened.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyPlaces,
    ::testing::Values(
        KeyPlaceCase{"OwnerOnly", [](const std::filesystem::path&) {}, "", false},
        KeyPlaceCase{"FolderReadableByGroup",
                     [](const std::filesystem::path& key) { ::chmod(key.parent_path().c_str(), 0750); }, "", false},
        KeyPlaceCase{"KeyReadableByOthers", [](const std::filesystem::path& key) { ::chmod(key.c_str(), 0644); },
                     "open to others", false},
        KeyPlaceCase{"FolderWritableByOthers",
                     [](const std::filesystem::path& key) { ::chmod(key.parent_path().c_str(), 0777); },
                     "can be changed by others", false},
        KeyPlaceCase{"KeyIsALink",
                     [](const std::filesystem::path& key) {
                         std::filesystem::rename(key, key.parent_path() / "real.key");
                         std::filesystem::create_symlink(key.parent_path() / "real.key", key);
                     },
                     "cannot read the key file", false},
        KeyPlaceCase{"KeyOfAnotherUser",
                     [](const std::filesystem::path& key) { (void)::chown(key.c_str(), 65534, 65534); },
                     "belongs to another user", true},
        KeyPlaceCase{"FolderOfAnotherUser",
                     [](const std::filesystem::path& key) { (void)::chown(key.parent_path().c_str(), 65534, 65534); },
                     "belongs to another user", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SecretBoxTest, ANewKeyIsNeverWrittenThroughALinkAtItsWorkName)
{
    std::filesystem::create_directories(key_file().parent_path());
    ::chmod(key_file().parent_path().c_str(), 0700);
    const auto victim = m_dir.path() / "victim";
    std::ofstream(victim) << "someone else's file";
    std::filesystem::create_symlink(victim, key_file().string() + ".new." + std::to_string(::getpid()));
    (void)open_box(key_file());
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "someone else's file");
}

TEST(Secret, IsRedactedWhereverItCouldLeak)
{
    const Secret secret("hunter2");
    EXPECT_EQ(secret.to_string().find("hunter2"), std::string::npos);
    EXPECT_EQ(::testing::PrintToString(secret).find("hunter2"), std::string::npos);
    Secret moved(Secret("abc"));
    EXPECT_EQ(moved.reveal(), "abc");
}

struct Base64Case
{
    const char* plain;
    const char* encoded;
};

class Base64Test : public ::testing::TestWithParam<Base64Case>
{};

TEST_P(Base64Test, EncodesAndDecodes)
{
    const auto& c = GetParam();
    EXPECT_EQ(base64_encode(std::string_view(c.plain)), c.encoded);
    const auto decoded = base64_decode(c.encoded);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.plain);
}

INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Test,
                         ::testing::Values(Base64Case{"", ""}, Base64Case{"f", "Zg=="}, Base64Case{"fo", "Zm8="},
                                           Base64Case{"foo", "Zm9v"}, Base64Case{"foob", "Zm9vYg=="},
                                           Base64Case{"fooba", "Zm9vYmE="}, Base64Case{"foobar", "Zm9vYmFy"}));

TEST(Base64, MimeLineBreaksAreSkippedAndJunkIsRefused)
{
    EXPECT_EQ(base64_decode("Zm9v\r\nYmFy").value(), (std::vector<std::uint8_t>{'f', 'o', 'o', 'b', 'a', 'r'}));
    EXPECT_FALSE(base64_decode("Zm9").has_value());
    EXPECT_FALSE(base64_decode("Zm=v").has_value());
    EXPECT_FALSE(base64_decode("Zm9v*").has_value());
}

} // namespace
} // namespace tarvolo::settings::test
