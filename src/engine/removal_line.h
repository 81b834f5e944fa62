#pragma once
// One line of a removal script (a threat's ActionList), read as the engine reads it, and the
// report texts of its actions.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/script_grammar.h"

namespace tarvolo::engine {

enum class RemovalKind
{
    Unknown,             // no tag of the table: the line does nothing
    DeleteKey,           // [HKCU_KEY]=key
    DeleteValue,         // [HKCU_KEY_VALUE]=key[VALUE]=name
    DeleteFile,          // [FILE_DEL]=path
    DeleteDir,           // [DIR_DEL]=path
    AddKey,              // [HKCU_ADD-KEY]=key
    AddStringValue,      // [HKCU_ADD-S_VALUE]=key[VALUE]=name[DATA]=text      (REG_SZ)
    AddExpandValue,      // [HKCU_ADD-EXPAND_VALUE]=key[VALUE]=name[DATA]=text (written as REG_MULTI_SZ)
    AddDwordValue,       // [HKCU_ADD-I_VALUE]=key[VALUE]=name[DATA]=number    (REG_DWORD)
    DeleteValueWithData, // [HKCU_REGVALUEWITHREGDATA_DEL]=key[VALUE]=name[DATA]=pattern
    KillProcess,         // [KILL_PROCESS]=process name
    Reboot,              // [REBOOT]=seconds[VALUE]=message
    Shutdown,            // [SHUTDOWN]=seconds[VALUE]=message
    DeleteService,       // [DEL_SERVICE]=service name
};

struct RemovalTag
{
    std::string_view tag;
    RemovalKind kind;
    RegistryRoot root;
    ArgumentShape shape;
};

// Every tag in the order lines are searched for them: the action table, each registry action in
// its HKCU, HKLM, HKCR and HKUS forms.
std::span<const RemovalTag> removal_tags();

struct RemovalLine
{
    RemovalKind kind = RemovalKind::Unknown;
    RegistryRoot root = RegistryRoot::None;
    std::string_view tag;      // as in removal_tags(); empty for Unknown
    bool tag_at_start = false; // otherwise the fixed positions read the wrong text
    std::string target;        // key, path, process or service name, or the seconds
    std::string value_name;    // value name, or the restart message
    std::string data;          // text, number or pattern
    bool has_value_marker = false;
    bool has_data_marker = false;

    bool operator==(const RemovalLine&) const = default;
};

// The first tag of removal_tags() that occurs anywhere in the line (exact case) decides the kind;
// the arguments are taken at the tag's fixed positions.
RemovalLine parse_removal_line(std::string_view line);

// A decimal number of 0 to 4294967295 written with digits only (restart seconds, dword data);
// nothing for any other text.
std::optional<std::uint32_t> parse_decimal(std::string_view text);

enum class RemovalOutcome
{
    Done,     // the action succeeded
    OnReboot, // a file or folder was entered for deletion at the next restart
    Failed,   // the action failed: its threat's removal is rolled back
    Absent,   // nothing there to act on (no such file, key, value or process): nothing done
};

// The report text of a line's outcome, empty when that outcome is not reported ("File deleted : "
// + path, "Failed to Delete Service : " + name, ...). The engine passes a copy of the line with the
// path it wants named (the UNC path of a deleted file, the translated path of a locked one).
// Restart seconds are named as their number when the text converts, else as written.
std::string removal_report(const RemovalLine& line, RemovalOutcome outcome);

} // namespace tarvolo::engine
