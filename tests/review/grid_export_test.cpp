// Grid exports read back by independent readers (python3's HTML parser and ElementTree, and
// openpyxl for workbooks): the same lines of group rows and cells from all three formats.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export_fixture.h"
#include "review/grid_export.h"

namespace tarvolo::review {
namespace {

using store::Cell;
using store::Table;
using test::Json;
using test::read_file;

// {"captions": [...], "lines": [{"group": level, "text": ...} or [cells]], "tags": [...]}
const char* const kHtmlGridReader = R"(
import sys, json
from html.parser import HTMLParser
class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.captions, self.lines, self.tags = [], [], set()
        self.head, self.cells, self.cell, self.level = False, [], None, None
    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        a = dict(attrs)
        if tag == "thead": self.head = True
        elif tag == "tr":
            self.cells = []
            self.level = int(a["data-level"]) if a.get("class") == "group" else None
        elif tag in ("td", "th"): self.cell = ""
    def handle_endtag(self, tag):
        if tag == "thead": self.head = False
        elif tag in ("td", "th"):
            self.cells.append(self.cell)
            self.cell = None
        elif tag == "tr":
            if self.head: self.captions = self.cells
            elif self.level is not None: self.lines.append({"group": self.level, "text": self.cells[0]})
            else: self.lines.append(self.cells)
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
reader = Reader()
reader.feed(open(sys.argv[1], encoding="utf-8", newline="").read())
reader.close()
json.dump({"captions": reader.captions, "lines": reader.lines, "tags": sorted(reader.tags)}, open(sys.argv[2], "w"))
)";

// Nested groups flattened to group lines; "bad_columns" lists rows whose cells do not name the
// captions in order.
const char* const kXmlGridReader = R"(
import sys, json, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
captions = [c.text or "" for c in root.find("columns")]
lines, bad_columns = [], []
def walk(node, depth):
    for child in node:
        if child.tag == "group":
            lines.append({"group": depth, "text": child.get("caption") + ": " + child.get("value")})
            walk(child, depth + 1)
        elif child.tag == "row":
            cells = child.findall("cell")
            if [c.get("column") for c in cells] != captions: bad_columns.append(len(lines))
            lines.append([None if c.get("null") == "true" else (c.text or "") for c in cells])
walk(root, 0)
json.dump({"name": root.get("name"), "table": root.get("table"), "captions": captions, "lines": lines,
           "bad_columns": bad_columns}, open(sys.argv[2], "w"))
)";

// Opened from a file object, so that a workbook named ".xls" is read by its content. A bold first
// cell makes a group line (its indent the level); "odd_rows" lists group rows with more than one
// value and data rows with a bold cell.
const char* const kXlsxGridReader = R"(
import sys, json, openpyxl
book = openpyxl.load_workbook(open(sys.argv[1], "rb"))
sheet = book.worksheets[0]
rows = list(sheet.iter_rows())
captions = [c.value for c in rows[0]] if rows else []
lines, odd_rows = [], []
for number, row in enumerate(rows[1:], start=2):
    if row[0].font.bold:
        if any(c.value is not None for c in row[1:]): odd_rows.append(number)
        lines.append({"group": int(row[0].alignment.indent), "text": row[0].value})
    else:
        if any(c.font.bold for c in row): odd_rows.append(number)
        lines.append([c.value for c in row])
json.dump({"sheets": book.sheetnames, "captions": captions, "lines": lines, "odd_rows": odd_rows},
          open(sys.argv[2], "w"))
)";

// Builds a group line in the same shape that the three grid readers give: the level plus the text
// shown on the group row.
Json group(int level, const std::string& text)
{
    return Json{{"group", level}, {"text", text}};
}

// Gives the suffix used in each format's test name. "?" is returned only for a value outside the
// three enumerators.
const char* format_name(GridExportFormat format)
{
    switch (format) {
    case GridExportFormat::Html:
        return "Html";
    case GridExportFormat::Excel:
        return "Excel";
    case GridExportFormat::Xml:
        return "Xml";
    }
    return "?";
}

