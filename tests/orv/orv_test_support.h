#pragma once
// What the library's tests share: a fixture with its own folder and a tiny lab installed as the
// platform, and small port-level helpers to look at (and set up) a host's registry.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/lab/lab_platform.h"
#include "platform/platform.h"
#include "support/lab_builder.h"

namespace tarvolo::orv::test {

class OrvLabTest : public ::testing::Test
{
protected:
    OrvLabTest();
    ~OrvLabTest() override;

    testsupport::LabBuilder& lab() { return m_builder; }
    // Writes and opens the lab and installs it as the program-wide platform.
    platform::lab::LabPlatform& open();
    const std::filesystem::path& temp() const { return m_dir.path(); }
    // A native file path in the fixture's folder.
    std::string file(const std::string& name) const;

private:
    testsupport::TempDir m_dir;
    testsupport::LabBuilder m_builder;
    std::shared_ptr<platform::lab::LabPlatform> m_lab;
    std::optional<platform::ScopedPlatform> m_scope;
};

// Port-level access to a host's registry (empty host: the console).
std::unique_ptr<platform::RegKey> open_key(const std::string& host, platform::RootKey root, const std::string& path,
                                           bool create = false);
void set_value(const std::string& host, platform::RootKey root, const std::string& path, const std::string& name,
               std::uint32_t type, const std::vector<std::uint8_t>& data);
std::optional<platform::RegValue> get_value(const std::string& host, platform::RootKey root, const std::string& path,
                                            const std::string& name);
bool key_exists(const std::string& host, platform::RootKey root, const std::string& path);

std::string read_native(const std::string& path);
// A registration file the builder wrote (UTF-16LE after a byte-order mark) as UTF-8 text;
// "no byte-order mark: " and the raw bytes when it is not such a file.
std::string read_reg_text(const std::string& path);
void write_native(const std::string& path, std::string_view bytes);
std::vector<std::uint8_t> bytes_of(std::string_view text);

} // namespace tarvolo::orv::test
