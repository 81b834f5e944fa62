// The registry as Windows answers it: every value type, names without case, enumeration,
// deletion rules, WOW64 views and the error codes of missing keys and values.

#include <algorithm>
#include <string>
#include <vector>

#include "conformance_backend.h"
#include "platform/registry.h"

namespace tarvolo::conformance {
namespace {

using namespace platform;

// Fixture for the registry tests. Both helpers reach HKEY_LOCAL_MACHINE by connecting with an
// empty machine name, which stands for the local computer.
class RegistryConformance : public Conformance
{
protected:
    // The scratch key, created, in the native view unless asked otherwise.
    std::unique_ptr<RegKey> scratch(std::uint32_t view = 0)
    {
        // Both pointers start null. If connect or create fails, the EXPECT records the failure but
        // the method still returns, with a null out, and each caller then stops on ASSERT_NE(k,
        // nullptr).
        std::unique_ptr<RegKey> hklm, out;
        EXPECT_EQ(port().registry().connect("", RootKey::LocalMachine, hklm), err::Success);
        if (hklm) {
            // The view flag is OR-ed into the access mask, so scratch(reg::KeyWow64_32Key) places
            // key() in the 32-bit view. Calling create on a key that already exists still
            // succeeds, as CreateSaysWhetherTheKeyIsNew shows.
            EXPECT_EQ(hklm->create(key(), reg::KeyAllAccess | view, out), err::Success);
        }
        return out;
    }

