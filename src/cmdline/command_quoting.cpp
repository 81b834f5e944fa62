/*
 * Quotes words for four command-line readers: the Windows C runtime, cmd.exe, the POSIX shell and
 * systemd unit lines. Each function is a pure string transform; windows_command_line builds on
 * quote_windows_argument, and escape_for_cmd can then be applied to the whole line it returns.
 */
#include "cmdline/command_quoting.h"

namespace tarvolo::cmdline {

std::string quote_windows_argument(std::string_view argument)
{
    // An empty argument is not returned bare but as "", so that it still counts as an argument.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string out = "\"";
    std::size_t backslashes = 0;
    // Backslashes are only counted until the next character decides how many to write: the
    // argument a\"b comes out as "a\\\"b".
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Every backslash before a quote is doubled, and one more escapes the quote itself.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    // Backslashes before the closing quote are doubled so that they do not escape it.
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& arguments)
{
    std::string line = "\"" + std::string(program) + "\"";
    for (const auto& argument : arguments) {
        line += ' ';
        line += quote_windows_argument(argument);
    }
    return line;
}

std::string escape_for_cmd(std::string_view line)
{
    std::string out;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            // The quote itself is still copied and only the state flips, so a & "b & c" becomes a
            // ^& "b & c".
            quoted = !quoted;
        } else if (!quoted && (c == '&' || c == '|' || c == '<' || c == '>' || c == '^')) {
            out.push_back('^');
        }
        out.push_back(c);
    }
    return out;
}

std::string quote_shell_word(std::string_view word)
{
    // No "=": a first word that holds one may be read as an assignment.
    const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                               "0123456789_-./:@+,") == std::string_view::npos;
    if (plain) {
        return std::string(word);
    }
    // Inside single quotes only the quote is special, written as close, escaped quote, reopen:
    // it's becomes 'it'\''s', and an empty word becomes ''.
    std::string out = "'";
    for (const char c : word) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    out.push_back('\'');
    return out;
}

std::string quote_systemd_word(std::string_view word, bool dollars)
{
    std::string out = "\"";
    for (const char c : word) {
        // Each escape is written before its character: 50% becomes "50%%", and $HOME with dollars
        // on becomes "$$HOME".
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        } else if (c == '%') {
            out.push_back('%');
        } else if (c == '$' && dollars) {
            out.push_back('$');
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

} // namespace tarvolo::cmdline
