#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/custom_signature.h"
#include "engine/detection_line.h"

namespace tarvolo::engine {
namespace {

using enum CustomForm;
using enum RegistryRoot;

struct KindCase
{
    std::string_view action;
    CustomForm form;
    RegistryRoot root;
    CustomFields fields;
    std::string_view line;
};

void PrintTo(const KindCase& c, std::ostream* out)
{
    *out << c.action;
}

class CustomKindLine : public testing::TestWithParam<KindCase>
{};

// Every kind: the form's fields compose the documented line, the engine reads the same test from
// it, and the edit command reads the same fields back.
TEST_P(CustomKindLine, ComposesAndSplitsBackToTheSameFields)
{
    const KindCase& c = GetParam();
    const CustomKind* kind = custom_kind_of(c.form, c.root);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->action, c.action);
    EXPECT_EQ(find_custom_kind(c.action), kind);

    const ComposedLine composed = compose_custom_line(*kind, c.fields);
    ASSERT_TRUE(composed.ok()) << composed.error;
    EXPECT_EQ(composed.line, c.line);

    const DetectionLine parsed = parse_detection_line(composed.line);
    EXPECT_EQ(parsed.tag, kind->tag);
    EXPECT_EQ(parsed.root, c.root);
    EXPECT_EQ(split_custom_line(*kind, composed.line), c.fields);
}

const CustomFields Key{R"(\Software\X)", {}, {}};
const CustomFields KeyValue{R"(\Software\X)", "Run", {}};
const CustomFields KeyValueData{R"(\K)", "V", "*d*"};

INSTANTIATE_TEST_SUITE_P(
    AllKinds, CustomKindLine,
    testing::Values(
        KindCase{"FileExist", FileExist, None, {R"(%win%\bad.exe)", {}, {}}, R"([EXISTS_FILE]=%win%\bad.exe)"},
        KindCase{"FileVersionExist",
                 FileVersionExist,
                 None,
                 {R"(%win%\Notepad.exe)", "5.1.2600.2180", {}},
                 R"([FILE_VERSION]=%win%\Notepad.exe[VALUE]=5.1.2600.2180)"},
        KindCase{"FileMD5Exist",
                 FileMD5Exist,
                 None,
                 {R"(%winsys%\a.dll)", "388B8FBC36A8558587AFC90FB23A3B99", {}},
                 R"([EXISTS_MD5_FILE]=%winsys%\a.dll[VALUE]=388B8FBC36A8558587AFC90FB23A3B99)"},
        KindCase{"DirectoryExist",
                 DirectoryExist,
                 None,
                 {R"(%programfiles%\Bad Folder)", {}, {}},
                 R"([EXISTS_DIR]=%programfiles%\Bad Folder)"},
        KindCase{"RegistryKeyExist_HKCU", RegistryKeyExist, CurrentUser, Key, R"([EXISTS_REGKEY_HKCU]=\Software\X)"},
        KindCase{"RegistryKeyExist_HKLM", RegistryKeyExist, LocalMachine, Key, R"([EXISTS_REGKEY_HKLM]=\Software\X)"},
        KindCase{"RegistryKeyExist_HKCR", RegistryKeyExist, ClassesRoot, Key, R"([EXISTS_REGKEY_HKCR]=\Software\X)"},
        KindCase{"RegistryKeyExist_HKUS", RegistryKeyExist, Users, Key, R"([EXISTS_REGKEY_HKUS]=\Software\X)"},
        KindCase{"RegistryValueExist_HKCU", RegistryValueExist, CurrentUser, KeyValue,
                 R"([EXISTS_REGKEYVALUE_HKCU]=\Software\X[VALUE]=Run)"},
        KindCase{"RegistryValueExist_HKLM", RegistryValueExist, LocalMachine, KeyValue,
                 R"([EXISTS_REGKEYVALUE_HKLM]=\Software\X[VALUE]=Run)"},
        KindCase{"RegistryValueExist_HKCR", RegistryValueExist, ClassesRoot, KeyValue,
                 R"([EXISTS_REGKEYVALUE_HKCR]=\Software\X[VALUE]=Run)"},
        KindCase{"RegistryValueExist_HKUS", RegistryValueExist, Users, KeyValue,
                 R"([EXISTS_REGKEYVALUE_HKUS]=\Software\X[VALUE]=Run)"},
        KindCase{"RegistryValueDataExist_HKCU", RegistryValueDataExist, CurrentUser, KeyValueData,
                 R"([EXISTS_REGVALUEWITHREGDATA_HKCU]=\K[VALUE]=V[DATA]=*d*)"},
        KindCase{"RegistryValueDataExist_HKLM", RegistryValueDataExist, LocalMachine, KeyValueData,
                 R"([EXISTS_REGVALUEWITHREGDATA_HKLM]=\K[VALUE]=V[DATA]=*d*)"},
        KindCase{"RegistryValueDataExist_HKCR", RegistryValueDataExist, ClassesRoot, KeyValueData,
                 R"([EXISTS_REGVALUEWITHREGDATA_HKCR]=\K[VALUE]=V[DATA]=*d*)"},
        KindCase{"RegistryValueDataExist_HKUS", RegistryValueDataExist, Users, KeyValueData,
                 R"([EXISTS_REGVALUEWITHREGDATA_HKUS]=\K[VALUE]=V[DATA]=*d*)"},
        KindCase{"AppInUninstall", AppInUninstall, None, {"WinZip", {}, {}}, "[APP_IN_UNINSTALL]=WinZip[VALUE]="}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.action); });

