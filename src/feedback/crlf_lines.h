#pragma once
// Report and mail texts are CR LF lines; a multi-line field typed by the user keeps its lines
// whatever their ends (CR LF, LF or CR).

#include <string>
#include <string_view>

namespace tarvolo::feedback {

void add_line(std::string& text, std::string_view line);
// Every line of `lines` as its own CR LF line; an empty `lines` adds one empty line.
void add_lines(std::string& text, std::string_view lines);

} // namespace tarvolo::feedback
