#pragma once
// Escaping of cell texts for the export formats: each function answers text that the format's
// reader turns back into exactly the input. Bytes that are not UTF-8 come back as U+FFFD
// (platform::valid_utf8), in every format alike.

#include <string>
#include <string_view>

namespace tarvolo::review {

// & < > " ' as character references, so a value never becomes markup.
std::string html_escape(std::string_view text);
// The text as a writer of XML parts (the workbook's) may hand it on: valid UTF-8 without the
// characters XML 1.0 cannot carry at all (U+FFFE, U+FFFF), which become U+FFFD.
std::string xml_text(std::string_view text);
// As html_escape, plus CR, and in attributes TAB and LF, as references (a reader normalises them
// otherwise). Control characters XML 1.0 cannot carry at all become U+FFFD.
std::string xml_escape(std::string_view text, bool in_attribute);
// One field: quoted (quotes doubled) when it holds a comma, quote, CR or LF, or starts or ends
// with a blank that a reader might trim.
std::string csv_field(std::string_view text);
// A JSON string literal, quotes included.
std::string json_string(std::string_view text);

} // namespace tarvolo::review