TEST(CustomKinds, TableHoldsEveryKindOnceAndNoOtherRoot)
{
    EXPECT_EQ(custom_kinds().size(), 17u);
    EXPECT_EQ(find_custom_kind("RegistryKeyExist_HKCC"), nullptr);
    EXPECT_EQ(find_custom_kind("fileexist"), nullptr);
    EXPECT_EQ(custom_kind_of(RegistryValueExist, None), nullptr);
    EXPECT_EQ(root_of_key_name("HKEY_CURRENT_CONFIG"), None);
    EXPECT_EQ(root_of_key_name("HKEY_USERS"), Users);
    EXPECT_EQ(root_key_name(ClassesRoot), "HKEY_CLASSES_ROOT");
}

struct RefusedCase
{
    const char* name;
    CustomForm form;
    RegistryRoot root;
    CustomFields fields;
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class CustomFieldsRefused : public testing::TestWithParam<RefusedCase>
{};

TEST_P(CustomFieldsRefused, GiveNoLine)
{
    const RefusedCase& c = GetParam();
    const ComposedLine composed = compose_custom_line(*custom_kind_of(c.form, c.root), c.fields);
    EXPECT_FALSE(composed.ok());
    EXPECT_TRUE(composed.line.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, CustomFieldsRefused,
    testing::Values(RefusedCase{"EmptyPath", FileExist, None, {}},
                    RefusedCase{"EmptyVersion", FileVersionExist, None, {R"(%win%\a.exe)", {}, {}}},
                    RefusedCase{"EmptyDataMask", RegistryValueDataExist, Users, {R"(\K)", "V", {}}},
                    RefusedCase{"ValueMarkerInPath", FileVersionExist, None, {R"(%win%\a[VALUE]=b.exe)", "1.0", {}}},
                    RefusedCase{"DataMarkerInValue", RegistryValueDataExist, LocalMachine, {R"(\K)", "V[DATA]=x", "*"}},
                    RefusedCase{"LineFeedInKey", RegistryKeyExist, LocalMachine, {"\\K\n[EXISTS_DIR]=%win%", {}, {}}},
                    RefusedCase{"CarriageReturn", FileExist, None, {"%win%\\a.exe\r", {}, {}}},
                    RefusedCase{"OtherTagInPath", DirectoryExist, None, {R"(%win%\[EXISTS_FILE]=x)", {}, {}}},
                    RefusedCase{"ShortMd5", FileMD5Exist, None, {R"(%win%\a.exe)", "388B8FBC36A85585", {}}},
                    RefusedCase{
                        "NonHexMd5", FileMD5Exist, None, {R"(%win%\a.exe)", "388B8FBC36A8558587AFC90FB23A3BZZ", {}}}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvolo::engine
