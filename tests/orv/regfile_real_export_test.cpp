// Exports as Windows' editor writes them go through import and export unchanged, byte for byte:
// a small one cut from a real machine's registry (COM classes with their default values,
// mounted devices with escaped names, REG_QWORD, vendor types, multi-strings, a dword of the
// wrong size, text beyond ASCII), and a 5 MB one shaped like a whole machine's.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "orv/regfile_builder.h"
#include "orv/regfile_writer.h"
#include "orv_test_support.h"
#include "support/regedit_export.h"

namespace tarvolo::orv {
namespace {

using platform::RootKey;

std::filesystem::path fixture()
{
    const char* source = std::getenv("TARVOLO_SOURCE_DIR");
    return std::filesystem::path(source != nullptr ? source : ".") / "tests" / "orv" / "data" / "regedit_export.reg";
}

class RealExports : public test::OrvLabTest
{
protected:
    RealExports() { lab().add_host("PC7", "WORKGROUP", "10.0", 64); }

    // Imports `file` into PC7 and exports the tree it wrote; the bytes of that export.
    std::string round_trip(const std::string& file)
    {
        std::vector<std::string> errors;
        EXPECT_TRUE(OrvImportRegFile("PC7", file, errors, "")) << (errors.empty() ? "" : errors.front());
        const std::string back = this->file("back.reg");
        const std::string root(tarvolo::test::kExportRoot.substr(std::string_view("HKEY_LOCAL_MACHINE\\").size()));
        EXPECT_TRUE(OrvExportToRegFile("PC7", RootKey::LocalMachine, root, true, "", back));
        return test::read_native(back);
    }
};

TEST_F(RealExports, ASmallRealExportComesBackByteForByte)
{
    open();
    const std::string original = test::read_native(fixture().string());
    ASSERT_TRUE(original.starts_with("\xFF\xFE")) << fixture();
    EXPECT_EQ(round_trip(fixture().string()), original);
    const auto qword = test::get_value("PC7", RootKey::LocalMachine, "SOFTWARE\\Exported\\Odd Types", "InstallTime");
    ASSERT_TRUE(qword);
    EXPECT_EQ(qword->type, platform::reg::Qword);
    const auto odd = test::get_value("PC7", RootKey::LocalMachine, "SOFTWARE\\Exported\\Odd Types", "DeviceProperty");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->type, 0xffff0011u);
    EXPECT_TRUE(
        test::get_value("PC7", RootKey::LocalMachine, "SOFTWARE\\Exported\\MountedDevices", "\\DosDevices\\C:"));
    EXPECT_TRUE(test::get_value("PC7", RootKey::LocalMachine, "SOFTWARE\\Exported\\Odd Types", "a\"b"));
    const auto server =
        test::get_value("PC7", RootKey::LocalMachine,
                        "SOFTWARE\\Exported\\CLSID\\{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\InprocServer32", "");
    ASSERT_TRUE(server);
    EXPECT_EQ(server->type, platform::reg::ExpandSz);
    EXPECT_EQ(platform::reg_text(*server), "%SystemRoot%\\system32\\shell32.dll");
}

TEST_F(RealExports, AFiveMegabyteExportComesBackByteForByte)
{
    open();
    const std::string original = tarvolo::test::as_utf16_file(tarvolo::test::make_regedit_export(24000, 7));
    ASSERT_GT(original.size(), 5u << 20);
    const std::string file = this->file("machine.reg");
    test::write_native(file, original);
    EXPECT_TRUE(round_trip(file) == original) << "the export differs from the file imported";
}

} // namespace
} // namespace tarvolo::orv
