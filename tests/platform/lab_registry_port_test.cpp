// The lab registry as the port sees it: which computer and root a connection reaches, path
// rules, the WOW64 and HKCR views, typed data, access rights, enumeration order and charges.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/lab/lab_platform.h"
#include "platform/registry.h"
#include "support/lab_builder.h"

namespace tarvolo::platform::lab {
namespace {

using testsupport::LabBuilder;
using testsupport::TempDir;

constexpr std::string_view kApp = "SOFTWARE\\Vendor\\App";

// PC64 (64-bit) and PC32 (32-bit) with both views of a program, classes, an ordered key and a
// hardware profile; OFF runs no remote registry service.
class LabRegistryPort : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& pc64 = m_builder.add_host("PC64", "WORKGROUP", "10.0", 64);
        pc64.hklm->set_string(kApp, "Name", "App64");
        pc64.hklm->set_dword(kApp, "Count", 7);
        pc64.hklm->set_multi_string(kApp, "List", {"a", "ü"});
        pc64.hklm->set_string(kApp, "Path", "%SystemRoot%\\x", reg::ExpandSz);
        pc64.hklm->set_string("SOFTWARE\\Wow6432Node\\Vendor\\App", "Name", "App32");
        pc64.hklm->set_string("SOFTWARE\\Classes\\.txt", "", "txtfile");
        pc64.hklm->set_string("SOFTWARE\\Classes\\CLSID\\{X}", "", "x64");
        pc64.hklm->set_string("SOFTWARE\\Classes\\Wow6432Node\\CLSID\\{X}", "", "x32");
        pc64.hklm->set_string("SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\Software", "Profile", "p1");
        for (const char* name : {"Zeta", "alpha", "Mid"}) {
            pc64.hklm->ensure(std::string("SOFTWARE\\Order\\") + name);
        }
        for (const char* name : {"z", "A", "m"}) {
            pc64.hklm->set_dword("SOFTWARE\\Order", name, 1);
        }
        auto& pc32 = m_builder.add_host("PC32", "WORKGROUP", "6.1", 32);
        pc32.hklm->set_string(kApp, "Name", "Only");
        auto& off = m_builder.add_host("OFF");
        off.config.remote_registry = false;
        m_lab = m_builder.open();
        ASSERT_NE(m_lab, nullptr);
    }

    Error connect(std::string_view machine, RootKey root, std::unique_ptr<RegKey>& out)
    {
        return m_lab->registry().connect(machine, root, out);
    }

    std::unique_ptr<RegKey> open(std::string_view machine, RootKey root, std::string_view path,
                                 std::uint32_t sam = reg::KeyRead)
    {
        std::unique_ptr<RegKey> root_key, key;
        EXPECT_EQ(connect(machine, root, root_key), err::Success);
        if (root_key) {
            EXPECT_EQ(root_key->open(path, sam, key), err::Success) << path;
        }
        return key;
    }

    TempDir m_dir;
    LabBuilder m_builder{m_dir.path()};
    std::shared_ptr<LabPlatform> m_lab;
};

struct LookupCase
{
    const char* label;
    const char* machine;
    RootKey root;
    const char* path;
    std::uint32_t sam;
    const char* value;
    Error error;           // of the first step that fails
    const char* text = ""; // the string read when all succeed
};

class LabRegistryLookup : public LabRegistryPort, public ::testing::WithParamInterface<LookupCase>
{};

TEST_P(LabRegistryLookup, ReachesTheRightKey)
{
    const LookupCase& c = GetParam();
    std::unique_ptr<RegKey> root, key;
    Error result = connect(c.machine, c.root, root);
    if (result == err::Success) {
        result = root->open(c.path, c.sam, key);
    }
    RegValue value;
    if (result == err::Success) {
        result = key->query_value(c.value, value);
    }
    EXPECT_EQ(result, c.error);
    if (result == err::Success) {
        EXPECT_EQ(reg_text(value), c.text);
    }
}

constexpr auto kRead32 = reg::KeyRead | reg::KeyWow64_32Key;

