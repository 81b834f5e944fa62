// Changing one option by name as tarvolo-cli does: values typed as a user types them, checked
// against the option's kind and range, the rules between options, and secrets never shown.

#include <gtest/gtest.h>

#include "settings/option_edit.h"

namespace tarvolo::settings::test {
namespace {

struct EditCase
{
    const char* name;
    const char* text;
    const char* shown; // "" when refused
};

void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name << "=" << c.text;
}

class OptionEditTest : public ::testing::TestWithParam<EditCase>
{};

TEST_P(OptionEditTest, TypedValuesAreCheckedAndStoredInTheirForm)
{
    const EditCase& c = GetParam();
    std::string error;
    const OptionDescriptor* option = find_option_named(c.name, error);
    ASSERT_NE(option, nullptr) << error;
    Options options = Options::defaults();
    const Options before = options;
    const OptionEdit edit = set_option_text(*option, c.text, options);
    if (std::string(c.shown).empty()) {
        EXPECT_FALSE(edit.ok());
        EXPECT_EQ(shown_value(*option, options), shown_value(*option, before)) << "a refused value changes nothing";
    } else {
        ASSERT_TRUE(edit.ok()) << edit.error;
        EXPECT_EQ(shown_value(*option, options), c.shown);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, OptionEditTest,
    ::testing::Values(EditCase{"MaxScan", "12", "12"}, EditCase{"MaxScan", "0", ""}, EditCase{"MaxScan", "101", ""},
                      EditCase{"MaxScan", "1x", ""}, EditCase{"Settings\\PingResponse", "100", "100"},
                      EditCase{"scanadware", "off", "0"}, EditCase{"ScanADWARE", "TRUE", "1"},
                      EditCase{"ScanADWARE", "2", ""}, EditCase{"AttachmentFormat", "excel", "1 (EXCEL)"},
                      EditCase{"AttachmentFormat", "2", "2 (XML)"}, EditCase{"AttachmentFormat", "3", ""},
                      EditCase{"GridKindStyle", "ultraflat", "3 (UltraFlat)"},
                      EditCase{"SignatureUpdatesSettings\\ProxyAccessType", "fpcmopen", "fpcmOpen"},
                      EditCase{"SignatureUpdatesSettings\\ProxyAccessType", "direct", ""},
                      EditCase{"RecipientAddress", " ops@lab.test", " ops@lab.test"},
                      EditCase{"UpdateScanResult", "0", ""}, EditCase{"UpdateScanResult", "10000", "10000"},
                      EditCase{"MailPassword", "hunter2", ""}));

TEST(OptionNames, SharedNamesNeedTheirSubkey)
{
    std::string error;
    EXPECT_EQ(find_option_named("ProxyPort", error), nullptr);
    EXPECT_NE(error.find("LiveUpdateSettings\\ProxyPort"), std::string::npos) << error;
    const OptionDescriptor* live = find_option_named("liveupdatesettings\\proxyport", error);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->subkey, "LiveUpdateSettings");
    EXPECT_EQ(find_option_named("NoSuchOption", error), nullptr);
}

TEST(OptionRules, ChoosingAScanTypeClearsTheOthersAndTheChosenOneCannotBeUnset)
{
    std::string error;
    Options options = Options::defaults();
    const OptionEdit file = set_option_text(*find_option_named("FileLevelScanning", error), "1", options);
    ASSERT_TRUE(file.ok()) << file.error;
    EXPECT_TRUE(options.FileLevelScanning);
    EXPECT_FALSE(options.FileAndRegistryLevelScanning);
    EXPECT_FALSE(options.RegistryLevelScanning);
    EXPECT_EQ(file.changed.size(), 3u) << "all three are written";
    EXPECT_FALSE(set_option_text(*find_option_named("FileLevelScanning", error), "0", options).ok());
    EXPECT_TRUE(options.FileLevelScanning);
    const OptionEdit back = reset_option(*find_option_named("FileAndRegistryLevelScanning", error), options);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_TRUE(options.FileAndRegistryLevelScanning);
    EXPECT_FALSE(options.FileLevelScanning);
}

TEST(OptionRules, ThePeerToPeerChoicesMoveTogether)
{
    std::string error;
    Options options = Options::defaults();
    const OptionEdit edit = set_option_text(*find_option_named("ScanPeerToPeer", error), "1", options);
    ASSERT_TRUE(edit.ok());
    EXPECT_TRUE(options.ScanPEERTOPEERAPP);
    EXPECT_TRUE(options.ScanPeerToPeer);
    EXPECT_EQ(edit.changed.size(), 2u);
}

TEST(OptionRules, SecretsAreSetApartAndShownMasked)
{
    std::string error;
    const OptionDescriptor* password = find_option_named("MailPassword", error);
    ASSERT_NE(password, nullptr);
    Options options = Options::defaults();
    EXPECT_EQ(shown_value(*password, options), "");
    ASSERT_TRUE(set_option_secret(*password, Secret("hunter2"), options).ok());
    EXPECT_EQ(shown_value(*password, options), "********");
    EXPECT_EQ(options.MailPassword.reveal(), "hunter2");
    EXPECT_FALSE(set_option_secret(*find_option_named("MaxScan", error), Secret("5"), options).ok());
}

} // namespace
} // namespace tarvolo::settings::test
