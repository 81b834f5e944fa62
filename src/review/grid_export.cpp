#include "review/grid_export.h"

#include <array>
#include <vector>

#include "review/export_file.h"
#include "review/grid_text_writers.h"
#include "review/xlsx_grid_writer.h"

namespace tarvolo::review {

using store::Cell;
using store::StoreStatus;

namespace {

struct GridFormatName
{
    GridExportFormat format;
    std::string_view extension;
    std::string_view filter;
};

// Excel files are .xlsx workbooks, and the dialogs say so.
constexpr std::array<GridFormatName, 3> kGridFormats = {{
    {GridExportFormat::Html, ".html", "HTML (*.html)|*.HTML"},
    {GridExportFormat::Excel, ".xlsx", "XLSX (*.xlsx)|*.XLSX"},
    {GridExportFormat::Xml, ".xml", "XML (*.xml)|*.XML"},
}};

const GridFormatName& format_name(GridExportFormat format)
{
    return kGridFormats[static_cast<std::size_t>(format)];
}

// Feeds the grid's rows in display order to the writer, with a group row wherever a group value
// changes (the outer one's change restarts every inner group).
ExportOutcome write_grid(store::Session& session, const GridLayout& layout, GridWriter& writer)
{
    std::vector<std::size_t> visible;
    std::vector<std::string> captions;
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
        if (layout.columns[i].visible) {
            visible.push_back(i);
            captions.emplace_back(layout.columns[i].caption);
        }
    }
    ExportOutcome outcome;
    outcome.status = writer.begin(layout.page_caption, store::table_name(layout.table), captions);
    if (!outcome.status.ok()) {
        return outcome;
    }
    std::vector<std::string> current_groups;
    std::vector<Cell> cells;
    StoreStatus write_status;
    const StoreStatus read_status = read_grid(session, layout, [&](const GridRow& row) {
        std::size_t changed = 0;
        if (outcome.rows > 0) {
            while (changed < row.groups.size() && row.groups[changed] == current_groups[changed]) {
                ++changed;
            }
        }
        for (std::size_t level = changed; level < row.groups.size() && write_status.ok(); ++level) {
            write_status = writer.group(level, layout.groups[level].caption, row.groups[level]);
        }
        if (changed < row.groups.size()) {
            current_groups = row.groups;
        }
        cells.clear();
        for (const std::size_t i : visible) {
            cells.push_back(row.cells[i]);
        }
        if (write_status.ok()) {
            write_status = writer.row(cells);
        }
        if (!write_status.ok()) {
            return false;
        }
        ++outcome.rows;
        return true;
    });
    if (!write_status.ok()) {
        outcome.status = write_status;
    } else if (!read_status.ok()) {
        outcome.status = read_status;
    } else {
        outcome.status = writer.finish();
    }
    return outcome;
}

} // namespace

std::string_view grid_export_extension(GridExportFormat format)
{
    return format_name(format).extension;
}

std::string_view grid_export_filter(GridExportFormat format)
{
    return format_name(format).filter;
}

std::optional<GridExportFormat> grid_export_format_for_index(int index)
{
    if (index < 0 || index >= static_cast<int>(kGridFormats.size())) {
        return std::nullopt;
    }
    return kGridFormats[static_cast<std::size_t>(index)].format;
}

ExportOutcome export_grid(store::Session& session, const GridLayout& layout, GridExportFormat format,
                          const std::filesystem::path& file)
{
    if (format == GridExportFormat::Excel) {
        return write_whole_file(file, [&](const std::filesystem::path& partial) {
            XlsxGridWriter writer(partial);
            return write_grid(session, layout, writer);
        });
    }
    return write_whole_stream(file, [&](std::ostream& out) {
        if (format == GridExportFormat::Html) {
            HtmlGridWriter writer(out);
            return write_grid(session, layout, writer);
        }
        XmlGridWriter writer(out);
        return write_grid(session, layout, writer);
    });
}

} // namespace tarvolo::review