INSTANTIATE_TEST_SUITE_P(
    Cases, LabRegistryLookup,
    ::testing::Values(
        LookupCase{"literal", "PC64", RootKey::LocalMachine, "SOFTWARE\\Vendor\\App", reg::KeyRead, "Name",
                   err::Success, "App64"},
        LookupCase{"case_ignored", "pc64", RootKey::LocalMachine, "software\\VENDOR\\app", reg::KeyRead, "NAME",
                   err::Success, "App64"},
        LookupCase{"leading_backslash_and_unc_name", "\\\\Pc64", RootKey::LocalMachine, "\\SOFTWARE\\Vendor\\App",
                   reg::KeyRead, "Name", err::Success, "App64"},
        LookupCase{"by_address", "10.0.0.11", RootKey::LocalMachine, "SOFTWARE\\Vendor\\App", reg::KeyRead, "Name",
                   err::Success, "App64"},
        LookupCase{"missing_key", "PC64", RootKey::LocalMachine, "SOFTWARE\\Nope", reg::KeyRead, "Name",
                   err::FileNotFound},
        LookupCase{"missing_value", "PC64", RootKey::LocalMachine, "SOFTWARE\\Vendor\\App", reg::KeyRead, "Nope",
                   err::FileNotFound},
        LookupCase{"wow64_32_view", "PC64", RootKey::LocalMachine, "SOFTWARE\\Vendor\\App", kRead32, "Name",
                   err::Success, "App32"},
        LookupCase{"wow64_64_view_is_literal", "PC64", RootKey::LocalMachine, "SOFTWARE\\Vendor\\App",
                   reg::KeyRead | reg::KeyWow64_64Key, "Name", err::Success, "App64"},
        LookupCase{"wow64_not_doubled", "PC64", RootKey::LocalMachine, "SOFTWARE\\wow6432node\\Vendor\\App", kRead32,
                   "Name", err::Success, "App32"},
        LookupCase{"wow64_missing_in_32_view", "PC64", RootKey::LocalMachine, "SOFTWARE\\Order", kRead32, "A",
                   err::FileNotFound},
        LookupCase{"wow64_ignored_on_32_bit_host", "PC32", RootKey::LocalMachine, "SOFTWARE\\Vendor\\App", kRead32,
                   "Name", err::Success, "Only"},
        LookupCase{"classes_root", "PC64", RootKey::ClassesRoot, ".TXT", reg::KeyRead, "", err::Success, "txtfile"},
        LookupCase{"classes_root_64", "PC64", RootKey::ClassesRoot, "CLSID\\{X}", reg::KeyRead, "", err::Success,
                   "x64"},
        LookupCase{"classes_root_32", "PC64", RootKey::ClassesRoot, "CLSID\\{X}", kRead32, "", err::Success, "x32"},
        LookupCase{"current_config", "PC64", RootKey::CurrentConfig, "Software", reg::KeyRead, "Profile", err::Success,
                   "p1"},
        LookupCase{"unknown_machine", "NOSUCH", RootKey::LocalMachine, "", reg::KeyRead, "", err::BadNetPath},
        LookupCase{"remote_registry_off", "OFF", RootKey::LocalMachine, "", reg::KeyRead, "", err::BadNetPath},
        LookupCase{"performance_data", "PC64", RootKey::PerformanceData, "", reg::KeyRead, "", err::InvalidParameter},
        LookupCase{"remote_current_user", "PC64", RootKey::CurrentUser, "", reg::KeyRead, "", err::InvalidParameter},
        LookupCase{"console_by_name", "\\\\console", RootKey::LocalMachine,
                   "SOFTWARE\\Microsoft\\Windows NT\\"
                   "CurrentVersion",
                   reg::KeyRead, "CurrentVersion", err::Success, "6.3"}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.label); });

TEST_F(LabRegistryPort, AbsentRootViewsReadAsEmptyKeys)
{
    std::unique_ptr<RegKey> config;
    ASSERT_EQ(connect("PC32", RootKey::CurrentConfig, config), err::Success);
    std::string name;
    EXPECT_EQ(config->enum_subkey(0, name), err::NoMoreItems);
    RegKeyInfo info;
    EXPECT_EQ(config->query_info(info), err::Success);
    EXPECT_EQ(info.subkeys, 0u);
    std::unique_ptr<RegKey> child;
    EXPECT_EQ(config->open("Software", reg::KeyRead, child), err::FileNotFound);
}

