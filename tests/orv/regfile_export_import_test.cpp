// Registration files against a lab: the exact lines the builder writes, the error comments of
// failed exports, and what applying a file does to a host's registry.

#include <gtest/gtest.h>

#include "orv/last_error.h"
#include "orv/regfile_builder.h"
#include "orv/regfile_writer.h"
#include "orv/registry_access.h"
#include "orv_test_support.h"

namespace tarvolo::orv {
namespace {

using platform::RootKey;
using test::get_value;
using test::key_exists;
using test::read_reg_text;
using test::set_value;
namespace reg = platform::reg;

class RegFiles : public test::OrvLabTest
{
protected:
    RegFiles() { lab().add_host("PC7", "WORKGROUP", "6.1", 64); }

    std::vector<std::uint8_t> sequence(std::size_t count)
    {
        std::vector<std::uint8_t> out(count);
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
        return out;
    }

    bool import(const std::string& host, const std::string& file, std::vector<std::string>& errors,
                const std::string& sid = {})
    {
        return OrvImportRegFile(host, file, errors, sid);
    }
};

// Every value comes back with its type and bytes, the default value (a COM server's DLL path)
// included: quarantine saves keys this way.
TEST_F(RegFiles, KeyExportWritesEveryValueWithItsTypeAndTheDefault)
{
    open();
    const std::string key = "SOFTWARE\\Exp";
    set_value("", RootKey::LocalMachine, key, "", reg::Sz, platform::reg_sz("kept default"));
    set_value("", RootKey::LocalMachine, key, "path", reg::Sz, platform::reg_sz("C:\\dir\\\"q\""));
    set_value("", RootKey::LocalMachine, key, "expand", reg::ExpandSz, platform::reg_sz("%SystemRoot%\\x"));
    set_value("", RootKey::LocalMachine, key, "count", reg::Dword, platform::reg_dword(0x2a));
    set_value("", RootKey::LocalMachine, key, "blob", reg::Binary, {0x00, 0xab, 0xff});
    set_value("", RootKey::LocalMachine, key, "list", reg::MultiSz, platform::reg_multi_sz({"a", "b"}));
    set_value("", RootKey::LocalMachine, key, "big", reg::Qword, platform::reg_qword(1));
    set_value("", RootKey::LocalMachine, key, "lines", reg::Sz, platform::reg_sz("a\r\nb"));
    set_value("", RootKey::LocalMachine, key, "empty", reg::Binary, {});
    set_value("", RootKey::LocalMachine, key + "\\Sub", "v", reg::Sz, platform::reg_sz("s"));
    ASSERT_TRUE(OrvExportToRegFile("", RootKey::LocalMachine, key, true, "", file("exp.reg")));
    EXPECT_EQ(read_reg_text(file("exp.reg")),
              "Windows Registry Editor Version 5.00\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Exp]\r\n"
              "@=\"kept default\"\r\n"
              "\"path\"=\"C:\\\\dir\\\\\\\"q\\\"\"\r\n"
              "\"expand\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,\\\r\n"
              "  00,25,00,5c,00,78,00,00,00\r\n"
              "\"count\"=dword:0000002a\r\n"
              "\"blob\"=hex:00,ab,ff\r\n"
              "\"list\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
              "\"big\"=hex(b):01,00,00,00,00,00,00,00\r\n"
              "\"lines\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\r\n"
              "\"empty\"=hex:\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Exp\\Sub]\r\n"
              "\"v\"=\"s\"\r\n"
              "\r\n");
    // Without sub-keys only the key itself.
    ASSERT_TRUE(OrvExportToRegFile("", RootKey::LocalMachine, key + "\\Sub", false, "", file("sub.reg")));
    EXPECT_EQ(read_reg_text(file("sub.reg")), "Windows Registry Editor Version 5.00\r\n\r\n"
                                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Exp\\Sub]\r\n\"v\"=\"s\"\r\n\r\n");

