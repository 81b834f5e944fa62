// The registry tags of removal scripts in their four root forms, against PC1's registry: what each
// changes, what it saves to quarantine first, and the report text of its outcome.

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "removal_fixture.h"

namespace tarvolo::engine::test {
namespace {

using platform::RootKey;

struct RootCase
{
    const char* tag;      // "HKLM"
    const char* line_key; // the key as the line writes it; "<SID>" stands for the user's SID
    RootKey check_root;   // where the test looks
    const char* check_key;
};

class RegistryTag : public RemovalTest, public ::testing::WithParamInterface<RootCase>
{
protected:
    void SetUp() override
    {
        platform::lab::Hive& hive = hive_of_case();
        const std::string at = hive_path();
        hive.set_string(at, "", "the default");
        hive.set_string(at, "a", "1");
        hive.set_string(at, "evil", "C:\\Windows\\EVIL.EXE");
        hive.set_string(at, "good", "C:\\Windows\\good.exe");
        hive.set_dword(at, "n", 7);
        hive.set_string(at + "\\Sub", "b", "2");
        open();
    }

    std::string with_sid(const char* text) const { return platform::ireplace_all(text, "<SID>", m_sid); }
    std::string key() const { return with_sid(GetParam().line_key); }
    std::string check_key() const { return with_sid(GetParam().check_key); }
    std::string tag(const char* action) const { return std::string("[") + GetParam().tag + action + "]="; }

    std::optional<platform::RegValue> check_value(const std::string& name)
    {
        return value(GetParam().check_root, check_key(), name);
    }

    std::string saved(const std::string& file)
    {
        // Saved files are UTF-16LE after a byte-order mark, as Windows' editor writes them.
        std::ifstream in(threat_folder() / "Registry" / file, std::ios::binary);
        std::ostringstream raw;
        raw << in.rdbuf();
        const std::string bytes = raw.str();
        if (!bytes.starts_with("\xFF\xFE")) {
            return "no byte-order mark: " + bytes;
        }
        return platform::utf16le_to_utf8(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 2, bytes.size() - 2);
    }
    std::string saved_name(const std::string& suffix = {}) const
    {
        std::string name = std::string(GetParam().tag) + platform::ireplace_all(key(), "\\", ".");
        return name + suffix + ".reg";
    }

private:
    platform::lab::Hive& hive_of_case()
    {
        const std::string root = GetParam().tag;
        if (root == "HKCU" || root == "HKUS") {
            return pc().user_hive(m_sid);
        }
        return *pc().hklm;
    }
    std::string hive_path() const
    {
        const std::string root = GetParam().tag;
        if (root == "HKCR") {
            return "SOFTWARE\\Classes\\EvilClass";
        }
        return root == "HKLM" ? "SOFTWARE\\Evil" : "Software\\Evil";
    }
};

TEST_P(RegistryTag, DeleteKeyRemovesTheTreeAfterSavingIt)
{
    const RemovalResult result = remove(tag("_KEY") + key());
    EXPECT_EQ(result.outcome, RemovalOutcome::Done);
    EXPECT_EQ(result.report, "Registry key removed : " + key());
    EXPECT_FALSE(key_exists(GetParam().check_root, check_key()));

    const std::string file = saved(saved_name());
    EXPECT_NE(file.find("\"a\"=\"1\""), std::string::npos) << file;
    EXPECT_NE(file.find("\\Sub]"), std::string::npos) << file;
    EXPECT_NE(file.find("\"b\"=\"2\""), std::string::npos) << file;
    EXPECT_NE(file.find("@=\"the default\""), std::string::npos) << "the default value is saved too:\n" << file;
}

TEST_P(RegistryTag, DeleteValueKeepsTheKey)
{
    const RemovalResult result = remove(tag("_KEY_VALUE") + key() + "[VALUE]=a");
    EXPECT_EQ(result.report, "Registry value removed : " + key() + " -> a");
    EXPECT_FALSE(check_value("a"));
    EXPECT_TRUE(check_value("n"));
    EXPECT_NE(saved(saved_name(".a")).find("\"a\"=\"1\""), std::string::npos);
    // A value that is not there: nothing to report.
    EXPECT_EQ(remove(tag("_KEY_VALUE") + key() + "[VALUE]=missing").report, "");
}

TEST_P(RegistryTag, AddKeyCreatesItWithoutSaving)
{
    const RemovalResult result = remove(tag("_ADD-KEY") + key() + "\\New");
    EXPECT_EQ(result.report, "Registry key created : " + key() + "\\New");
    EXPECT_TRUE(key_exists(GetParam().check_root, check_key() + "\\New"));
    EXPECT_FALSE(std::filesystem::exists(threat_folder() / "Registry"));
}

TEST_P(RegistryTag, AddValuesWriteTheirTypes)
{
    const std::string at = key();
    EXPECT_EQ(remove(tag("_ADD-S_VALUE") + at + "[VALUE]=s[DATA]=some text").report,
              "Registry value modified in key : " + at + " in value -> s with data -> some text");
    EXPECT_EQ(remove(tag("_ADD-EXPAND_VALUE") + at + "[VALUE]=x[DATA]=%SystemRoot%\\x.dll").report,
              "Registry value modified in key : " + at + " in value -> x with data -> %SystemRoot%\\x.dll");
    EXPECT_EQ(remove(tag("_ADD-I_VALUE") + at + "[VALUE]=n[DATA]=42").report,
              "Registry value modified in key : " + at + " in value -> n with data -> 42");

    const auto s = check_value("s");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type, platform::reg::Sz);
    EXPECT_EQ(platform::reg_text(*s), "some text");
    const auto x = check_value("x");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->type, platform::reg::MultiSz);
    EXPECT_EQ(platform::reg_multi_texts(*x), std::vector<std::string>{"%SystemRoot%\\x.dll"});
    const auto n = check_value("n");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->type, platform::reg::Dword);
    EXPECT_EQ(platform::reg_dword_value(*n), 42u);
    // The former dword was saved before it was overwritten.
    EXPECT_NE(saved(saved_name(".n")).find("dword:00000007"), std::string::npos);
}

