#pragma once
// The places no removal line may destroy, whatever the definition's source: the one table that
// the removal interpreter (at execution), the definitions lint and the dry run all read. Each
// entry carries the words a refusal names it by.

#include <span>
#include <string_view>

namespace tarvolo::engine {

enum class PlaceKind
{
    DriveRoot,           // the root of any drive
    VariableFolder,      // a folder that a path variable names by itself
    HoldsVariableFolder, // a folder that holds one a path variable names (a profile, "Users", ...)
    Folder,              // `where`: a folder written with a path variable ("%win%\Fonts")
    FolderChildren,      // every folder directly inside `where` (the profiles)
    Key,                 // `where`: a registry key (see the view bits)
    ClassKey,            // `where`: a class below HKEY_CLASSES_ROOT and its per-user and machine homes
    ExtensionClass,      // any file-extension key of the classes (".exe")
    Value,               // the value `name` of the key `where`
    ProgramName,         // a Windows component's file or process name: never ended
    ComponentFolder,     // `where`: a folder where Windows keeps its components (`name`: only that one;
                         // `what`: the folder); a file there named as a component is never deleted
};

namespace place {
inline constexpr unsigned Machine = 1;          // a key below HKEY_LOCAL_MACHINE
inline constexpr unsigned User = 2;             // a key below a user's hive
inline constexpr unsigned NoWildcardInside = 4; // a [FILE_DEL] wildcard directly inside is refused
} // namespace place

struct ProtectedPlace
{
    PlaceKind kind;
    std::string_view where;
    std::string_view name; // the value of a Value entry
    unsigned flags = 0;
    std::string_view what; // how a refusal names it
};

std::span<const ProtectedPlace> protected_places();

} // namespace tarvolo::engine
