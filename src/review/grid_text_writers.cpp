/*
 * Writes a grid export as one HTML table or as nested XML, straight to the caller's stream in the
 * order rows arrive. After each call the stream is checked, and any failure is reported as an I/O
 * status. finish() flushes first, so write errors that appear only at the flush are caught too.
 */
#include "review/grid_text_writers.h"

#include <algorithm>

#include "review/text_escape.h"

namespace tarvolo::review {

using store::Cell;
using store::StoreErrc;
using store::StoreStatus;

namespace {

StoreStatus stream_status(const std::ostream& out)
{
    if (!out) {
        return {StoreErrc::Io, "the export file could not be written"};
    }
    return {};
}

} // namespace

StoreStatus HtmlGridWriter::begin(std::string_view title, std::string_view, std::span<const std::string> captions)
{
    // At least one, so a group row's colspan is never zero when a grid has no visible captions.
    m_columns = std::max<std::size_t>(captions.size(), 1);
    m_out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" << html_escape(title)
          << "</title>\n</head>\n<body>\n<table border=\"1\">\n<thead>\n<tr>";
    for (const auto& caption : captions) {
        m_out << "<th>" << html_escape(caption) << "</th>";
    }
    m_out << "</tr>\n</thead>\n<tbody>\n";
    return stream_status(m_out);
}

StoreStatus HtmlGridWriter::group(std::size_t level, std::string_view caption, std::string_view value)
{
    // Inner groups are indented two em per level: level 0 has no indent, and level 1 starts 2em
    // in.
    m_out << "<tr class=\"group\" data-level=\"" << level << "\"><td colspan=\"" << m_columns
          << "\" style=\"font-weight:bold;padding-left:" << level * 2 << "em\">"
          << html_escape(group_label(caption, value)) << "</td></tr>\n";
    return stream_status(m_out);
}

StoreStatus HtmlGridWriter::row(std::span<const Cell> cells)
{
    m_out << "<tr>";
    for (const auto& cell : cells) {
        m_out << "<td>" << html_escape(cell.to_text()) << "</td>";
    }
    m_out << "</tr>\n";
    return stream_status(m_out);
}

StoreStatus HtmlGridWriter::finish()
{
    m_out << "</tbody>\n</table>\n</body>\n</html>\n";
    m_out.flush();
    return stream_status(m_out);
}

StoreStatus XmlGridWriter::begin(std::string_view title, std::string_view table, std::span<const std::string> captions)
{
    m_out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<grid name=\"" << xml_escape(title, true) << "\" table=\""
          << xml_escape(table, true) << "\">\n  <columns>";
    m_columns.clear();
    // Each caption is escaped twice: as element text for <columns>, and for attributes, kept in
    // m_columns for every cell's column attribute.
    for (const auto& caption : captions) {
        m_out << "<column>" << xml_escape(caption, false) << "</column>";
        m_columns.push_back(xml_escape(caption, true));
    }
    m_out << "</columns>\n";
    return stream_status(m_out);
}

void XmlGridWriter::indent()
{
    // Writes one more two-space step than the number of open groups: <columns> and rows outside
    // any group get two spaces, and a row inside two groups gets six.
    for (std::size_t i = 0; i <= m_open_groups; ++i) {
        m_out << "  ";
    }
}

void XmlGridWriter::close_groups(std::size_t level)
{
    // Decrements before indenting, so each closing tag lines up with its opening tag.
    while (m_open_groups > level) {
        --m_open_groups;
        indent();
        m_out << "</group>\n";
    }
}

StoreStatus XmlGridWriter::group(std::size_t level, std::string_view caption, std::string_view value)
{
    // A level may be at most the number of groups now open. With one group open, level 1 nests
    // inside it and level 0 replaces it, but level 2 would skip a level and is refused.
    if (level > m_open_groups) {
        return {StoreErrc::Failed, "group level " + std::to_string(level) + " follows level " +
                                       std::to_string(m_open_groups) + " of the XML export"};
    }
    close_groups(level);
    indent();
    m_out << "<group caption=\"" << xml_escape(caption, true) << "\" value=\"" << xml_escape(value, true) << "\">\n";
    ++m_open_groups;
    return stream_status(m_out);
}

StoreStatus XmlGridWriter::row(std::span<const Cell> cells)
{
    indent();
    m_out << "<row>";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // A cell past the known captions gets an empty column name.
        const std::string_view column = i < m_columns.size() ? std::string_view(m_columns[i]) : std::string_view();
        if (cells[i].is_null()) {
            m_out << "<cell column=\"" << column << "\" null=\"true\"/>";
        } else {
            m_out << "<cell column=\"" << column << "\">" << xml_escape(cells[i].to_text(), false) << "</cell>";
        }
    }
    m_out << "</row>\n";
    return stream_status(m_out);
}

StoreStatus XmlGridWriter::finish()
{
    close_groups(0);
    m_out << "</grid>\n";
    m_out.flush();
    return stream_status(m_out);
}

} // namespace tarvolo::review
