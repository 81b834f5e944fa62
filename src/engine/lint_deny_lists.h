#pragma once
// What a removal script must never touch, because every Windows computer shares it: system
// folders, system program names, shared registry keys and the logon values Windows needs.
// All comparisons ignore letter case.

#include <string_view>

#include "engine/script_grammar.h"

namespace tarvolo::engine::lint {

// A bare script variable ("%win%") or a shared folder below one ("%winsys%\drivers").
bool is_protected_folder(std::string_view path);
// A Windows component's file or process name ("svchost.exe", "hosts").
bool is_protected_name(std::string_view name);
// A component's name deleted from `folder` (a script path's folder) may be Windows' own file
// there: true unless the folder is a specific one where Windows keeps no such file (worms hide
// under component names: "%win%\services.exe", "%winsys%\wins\dllhost.exe").
bool may_hold_component(std::string_view folder, std::string_view name);
// A shared key ("\SOFTWARE", the Run key itself) or one too near its root: fewer than two parts,
// except that a class of HKCR may stand alone (not a file extension such as "\.exe"), and an
// HKUS key is judged below its SID.
bool is_protected_key(RegistryRoot root, std::string_view key);
// A value a removal may only write, never delete (Winlogon "Shell" and "Userinit").
bool is_protected_value(std::string_view key, std::string_view value);

} // namespace tarvolo::engine::lint