    // Deleted and applied again, every value is back as it was.
    std::vector<platform::RegValue> before;
    {
        auto k = test::open_key("", RootKey::LocalMachine, key);
        platform::RegValue v;
        for (std::uint32_t i = 0; k->enum_value(i, v) == platform::err::Success; ++i) {
            before.push_back(v);
        }
    }
    ASSERT_TRUE(OrvRegistryDeleteKeyRecursive(*test::open_key("", RootKey::LocalMachine, "SOFTWARE"), "Exp"));
    std::vector<std::string> errors;
    ASSERT_TRUE(import("", file("exp.reg"), errors)) << (errors.empty() ? "" : errors.front());
    auto k = test::open_key("", RootKey::LocalMachine, key);
    ASSERT_TRUE(k);
    for (std::uint32_t i = 0; i < before.size(); ++i) {
        platform::RegValue v;
        ASSERT_EQ(k->enum_value(i, v), platform::err::Success);
        EXPECT_EQ(v.name, before[i].name);
        EXPECT_EQ(v.type, before[i].type) << v.name;
        EXPECT_EQ(v.data, before[i].data) << v.name;
    }
}

TEST_F(RegFiles, ValueExportOfTheDefaultUsesTheBareMarker)
{
    open();
    set_value("PC7", RootKey::LocalMachine, "SOFTWARE\\D", "", reg::Sz, platform::reg_sz("it"));
    ASSERT_TRUE(OrvExportValueToRegFile("PC7", RootKey::LocalMachine, "SOFTWARE\\D", "", file("d.reg"), ""));
    EXPECT_EQ(read_reg_text(file("d.reg")),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\D]\r\n@=\"it\"\r\n\r\n");
    EXPECT_FALSE(OrvExportValueToRegFile("PC7", RootKey::LocalMachine, "SOFTWARE\\D", "", file("m.reg"), "missing"));
    EXPECT_EQ(read_reg_text(file("m.reg")),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\D]\r\n\r\n"
              ":: ERROR: The Registry Value \"SOFTWARE\\D\\missing\" does not exist\r\n\r\n");
    EXPECT_EQ(OrvGetLastErrorMessage(), "At least one error occured, the Reg file contains all errors as comments");
}

struct BreakCase
{
    std::size_t bytes;
    std::vector<std::size_t> line_lengths; // with the trailing "\" where there is one
};

void PrintTo(const BreakCase& c, std::ostream* os)
{
    *os << c.bytes << " bytes";
}

class BinaryLines : public RegFiles, public ::testing::WithParamInterface<BreakCase>
{};

TEST_P(BinaryLines, BreakAtTheLineLengthAndReadBack)
{
    open();
    const auto data = sequence(GetParam().bytes);
    set_value("", RootKey::LocalMachine, "SOFTWARE\\Bin", "b", reg::Binary, data);
    ASSERT_TRUE(OrvExportToRegFile("", RootKey::LocalMachine, "SOFTWARE\\Bin", false, "", file("b.reg")));
    std::string text = read_reg_text(file("b.reg"));
    const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bin]\r\n";
    ASSERT_TRUE(text.starts_with(head));
    ASSERT_TRUE(text.ends_with("\r\n\r\n"));
    text.resize(text.size() - 2);
    std::vector<std::size_t> lengths;
    std::size_t pos = head.size();
    while (pos < text.size()) {
        const auto end = text.find("\r\n", pos);
        const std::string line = text.substr(pos, end - pos);
        EXPECT_EQ(line.ends_with('\\'), lengths.size() + 1 < GetParam().line_lengths.size()) << line;
        lengths.push_back(line.size());
        pos = end + 2;
    }
    EXPECT_EQ(lengths, GetParam().line_lengths);
    std::vector<std::string> errors;
    ASSERT_TRUE(import("PC7", file("b.reg"), errors)) << (errors.empty() ? "" : errors.front());
    const auto back = get_value("PC7", RootKey::LocalMachine, "SOFTWARE\\Bin", "b");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data, data);
}

// "b"=hex: is 8 characters; the first line takes 23 bytes, every further one 25.
INSTANTIATE_TEST_SUITE_P(Table, BinaryLines,
                         ::testing::Values(BreakCase{1, {10}}, BreakCase{23, {76}}, // ends exactly at the break
                                           BreakCase{24, {78, 4}}, BreakCase{48, {78, 76}},
                                           BreakCase{100, {78, 78, 78, 78, 7}}));

TEST_F(RegFiles, RemoteCurrentUserWithoutSidWritesOnlyTheErrorComment)
{
    open();
    EXPECT_FALSE(OrvExportToRegFile("PC7", RootKey::CurrentUser, "Software", true, "", file("u.reg")));
    EXPECT_EQ(read_reg_text(file("u.reg")),
              "\r\n:: ERROR: Cannot connect to HKCU on a remote machine without User SID Mapping\r\n");
    EXPECT_EQ(OrvGetLastErrorMessage(), "At least one error occured, the Reg file contains all errors as comments");
}

TEST_F(RegFiles, RemoteCurrentUserWithAnUnloadedHive)
{
    open();
    EXPECT_FALSE(
        OrvExportToRegFile("PC7", RootKey::CurrentUser, "Software", true, "S-1-5-21-7-7-7-1001", file("u.reg")));
    EXPECT_EQ(read_reg_text(file("u.reg")), "\r\n:: ERROR: Unable to connect to: HKEY_USERS\\S-1-5-21-7-7-7-1001\r\n");
}

