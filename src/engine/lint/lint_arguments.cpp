#include "engine/lint/lint_arguments.h"

#include <algorithm>

#include "engine/path_variables.h"
#include "platform/text.h"

namespace tarvolo::engine::lint {

namespace {

std::string quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

bool has_blank_around(std::string_view text)
{
    return platform::trim(text).size() != text.size();
}

bool is_script_variable(std::string_view name)
{
    const auto names = script_variable_names();
    return std::ranges::find(names, name) != names.end();
}

bool is_query_only_variable(std::string_view name)
{
    return !is_script_variable(name) && std::ranges::find(path_variable_names(), name) != path_variable_names().end();
}

// The first "%name%" (no "%" or "\" inside) that is not a script variable, scanning left to
// right over non-overlapping matches.
Problem check_variables(std::string_view path)
{
    std::size_t i = 0;
    while (i < path.size()) {
        if (path[i] != '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < path.size() && path[j] != '%' && path[j] != '\\') {
            ++j;
        }
        if (j >= path.size() || path[j] != '%') {
            ++i;
            continue;
        }
        const std::string_view variable = path.substr(i, j - i + 1);
        if (is_query_only_variable(variable)) {
            return error("path " + quoted(path) + ": " + std::string(variable) + " is not replaced inside scripts");
        }
        if (!is_script_variable(variable)) {
            return error("path " + quoted(path) + ": unknown variable " + std::string(variable) +
                         " (names are exact, lower case)");
        }
        i = j + 1;
    }
    return std::nullopt;
}

} // namespace

bool has_wildcard(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

std::string_view last_part(std::string_view path)
{
    const std::size_t slash = path.rfind('\\');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

Problem check_key(std::string_view key)
{
    if (key.empty()) {
        return error("empty key");
    }
    if (has_wildcard(key)) {
        return error("key " + quoted(key) + " holds a wildcard (keys are opened, not searched)");
    }
    if (!key.starts_with('\\')) {
        return warning("key " + quoted(key) + " does not start with '\\'");
    }
    if (key.ends_with('\\')) {
        return warning("key " + quoted(key) + " ends with '\\'");
    }
    if (key.find("\\\\") != std::string_view::npos) {
        return warning("key " + quoted(key) + " has an empty part");
    }
    const std::string_view rest = key.substr(1);
    const std::string_view first = rest.substr(0, rest.find('\\'));
    if (platform::istarts_with(first, "HKEY_") || platform::iequals(first, "HKLM") ||
        platform::iequals(first, "HKCU") || platform::iequals(first, "HKCR") || platform::iequals(first, "HKU") ||
        platform::iequals(first, "HKUS")) {
        return warning("key " + quoted(key) + " repeats the root in its path");
    }
    bool blank = has_blank_around(key);
    for (std::size_t start = 0; !blank && start <= key.size();) {
        const std::size_t end = std::min(key.find('\\', start), key.size());
        blank = has_blank_around(key.substr(start, end - start));
        start = end + 1;
    }
    if (blank) {
        return warning("key " + quoted(key) + " has a blank at the start or end of a part");
    }
    return std::nullopt;
}

Problem check_path(std::string_view path, bool allow_wildcard_in_name)
{
    if (path.empty()) {
        return error("empty path");
    }
    if (auto problem = check_variables(path)) {
        return problem;
    }
    const std::string_view name = last_part(path);
    const std::string_view folder = path.substr(0, path.size() - name.size());
    if (has_wildcard(folder)) {
        return error("path " + quoted(path) + " holds a wildcard before its last part");
    }
    if (!allow_wildcard_in_name && has_wildcard(name)) {
        return error("path " + quoted(path) + " holds a wildcard (only [EXISTS_FILE] and [FILE_DEL] search)");
    }
    const auto names = script_variable_names();
    if (std::ranges::none_of(names, [&](std::string_view variable) { return path.starts_with(variable); })) {
        return warning("path " + quoted(path) + " does not start with a path variable");
    }
    if (path.find('/') != std::string_view::npos) {
        return warning("path " + quoted(path) + " holds '/'");
    }
    if (path.ends_with('\\')) {
        return warning("path " + quoted(path) + " ends with '\\'");
    }
    if (path.find("\\\\") != std::string_view::npos) {
        return warning("path " + quoted(path) + " has an empty part");
    }
    return std::nullopt;
}

Problem check_pattern(std::string_view pattern)
{
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '[') {
            continue;
        }
        const bool negated = i + 1 < pattern.size() && (pattern[i + 1] == '!' || pattern[i + 1] == '^');
        const std::size_t close = pattern.find(']', negated ? i + 2 : i + 1);
        if (close == std::string_view::npos) {
            return error("wildcard pattern has a '[' set without ']'");
        }
        i = close;
    }
    return std::nullopt;
}

Problem check_bare_name(std::string_view name, std::string_view what)
{
    const std::string kind(what);
    if (name.empty()) {
        return error("empty " + kind + " name");
    }
    if (name.find_first_of("\\/") != std::string_view::npos || has_wildcard(name)) {
        return error(kind + " name " + quoted(name) + " is not a bare name");
    }
    if (has_blank_around(name)) {
        return warning(kind + " name " + quoted(name) + " has a blank at its start or end");
    }
    return std::nullopt;
}

std::optional<std::string> pattern_file_name(std::string_view pattern)
{
    const std::size_t end = pattern.find_last_not_of("*\"");
    const std::string_view trimmed = end == std::string_view::npos ? std::string_view() : pattern.substr(0, end + 1);
    std::string_view tail = last_part(trimmed);
    const std::size_t first = tail.find_first_not_of('"');
    tail = first == std::string_view::npos ? std::string_view() : tail.substr(first);
    const std::size_t last = tail.find_last_not_of('"');
    tail = last == std::string_view::npos ? std::string_view() : tail.substr(0, last + 1);
    if (tail.empty() || has_wildcard(tail) || tail.find('[') != std::string_view::npos ||
        tail.find('.') == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(tail);
}

std::optional<std::string> service_program_name(std::string_view pattern)
{
    const std::string_view tail = last_part(pattern);
    const std::size_t exe = platform::ifind(tail, ".exe");
    if (exe == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view name = tail.substr(0, exe + 4);
    if (name.find_first_of("*?[") != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(name);
}

} // namespace tarvolo::engine::lint
