// Lab registry changes on disk: written back (at the latest when the key that made them closes),
// seen by a lab opened later or by another one working on the same folder, never lost between
// concurrent writers, never written over a damaged file; and keys deleted under an open handle.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/lab/host_registry.h"
#include "platform/lab/lab_platform.h"
#include "platform/registry.h"
#include "support/lab_builder.h"

namespace tarvolo::platform::lab {
namespace {

using testsupport::LabBuilder;
using testsupport::TempDir;

constexpr std::string_view kKey = "SOFTWARE\\Vendor";

std::string read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LabRegistryPersistence : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"PC1", "PC2"}) {
            m_builder.add_host(name, "WORKGROUP", "10.0", 64).hklm->set_string(kKey, "Name", "v1");
        }
        m_lab = m_builder.open();
        ASSERT_NE(m_lab, nullptr);
    }

    std::shared_ptr<LabPlatform> reopen()
    {
        std::vector<Diagnostic> diags;
        LabOptions options;
        options.apply_latency = false;
        auto lab = open_lab(m_builder.dir(), options, diags);
        EXPECT_NE(lab, nullptr);
        return lab;
    }

    static std::unique_ptr<RegKey> open(LabPlatform& lab, std::string_view host, std::string_view path,
                                        std::uint32_t sam = reg::KeyAllAccess)
    {
        std::unique_ptr<RegKey> root, key;
        EXPECT_EQ(lab.registry().connect(host, RootKey::LocalMachine, root), err::Success) << host;
        if (root) {
            EXPECT_EQ(root->open(path, sam, key), err::Success) << path;
        }
        return key;
    }

    static std::string text(RegKey& key, std::string_view name)
    {
        RegValue value;
        return key.query_value(name, value) == err::Success ? reg_text(value) : "<" + std::string(name) + " missing>";
    }

    std::filesystem::path hklm_file(std::string_view host) const
    {
        return m_builder.dir() / "hosts" / std::string(host) / "registry" / "HKLM.reg";
    }

    TempDir m_dir;
    LabBuilder m_builder{m_dir.path()};
    std::shared_ptr<LabPlatform> m_lab;
};

TEST_F(LabRegistryPersistence, ChangesSurviveReopeningTheLab)
{
    auto key = open(*m_lab, "PC1", kKey);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->set_value("Name", reg::Sz, reg_sz("v2")), err::Success);
    ASSERT_EQ(key->delete_value("Missing"), err::FileNotFound);
    std::unique_ptr<RegKey> made;
    ASSERT_EQ(key->create("Sub", reg::KeyAllAccess, made), err::Success);
    ASSERT_EQ(m_lab->model().find_host("PC1")->registry_state().delete_machine_tree("SOFTWARE\\Vendor\\Sub"),
              err::Success);
    EXPECT_EQ(m_lab->model().find_host("PC1")->registry_state().delete_machine_tree("SOFTWARE\\Absent"), err::Success);

    auto later = reopen();
    ASSERT_NE(later, nullptr);
    auto again = open(*later, "PC1", kKey);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(text(*again, "Name"), "v2");
    std::unique_ptr<RegKey> sub;
    EXPECT_EQ(again->open("Sub", reg::KeyRead, sub), err::FileNotFound);
}

TEST_F(LabRegistryPersistence, ChangeByAnotherProcessIsSeenOnTheNextConnect)
{
    auto mine = open(*m_lab, "PC1", kKey);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(text(*mine, "Name"), "v1");

    auto other = reopen();
    ASSERT_NE(other, nullptr);
    auto theirs = open(*other, "PC1", kKey);
    ASSERT_NE(theirs, nullptr);
    ASSERT_EQ(theirs->set_value("Name", reg::Sz, reg_sz("theirs")), err::Success);
    theirs.reset(); // written when the last key of that lab's hive closes

    // A connection reads the new file; the key opened before is found again by its path.
    auto fresh = open(*m_lab, "PC1", kKey);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(text(*fresh, "Name"), "theirs");
    EXPECT_EQ(text(*mine, "Name"), "theirs");

    // A change made here starts from their version rather than overwriting it.
    theirs = open(*other, "PC1", kKey);
    ASSERT_NE(theirs, nullptr);
    ASSERT_EQ(theirs->set_value("Theirs", reg::Sz, reg_sz("t")), err::Success);
    theirs.reset();
    ASSERT_EQ(mine->set_value("Mine", reg::Sz, reg_sz("m")), err::Success);
    mine.reset();
    fresh.reset(); // the last key of this lab's hive: the change is written now
    auto third = reopen();
    ASSERT_NE(third, nullptr);
    auto check = open(*third, "PC1", kKey);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(text(*check, "Theirs"), "t");
    EXPECT_EQ(text(*check, "Mine"), "m");
}

TEST_F(LabRegistryPersistence, HiveReplacedOnDiskIsReadOnTheNextConnect)
{
    auto before = open(*m_lab, "PC1", kKey);
    ASSERT_NE(before, nullptr);
    Hive replaced("HKEY_LOCAL_MACHINE");
    replaced.set_string(kKey, "Name", "edited");
    ASSERT_EQ(replaced.save(hklm_file("PC1")), err::Success);
    auto after = open(*m_lab, "PC1", kKey);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(text(*after, "Name"), "edited");
}

