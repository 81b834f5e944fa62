// Lab registry changes are batched: kept in memory (and seen by every key of the lab) until the last
// open key of the hive closes, then written in one save; the file on disk stays whole and unchanged
// meanwhile; another process's changes made in between are kept; and nothing is left unwritten
// when a user logs off or the lab goes away.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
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

std::string read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string value_name(int i)
{
    return "Value" + std::to_string(i);
}

class LabRegistryBatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& pc = m_builder.add_host("PC1", "WORKGROUP", "10.0", 64);
        pc.hklm->set_string(kKey, "Name", "v1");
        pc.hklm->set_string(std::string(kKey) + "\\Old", "Kept", "k");
        m_sid = m_builder.logon_user("PC1", "jdoe", "PC1");
        pc.user_hive(m_sid).set_string("Software\\Vendor", "Mine", "yes");
        m_lab = m_builder.open();
        ASSERT_NE(m_lab, nullptr);
    }

    // A second lab on the same folder stands for another process.
    std::shared_ptr<LabPlatform> reopen(const std::filesystem::path& hkcu = {}) const
    {
        std::vector<Diagnostic> diags;
        LabOptions options;
        options.apply_latency = false;
        options.hkcu_file = hkcu;
        auto lab = open_lab(m_builder.dir(), options, diags);
        EXPECT_NE(lab, nullptr);
        return lab;
    }

    static std::unique_ptr<RegKey> open(LabPlatform& lab, std::string_view path, RootKey root = RootKey::LocalMachine)
    {
        std::unique_ptr<RegKey> base, key;
        EXPECT_EQ(lab.registry().connect(root == RootKey::CurrentUser ? "" : "PC1", root, base), err::Success);
        if (base) {
            EXPECT_EQ(base->open(path, reg::KeyAllAccess, key), err::Success) << path;
        }
        return key;
    }

    static std::string text(RegKey& key, std::string_view name)
    {
        RegValue value;
        return key.query_value(name, value) == err::Success ? reg_text(value) : "<" + std::string(name) + " missing>";
    }

    std::filesystem::path registry_dir() const { return m_builder.dir() / "hosts" / "PC1" / "registry"; }
    std::filesystem::path hklm_file() const { return registry_dir() / "HKLM.reg"; }

    // The hive as the file holds it now; a file that does not parse fails the test.
    static std::unique_ptr<Hive> on_disk(const std::filesystem::path& file, const std::string& root)
    {
        auto hive = std::make_unique<Hive>(root);
        std::vector<Diagnostic> diags;
        EXPECT_TRUE(Hive::load(file, *hive, diags)) << file;
        EXPECT_TRUE(diags.empty());
        return hive;
    }
    std::unique_ptr<Hive> hklm_on_disk() const { return on_disk(hklm_file(), "HKEY_LOCAL_MACHINE"); }

    static std::string stored_text(const Hive& hive, std::string_view path, std::string_view name)
    {
        const HiveKey* key = hive.find(path);
        const HiveValue* value = key != nullptr ? key->find_value(name) : nullptr;
        if (value == nullptr) {
            return "<missing>";
        }
        std::string text = utf16le_to_utf8(value->data.data(), value->data.size());
        return text.substr(0, text.find('\0'));
    }

    HostRegistry& host_registry(LabPlatform& lab) const { return lab.model().find_host("PC1")->registry_state(); }
    std::uint64_t hklm_saves() const { return host_registry(*m_lab).impl().machine->saves(); }

    TempDir m_dir;
    LabBuilder m_builder{m_dir.path()};
    std::shared_ptr<LabPlatform> m_lab;
    std::string m_sid;
};

TEST_F(LabRegistryBatch, ManyValuesThroughOneKeyAreSavedOnceWhenItCloses)
{
    constexpr int kValues = 2000;
    const std::string before = read_file(hklm_file());
    auto key = open(*m_lab, kKey);
    ASSERT_NE(key, nullptr);
    for (int i = 0; i < kValues; ++i) {
        ASSERT_EQ(key->set_value(value_name(i), reg::Dword, reg_dword(static_cast<std::uint32_t>(i))), err::Success);
    }
    // A process killed now would leave the file exactly as it was: whole, without the batch.
    EXPECT_EQ(hklm_saves(), 0u);
    EXPECT_EQ(read_file(hklm_file()), before);
    EXPECT_EQ(hklm_on_disk()->find(kKey)->find_value(value_name(0)), nullptr);

    key.reset();
    EXPECT_EQ(hklm_saves(), 1u);
    EXPECT_EQ(hklm_on_disk()->find(kKey)->value_count(), 1u + kValues);

    auto later = reopen();
    ASSERT_NE(later, nullptr);
    auto again = open(*later, kKey);
    ASSERT_NE(again, nullptr);
    RegKeyInfo info;
    ASSERT_EQ(again->query_info(info), err::Success);
    EXPECT_EQ(info.values, 1u + kValues);
    RegValue last;
    ASSERT_EQ(again->query_value(value_name(kValues - 1), last), err::Success);
    EXPECT_EQ(last.data, reg_dword(kValues - 1));
}

