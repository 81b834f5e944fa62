#pragma once
// The quarantine of one threat on one computer: where a removal saves what it is about to destroy,
// and the saving itself. Layout below the quarantine root (program folder "Quarantine\Signature
// Threats"):
//   <computer>\<threat>\Registry\<root tag><key, "\" -> ".">[.<value name>].reg
//   <computer>\<threat>\Files\<path of the item below its drive's share>
// Every computer, threat, registry file and folder name is stored in the escaping of
// quarantine_names.h, so no outside name can address anything but its own place below the root;
// restore decodes the names below "Files" again. Folders and files are readable by the console's
// own user only. An action whose save failed does not destroy its item.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/script_grammar.h"

namespace tarvolo::engine {

// A native path as the port takes it (UTF-8), and back.
std::string native_path_text(const std::filesystem::path& path);
std::filesystem::path native_path(std::string_view utf8);

class QuarantineFolder final
{
public:
    QuarantineFolder(const std::filesystem::path& root, std::string_view computer, std::string_view threat);

    const std::filesystem::path& root() const { return m_root; }
    // root \ computer \ threat (escaped): the threat folder, also the SavedLocation of its row.
    const std::filesystem::path& folder() const { return m_folder; }
    std::string text() const { return native_path_text(m_folder); }
    std::filesystem::path registry_folder() const { return m_folder / "Registry"; }
    std::filesystem::path files_folder() const { return m_folder / "Files"; }

    // "HKLM" + "\SOFTWARE\Evil" -> Registry\HKLM.SOFTWARE.Evil.reg; with a value name the name
    // follows after a ".". The whole file name is one escaped name.
    std::filesystem::path registry_file(RegistryRoot root, std::string_view key,
                                        std::optional<std::string_view> value = std::nullopt) const;
    // Where the item of a share path ("\\PC1\C$\Windows\System32\bad.dll") is kept:
    // Files\Windows\System32\bad.dll. Nothing for a path that is not below a share.
    std::optional<std::filesystem::path> files_place(std::string_view share_path) const;

private:
    std::filesystem::path m_root;
    std::filesystem::path m_folder;
};

struct SaveResult
{
    bool saved = false;
    std::filesystem::path place; // where the copy is (or was to be)
    std::string error;           // why not
};

// Copies the file at the share path to its place, overwriting an earlier copy.
SaveResult quarantine_save_file(const QuarantineFolder& quarantine, std::string_view share_path);
// Copies the folder's whole tree (every sub-folder and every file, hidden ones and names without a
// dot too), overwriting, going on after a failed copy; not saved when anything was not copied.
SaveResult quarantine_save_tree(const QuarantineFolder& quarantine, std::string_view share_folder,
                                std::stop_token stop);
// Writes the key with all its sub-keys (or, with a value name, that one value) of the computer's
// registry to its registration file. HKCU items are read below HKEY_USERS\<user SID> and named
// HKEY_CURRENT_USER; without a SID nothing is saved. The file is written beside its place and
// moved there only when complete; a failed export never replaces an earlier save of the item.
SaveResult quarantine_save_registry(const QuarantineFolder& quarantine, std::string_view machine, RegistryRoot root,
                                    std::string_view key, std::optional<std::string_view> value,
                                    std::string_view user_sid);

} // namespace tarvolo::engine
