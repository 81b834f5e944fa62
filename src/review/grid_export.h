#pragma once
// Export of one result grid as the console shows it: its captions, its group rows expanded, and
// every row of its table (not only a selection), as HTML, an Excel workbook or XML. The file
// appears only when complete, so a failed export leaves no half file and keeps an older one.
//
// HTML: one table; its head row holds the visible captions, and each group row spans all columns:
//   <tr class="group" data-level="0"><td colspan="4" ...>Scan Status: Infected</td></tr>
//
// Excel: one worksheet named after the grid's page, the captions in its first row; each group
// row holds "Caption: value" in bold in the first column, inner groups indented.
//
// XML: groups nest as elements, their caption and value as attributes; a cell names its column
// by caption (two columns may share one: their order tells them apart) and a missing value is
// marked null:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <grid name="Task Execution Results" table="Status">
//     <columns><column>Machine</column>...</columns>
//     <group caption="Scan Status" value="Infected">
//       <group caption="Domain" value="WORKGROUP">
//         <row><cell column="Machine">PC1</cell><cell column="Description" null="true"/>...</row>
//       </group>
//     </group>
//   </grid>

#include <filesystem>
#include <optional>
#include <string_view>

#include "review/grid_layout.h"
#include "review/table_export.h"

namespace tarvolo::review {

// The three formats of the grid export, in the order the result mail's "Attachment Format"
// numbers them (0, 1, 2).
enum class GridExportFormat
{
    Html,
    Excel,
    Xml,
};

// ".html", ".xlsx" and ".xml": the extension the file gets, with its dot. The Excel format is
// always an .xlsx workbook, so its captions and filters say XLSX; a file named otherwise (an
// older ".xls" name) is still written as a workbook under the name it was given.
std::string_view grid_export_extension(GridExportFormat format);
// "HTML (*.html)|*.HTML", "XLSX (*.xlsx)|*.XLSX", "XML (*.xml)|*.XML": the save dialog's filter.
std::string_view grid_export_filter(GridExportFormat format);
// The format of an "Attachment Format" index; nullopt outside 0..2.
std::optional<GridExportFormat> grid_export_format_for_index(int index);

// Every row of the grid, visible columns only, in display order with a group row at each change
// of a group value (an outer change repeats every inner group). Rows are streamed: memory does
// not grow with their number.
ExportOutcome export_grid(store::Session& session, const GridLayout& layout, GridExportFormat format,
                          const std::filesystem::path& file);

} // namespace tarvolo::review