class GridExportTest : public test::ExportFixture
{
protected:
    // When no name is given, the file is called "grid" plus the format's extension, which includes
    // its dot, as in "grid.html". expected_rows counts data rows only, without group or caption
    // lines.
    std::filesystem::path exported(const GridLayout& layout, GridExportFormat format, std::size_t expected_rows,
                                   std::string name = "")
    {
        if (name.empty()) {
            name = "grid" + std::string(grid_export_extension(format));
        }
        const auto file = m_out / name;
        const ExportOutcome outcome = export_grid(session(), layout, format, file);
        EXPECT_TRUE(outcome.status.ok()) << outcome.status;
        EXPECT_EQ(outcome.rows, expected_rows);
        return file;
    }

    // {"captions", "lines"} as the format's reader gives them back; skips the test when no
    // python3 here can read workbooks.
    Json read_back(GridExportFormat format, const std::filesystem::path& file)
    {
        // HTML and XML use the fixture's default python3. A workbook needs one that can import
        // openpyxl.
        switch (format) {
        case GridExportFormat::Html:
            return read_with_python(kHtmlGridReader, file);
        case GridExportFormat::Xml:
            return read_with_python(kXmlGridReader, file);
        case GridExportFormat::Excel:
            break;
        }
        const auto python = test::openpyxl_python();
        if (!python) {
            // Returning null, rather than failing, lets each test call GTEST_SKIP when no such
            // python3 is found.
            return nullptr;
        }
        return read_with_python(kXlsxGridReader, file, *python);
    }

    // Status: DomainName, MachineName, Status, TypeName, ThreadName, ScanStatus; one value missing.
    void add_status_rows()
    {
        // Two domain values differ only by "&" and one Status is null. The values also carry <, >
        // and quotes, which the HTML and XML writers have to escape.
        const std::vector<std::vector<Cell>> rows = {
            {"WORK&GROUP", "<PC1>", "say \"hi\" & <b>", "FILE", "Zeta", "Infected"},
            {"WORKGROUP", "PC2", Cell{}, "KEY", "Alpha", "Infected"},
            {"WORK&GROUP", "PC3", "clean", "FILE", "Alpha", "Infected"},
            {"WORKGROUP", "PC4", "x", "FILE", "Beta", "Clean 'ok'"},
        };
        for (const auto& row : rows) {
            test::insert_raw(session(), Table::Status, row);
        }
    }

    // What every format shows of add_status_rows(), missing values as null.
    static Json status_lines()
    {
        // Group lines hold the caption and value of a ScanStatus group and, below it, a domain
        // group, both in ascending order. "Clean 'ok'" comes before "Infected", and "WORK&GROUP"
        // before "WORKGROUP" because "&" sorts before "G". Data cells are Machine, ThreadName,
        // TypeName and Status, in that order.
        return Json::array({
            group(0, "Scan Status: Clean 'ok'"),
            group(1, "Domain: WORKGROUP"),
            Json::array({"PC4", "Beta", "FILE", "x"}),
            group(0, "Scan Status: Infected"),
            group(1, "Domain: WORK&GROUP"),
            // Inside a group the computers come by name, before their threats.
            Json::array({"<PC1>", "Zeta", "FILE", "say \"hi\" & <b>"}),
            Json::array({"PC3", "Alpha", "FILE", "clean"}),
            group(1, "Domain: WORKGROUP"),
            Json::array({"PC2", "Alpha", "KEY", nullptr}),
        });
    }

    // HTML cannot tell a missing value from an empty text.
    static Json as_html(Json lines)
    {
        // Only data lines change here, with nulls becoming "". Group lines pass through unchanged.
        for (auto& line : lines) {
            if (line.is_array()) {
                for (auto& value : line) {
                    value = value.is_null() ? Json("") : value;
                }
            }
        }
        return lines;
    }
};

