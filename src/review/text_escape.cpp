#include "review/text_escape.h"

#include <array>
#include <cstdio>

#include "platform/text.h"

namespace tarvolo::review {

namespace {

bool is_xml_forbidden(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// Bytes that are not UTF-8 would make the whole file unreadable to its reader: every format
// carries U+FFFD in their place. `replaced` keeps the cleaned copy alive while `text` views it.
std::string_view as_valid_text(std::string_view text, std::string& replaced)
{
    if (platform::is_valid_utf8(text)) {
        return text;
    }
    replaced = platform::valid_utf8(text);
    return replaced;
}

// U+FFFE and U+FFFF are well-formed UTF-8 that no XML document may hold.
std::string without_xml_noncharacters(std::string text)
{
    for (std::size_t at = text.find("\xEF\xBF"); at != std::string::npos; at = text.find("\xEF\xBF", at + 3)) {
        if (at + 2 < text.size() && (text[at + 2] == '\xBE' || text[at + 2] == '\xBF')) {
            text[at + 2] = '\xBD';
        }
    }
    return text;
}

} // namespace

std::string xml_text(std::string_view text)
{
    return without_xml_noncharacters(platform::valid_utf8(text));
}

std::string html_escape(std::string_view raw)
{
    std::string replaced;
    const std::string_view text = as_valid_text(raw, replaced);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string xml_escape(std::string_view raw, bool in_attribute)
{
    const std::string text = xml_text(raw);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (is_xml_forbidden(byte)) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += in_attribute ? "&#10;" : "\n";
            break;
        case '\t':
            out += in_attribute ? "&#9;" : "\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string csv_field(std::string_view raw)
{
    std::string replaced;
    const std::string_view text = as_valid_text(raw, replaced);
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) {
        return std::string(text);
    }
    std::string out = "\"";
    for (const char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
    return out;
}

std::string json_string(std::string_view raw)
{
    std::string replaced;
    const std::string_view text = as_valid_text(raw, replaced);
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                std::array<char, 8> buffer{};
                std::snprintf(buffer.data(), buffer.size(), "\\u%04x", static_cast<unsigned>(byte));
                out += buffer.data();
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

} // namespace tarvolo::review