TEST_F(LabRegistryPort, StringDataCrossesAsUtf8AndIsStoredAsUtf16)
{
    auto app = open("PC64", RootKey::LocalMachine, kApp, reg::KeyAllAccess);
    ASSERT_NE(app, nullptr);
    RegValue value;
    ASSERT_EQ(app->query_value("List", value), err::Success);
    EXPECT_EQ(value.type, reg::MultiSz);
    EXPECT_EQ(reg_multi_texts(value), (std::vector<std::string>{"a", "ü"}));
    ASSERT_EQ(app->query_value("Path", value), err::Success);
    EXPECT_EQ(value.data, reg_sz("%SystemRoot%\\x"));
    ASSERT_EQ(app->query_value("Count", value), err::Success);
    EXPECT_EQ(reg_dword_value(value), 7u);

    const auto text = reg_sz("Grüße");
    ASSERT_EQ(app->set_value("New", reg::Sz, text), err::Success);
    ASSERT_EQ(app->query_value("new", value), err::Success);
    EXPECT_EQ(value.data, text);
    const auto raw = std::vector<std::uint8_t>{0, 1, 2};
    ASSERT_EQ(app->set_value("Raw", reg::Binary, raw), err::Success);
    ASSERT_EQ(app->query_value("Raw", value), err::Success);
    EXPECT_EQ(value.data, raw);
    app.reset(); // its changes are written when it closes

    Hive stored("HKEY_LOCAL_MACHINE");
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(Hive::load(m_builder.dir() / "hosts" / "PC64" / "registry" / "HKLM.reg", stored, diags));
    const HiveValue* in_file = stored.find(kApp)->find_value("New");
    ASSERT_NE(in_file, nullptr);
    EXPECT_EQ(in_file->data, (std::vector<std::uint8_t>{'G', 0, 'r', 0, 0xFC, 0, 0xDF, 0, 'e', 0, 0, 0}));
}

TEST_F(LabRegistryPort, SubkeysEnumerateSortedAndValuesInStoredOrder)
{
    auto order = open("PC64", RootKey::LocalMachine, "software\\order");
    ASSERT_NE(order, nullptr);
    std::vector<std::string> keys, values;
    std::string name;
    for (std::uint32_t i = 0; order->enum_subkey(i, name) == err::Success; ++i) {
        keys.push_back(name);
    }
    RegValue value;
    for (std::uint32_t i = 0; order->enum_value(i, value) == err::Success; ++i) {
        values.push_back(value.name);
    }
    // Sub-keys sorted without regard to case, as Windows lists them; values as written.
    EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "Mid", "Zeta"}));
    EXPECT_EQ(values, (std::vector<std::string>{"z", "A", "m"}));
    EXPECT_EQ(order->enum_subkey(3, name), err::NoMoreItems);
    EXPECT_EQ(order->enum_value(3, value), err::NoMoreItems);
    RegKeyInfo info;
    ASSERT_EQ(order->query_info(info), err::Success);
    EXPECT_EQ(info.subkeys, 3u);
    EXPECT_EQ(info.values, 3u);
    EXPECT_EQ(info.max_subkey_len, 5u);
    EXPECT_EQ(info.max_value_len, 4u);
}

TEST_F(LabRegistryPort, CreateMakesIntermediateKeysAndDeleteRefusesKeysWithChildren)
{
    auto software = open("PC64", RootKey::LocalMachine, "SOFTWARE", reg::KeyAllAccess);
    ASSERT_NE(software, nullptr);
    std::unique_ptr<RegKey> made;
    bool created = false;
    ASSERT_EQ(software->create("New\\Deep\\Leaf", reg::KeyAllAccess, made, &created), err::Success);
    EXPECT_TRUE(created);
    ASSERT_EQ(software->create("new\\DEEP", reg::KeyAllAccess, made, &created), err::Success);
    EXPECT_FALSE(created);
    EXPECT_EQ(software->delete_subkey("New\\Deep"), err::AccessDenied);
    EXPECT_EQ(software->delete_subkey("New\\Deep\\Leaf"), err::Success);
    EXPECT_EQ(software->delete_subkey("New\\Deep\\Leaf"), err::FileNotFound);
    EXPECT_EQ(software->delete_subkey("New\\Deep"), err::Success);
    EXPECT_EQ(made->set_value("x", reg::Dword, reg_dword(1)), err::KeyDeleted);
    EXPECT_EQ(software->create("Bad\nName", reg::KeyAllAccess, made), err::InvalidParameter);
}