class GridFormatTest : public GridExportTest, public ::testing::WithParamInterface<GridExportFormat>
{};

TEST_P(GridFormatTest, GroupedGridReadsBackWithItsGroupRowsAndCaptions)
{
    add_status_rows();
    const GridLayout& layout = grid_layout(ResultGrid::TaskExecutionResults);
    // Four rows from the store become four data lines, and no group line counts toward that total.
    const auto file = exported(layout, GetParam(), 4);
    const Json back = read_back(GetParam(), file);
    if (back.is_null()) {
        GTEST_SKIP() << "no python3 here can import openpyxl (Debian: python3-openpyxl)";
    }
    ASSERT_TRUE(back.is_object());
    // The captions are the grid's own, so the same caption can appear twice.
    const Json captions = {"Machine", "Details/Descriptions", "Details/Descriptions", "Description"};
    EXPECT_EQ(back["captions"], captions);
    EXPECT_EQ(back["lines"], GetParam() == GridExportFormat::Html ? as_html(status_lines()) : status_lines());
    if (GetParam() == GridExportFormat::Xml) {
        EXPECT_EQ(back["name"], "Task Execution Results");
        EXPECT_EQ(back["table"], "Status");
        // An empty list means every XML data row named its cells after the captions, in the same
        // order.
        EXPECT_EQ(back["bad_columns"], Json::array());
    }
    if (GetParam() == GridExportFormat::Excel) {
        EXPECT_EQ(back["sheets"], Json::array({"Task Execution Results"}));
        // Group rows are recognised by their bold first cell, so a value beside one, or a bold
        // data cell, would make the lines ambiguous.
        EXPECT_EQ(back["odd_rows"], Json::array()) << "group rows are bold and alone, data rows plain";
    }
    // After the export, only the finished file is left in m_out.
    EXPECT_EQ(files_left(), std::vector<std::string>{file.filename().string()}) << "no partial file or piece";
}

TEST_P(GridFormatTest, HiddenColumnsStayOut)
{
    // ShieldProducts: DomainName, MachineName, ScanStatus, DisplayName, Version, DefinitionVersion, Status
    ASSERT_TRUE(session()
                    .append(Table::ShieldProducts, {"WG", "PC1", "Found", "Guard", "1.0", "HIDDEN-DEFINITION", "On"})
                    .ok());
    const auto file = exported(grid_layout(ResultGrid::ShieldAppsInstalled), GetParam(), 1);
    // A workbook is a ZIP file whose parts may be compressed, so a plain search of its bytes for
    // the hidden value would prove nothing.
    if (GetParam() != GridExportFormat::Excel) {
        EXPECT_EQ(read_file(file).find("HIDDEN-DEFINITION"), std::string::npos);
    }
    const Json back = read_back(GetParam(), file);
    if (back.is_null()) {
        GTEST_SKIP() << "no python3 here can import openpyxl (Debian: python3-openpyxl)";
    }
    // DefinitionVersion is stored but has no caption, and the store's ScanStatus and DomainName
    // columns appear only as group lines.
    EXPECT_EQ(back["captions"], Json({"Machine", "Name", "Version", "Scan Rule"}));
    EXPECT_EQ(back["lines"], Json::array({group(0, "Scan Status: Found"), group(1, "Domain: WG"),
                                          Json::array({"PC1", "Guard", "1.0", "On"})}));
}

TEST_P(GridFormatTest, EmptyGridHasItsCaptionsOnly)
{
    // FailedTasks has no rows here, so the export must write captions and no group line at all.
    const auto file = exported(grid_layout(ResultGrid::FailedTasks), GetParam(), 0);
    const Json back = read_back(GetParam(), file);
    if (back.is_null()) {
        GTEST_SKIP() << "no python3 here can import openpyxl (Debian: python3-openpyxl)";
    }
    EXPECT_EQ(back["captions"], Json({"Domain", "Machine", "Time"}));
    EXPECT_EQ(back["lines"], Json::array());
}