TEST_F(RegFiles, RemoteCurrentUserThroughItsSidAndBack)
{
    const std::string sid = lab().logon_user("PC7", "jdoe", "PC7");
    open();
    set_value("PC7", RootKey::Users, sid + "\\Software\\Bad", "run", reg::Sz, platform::reg_sz("bad.exe"));
    ASSERT_TRUE(OrvExportToRegFile("PC7", RootKey::CurrentUser, "Software\\Bad", true, sid, file("u.reg")));
    EXPECT_EQ(read_reg_text(file("u.reg")), "Windows Registry Editor Version 5.00\r\n\r\n"
                                            "[HKEY_CURRENT_USER\\Software\\Bad]\r\n\"run\"=\"bad.exe\"\r\n\r\n");
    auto software = test::open_key("PC7", RootKey::Users, sid + "\\Software");
    ASSERT_TRUE(software);
    ASSERT_EQ(software->delete_subkey("Bad"), platform::err::Success);
    std::vector<std::string> errors;
    ASSERT_TRUE(import("PC7", file("u.reg"), errors, sid));
    EXPECT_TRUE(get_value("PC7", RootKey::Users, sid + "\\Software\\Bad", "run"));
    EXPECT_FALSE(import("PC7", file("u.reg"), errors)); // no mapping: no HKCU there
    EXPECT_EQ(errors,
              std::vector<std::string>{"Error in reg file " + file("u.reg") + " at line 3: Unable to connect to: PC7"});
}

TEST_F(RegFiles, NamesAreEscapedAndMissingKeysBecomeErrorComments)
{
    open();
    set_value("", RootKey::LocalMachine, "SOFTWARE\\N", "a\"=b", reg::Sz, platform::reg_sz("x"));
    set_value("", RootKey::LocalMachine, "SOFTWARE\\N", "\\DosDevices\\C:", reg::Binary, {1});
    EXPECT_TRUE(OrvExportToRegFile("", RootKey::LocalMachine, "SOFTWARE\\N", true, "", file("n.reg")));
    EXPECT_EQ(read_reg_text(file("n.reg")),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\N]\r\n"
              "\"a\\\"=b\"=\"x\"\r\n"
              "\"\\\\DosDevices\\\\C:\"=hex:01\r\n\r\n");
    ASSERT_TRUE(OrvRegistryDeleteKeyRecursive(*test::open_key("", RootKey::LocalMachine, "SOFTWARE"), "N"));
    std::vector<std::string> errors;
    ASSERT_TRUE(import("", file("n.reg"), errors));
    EXPECT_TRUE(get_value("", RootKey::LocalMachine, "SOFTWARE\\N", "a\"=b"));
    EXPECT_TRUE(get_value("", RootKey::LocalMachine, "SOFTWARE\\N", "\\DosDevices\\C:"));
    EXPECT_FALSE(OrvExportToRegFile("", RootKey::LocalMachine, "SOFTWARE\\Nope", true, "", file("x.reg")));
    EXPECT_EQ(read_reg_text(file("x.reg")), "Windows Registry Editor Version 5.00\r\n\r\n:: ERROR: The registry key "
                                            "\"HKEY_LOCAL_MACHINE\\SOFTWARE\\Nope\" cannot be opened or does not "
                                            "exist.\r\n\r\n");
    EXPECT_FALSE(
        OrvExportToRegFile("", RootKey::LocalMachine, "SOFTWARE", true, "", temp().string() + "/no/dir/x.reg"));
}