TEST_F(LabRegistryPersistence, ConcurrentWritersLoseNothing)
{
    constexpr int kPerWriter = 60;
    auto second = reopen(); // a second lab on the same folder stands for another process
    ASSERT_NE(second, nullptr);
    const auto writer = [&](LabPlatform* lab, std::string prefix) {
        auto key = open(*lab, "PC1", kKey);
        ASSERT_NE(key, nullptr);
        for (int i = 0; i < kPerWriter; ++i) {
            ASSERT_EQ(key->set_value(prefix + std::to_string(i), reg::Dword, reg_dword(static_cast<std::uint32_t>(i))),
                      err::Success);
        }
    };
    // A reader walks the key meanwhile: it must only ever see whole values.
    std::jthread reader([&](std::stop_token stop) {
        auto key = open(*m_lab, "PC1", kKey);
        ASSERT_NE(key, nullptr);
        while (!stop.stop_requested()) {
            RegValue value;
            for (std::uint32_t i = 0; key->enum_value(i, value) == err::Success; ++i) {
                ASSERT_TRUE(value.name == "Name" || value.data.size() == 4) << value.name;
            }
        }
    });
    {
        std::jthread a(writer, m_lab.get(), "a");
        std::jthread b(writer, m_lab.get(), "b");
        std::jthread c(writer, second.get(), "c");
    }
    reader.request_stop();
    reader.join();
    Hive stored("HKEY_LOCAL_MACHINE");
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(Hive::load(hklm_file("PC1"), stored, diags));
    const HiveKey* key = stored.find(kKey);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->value_count(), 1u + 3u * kPerWriter);
    for (const char* prefix : {"a", "b", "c"}) {
        for (int i = 0; i < kPerWriter; ++i) {
            EXPECT_NE(key->find_value(prefix + std::to_string(i)), nullptr) << prefix << i;
        }
    }
}

TEST_F(LabRegistryPersistence, MalformedHiveFailsOnlyThatRootAndIsNeverRewritten)
{
    const std::string damaged =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=hex:zz\r\n";
    {
        std::ofstream out(hklm_file("PC1"), std::ios::binary | std::ios::trunc);
        out << damaged;
    }
    std::unique_ptr<RegKey> root;
    EXPECT_EQ(m_lab->registry().connect("PC1", RootKey::LocalMachine, root), err::RegistryIoFailed);
    EXPECT_EQ(m_lab->registry().connect("PC1", RootKey::ClassesRoot, root), err::RegistryIoFailed);
    EXPECT_EQ(m_lab->registry().connect("PC1", RootKey::Users, root), err::Success);
    EXPECT_EQ(m_lab->model().find_host("PC1")->registry_state().delete_machine_tree("A"), err::RegistryIoFailed);
    EXPECT_TRUE(m_lab->model().find_host("PC1")->registry_state().loaded_profile_paths().empty());
    auto healthy = open(*m_lab, "PC2", kKey);
    ASSERT_NE(healthy, nullptr);
    EXPECT_EQ(text(*healthy, "Name"), "v1");
    EXPECT_EQ(read_file(hklm_file("PC1")), damaged);

    // Once repaired, the next connection uses it.
    Hive repaired("HKEY_LOCAL_MACHINE");
    repaired.set_string(kKey, "Name", "fixed");
    ASSERT_EQ(repaired.save(hklm_file("PC1")), err::Success);
    auto fixed = open(*m_lab, "PC1", kKey);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(text(*fixed, "Name"), "fixed");
}

TEST_F(LabRegistryPersistence, KeyDeletedUnderAnOpenHandleStaysDeleted)
{
    auto parent = open(*m_lab, "PC1", "SOFTWARE");
    ASSERT_NE(parent, nullptr);
    std::unique_ptr<RegKey> doomed, child;
    ASSERT_EQ(parent->create("Doomed\\Child", reg::KeyAllAccess, child), err::Success);
    ASSERT_EQ(parent->open("Doomed", reg::KeyAllAccess, doomed), err::Success);

    auto other = open(*m_lab, "PC1", "SOFTWARE");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->delete_subkey("Doomed\\Child"), err::Success);
    RegValue value;
    EXPECT_EQ(child->query_value("x", value), err::KeyDeleted);
    EXPECT_EQ(child->set_value("x", reg::Dword, reg_dword(1)), err::KeyDeleted);
    std::string name;
    EXPECT_EQ(doomed->enum_subkey(0, name), err::NoMoreItems);

    ASSERT_EQ(m_lab->model().find_host("PC1")->registry_state().delete_machine_tree("SOFTWARE\\Doomed"), err::Success);
    EXPECT_EQ(doomed->enum_subkey(0, name), err::KeyDeleted);
    // A key of the same name made afterwards is another key.
    std::unique_ptr<RegKey> reborn;
    ASSERT_EQ(other->create("Doomed", reg::KeyAllAccess, reborn), err::Success);
    RegKeyInfo info;
    EXPECT_EQ(doomed->query_info(info), err::KeyDeleted);
    EXPECT_EQ(reborn->set_value("x", reg::Dword, reg_dword(1)), err::Success);
}

} // namespace
} // namespace tarvolo::platform::lab