TEST_P(GridFormatTest, MissingFolderIsAnErrorAndLeavesNothing)
{
    const auto file = m_out / "missing" / ("grid" + std::string(grid_export_extension(GetParam())));
    const ExportOutcome outcome = export_grid(session(), grid_layout(ResultGrid::ScanStatistics), GetParam(), file);
    EXPECT_FALSE(outcome.status.ok());
    EXPECT_NE(outcome.status.message().find(file.filename().string()), std::string::npos) << outcome.status;
    // A failed export leaves m_out empty and does not create the missing folder.
    EXPECT_EQ(files_left(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Formats, GridFormatTest,
                         ::testing::Values(GridExportFormat::Html, GridExportFormat::Excel, GridExportFormat::Xml),
                         [](const auto& info) { return std::string(format_name(info.param)); });

TEST_F(GridExportTest, HtmlShowsMarkupCharactersAsText)
{
    add_status_rows();
    const auto file = exported(grid_layout(ResultGrid::TaskExecutionResults), GridExportFormat::Html, 4);
    const std::string text = read_file(file);
    // Both values have to appear escaped in the raw page, never as the literal markup.
    EXPECT_EQ(text.find("<PC1>"), std::string::npos);
    EXPECT_EQ(text.find("<b>"), std::string::npos);
    EXPECT_EQ(read_with_python(kHtmlGridReader, file)["tags"],
              Json({"body", "head", "html", "meta", "table", "tbody", "td", "th", "thead", "title", "tr"}))
        << "a value became an element";
}

TEST_F(GridExportTest, WorkbookKeepsTheNameItWasGiven)
{
    add_status_rows();
    // The ".xls" name is kept as given while the content stays an .xlsx workbook. The reader opens
    // it from a file object, so openpyxl does not reject it by its name.
    const auto file = exported(grid_layout(ResultGrid::TaskExecutionResults), GridExportFormat::Excel, 4,
                               "ApplicationSignatures.xls");
    EXPECT_EQ(files_left(), std::vector<std::string>{"ApplicationSignatures.xls"});
    // "PK" are the first bytes of a ZIP file.
    EXPECT_EQ(read_file(file).substr(0, 2), "PK") << "an .xlsx workbook (a ZIP file) whatever its name";
    const Json back = read_back(GridExportFormat::Excel, file);
    if (back.is_null()) {
        GTEST_SKIP() << "no python3 here can import openpyxl (Debian: python3-openpyxl)";
    }
    EXPECT_EQ(back["lines"], status_lines());
}

TEST_F(GridExportTest, NumbersStayNumbersInTheWorkbook)
{
    // This grid has no group lines and shows eight of the nine stored values, leaving out the
    // ninth.
    ASSERT_TRUE(session()
                    .append(Table::ScanStatistics,
                            {"WG", "PC1", "Full", "Done", "2024-01-02", "10:11:12", 7, "00:01:02", "hidden"})
                    .ok());
    const auto file = exported(grid_layout(ResultGrid::ScanStatistics), GridExportFormat::Excel, 1);
    const Json back = read_back(GridExportFormat::Excel, file);
    if (back.is_null()) {
        GTEST_SKIP() << "no python3 here can import openpyxl (Debian: python3-openpyxl)";
    }
    // The 7 reads back as a number, not the text "7", while the date and time values stay texts.
    EXPECT_EQ(back["lines"],
              Json::array({Json::array({"WG", "PC1", "Full", "Done", "2024-01-02", "10:11:12", 7, "00:01:02"})}));
}

TEST_F(GridExportTest, OuterGroupChangeRepeatsEveryInnerGroup)
{
    // Three domains of ten computers, two processes each, written out of order.
    store::RowBatch batch;
    // Each (domain, computer) pair repeats every 30 values of i. For example, i = 0 and i = 30
    // both give D0 and PC0, so every computer has two processes. PC0 also appears under D0, D1 and
    // D2, because 0, 10 and 20 fall in different classes mod 3.
    for (int i = 59; i >= 0; --i) {
        batch.add(Table::RunningProcesses,
                  {"D" + std::to_string(i % 3), "PC" + std::to_string(i % 10), "p" + std::to_string(i) + ".exe", ""});
    }
    ASSERT_TRUE(session().append_batch(batch).status.ok());
    const Json back = read_with_python(kXmlGridReader,
                                       exported(grid_layout(ResultGrid::RunningProcesses), GridExportFormat::Xml, 60));
    std::size_t outer = 0;
    std::size_t inner = 0;
    std::size_t rows = 0;
    for (const auto& line : back["lines"]) {
        if (line.is_array()) {
            ++rows;
        } else {
            // The outer level is 0 and every deeper group counts as inner.
            ++(line["group"] == 0 ? outer : inner);
        }
    }
    EXPECT_EQ(outer, 3U);
    // Ten computers under each of three domains gives 30 inner groups, since an inner group opens
    // again whenever its outer group changes.
    EXPECT_EQ(inner, 30U);
    EXPECT_EQ(rows, 60U);
    EXPECT_EQ(back["lines"][0], group(0, "Domain: D0"));
    EXPECT_EQ(back["lines"][1], group(1, "Machine: PC0"));
    EXPECT_EQ(back["lines"][2], Json::array({"p0.exe", ""}));
    // p30 was added before p0 because the loop counts down, yet p0 comes first. So the rows inside
    // a group follow sorted order, not the order they were inserted.
    EXPECT_EQ(back["lines"][3], Json::array({"p30.exe", ""}));
}

TEST_F(GridExportTest, FailedWorkbookKeepsTheOlderFile)
{
    // The 40000-character value is meant to make the workbook export fail. The error names its
    // cell as row 2, column 3 in the grid's own column order.
    ASSERT_TRUE(session().append(Table::FoundMalware, {"WG", "PC1", std::string(40000, 'x'), "FILE", "1"}).ok());
    const auto file = m_out / "DetectedMalware.xlsx";
    std::ofstream(file) << "older export";
    const ExportOutcome outcome =
        export_grid(session(), grid_layout(ResultGrid::DetectedMalware), GridExportFormat::Excel, file);
    EXPECT_FALSE(outcome.status.ok());
    EXPECT_NE(outcome.status.message().find("row 2, column 3"), std::string::npos) << outcome.status;
    // The older file keeps its content, and no piece of the failed workbook is left beside it.
    EXPECT_EQ(read_file(file), "older export");
    EXPECT_EQ(files_left(), std::vector<std::string>{"DetectedMalware.xlsx"});
}

// One expected mapping: a selection index, the format it picks, the extension with its dot, and
// the filter text.
struct FormatNameCase
{
    int index;
    GridExportFormat format;
    const char* extension;
    const char* filter;
};

TEST(GridExportFormats, AttachmentIndexExtensionAndFilter)
{
    const FormatNameCase cases[] = {
        {0, GridExportFormat::Html, ".html", "HTML (*.html)|*.HTML"},
        {1, GridExportFormat::Excel, ".xlsx", "XLSX (*.xlsx)|*.XLSX"},
        {2, GridExportFormat::Xml, ".xml", "XML (*.xml)|*.XML"},
    };
    for (const auto& c : cases) {
        // Indexes 0 to 2 map to the three formats in order. Both -1 and 3 give nullopt instead of
        // a format.
        EXPECT_EQ(grid_export_format_for_index(c.index), c.format);
        EXPECT_EQ(grid_export_extension(c.format), c.extension);
        EXPECT_EQ(grid_export_filter(c.format), c.filter);
    }
    EXPECT_EQ(grid_export_format_for_index(-1), std::nullopt);
    EXPECT_EQ(grid_export_format_for_index(3), std::nullopt);
}

} // namespace
} // namespace tarvolo::review
