/*
 * Reads the version file's text line by line, ignoring case. The value of the last "#SignatureDB:"
 * line becomes the newest update number, and the last "#Message:" line becomes the message. The
 * number must be plain digits, at most six of them and no more than kMaxUpdateNumber; otherwise
 * the result is nullopt, and the optional `error` gets a reason.
 */
#include "updates/version_file.h"

#include "platform/text.h"

namespace tarvolo::updates {

namespace {

// The text from the second character after the line's first ':' to its end.
std::string_view value_after_colon(std::string_view line)
{
    const auto colon = line.find(':');
    // The one character after the colon is skipped as the separating space. So "#SignatureDB: 42"
    // yields "42".
    return colon + 2 > line.size() ? std::string_view() : line.substr(colon + 2);
}

bool contains_ignoring_case(std::string_view line, std::string_view tag)
{
    if (line.size() < tag.size()) {
        return false;
    }
    // The tag may appear anywhere in the line, not only at its start.
    for (std::size_t i = 0; i + tag.size() <= line.size(); ++i) {
        if (platform::iequals(line.substr(i, tag.size()), tag)) {
            return true;
        }
    }
    return false;
}

std::optional<std::int64_t> strict_number(std::string_view text)
{
    // Trailing blanks are dropped. A leading blank is not, and it fails the digit test below.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    // The six-character limit keeps the sum far from overflow. "100001" still passes this check
    // and is then refused by the range check.
    if (text.empty() || text.size() > 6) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value > kMaxUpdateNumber) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<VersionFile> parse_version_file(std::string_view text, std::string* error)
{
    std::optional<std::string_view> number_text;
    VersionFile out;
    // Both "\n" and "\r\n" endings are handled, because a trailing '\r' is cut from each line.
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // A line holding both tags counts only as a number line.
        if (contains_ignoring_case(line, "#SignatureDB:")) {
            number_text = value_after_colon(line);
        } else if (contains_ignoring_case(line, "#Message:")) {
            out.message = std::string(value_after_colon(line));
        }
    }
    if (!number_text) {
        if (error) {
            *error = "the version file has no #SignatureDB: line";
        }
        return std::nullopt;
    }
    const auto number = strict_number(*number_text);
    if (!number) {
        if (error) {
            *error = "the version file's update number \"" + std::string(*number_text) +
                     "\" is not a whole number from 0 to " + std::to_string(kMaxUpdateNumber);
        }
        return std::nullopt;
    }
    out.newest = *number;
    return out;
}

} // namespace tarvolo::updates