TEST_F(LabRegistryPort, CreateInThe32BitViewLandsBelowWow6432Node)
{
    std::unique_ptr<RegKey> hklm, made, check;
    ASSERT_EQ(connect("PC64", RootKey::LocalMachine, hklm), err::Success);
    ASSERT_EQ(hklm->create("SOFTWARE\\Fresh", reg::KeyAllAccess | reg::KeyWow64_32Key, made), err::Success);
    EXPECT_EQ(hklm->open("SOFTWARE\\Wow6432Node\\Fresh", reg::KeyRead, check), err::Success);
    EXPECT_EQ(hklm->open("SOFTWARE\\Fresh", reg::KeyRead, check), err::FileNotFound);
}

enum class Op
{
    Query,
    EnumValue,
    QueryInfo,
    EnumSubkey,
    Set,
    DeleteValue,
    Create,
    DeleteSubkey,
};

struct AccessCase
{
    const char* label;
    std::uint32_t sam;
    Op op;
    Error expected;
};

class LabRegistryAccess : public LabRegistryPort, public ::testing::WithParamInterface<AccessCase>
{};

TEST_P(LabRegistryAccess, RightsOfTheOpenedKeyAreHonoured)
{
    const AccessCase& c = GetParam();
    auto app = open("PC64", RootKey::LocalMachine, kApp, reg::KeyAllAccess);
    ASSERT_NE(app, nullptr);
    std::unique_ptr<RegKey> leaf;
    ASSERT_EQ(app->create("Leaf", reg::KeyAllAccess, leaf), err::Success);
    std::unique_ptr<RegKey> key;
    ASSERT_EQ(app->open("", c.sam, key), err::Success);

    RegValue value;
    RegKeyInfo info;
    std::string name;
    std::unique_ptr<RegKey> made;
    Error result = err::InvalidFunction;
    switch (c.op) {
    case Op::Query:
        result = key->query_value("Name", value);
        break;
    case Op::EnumValue:
        result = key->enum_value(0, value);
        break;
    case Op::QueryInfo:
        result = key->query_info(info);
        break;
    case Op::EnumSubkey:
        result = key->enum_subkey(0, name);
        break;
    case Op::Set:
        result = key->set_value("Name", reg::Sz, reg_sz("x"));
        break;
    case Op::DeleteValue:
        result = key->delete_value("Count");
        break;
    case Op::Create:
        result = key->create("Sub", reg::KeyRead, made);
        break;
    case Op::DeleteSubkey:
        result = key->delete_subkey("Leaf");
        break;
    }
    EXPECT_EQ(result, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rights, LabRegistryAccess,
    ::testing::Values(
        AccessCase{"read_queries", reg::KeyRead, Op::Query, err::Success},
        AccessCase{"read_enumerates", reg::KeyRead, Op::EnumSubkey, err::Success},
        AccessCase{"read_cannot_set", reg::KeyRead, Op::Set, err::AccessDenied},
        AccessCase{"read_cannot_delete_value", reg::KeyRead, Op::DeleteValue, err::AccessDenied},
        AccessCase{"read_cannot_create", reg::KeyRead, Op::Create, err::AccessDenied},
        AccessCase{"read_cannot_delete_subkey", reg::KeyRead, Op::DeleteSubkey, err::AccessDenied},
        AccessCase{"query_only_cannot_enum_subkeys", reg::KeyQueryValue, Op::EnumSubkey, err::AccessDenied},
        AccessCase{"enum_only_cannot_query", reg::KeyEnumerateSubKeys, Op::Query, err::AccessDenied},
        AccessCase{"enum_only_cannot_enum_values", reg::KeyEnumerateSubKeys, Op::EnumValue, err::AccessDenied},
        AccessCase{"enum_only_cannot_query_info", reg::KeyEnumerateSubKeys, Op::QueryInfo, err::AccessDenied},
        AccessCase{"set_only_sets", reg::KeySetValue, Op::Set, err::Success},
        AccessCase{"set_only_deletes_value", reg::KeySetValue, Op::DeleteValue, err::Success},
        AccessCase{"set_only_cannot_query", reg::KeySetValue, Op::Query, err::AccessDenied},
        AccessCase{"create_only_creates", reg::KeyCreateSubKey, Op::Create, err::Success},
        AccessCase{"create_only_cannot_set", reg::KeyCreateSubKey, Op::Set, err::AccessDenied},
        AccessCase{"write_deletes_subkey", reg::KeyWrite, Op::DeleteSubkey, err::Success},
        AccessCase{"delete_right_deletes_subkey", reg::Delete, Op::DeleteSubkey, err::Success},
        AccessCase{"all_access_sets", reg::KeyAllAccess, Op::Set, err::Success}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return std::string(info.param.label); });

TEST_F(LabRegistryPort, EveryCallIsChargedToItsHostByKind)
{
    m_lab->reset_counters();
    auto app = open("PC64", RootKey::LocalMachine, kApp, reg::KeyAllAccess);
    ASSERT_NE(app, nullptr);
    RegValue value;
    std::string name;
    EXPECT_EQ(app->query_value("Name", value), err::Success);
    EXPECT_EQ(app->enum_value(0, value), err::Success);
    EXPECT_EQ(app->enum_subkey(0, name), err::NoMoreItems);
    EXPECT_EQ(app->set_value("Name", reg::Sz, reg_sz("v")), err::Success);
    const OpCounters counters = m_lab->counters("PC64");
    EXPECT_EQ(counters[OpKind::RegConnect], 1u);
    EXPECT_EQ(counters[OpKind::RegOpen], 1u);
    EXPECT_EQ(counters[OpKind::RegQuery], 1u);
    EXPECT_EQ(counters[OpKind::RegEnum], 2u);
    EXPECT_EQ(counters[OpKind::RegWrite], 1u);
    EXPECT_EQ(m_lab->counters("PC32").total(), 0u);
}

TEST_F(LabRegistryPort, ConsoleCurrentUserStartsEmptyIsWrittenWhenItsLastKeyClosesAndCostsNothing)
{
    const auto file = m_builder.dir() / "console-hkcu.reg";
    ASSERT_FALSE(std::filesystem::exists(file));
    m_lab->reset_counters();
    for (const char* machine : {"", "CONSOLE", "\\\\console"}) {
        std::unique_ptr<RegKey> hkcu;
        ASSERT_EQ(connect(machine, RootKey::CurrentUser, hkcu), err::Success) << machine;
    }
    std::unique_ptr<RegKey> hkcu, settings;
    ASSERT_EQ(connect("", RootKey::CurrentUser, hkcu), err::Success);
    std::string name;
    EXPECT_EQ(hkcu->enum_subkey(0, name), err::NoMoreItems);
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_EQ(hkcu->create("Software\\Tarvolo", reg::KeyAllAccess, settings), err::Success);
    ASSERT_EQ(settings->set_value("Level", reg::Dword, reg_dword(3)), err::Success);
    EXPECT_FALSE(std::filesystem::exists(file));
    settings.reset();
    EXPECT_FALSE(std::filesystem::exists(file)); // the hive's root is still open
    hkcu.reset();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(m_lab->total_counters().total(), 0u);

    std::vector<Diagnostic> diags;
    LabOptions options;
    options.apply_latency = false;
    options.hkcu_file = file;
    auto again = open_lab(m_builder.dir(), options, diags);
    ASSERT_NE(again, nullptr);
    std::unique_ptr<RegKey> reread;
    ASSERT_EQ(again->registry().connect("", RootKey::CurrentUser, hkcu), err::Success);
    ASSERT_EQ(hkcu->open("SOFTWARE\\TARVOLO", reg::KeyRead, reread), err::Success);
    RegValue value;
    ASSERT_EQ(reread->query_value("level", value), err::Success);
    EXPECT_EQ(reg_dword_value(value), 3u);
}

} // namespace
} // namespace tarvolo::platform::lab