TEST_P(RegistryTag, DwordThatIsNoNumberWritesNothing)
{
    for (const char* data : {"x42", "-1", "", "4294967296"}) {
        EXPECT_EQ(remove(tag("_ADD-I_VALUE") + key() + "[VALUE]=n[DATA]=" + data).outcome, RemovalOutcome::Failed)
            << data;
    }
    EXPECT_EQ(platform::reg_dword_value(*check_value("n")), 7u);
}

TEST_P(RegistryTag, ValueWithMatchingDataIsDeleted)
{
    const std::string at = key();
    EXPECT_EQ(remove(tag("_REGVALUEWITHREGDATA_DEL") + at + "[VALUE]=EVIL[DATA]=*\\evil.exe").report,
              "Registry value deleted : " + at + " in value -> EVIL");
    EXPECT_EQ(remove(tag("_REGVALUEWITHREGDATA_DEL") + at + "[VALUE]=good[DATA]=*\\evil.exe").report, "");
    // Only strings can match.
    EXPECT_EQ(remove(tag("_REGVALUEWITHREGDATA_DEL") + at + "[VALUE]=n[DATA]=*").report, "");
    EXPECT_FALSE(check_value("evil"));
    EXPECT_TRUE(check_value("good"));
    EXPECT_TRUE(check_value("n"));
}

INSTANTIATE_TEST_SUITE_P(
    Roots, RegistryTag,
    ::testing::Values(RootCase{"HKLM", "\\SOFTWARE\\Evil", RootKey::LocalMachine, "SOFTWARE\\Evil"},
                      RootCase{"HKCU", "\\Software\\Evil", RootKey::Users, "<SID>\\Software\\Evil"},
                      RootCase{"HKUS", "<SID>\\Software\\Evil", RootKey::Users, "<SID>\\Software\\Evil"},
                      RootCase{"HKCR", "\\EvilClass", RootKey::ClassesRoot, "EvilClass"}),
    [](const auto& info) { return std::string(info.param.tag); });

class RegistryLines : public RemovalTest
{};

TEST_F(RegistryLines, UserLinesWithoutALoggedOnUserTouchNothing)
{
    pc().user_hive(m_sid).set_string("Software\\Evil", "a", "1");
    open();
    const std::string user = m_sid;
    m_sid.clear();
    EXPECT_EQ(remove("[HKCU_KEY]=\\Software\\Evil").outcome, RemovalOutcome::Failed);
    EXPECT_EQ(remove("[HKCU_ADD-KEY]=\\Software\\Evil").outcome, RemovalOutcome::Failed);
    EXPECT_EQ(remove("[HKCU_ADD-S_VALUE]=\\Software\\Evil[VALUE]=b[DATA]=x").outcome, RemovalOutcome::Failed);
    // Nothing was written at HKEY_USERS itself, nothing saved, the user's key is still there.
    EXPECT_FALSE(key_exists(RootKey::Users, "Software"));
    EXPECT_FALSE(std::filesystem::exists(threat_folder() / "Registry"));
    EXPECT_TRUE(value(RootKey::Users, user + "\\Software\\Evil", "a"));
}

TEST_F(RegistryLines, AKeyNamingTheRootIsNeverDeleted)
{
    open();
    for (const char* line : {"[HKLM_KEY]=", "[HKLM_KEY]=\\", "[HKCU_KEY]=\\", "[HKUS_KEY]= "}) {
        EXPECT_EQ(remove(line).outcome, RemovalOutcome::Failed) << line;
    }
    EXPECT_TRUE(key_exists(RootKey::LocalMachine, "SOFTWARE\\Microsoft"));
    EXPECT_TRUE(key_exists(RootKey::Users, m_sid + "\\Software"));
}

TEST_F(RegistryLines, TextsOnlyInDetailMode)
{
    pc().hklm->set_string("SOFTWARE\\Evil", "a", "1");
    open();
    m_options.ReportDetailStatus = false;
    EXPECT_EQ(UmeExecuteCleanFromActionList(target(), "[HKLM_KEY_VALUE]=\\SOFTWARE\\Evil[VALUE]=a", "T"), "");
    EXPECT_FALSE(value(RootKey::LocalMachine, "SOFTWARE\\Evil", "a"));
    m_options.ReportDetailStatus = true;
    EXPECT_EQ(UmeExecuteCleanFromActionList(target(), "[HKLM_KEY]=\\SOFTWARE\\Evil", "T"),
              "Registry key removed : \\SOFTWARE\\Evil");
    EXPECT_EQ(UmeExecuteCleanFromActionList(target(), "[NOT_A_TAG]=x", "T"), "");
}

} // namespace
} // namespace tarvolo::engine::test
