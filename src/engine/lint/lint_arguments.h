#pragma once
// The checks the definitions lint applies to one script argument: a registry key, a script path,
// a wildcard pattern, a bare process or service name. Each answers with what is wrong, or nothing.

#include <optional>
#include <string>
#include <string_view>

#include "engine/script_lint.h"

namespace tarvolo::engine::lint {

struct Finding
{
    LintSeverity severity = LintSeverity::Error;
    std::string what;
};
using Problem = std::optional<Finding>;

inline Finding error(std::string what)
{
    return {LintSeverity::Error, std::move(what)};
}
inline Finding warning(std::string what)
{
    return {LintSeverity::Warning, std::move(what)};
}

// Not empty and no wildcard (errors); starts with "\", no empty part, no trailing "\", no root name
// repeated, no blank around a part (warnings: the key is looked up as written).
Problem check_key(std::string_view key);
// Not empty, names no variable but the 24 script variables, wildcards only in the last part and
// only when the tag searches (errors: such a path never resolves as meant); starts with a
// variable, no "/", no empty part, no trailing "\" (warnings). A directory search knows only "*"
// and "?": "[" in a path is an ordinary character.
Problem check_path(std::string_view path, bool allow_wildcard_in_name);
// Every "[" set is closed: the matcher never matches an open one.
Problem check_pattern(std::string_view pattern);
// A name without "\", "/" or wildcards (errors) and without blanks around it (a warning); `what`
// is "process" or "service".
Problem check_bare_name(std::string_view name, std::string_view what);

// The file name a data pattern ends in ("*\x.exe*" gives "x.exe"); nothing when it ends in a
// wildcard, a set or a name without an extension.
std::optional<std::string> pattern_file_name(std::string_view pattern);

// The program file a service's ImagePath data names, as the engine deletes it: the text after the
// last "\", cut after its first ".exe"; nothing without ".exe" or with a wildcard in the name.
std::optional<std::string> service_program_name(std::string_view pattern);

bool has_wildcard(std::string_view text);
// The text after the last "\" (all of it when there is none).
std::string_view last_part(std::string_view path);

} // namespace tarvolo::engine::lint
