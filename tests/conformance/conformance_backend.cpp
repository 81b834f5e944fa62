/*
 * This is the fixture every conformance case derives from. SetUp creates a fresh backend for each
 * test, and TearDown removes that test's scratch registry key in both registry views and then its
 * scratch folder through the port. wine_gap builds the running test's full name and looks it up in
 * kWineGaps, which is consulted only when the backend runs under Wine.
 */
#include "conformance_backend.h"

#include <array>
#include <vector>

#include "platform/registry.h"

namespace tarvolo::conformance {

namespace {

// Where Wine is known to answer otherwise than Windows; Windows' answer is what the cases
// check, so these are skipped under Wine only and still run against the lab.
constexpr std::array kWineGaps{
    WineGap{"RegistryConformance.EnumerationListsEverythingThenNoMoreItems/value_order",
            "Wine keeps a key's values sorted by name; Windows lists them in the order they were written"},
    WineGap{"LocalConformance.TerminatingAProcessThatIsGoneSaysPathNotFound",
            "Wine's Win32_Process class has no Terminate method (WBEM_E_INVALID_METHOD)"},
};

using namespace platform;

// RegDeleteKey takes only keys without sub-keys: the tree goes leaves first.
void delete_tree(RegKey& parent, const std::string& name, std::uint32_t view)
{
    // A key that cannot be opened, for instance one never created, is left alone without error.
    std::unique_ptr<RegKey> key;
    if (parent.open(name, reg::KeyAllAccess | view, key) != err::Success) {
        return;
    }
    std::vector<std::string> children;
    std::string child;
    // All child names are read before any is deleted, so the deletions do not shift the indexes
    // this enumeration walks.
    for (std::uint32_t i = 0; key->enum_subkey(i, child) == err::Success; ++i) {
        children.push_back(child);
    }
    for (const auto& c : children) {
        delete_tree(*key, c, view);
    }
    // The handle to the key is closed before its parent deletes it.
    key.reset();
    parent.delete_subkey(name);
}

// Attributes are reset before each delete, since a read-only file refuses deletion; a failed find
// leaves entries empty and only removes the folder.
void delete_folder(FileSystem& files, const std::string& folder)
{
    std::vector<FileInfo> entries;
    files.find(folder + "\\*", entries);
    for (const auto& entry : entries) {
        if (entry.name == "." || entry.name == "..") {
            continue;
        }
        const std::string path = folder + "\\" + entry.name;
        files.set_attributes(path, (entry.attributes & attr::Directory) != 0 ? attr::Directory : attr::Normal);
        if ((entry.attributes & attr::Directory) != 0) {
            delete_folder(files, path);
        } else {
            files.delete_file(path);
        }
    }
    files.remove_directory(folder);
}

} // namespace

void Conformance::TearDown()
{
    // SetUp's assertion may have left no backend; then there is nothing to remove.
    if (!m_backend) {
        return;
    }
    std::unique_ptr<RegKey> hklm;
    if (port().registry().connect("", RootKey::LocalMachine, hklm) == err::Success) {
        // Both the 64-bit and 32-bit views are cleared, as a test may have written the key through
        // either.
        for (const std::uint32_t view : {reg::KeyWow64_64Key, reg::KeyWow64_32Key}) {
            delete_tree(*hklm, key(), view);
        }
    }
    delete_folder(port().files(), dir());
}

void Conformance::SetUp()
{
    // A null backend fails SetUp, so the test body does not run.
    m_backend = make_backend();
    ASSERT_NE(m_backend, nullptr);
}

std::string Conformance::wine_gap(std::string_view row) const
{
    if (!m_backend->under_wine()) {
        return {};
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The full name looks like "LocalConformance.TerminatingAProcessThatIsGoneSaysPathNotFound",
    // with "/value_order" appended for a table row. Only an exact match with a kWineGaps entry
    // gives a reason.
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    if (!row.empty()) {
        name += "/" + std::string(row);
    }
    for (const auto& gap : kWineGaps) {
        if (gap.test == name) {
            return std::string(gap.reason);
        }
    }
    return {};
}

} // namespace tarvolo::conformance
