// A lab host keeps its parsed hives and directory index only while a handle of it is open: any kind
// of handle keeps them, the last one to close lets them go, and what was changed is on disk first.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/lab/hive_file.h"
#include "platform/lab/host_registry.h"
#include "platform/lab/host_registry_impl.h"
#include "platform/lab/lab_platform.h"
#include "platform/registry.h"
#include "support/lab_builder.h"

namespace tarvolo::platform::lab {
namespace {

using testsupport::LabBuilder;
using testsupport::TempDir;

constexpr std::string_view kKey = "SOFTWARE\\Vendor";

// Opens one kind of handle on PC1; what it returns keeps the handle open until destroyed.
struct HandleCase
{
    const char* name;
    std::function<std::shared_ptr<void>(LabPlatform& lab)> open;
};

const HandleCase kHandles[] = {
    {"RegistryKey",
     [](LabPlatform& lab) -> std::shared_ptr<void> {
         std::unique_ptr<RegKey> key;
         EXPECT_EQ(lab.registry().connect("PC1", RootKey::Users, key), err::Success);
         return std::shared_ptr<RegKey>(std::move(key));
     }},
    {"ServiceManager",
     [](LabPlatform& lab) -> std::shared_ptr<void> {
         std::unique_ptr<ServiceManagerHandle> manager;
         EXPECT_EQ(lab.services().open("PC1", manager), err::Success);
         return std::shared_ptr<ServiceManagerHandle>(std::move(manager));
     }},
    {"WmiSession",
     [](LabPlatform& lab) -> std::shared_ptr<void> {
         std::unique_ptr<WmiSession> session;
         EXPECT_EQ(lab.wmi().connect("PC1", "", std::nullopt, session), err::Success);
         return std::shared_ptr<WmiSession>(std::move(session));
     }},
    {"RemoteFile",
     [](LabPlatform& lab) -> std::shared_ptr<void> {
         std::unique_ptr<FileHandle> file;
         EXPECT_EQ(
             lab.files().open("\\\\PC1\\C$\\data.txt", access::Read, share::Read, Disposition::OpenExisting, file),
             err::Success);
         return std::shared_ptr<FileHandle>(std::move(file));
     }},
    {"ShareConnection",
     [](LabPlatform& lab) -> std::shared_ptr<void> {
         EXPECT_EQ(lab.network().add_connection("\\\\PC1\\C$", "", std::nullopt, 0), err::Success);
         return std::shared_ptr<void>(nullptr, [&lab](void*) { lab.network().cancel_connection("\\\\PC1\\C$", true); });
     }},
};

class LabHostRelease : public ::testing::TestWithParam<HandleCase>
{
protected:
    void SetUp() override
    {
        auto& pc = m_builder.add_host("PC1", "WORKGROUP", "10.0", 64);
        pc.hklm->set_string(kKey, "Name", "v1");
        pc.add_file("C:\\data.txt", "data");
        m_lab = m_builder.open();
        ASSERT_NE(m_lab, nullptr);
        m_host = m_lab->model().find_host("PC1");
    }

    std::unique_ptr<RegKey> open_key() const
    {
        std::unique_ptr<RegKey> root, key;
        EXPECT_EQ(m_lab->registry().connect("PC1", RootKey::LocalMachine, root), err::Success);
        if (root) {
            EXPECT_EQ(root->open(kKey, reg::KeyAllAccess, key), err::Success);
        }
        return key;
    }

    bool hklm_in_memory() const { return m_host->registry_state().impl().machine->in_memory(); }

    TempDir m_dir;
    LabBuilder m_builder{m_dir.path()};
    std::shared_ptr<LabPlatform> m_lab;
    LabHost* m_host = nullptr;
};

TEST_P(LabHostRelease, KeepsTheStateWhileOpenAndDropsItWhenTheLastHandleCloses)
{
    auto handle = GetParam().open(*m_lab);
    auto key = open_key();
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->set_value("Changed", reg::Sz, reg_sz("c")), err::Success);
    key.reset();
    EXPECT_TRUE(hklm_in_memory()) << "the other handle keeps the host's state";

    handle.reset();
    EXPECT_EQ(m_host->holds(), 0u);
    EXPECT_FALSE(hklm_in_memory());

    // Read again from the file, with the change written before the state went.
    key = open_key();
    ASSERT_NE(key, nullptr);
    RegValue value;
    ASSERT_EQ(key->query_value("Changed", value), err::Success);
    EXPECT_EQ(reg_text(value), "c");
}

INSTANTIATE_TEST_SUITE_P(Handles, LabHostRelease, ::testing::ValuesIn(kHandles),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvolo::platform::lab