TEST_F(LabRegistryBatch, AKeyOpenLongerSavesOnceThePendingListIsLong)
{
    auto key = open(*m_lab, kKey);
    ASSERT_NE(key, nullptr);
    for (std::size_t i = 0; i <= HiveFile::kFlushThreshold; ++i) {
        ASSERT_EQ(key->set_value(value_name(static_cast<int>(i)), reg::Dword, reg_dword(1)), err::Success);
    }
    EXPECT_EQ(hklm_saves(), 1u);
    EXPECT_NE(hklm_on_disk()->find(kKey)->find_value(value_name(0)), nullptr);
    key.reset();
    EXPECT_EQ(hklm_saves(), 1u); // nothing was left to write
}

// One change made through a key, what another key of the same lab sees at once, and what the file
// holds once the key that made it is closed.
struct PendingCase
{
    const char* name;
    std::function<Error(RegKey& writer, std::unique_ptr<RegKey>& made)> change;
    std::function<bool(RegKey& other)> seen;
    std::function<bool(const Hive& disk)> stored;
};

const PendingCase kPendingCases[] = {
    {"SetValue", [](RegKey& k, std::unique_ptr<RegKey>&) { return k.set_value("New", reg::Sz, reg_sz("n")); },
     [](RegKey& k) {
         RegValue v;
         return k.query_value("New", v) == err::Success && reg_text(v) == "n";
     },
     [](const Hive& h) { return h.find(kKey)->find_value("New") != nullptr; }},
    {"DeleteValue", [](RegKey& k, std::unique_ptr<RegKey>&) { return k.delete_value("Name"); },
     [](RegKey& k) {
         RegValue v;
         return k.query_value("Name", v) == err::FileNotFound;
     },
     [](const Hive& h) { return h.find(kKey)->find_value("Name") == nullptr; }},
    {"CreateKey",
     [](RegKey& k, std::unique_ptr<RegKey>& made) { return k.create("Fresh\\Deeper", reg::KeyAllAccess, made); },
     [](RegKey& k) {
         std::unique_ptr<RegKey> sub;
         return k.open("Fresh\\Deeper", reg::KeyRead, sub) == err::Success;
     },
     [](const Hive& h) { return h.find(std::string(kKey) + "\\Fresh\\Deeper") != nullptr; }},
    {"DeleteKey", [](RegKey& k, std::unique_ptr<RegKey>&) { return k.delete_subkey("Old"); },
     [](RegKey& k) {
         std::unique_ptr<RegKey> sub;
         return k.open("Old", reg::KeyRead, sub) == err::FileNotFound;
     },
     [](const Hive& h) { return h.find(std::string(kKey) + "\\Old") == nullptr; }},
};

class LabRegistryPending : public LabRegistryBatch, public ::testing::WithParamInterface<PendingCase>
{};

TEST_P(LabRegistryPending, IsSeenByOtherKeysAtOnceAndWrittenWhenTheWriterCloses)
{
    const PendingCase& c = GetParam();
    auto writer = open(*m_lab, kKey);
    ASSERT_NE(writer, nullptr);
    std::unique_ptr<RegKey> made;
    ASSERT_EQ(c.change(*writer, made), err::Success);

    // Another thread with its own key of the same lab; closing a key that changed nothing saves nothing.
    bool seen = false;
    std::thread([&] {
        auto other = open(*m_lab, kKey);
        seen = other != nullptr && c.seen(*other);
    }).join();
    EXPECT_TRUE(seen);
    EXPECT_EQ(hklm_saves(), 0u);
    EXPECT_FALSE(c.stored(*hklm_on_disk()));

    writer.reset();
    made.reset();
    EXPECT_EQ(hklm_saves(), 1u);
    EXPECT_TRUE(c.stored(*hklm_on_disk()));
}

