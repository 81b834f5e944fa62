/*
 * Two readers model how Windows takes a command line apart. cmd_passes strips cmd.exe's "^"
 * escapes and keeps its quotes, and it refuses a line that cmd would split at "&", "|", "<" or
 * ">". split_windows_command_line splits the result into arguments: the program's quoted or
 * unquoted path comes first, then the arguments by the C runtime's backslash and quote rules.
 */
#include "windows_command_line.h"

namespace tarvolo::cmdline::test {

std::optional<std::string> cmd_passes(std::string_view typed)
{
    std::string out;
    bool quoted = false;
    // Every '"' flips the quote state and is kept, so ^&"a&b" passes as &"a&b", the second "&"
    // being inside quotes.
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '^') {
            if (++i == typed.size()) {
                return std::nullopt;
            }
            out.push_back(typed[i]);
            continue;
        } else if (!quoted && (c == '&' || c == '|' || c == '<' || c == '>')) {
            return std::nullopt;
        }
        out.push_back(c);
    }
    return out;
}

std::vector<std::string> split_windows_command_line(std::string_view line)
{
    std::vector<std::string> args;
    std::size_t i = 0;
    // Only spaces and tabs separate arguments.
    const auto blank = [&](std::size_t at) { return line[at] == ' ' || line[at] == '\t'; };
    // The program: no escapes at all.
    std::string program;
    // A quoted program ends at the next quote with backslashes taken literally: `"C:\a\" x` gives
    // program `C:\a\` and argument `x`.
    if (i < line.size() && line[i] == '"') {
        ++i;
        while (i < line.size() && line[i] != '"') {
            program.push_back(line[i++]);
        }
        if (i < line.size()) {
            ++i;
        }
    } else {
        while (i < line.size() && !blank(i)) {
            program.push_back(line[i++]);
        }
    }
    args.push_back(program);
    for (;;) {
        while (i < line.size() && blank(i)) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        std::string arg;
        bool quoted = false;
        // Blanks end an argument only outside quotes.
        while (i < line.size() && (quoted || !blank(i))) {
            if (line[i] == '\\') {
                std::size_t count = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++count;
                    ++i;
                }
                // Before a quote, 2n backslashes give n and the quote still opens or closes, while
                // 2n+1 give n plus a literal quote: `a\\\"b` reads as `a\"b`. Backslashes not
                // before a quote stay as they are.
                if (i < line.size() && line[i] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        arg.push_back('"');
                        ++i;
                    }
                } else {
                    arg.append(count, '\\');
                }
                continue;
            }
            if (line[i] == '"') {
                // A doubled quote inside quotes is one literal quote and the argument stays
                // quoted: `"a""b"` reads as a"b.
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg.push_back('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg.push_back(line[i++]);
        }
        // A lone "" still produces an empty argument, because the loop entered on the quote.
        args.push_back(arg);
    }
    return args;
}

} // namespace tarvolo::cmdline::test