    // Returns connect's error unchanged and only calls open once connect has succeeded, so a
    // failed connect never dereferences a null hklm.
    Error open_hklm(const std::string& path, std::uint32_t sam, std::unique_ptr<RegKey>& out)
    {
        std::unique_ptr<RegKey> hklm;
        if (const Error e = port().registry().connect("", RootKey::LocalMachine, hklm); e != err::Success) {
            return e;
        }
        return hklm->open(path, sam, out);
    }
};

// Each int is truncated to its low eight bits by the cast, so 255 stays 255 but 256 would become
// 0.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> out;
    for (int v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// One write-and-read case per value type. label is both the value's name and the SCOPED_TRACE
// text, so labels must be distinct for the value count check to hold.
struct TypeRow
{
    const char* label;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
};

TEST_F(RegistryConformance, EveryValueTypeReadsBackAsWritten)
{
    // The bytes are compared exactly. The big-endian DWORD is given as raw bytes, so any
    // reordering on write or read fails, and binary_empty checks that zero-length data
    // round-trips.
    const std::vector<TypeRow> rows = {
        {"sz", reg::Sz, reg_sz("text \xC3\xBC")},
        {"sz_empty", reg::Sz, reg_sz("")},
        {"expand_sz", reg::ExpandSz, reg_sz("%SystemRoot%\\x")},
        {"multi_sz", reg::MultiSz, reg_multi_sz({"a", "\xC3\xBC", "long entry"})},
        {"dword", reg::Dword, reg_dword(0xDEADBEEF)},
        {"dword_big_endian", reg::DwordBigEndian, bytes({1, 2, 3, 4})},
        {"qword", reg::Qword, reg_qword(0x0102030405060708ull)},
        {"binary", reg::Binary, bytes({0, 255, 0, 7})},
        {"binary_empty", reg::Binary, {}},
        {"none", reg::None, bytes({9})},
    };
    auto k = scratch();
    ASSERT_NE(k, nullptr);
    // Each row is written and read back at once, and an ASSERT stops the loop at the first row
    // that fails to set or query.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_EQ(k->set_value(row.label, row.type, row.data), err::Success);
        RegValue value;
        ASSERT_EQ(k->query_value(row.label, value), err::Success);
        EXPECT_EQ(value.type, row.type);
        EXPECT_EQ(value.data, row.data);
    }
    RegKeyInfo info;
    ASSERT_EQ(k->query_info(info), err::Success);
    // Ten distinct labels give ten values. The test creates no sub-key.
    EXPECT_EQ(info.values, rows.size());
    EXPECT_EQ(info.subkeys, 0u);
}

TEST_F(RegistryConformance, NamesIgnoreCaseAndKeepTheirStoredCase)
{
    auto k = scratch();
    ASSERT_NE(k, nullptr);
    std::unique_ptr<RegKey> child;
    // A two-level path creates both Alpha and Beta in one call.
    ASSERT_EQ(k->create("Alpha\\Beta", reg::KeyAllAccess, child), err::Success);
    ASSERT_EQ(child->set_value("MixedName", reg::Dword, reg_dword(1)), err::Success);

    std::unique_ptr<RegKey> again;
    // Both parts of the path differ in case from how they were created, and the value name is
    // looked up in capitals.
    ASSERT_EQ(k->open("ALPHA\\beta", reg::KeyRead, again), err::Success);
    RegValue value;
    EXPECT_EQ(again->query_value("MIXEDNAME", value), err::Success);
    // Enumeration gives back the name as it was stored, not as it was queried.
    ASSERT_EQ(again->enum_value(0, value), err::Success);
    EXPECT_EQ(value.name, "MixedName");
    std::string name;
    // enum_subkey lists only the direct child Alpha, not Alpha\Beta.
    ASSERT_EQ(k->enum_subkey(0, name), err::Success);
    EXPECT_EQ(name, "Alpha");

    // A leading backslash and an empty path both reach keys too.
    EXPECT_EQ(k->open("\\alpha", reg::KeyRead, again), err::Success);
    EXPECT_EQ(k->open("", reg::KeyRead, again), err::Success);
}

TEST_F(RegistryConformance, CreateSaysWhetherTheKeyIsNew)
{
    auto k = scratch();
    ASSERT_NE(k, nullptr);
    std::unique_ptr<RegKey> child;
    bool created = false;
    ASSERT_EQ(k->create("New", reg::KeyAllAccess, child, &created), err::Success);
    EXPECT_TRUE(created);
    // "NEW" differs from "New" only in letter case, so it names the existing key and created comes
    // back false.
    ASSERT_EQ(k->create("NEW", reg::KeyAllAccess, child, &created), err::Success);
    EXPECT_FALSE(created);
}

TEST_F(RegistryConformance, MissingKeysAndValuesGiveFileNotFound)
{
    auto k = scratch();
    ASSERT_NE(k, nullptr);
    std::unique_ptr<RegKey> out;
    RegValue value;
    EXPECT_EQ(k->open("Missing", reg::KeyRead, out), err::FileNotFound);
    // out started null. This only shows that the failed open stored no handle.
    EXPECT_EQ(out, nullptr);
    // A missing intermediate key gives the same FileNotFound as a missing final key.
    EXPECT_EQ(k->open("Missing\\Deeper", reg::KeyRead, out), err::FileNotFound);
    EXPECT_EQ(k->query_value("Missing", value), err::FileNotFound);
    EXPECT_EQ(k->query_value("", value), err::FileNotFound); // no default value set
    EXPECT_EQ(k->delete_value("Missing"), err::FileNotFound);
    EXPECT_EQ(k->delete_subkey("Missing"), err::FileNotFound);
    std::string name;
    // On an empty key, enumerating index 0 gives NoMoreItems rather than FileNotFound.
    EXPECT_EQ(k->enum_subkey(0, name), err::NoMoreItems);
    EXPECT_EQ(k->enum_value(0, value), err::NoMoreItems);
}

TEST_F(RegistryConformance, DefaultValueHasTheEmptyName)
{
    auto k = scratch();
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->set_value("", reg::Sz, reg_sz("default")), err::Success);
    RegValue value;
    ASSERT_EQ(k->query_value("", value), err::Success);
    EXPECT_EQ(reg_text(value), "default");
    ASSERT_EQ(k->enum_value(0, value), err::Success);
    // The default value is enumerated like any other value, under the empty name.
    EXPECT_EQ(value.name, "");
    ASSERT_EQ(k->delete_value(""), err::Success);
    // Once deleted, the default value answers as it did before it was set.
    EXPECT_EQ(k->query_value("", value), err::FileNotFound);
}

TEST_F(RegistryConformance, KeysWithSubkeysAreNotDeleted)
{
    auto k = scratch();
    ASSERT_NE(k, nullptr);
    std::unique_ptr<RegKey> child;
    ASSERT_EQ(k->create("Parent\\Child", reg::KeyAllAccess, child), err::Success);
    // Closes the handle to Child, so no open handle remains while the keys are deleted.
    child.reset();
    // delete_subkey does not recurse, so a key that still has a child is refused with
    // AccessDenied.
    EXPECT_EQ(k->delete_subkey("Parent"), err::AccessDenied);
    // A nested path in different case reaches and deletes only the leaf, which lets Parent be
    // deleted next.
    EXPECT_EQ(k->delete_subkey("parent\\CHILD"), err::Success);
    EXPECT_EQ(k->delete_subkey("Parent"), err::Success);
    EXPECT_EQ(k->open("Parent", reg::KeyRead, child), err::FileNotFound);
}

TEST_F(RegistryConformance, EnumerationListsEverythingThenNoMoreItems)
{
    auto k = scratch();
    ASSERT_NE(k, nullptr);
    const std::vector<std::string> keys = {"Zeta", "alpha", "Mid"};
    const std::vector<std::string> values = {"z", "A", "m"};
    for (const auto& name : keys) {
        std::unique_ptr<RegKey> child;
        ASSERT_EQ(k->create(name, reg::KeyAllAccess, child), err::Success);
    }
    for (const auto& name : values) {
        ASSERT_EQ(k->set_value(name, reg::Dword, reg_dword(1)), err::Success);
    }
    std::vector<std::string> seen_keys, seen_values;
    std::string name;
    std::uint32_t i = 0;
    // The loop ends at the first non-Success result. The check after it confirms that this was
    // NoMoreItems and not another error.
    for (; k->enum_subkey(i, name) == err::Success; ++i) {
        seen_keys.push_back(name);
    }
    EXPECT_EQ(k->enum_subkey(i, name), err::NoMoreItems);
    RegValue value;
    for (i = 0; k->enum_value(i, value) == err::Success; ++i) {
        seen_values.push_back(value.name);
    }
    EXPECT_EQ(k->enum_value(i, value), err::NoMoreItems);
    // Sub-keys come sorted without regard to case; values in the order they were written.
    EXPECT_EQ(seen_keys, (std::vector<std::string>{"alpha", "Mid", "Zeta"}));
    // std::sort compares bytes, so the uppercase "A" sorts before "m" and "z". Comparing a sorted
    // copy checks which names were listed, whatever order they came in.
    std::vector<std::string> sorted_values = seen_values;
    std::sort(sorted_values.begin(), sorted_values.end());
    EXPECT_EQ(sorted_values, (std::vector<std::string>{"A", "m", "z"}));
    // The exact write-order check runs only when wine_gap reports nothing for "value_order".
    if (wine_gap("value_order").empty()) {
        EXPECT_EQ(seen_values, values);
    }

    RegKeyInfo info;
    ASSERT_EQ(k->query_info(info), err::Success);
    EXPECT_EQ(info.subkeys, 3u);
    EXPECT_EQ(info.values, 3u);
    // The longest sub-key name is "alpha", at 5 characters ("Zeta" is 4, "Mid" is 3).
    EXPECT_EQ(info.max_subkey_len, 5u);
    // Every value name is a single character.
    EXPECT_EQ(info.max_value_name_len, 1u);
}

TEST_F(RegistryConformance, TheThirtyTwoBitViewLivesBelowWow6432Node)
{
    // The test needs a 64-bit host and stops here on a 32-bit one.
    ASSERT_TRUE(port().local().is_64bit());
    auto k32 = scratch(reg::KeyWow64_32Key);
    ASSERT_NE(k32, nullptr);
    ASSERT_EQ(k32->set_value("Bits", reg::Dword, reg_dword(32)), err::Success);

    // Strips the 9-character "SOFTWARE\" prefix. With the Win32 backend's key
    // "SOFTWARE\TarvoloConformance\<name>", rest is "TarvoloConformance\<name>".
    const std::string rest = key().substr(std::string("SOFTWARE\\").size());
    std::unique_ptr<RegKey> seen;
    // Opening explicitly in the 64-bit view under Wow6432Node shows where the 32-bit write
    // actually landed.
    ASSERT_EQ(open_hklm("SOFTWARE\\Wow6432Node\\" + rest, reg::KeyRead | reg::KeyWow64_64Key, seen), err::Success);
    RegValue value;
    ASSERT_EQ(seen->query_value("Bits", value), err::Success);
    EXPECT_EQ(reg_dword_value(value), 32u);
    // The 64-bit view of the same path has no such key.
    EXPECT_EQ(open_hklm(key(), reg::KeyRead | reg::KeyWow64_64Key, seen), err::FileNotFound);
    // Keys opened through the 32-bit view stay in it.
    std::unique_ptr<RegKey> child;
    ASSERT_EQ(k32->create("Child", reg::KeyAllAccess, child), err::Success);
    EXPECT_EQ(open_hklm("SOFTWARE\\Wow6432Node\\" + rest + "\\Child", reg::KeyRead | reg::KeyWow64_64Key, seen),
              err::Success);
}

TEST_F(RegistryConformance, ValuesAreReplacedAndDeleted)
{
    auto k = scratch();
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->set_value("V", reg::Sz, reg_sz("first")), err::Success);
    // "v" names the same value as "V", so this write replaces it and changes its type from Sz to
    // Dword.
    ASSERT_EQ(k->set_value("v", reg::Dword, reg_dword(2)), err::Success);
    RegValue value;
    ASSERT_EQ(k->query_value("V", value), err::Success);
    EXPECT_EQ(value.type, reg::Dword);
    // The name keeps the stored "V", not the "v" used for the second write.
    EXPECT_EQ(value.name, "V");
    ASSERT_EQ(k->enum_value(0, value), err::Success);
    EXPECT_EQ(value.name, "V"); // the first writer's letter case stays
    EXPECT_EQ(k->delete_value("V"), err::Success);
    EXPECT_EQ(k->query_value("V", value), err::FileNotFound);
}

} // namespace
} // namespace tarvolo::conformance
