/*
 * Appends text as CR LF lines, splitting text typed by the user at CR LF, LF or a lone CR.
 */
#include "feedback/crlf_lines.h"

namespace tarvolo::feedback {

void add_line(std::string& text, std::string_view line)
{
    text += line;
    text += "\r\n";
}

void add_lines(std::string& text, std::string_view lines)
{
    std::size_t start = 0;
    do {
        const std::size_t end = lines.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            add_line(text, lines.substr(start));
            return;
        }
        add_line(text, lines.substr(start, end - start));
        // "a\r\nb\rc" gives a, b and c. A trailing break adds no empty line: for "a\n", start
        // reaches the end and the loop stops.
        start = end + ((lines[end] == '\r' && end + 1 < lines.size() && lines[end + 1] == '\n') ? 2 : 1);
    } while (start < lines.size());
}

} // namespace tarvolo::feedback
