#pragma once
// The removal guard: judges the targets of removal lines on one computer, after path
// translation, against the protected places (protected_places.h) and against paths that cannot
// be judged safely (another computer, "..", device names, short names, streams). The removal
// interpreter asks it before any line of a threat runs; the lint asks it on model computers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/path_variables.h"
#include "engine/script_grammar.h"

namespace tarvolo::engine {

struct Refusal
{
    enum class Kind
    {
        ProtectedPlace, // an entry of the table
        UnsafePath,     // a path or key the guard cannot judge as written
    };
    Kind kind = Kind::ProtectedPlace;
    std::string target; // the path or key as judged ("\\PC1\C$\Windows\System32", "HKLM\SOFTWARE")
    std::string why;    // the entry's words, or what is wrong with the path

    // "refused: protected place \\PC1\C$\Windows\System32 (the system folder)"
    [[nodiscard]] std::string text() const;
    bool operator==(const Refusal&) const = default;
};

// A share path of the computer read as Windows reads it: "\\HOST\X$\name\name".
struct SharePlace
{
    std::string host;
    char drive = 0; // upper case
    std::vector<std::string> names;
};

class RemovalGuard final
{
public:
    // `variables` are the computer's resolved folders; on a 64-bit computer every protected folder
    // below System32 is protected below SysWOW64 too.
    RemovalGuard(std::string_view machine, const PathVariables& variables, bool remote_64bit);

    // [DIR_DEL]: the folder, which may hold no wildcard.
    std::optional<Refusal> folder_delete(std::string_view share_path) const;
    // [FILE_DEL] of one file, by its folder and its name: a Windows component's name only where
    // Windows keeps no such file.
    std::optional<Refusal> file_delete(std::string_view share_path) const;
    // [FILE_DEL] whose last part holds a wildcard: the folder it searches.
    std::optional<Refusal> file_pattern(std::string_view share_pattern) const;
    // [xx_KEY]: the key as the line writes it (HKCU: below the user's hive).
    std::optional<Refusal> key_delete(RegistryRoot root, std::string_view key) const;
    // [xx_KEY_VALUE], [xx_REGVALUEWITHREGDATA_DEL].
    std::optional<Refusal> value_delete(RegistryRoot root, std::string_view key, std::string_view name) const;
    // [KILL_PROCESS].
    std::optional<Refusal> process(std::string_view name) const;

private:
    struct Folder
    {
        SharePlace place;
        std::string_view what;
        unsigned flags = 0;
        bool children = false; // the entry protects the folders inside it
    };
    // Reads a share path of this computer; a refusal when it is not one or cannot be judged.
    std::optional<Refusal> read(std::string_view path, bool last_is_pattern, SharePlace& out) const;
    std::optional<Refusal> protected_folder(const SharePlace& place, std::string_view path, bool wildcard_inside) const;
    // A component's name in a folder where Windows keeps such a file.
    std::optional<Refusal> component_file(const SharePlace& place, std::string_view path) const;

    struct ComponentFolder
    {
        SharePlace place;
        std::string_view name; // empty: every component
        std::string_view what;
    };

    std::string m_host;
    std::vector<Folder> m_folders;
    std::vector<ComponentFolder> m_component_folders;
};

// A Windows component's file or process name ("svchost.exe", "hosts"), compared without case.
bool is_windows_component(std::string_view name);

// "HKLM\SOFTWARE\Evil": how a refusal or a preview names a registry item of a line.
std::string registry_item_text(RegistryRoot root, std::string_view key);

} // namespace tarvolo::engine