TEST_F(RegFiles, Version5FilesCarryUtf16StringData)
{
    open();
    std::string content = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\V5]\r\n"
                          "\"exp\"=hex(2):25,00,77,00,69,00,6e,00,64,00,69,00,72,00,25,00,e9,00,00,00\r\n"
                          "\"multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
                          "\"sz\"=hex(1):78,00,00,00\r\n"
                          "\"raw\"=hex:01,02\r\n"
                          "\"odd\"=hex(1):78,00,00\r\n"
                          "\"text\"=\"é\"\r\n"
                          "[HKEY_LOCAL_MACHINE]\r\n"
                          "\"AtTheRoot\"=\"r\"\r\n";
    std::string utf16 = "\xFF\xFE";
    for (const char16_t c : platform::utf8_to_utf16(content)) {
        utf16.push_back(static_cast<char>(c & 0xFF));
        utf16.push_back(static_cast<char>(c >> 8));
    }
    test::write_native(file("v5.reg"), utf16);
    std::vector<std::string> errors;
    EXPECT_FALSE(import("PC7", file("v5.reg"), errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors.front().ends_with("at line 8: Failed to set data for 'odd': the UTF-16 data has an odd length"))
        << errors.front();
    const std::string key = "SOFTWARE\\V5";
    EXPECT_EQ(get_value("PC7", RootKey::LocalMachine, key, "exp")->type, reg::ExpandSz);
    EXPECT_EQ(get_value("PC7", RootKey::LocalMachine, key, "exp")->data, platform::reg_sz("%windir%é"));
    EXPECT_EQ(get_value("PC7", RootKey::LocalMachine, key, "multi")->data, platform::reg_multi_sz({"a", "b"}));
    EXPECT_EQ(get_value("PC7", RootKey::LocalMachine, key, "sz")->data, platform::reg_sz("x"));
    EXPECT_EQ(get_value("PC7", RootKey::LocalMachine, key, "raw")->data, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(get_value("PC7", RootKey::LocalMachine, key, "text")->data, platform::reg_sz("é"));
    // A section naming the root alone writes to the root itself, not to the key before it.
    EXPECT_TRUE(get_value("PC7", RootKey::LocalMachine, "", "AtTheRoot"));
    EXPECT_FALSE(get_value("PC7", RootKey::LocalMachine, key, "AtTheRoot"));
}

TEST_F(RegFiles, Version4MultiStringsGoThroughUnchanged)
{
    open();
    test::write_native(file("v4.reg"), "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\V4]\r\n"
                                       "\"m\"=hex(7):c3,a9,00,62,00,00\r\n");
    std::vector<std::string> errors;
    ASSERT_TRUE(import("PC7", file("v4.reg"), errors));
    EXPECT_EQ(get_value("PC7", RootKey::LocalMachine, "SOFTWARE\\V4", "m")->data, platform::reg_multi_sz({"é", "b"}));
}

TEST_F(RegFiles, DeleteSectionsAndDeletedValues)
{
    open();
    set_value("PC7", RootKey::LocalMachine, "SOFTWARE\\Bad\\Deep\\Er", "v", reg::Sz, platform::reg_sz("1"));
    set_value("PC7", RootKey::LocalMachine, "SOFTWARE\\Keep", "gone", reg::Sz, platform::reg_sz("1"));
    set_value("PC7", RootKey::LocalMachine, "SOFTWARE\\Keep", "stays", reg::Sz, platform::reg_sz("1"));
    test::write_native(file("d.reg"), "REGEDIT4\r\n"
                                      "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Bad]\r\n"
                                      "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\NoParent\\Child]\r\n"
                                      "[-HKEY_LOCAL_MACHINE\\TopLevelThatIsNotThere]\r\n"
                                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keep]\r\n"
                                      "\"gone\"=-\r\n"
                                      "\"never\"=-\r\n");
    std::vector<std::string> errors;
    ASSERT_TRUE(import("PC7", file("d.reg"), errors)) << (errors.empty() ? "" : errors.front());
    EXPECT_FALSE(key_exists("PC7", RootKey::LocalMachine, "SOFTWARE\\Bad"));
    EXPECT_FALSE(key_exists("PC7", RootKey::LocalMachine, "SOFTWARE\\NoParent")); // not created to delete
    EXPECT_FALSE(get_value("PC7", RootKey::LocalMachine, "SOFTWARE\\Keep", "gone"));
    EXPECT_TRUE(get_value("PC7", RootKey::LocalMachine, "SOFTWARE\\Keep", "stays"));
}

TEST_F(RegFiles, ImportReportsEveryErrorAndAppliesTheRest)
{
    open();
    test::write_native(file("e.reg"), "; made by hand\r\nREGEDIT4\r\n"
                                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\E]\r\n"
                                      "\"a\"=\"1\"\r\n"
                                      "\"b\"=hex:zz\r\n"
                                      "[HKEY_NOWHERE\\X]\r\n"
                                      "\"c\"=\"lost with its section\"\r\n"
                                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\E2]\r\n"
                                      "\"d\"=dword:00000004\r\n");
    std::vector<std::string> errors;
    EXPECT_FALSE(import("PC7", file("e.reg"), errors));
    EXPECT_EQ(errors, (std::vector<std::string>{"Syntax error in reg file " + file("e.reg") + " at line 5",
                                                "Syntax error in reg file " + file("e.reg") + " at line 6"}));
    EXPECT_EQ(OrvGetLastErrorMessage(), errors.front());
    EXPECT_TRUE(get_value("PC7", RootKey::LocalMachine, "SOFTWARE\\E", "a"));
    EXPECT_FALSE(get_value("PC7", RootKey::LocalMachine, "SOFTWARE\\E", "c"));
    EXPECT_FALSE(key_exists("PC7", RootKey::LocalMachine, "X"));
    EXPECT_TRUE(get_value("PC7", RootKey::LocalMachine, "SOFTWARE\\E2", "d"));
    EXPECT_FALSE(import("PC7", file("missing.reg"), errors));
    EXPECT_EQ(errors.size(), 1u);
}

} // namespace
} // namespace tarvolo::orv