INSTANTIATE_TEST_SUITE_P(Changes, LabRegistryPending, ::testing::ValuesIn(kPendingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LabRegistryBatch, AnotherProcessWritingMeanwhileKeepsBothSidesChanges)
{
    auto mine = open(*m_lab, kKey);
    auto doomed = open(*m_lab, std::string(kKey) + "\\Old");
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(doomed, nullptr);
    ASSERT_EQ(mine->set_value("Mine", reg::Sz, reg_sz("m")), err::Success);
    ASSERT_EQ(mine->set_value("Name", reg::Sz, reg_sz("mine")), err::Success);
    ASSERT_EQ(doomed->set_value("Late", reg::Sz, reg_sz("l")), err::Success);

    {
        auto other = reopen();
        ASSERT_NE(other, nullptr);
        auto theirs = open(*other, kKey);
        ASSERT_NE(theirs, nullptr);
        ASSERT_EQ(theirs->set_value("Theirs", reg::Sz, reg_sz("t")), err::Success);
        ASSERT_EQ(theirs->set_value("Name", reg::Sz, reg_sz("theirs")), err::Success);
        ASSERT_EQ(theirs->delete_subkey("Old"), err::Success);
    }

    // A new connection here reads their file and replays what this lab has not written yet.
    auto fresh = open(*m_lab, kKey);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(text(*fresh, "Theirs"), "t");
    EXPECT_EQ(text(*fresh, "Mine"), "m");
    EXPECT_EQ(text(*fresh, "Name"), "mine"); // this lab's change came later
    RegValue value;
    EXPECT_EQ(doomed->query_value("Late", value), err::KeyDeleted);

    mine.reset();
    doomed.reset();
    fresh.reset();
    const auto disk = hklm_on_disk();
    EXPECT_EQ(stored_text(*disk, kKey, "Theirs"), "t");
    EXPECT_EQ(stored_text(*disk, kKey, "Mine"), "m");
    EXPECT_EQ(stored_text(*disk, kKey, "Name"), "mine");
    // The value set in a key the other process deleted went with the key.
    EXPECT_EQ(disk->find(std::string(kKey) + "\\Old"), nullptr);
}

TEST_F(LabRegistryBatch, UserHiveChangesAreWrittenBeforeTheUserLogsOff)
{
    const auto user_file = registry_dir() / "users" / (m_sid + ".reg");
    const std::string root = "HKEY_USERS\\" + m_sid;
    std::unique_ptr<RegKey> users, made;
    ASSERT_EQ(m_lab->registry().connect("PC1", RootKey::Users, users), err::Success);
    ASSERT_EQ(users->create(m_sid + "\\Software\\Fresh", reg::KeyAllAccess, made), err::Success);
    ASSERT_EQ(made->set_value("Made", reg::Sz, reg_sz("here")), err::Success);
    EXPECT_EQ(on_disk(user_file, root)->find("Software\\Fresh"), nullptr);
    made.reset();
    EXPECT_EQ(stored_text(*on_disk(user_file, root), "Software\\Fresh", "Made"), "here");

    // A key deleted through HKEY_USERS itself is written when that key closes, or when the user
    // logs off, whichever comes first.
    ASSERT_EQ(users->delete_subkey(m_sid + "\\Software\\Fresh"), err::Success);
    EXPECT_NE(on_disk(user_file, root)->find("Software\\Fresh"), nullptr);
    auto vendor = open(*m_lab, m_sid + "\\Software\\Vendor", RootKey::Users);
    ASSERT_NE(vendor, nullptr);
    ASSERT_EQ(vendor->set_value("Late", reg::Sz, reg_sz("l")), err::Success);
    ASSERT_EQ(host_registry(*m_lab).unload_user_hive(m_sid), err::Success);
    const auto unloaded = on_disk(registry_dir() / "unloaded" / (m_sid + ".reg"), root);
    EXPECT_EQ(unloaded->find("Software\\Fresh"), nullptr);
    EXPECT_EQ(stored_text(*unloaded, "Software\\Vendor", "Late"), "l");
    EXPECT_EQ(stored_text(*unloaded, "Software\\Vendor", "Mine"), "yes");
    RegValue value;
    EXPECT_EQ(vendor->query_value("Late", value), err::KeyDeleted);
}

TEST_F(LabRegistryBatch, ExplicitFlushAndClosingTheLabWriteWhatOpenKeysHold)
{
    const auto hkcu = m_dir.path() / "console-user.reg";
    auto lab = reopen(hkcu);
    ASSERT_NE(lab, nullptr);
    auto machine = open(*lab, kKey);
    auto user = open(*lab, "", RootKey::CurrentUser);
    ASSERT_NE(machine, nullptr);
    ASSERT_NE(user, nullptr);

    ASSERT_EQ(machine->set_value("Flushed", reg::Sz, reg_sz("f")), err::Success);
    ASSERT_EQ(host_registry(*lab).flush(), err::Success);
    EXPECT_EQ(stored_text(*hklm_on_disk(), kKey, "Flushed"), "f");

    ASSERT_EQ(machine->set_value("AtExit", reg::Sz, reg_sz("x")), err::Success);
    ASSERT_EQ(user->set_value("Console", reg::Sz, reg_sz("c")), err::Success);
    EXPECT_FALSE(std::filesystem::exists(hkcu));
    lab.reset(); // the keys outlive the lab they came from
    EXPECT_EQ(stored_text(*hklm_on_disk(), kKey, "AtExit"), "x");
    EXPECT_EQ(stored_text(*on_disk(hkcu, "HKEY_CURRENT_USER"), "", "Console"), "c");
    machine.reset();
    user.reset();
}

} // namespace
} // namespace tarvolo::platform::lab
