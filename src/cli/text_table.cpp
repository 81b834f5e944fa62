/*
 * Lays out rows as aligned text columns or as CSV. add pads or trims each row to the header's
 * column count, so every row has as many cells as the header. print flattens each data cell to one
 * printable line, cuts it to the maximum width, measures each column in UTF-8 characters, and
 * writes the header, a dash rule and the rows, two spaces apart. print_csv writes the untouched
 * cells, each passed through review::csv_field, with CRLF line ends.
 */
#include "cli/text_table.h"

#include <algorithm>
#include <limits>

#include "platform/text.h"
#include "review/text_escape.h"

namespace tarvolo::cli {

namespace {

// Line breaks inside a cell would break the table's lines; other control characters (an escape
// sequence in a computer's data) must not reach the terminal.
std::string one_line(const std::string& text)
{
    std::string out = text;
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    return platform::printable_excerpt(out, std::numeric_limits<std::size_t>::max());
}

// Characters of UTF-8 text.
std::size_t display_length(const std::string& text)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a two-byte "é" counts
    // as one character.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// At most `width` characters; a cut never splits a character and is marked with "~".
std::string cut(const std::string& text, std::size_t width)
{
    if (display_length(text) <= width) {
        return text;
    }
    // Stops at the byte where character number width would start, which keeps width - 1 characters
    // and leaves room for the "~": with width 4, "abcdef" becomes "abc~".
    std::size_t chars = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == width - 1) {
                break;
            }
            ++chars;
        }
    }
    return text.substr(0, i) + "~";
}

} // namespace

TextTable::TextTable(std::vector<std::string> header, std::size_t max_width)
    : m_header(std::move(header)), m_max_width(std::max<std::size_t>(max_width, 4))
{}

void TextTable::add(std::vector<std::string> row)
{
    // Missing cells become empty strings and extra ones are dropped, so print can index widths by
    // column for every row.
    row.resize(m_header.size());
    m_rows.push_back(std::move(row));
}

void TextTable::print(std::ostream& out) const
{
    std::vector<std::size_t> widths(m_header.size());
    std::vector<std::vector<std::string>> cells;
    cells.reserve(m_rows.size() + 1);
    // Only data cells are flattened and cut; the header goes in as given and sets a column's
    // minimum width.
    cells.push_back(m_header);
    for (const auto& row : m_rows) {
        std::vector<std::string> shown;
        for (const auto& cell : row) {
            shown.push_back(cut(one_line(cell), m_max_width));
        }
        cells.push_back(std::move(shown));
    }
    for (const auto& row : cells) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], display_length(row[c]));
        }
    }
    const auto print_row = [&](const std::vector<std::string>& row) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size()) {
                // Pads each cell to its column's width plus a two-space gap; the last cell gets no
                // padding, and blanks left by empty trailing cells are trimmed below.
                line.append(widths[c] - display_length(row[c]) + 2, ' ');
            }
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out << line << "\n";
    };
    print_row(cells[0]);
    std::vector<std::string> rule;
    for (const std::size_t w : widths) {
        rule.emplace_back(w, '-');
    }
    print_row(rule);
    for (std::size_t r = 1; r < cells.size(); ++r) {
        print_row(cells[r]);
    }
}

void TextTable::print_csv(std::ostream& out) const
{
    const auto print_row = [&](const std::vector<std::string>& row) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            out << (c == 0 ? "" : ",") << review::csv_field(row[c]);
        }
        out << "\r\n";
    };
    print_row(m_header);
    for (const auto& row : m_rows) {
        print_row(row);
    }
}

} // namespace tarvolo::cli
