// Exports of a result table, read back by independent readers: a CSV reader written here, and
// python3's XML, HTML and ZIP readers.
#include <fstream>

#include <gtest/gtest.h>

#include "export_fixture.h"
#include "platform/text.h"
#include "review/table_export.h"

namespace tarvolo::review {
namespace {

using store::Cell;
using store::Table;
using test::Json;
using test::read_csv;
using test::read_file;

// Reads an XML export given as argv[1] and writes JSON to argv[2]. Each cell becomes its text, or
// None when it carries null="true", so a null stays distinct from an empty text. "cell_columns"
// keeps each cell's column attribute, so a test can check that every cell names its caption in
// order.
const char* const kXmlReader = R"(
import sys, json, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
rows = [[None if c.get("null") == "true" else (c.text or "") for c in r.findall("cell")] for r in root.findall("row")]
columns = [c.text or "" for c in root.find("columns")]
cell_columns = [[c.get("column") for c in r.findall("cell")] for r in root.findall("row")]
json.dump({"name": root.get("name"), "columns": columns, "rows": rows, "cell_columns": cell_columns}, open(sys.argv[2], "w"))
)";

// Collects every element name into "tags", so a value written as markup instead of text shows up
// as an extra tag. convert_charrefs=True turns entities such as &amp; back into characters. td and
// th are read alike, so the caption row comes back as row 0. newline="" keeps a \r\n inside a
// cell, which a universal-newline read would turn into \n.
const char* const kHtmlReader = R"(
import sys, json
from html.parser import HTMLParser
class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.tags = [], None, set()
    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        if tag == "tr": self.rows.append([])
        elif tag in ("td", "th"): self.cell = ""
    def handle_endtag(self, tag):
        if tag in ("td", "th"):
            self.rows[-1].append(self.cell)
            self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
reader = Reader()
reader.feed(open(sys.argv[1], encoding="utf-8", newline="").read())
reader.close()
json.dump({"rows": reader.rows, "tags": sorted(reader.tags)}, open(sys.argv[2], "w"))
)";

// column() turns a cell reference into a zero-based index: "C5" gives 3 - 1 = 2, and "AA1" gives
// 1*26 + 1 - 1 = 26. number() prints "3.0" as "3" and "2.5" as "2.5". A cell with no value is
// skipped, so each row ends at its last present cell, and gaps before that become None. A row
// number missing from the sheet reads as [], up to the highest row seen.
const char* const kXlsxReader = R"(
import sys, json, zipfile, re, xml.etree.ElementTree as ET
M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
book = zipfile.ZipFile(sys.argv[1])
names = book.namelist()
sheets = [s.get("name") for s in ET.fromstring(book.read("xl/workbook.xml")).iter(M + "sheet")]
shared = []
if "xl/sharedStrings.xml" in names:
    shared = [text(si) for si in ET.fromstring(book.read("xl/sharedStrings.xml")).iter(M + "si")]
def column(ref):
    n = 0
    for ch in re.match("[A-Z]+", ref).group(0): n = n * 26 + ord(ch) - 64
    return n - 1
def text(node):
    # Cell texts escape control characters as _xHHHH_, as every reader decodes them.
    raw = "".join(t.text or "" for t in node.iter(M + "t"))
    return re.sub("_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), raw)
def number(text):
    f = float(text)
    return str(int(f)) if f.is_integer() else repr(f)
# Rows by their number: a row with no cell is still a row of the sheet.
by_number = {}
for r in ET.fromstring(book.read("xl/worksheets/sheet1.xml")).iter(M + "row"):
    cells = {}
    for c in r.iter(M + "c"):
        kind, v = c.get("t"), c.find(M + "v")
        if kind == "inlineStr": value = text(c)
        elif v is None: continue # a blank cell: it only keeps its row
        elif kind == "s": value = shared[int(v.text)]
        elif kind == "str": value = v.text or ""
        else: value = number(v.text)
        cells[column(c.get("r"))] = value
    width = max(cells) + 1 if cells else 0
    by_number[int(r.get("r"))] = [cells.get(i) for i in range(width)]
rows = [by_number.get(n, []) for n in range(1, max(by_number, default=0) + 1)]
out = {"sheets": sheets, "rows": rows}
try:
    import openpyxl
    sheet = openpyxl.load_workbook(sys.argv[1], read_only=True).worksheets[0]
    out["openpyxl_rows"] = sum(1 for _ in sheet.iter_rows())
except ImportError:
    pass
json.dump(out, open(sys.argv[2], "w"))
)";

// Tests built on it write one export to the fixture's m_out folder, then compare what an
// independent reader gets back with the rows read straight from the store.
class ExportTest : public test::ExportFixture
{
protected:
    // DomainName, MachineName, Status, TypeName, ThreadName, ScanStatus
    void add_tricky_rows()
    {
        // This row holds an ampersand, markup, a quote with a comma and a \r\n, a tab, leading and
        // trailing spaces, and non-ASCII bytes. Each of these is something that a CSV, HTML or XML
        // writer has to escape or quote.
        ASSERT_TRUE(session()
                        .append(Table::Status, {"WORK&GROUP", "<script>alert('x')</script>",
                                                "say \"hi\", then\r\nleave", "tab\there", " lead and trail ",
                                                "\xC3\x9Cnic\xC3\xB8"
                                                "de \xE2\x9C\x93"})
                        .ok());
        // Column 0 and column 3 are null while column 2 is an empty text, so a test can check
        // whether a format keeps null apart from "".
        ASSERT_TRUE(session().append(Table::Status, {Cell{}, "PC-2", "", Cell{}, "<b>bold</b>", "a>b"}).ok());
    }

    // The table as the store holds it; nulls as JSON null.
    Json stored_rows(Table table, bool empty_as_null = false)
    {
        Json rows = Json::array();
        // Each cell is turned into its to_text() string or JSON null, in the store's column order.
        // That order matches captions(), so row[c] lines up with names[c].
        const auto status = session().read_table(table, [&](auto, std::span<const Cell> cells) {
            Json row = Json::array();
            for (const auto& cell : cells) {
                // With empty_as_null set, an empty text counts as null, which matches the workbook
                // reader's view of a blank cell.
                if (cell.is_null() || (empty_as_null && cell.is_text() && cell.text().empty())) {
                    row.push_back(nullptr);
                } else {
                    row.push_back(cell.to_text());
                }
            }
            rows.push_back(row);
            return true;
        });
        EXPECT_TRUE(status.ok()) << status;
        return rows;
    }

    // Gives the column names in table_def order, including the leading ID column. This is why a
    // data column such as DomainName sits at index 1.
    static Json captions(Table table)
    {
        Json names = Json::array();
        for (const auto& column : store::table_def(table).columns) {
            names.push_back(std::string(column.name));
        }
        return names;
    }

    // The file is always named export.<default extension>, so a second export in the same format
    // overwrites it. expected_rows counts data rows only, without the caption line.
    std::filesystem::path exported(Table table, ExportFormat format, std::size_t expected_rows)
    {
        const auto file = m_out / ("export." + std::string(default_extension(format)));
        const ExportOutcome outcome = export_table(session(), table, format, file);
        EXPECT_TRUE(outcome.status.ok()) << outcome.status;
        EXPECT_EQ(outcome.rows, expected_rows);
        return file;
    }
};

TEST_F(ExportTest, CsvReadsBackToTheStoredRows)
{
    add_tricky_rows();
    // Index 0 of rows is the caption line; the two data rows follow it.
    const auto rows = read_csv(read_file(exported(Table::Status, ExportFormat::Csv, 2)));
    Json expected = stored_rows(Table::Status);
    // The expected table is built as captions followed by the stored rows, with every null
    // replaced by "" in the loop below.
    expected.insert(expected.begin(), captions(Table::Status));
    for (auto& row : expected) {
        for (auto& value : row) {
            if (value.is_null()) {
                value = ""; // CSV cannot tell nothing from an empty text
            }
        }
    }
    EXPECT_EQ(Json(rows), expected);
}

TEST_F(ExportTest, XmlReadsBackToTheStoredRowsAndNulls)
{
    add_tricky_rows();
    // The XML reader returns no caption row in "rows", so stored_rows() is compared as it stands,
    // nulls included.
    const Json xml = read_with_python(kXmlReader, exported(Table::Status, ExportFormat::Xml, 2));
    ASSERT_TRUE(xml.is_object());
    EXPECT_EQ(xml["name"], "Status");
    EXPECT_EQ(xml["columns"], captions(Table::Status));
    EXPECT_EQ(xml["rows"], stored_rows(Table::Status));
    // Every data row's cells must name the captions in the same order.
    for (const auto& cell_columns : xml["cell_columns"]) {
        EXPECT_EQ(cell_columns, captions(Table::Status));
    }
}

TEST_F(ExportTest, HtmlShowsMarkupCharactersAsText)
{
    add_tricky_rows();
    const auto file = exported(Table::Status, ExportFormat::Html, 2);
    // A literal "<script>" in the raw file would mean the value was written unescaped.
    EXPECT_EQ(read_file(file).find("<script>"), std::string::npos);
    const Json html = read_with_python(kHtmlReader, file);
    ASSERT_TRUE(html.is_object());
    const Json expected_tags = {"body", "head", "html", "meta", "table", "tbody", "td", "th", "thead", "title", "tr"};
    // The expected set is the page's own structure. A value parsed as an element, such as <b> or
    // <script>, would add its tag to this set.
    EXPECT_EQ(html["tags"], expected_tags) << "a value became an element";
    Json expected = stored_rows(Table::Status);
    for (auto& row : expected) {
        for (auto& value : row) {
            if (value.is_null()) {
                value = "";
            }
        }
    }
    // Captions go in after the null-to-"" pass. That pass never changes a caption, so the order of
    // the two steps does not matter.
    expected.insert(expected.begin(), captions(Table::Status));
    EXPECT_EQ(html["rows"], expected);
}

TEST_F(ExportTest, JsonIsAnArrayOfObjectsWithTypedValues)
{
    add_tricky_rows();
    // With allow_exceptions false, bad JSON parses to a discarded value instead of throwing, so
    // the is_array assertion below reports it.
    const Json json = Json::parse(read_file(exported(Table::Status, ExportFormat::Json, 2)), nullptr, false);
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), 2U);
    const Json names = captions(Table::Status);
    const Json stored = stored_rows(Table::Status);
    for (std::size_t r = 0; r < json.size(); ++r) {
        EXPECT_TRUE(json[r]["ID"].is_number_integer());
        // The loop starts at 1 because the ID is the store's own number, typed as an integer
        // above, while the other columns are compared with their stored text.
        for (std::size_t c = 1; c < names.size(); ++c) {
            EXPECT_EQ(json[r][names[c].get<std::string>()], stored[r][c]) << names[c];
        }
    }
    // The \r\n, the quotes and the comma all have to survive JSON escaping unchanged.
    EXPECT_EQ(json[0]["Status"], "say \"hi\", then\r\nleave");
}

TEST_F(ExportTest, XlsxSheetHoldsCaptionsAndCells)
{
    add_tricky_rows();
    const Json xlsx = read_with_python(kXlsxReader, exported(Table::Status, ExportFormat::Xlsx, 2));
    ASSERT_TRUE(xlsx.is_object());
    EXPECT_EQ(xlsx["sheets"], Json({"Status"}));
    // A workbook blank cell reads back as missing, so empty texts are expected as null. Trailing
    // nulls are then dropped, because the reader ends each row at its last present cell.
    Json expected = stored_rows(Table::Status, true);
    for (auto& row : expected) {
        while (!row.empty() && row.back().is_null()) {
            row.erase(row.size() - 1);
        }
    }
    expected.insert(expected.begin(), captions(Table::Status));
    EXPECT_EQ(xlsx["rows"], expected);
    if (xlsx.contains("openpyxl_rows")) {
        // openpyxl is optional, and when present it must count 3 rows: the captions and two data
        // rows.
        EXPECT_EQ(xlsx["openpyxl_rows"], 3);
    }
    // The constant-memory pieces are gone; only the workbook remains.
    EXPECT_EQ(files_left(), std::vector<std::string>({"export.xlsx"}));
}

class EmptyTableExport : public ExportTest, public ::testing::WithParamInterface<ExportFormat>
{};

TEST_P(EmptyTableExport, WritesTheCaptionsOnly)
{
    // FoundMalware gets no rows here, so the export must report 0 rows and still write a file that
    // is not empty.
    const auto file = exported(Table::FoundMalware, GetParam(), 0);
    const std::string text = read_file(file);
    ASSERT_FALSE(text.empty());
    if (GetParam() == ExportFormat::Csv) {
        // CSV, XML and XLSX still carry the caption line. JSON gives an empty array because its
        // names live only in objects, and for HTML only the non-empty file is checked.
        EXPECT_EQ(Json(read_csv(text)), Json::array({captions(Table::FoundMalware)}));
    } else if (GetParam() == ExportFormat::Json) {
        EXPECT_EQ(Json::parse(text, nullptr, false), Json::array());
    } else if (GetParam() == ExportFormat::Xml) {
        const Json xml = read_with_python(kXmlReader, file);
        EXPECT_EQ(xml["columns"], captions(Table::FoundMalware));
        EXPECT_EQ(xml["rows"], Json::array());
    } else if (GetParam() == ExportFormat::Xlsx) {
        EXPECT_EQ(read_with_python(kXlsxReader, file)["rows"], Json::array({captions(Table::FoundMalware)}));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EmptyTableExport,
                         ::testing::Values(ExportFormat::Html, ExportFormat::Csv, ExportFormat::Xml, ExportFormat::Json,
                                           ExportFormat::Xlsx));

// Every column kind missing somewhere, and rows missing everything (ScanStatistics has no ID, so
// such a row has no value at all), last among them.
class NullExport : public ExportTest, public ::testing::WithParamInterface<ExportFormat>
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        // ScanStatistics has nine columns and no ID, so nine null cells make a row with no value
        // at all.
        const std::vector<Cell> nothing(9);
        test::insert_raw(session(), Table::ScanStatistics, nothing);
        // A full row, with 3 as a number in the DetectedInfections column.
        test::insert_raw(
            session(), Table::ScanStatistics,
            {"WORKGROUP", "PC1", "Full", "Done", "2024-01-02", "10:11:12", 3, "00:01:02", "\"Adware One\";Spy"});
        // Here null and empty text alternate. With empty_as_null this row becomes
        // [null,"PC2",null,null,null,"09:00:00"] once trailing nulls are cut.
        test::insert_raw(session(), Table::ScanStatistics,
                         {Cell{}, "PC2", "", Cell{}, Cell{}, "09:00:00", Cell{}, Cell{}, ""});
        // The all-null row is placed last. If the workbook left it out, the highest row number
        // would fall by one and the caption-plus-four-rows check would fail.
        test::insert_raw(session(), Table::ScanStatistics, nothing);
    }
};

TEST_P(NullExport, MissingValuesStayInTheirRowAndColumn)
{
    const auto file = exported(Table::ScanStatistics, GetParam(), 4);
    Json stored = stored_rows(Table::ScanStatistics);
    ASSERT_EQ(stored.size(), 4U);
    // CSV and HTML show nulls as "" and add the caption row. XML keeps the nulls and has no
    // caption row.
    Json as_empty = stored; // the formats that cannot tell nothing from an empty text
    for (auto& row : as_empty) {
        for (auto& value : row) {
            value = value.is_null() ? Json("") : value;
        }
    }
    as_empty.insert(as_empty.begin(), captions(Table::ScanStatistics));
    switch (GetParam()) {
    case ExportFormat::Csv:
        EXPECT_EQ(Json(read_csv(read_file(file))), as_empty);
        break;
    case ExportFormat::Html:
        EXPECT_EQ(read_with_python(kHtmlReader, file)["rows"], as_empty);
        break;
    case ExportFormat::Xml:
        EXPECT_EQ(read_with_python(kXmlReader, file)["rows"], stored);
        break;
    case ExportFormat::Json: {
        const Json json = Json::parse(read_file(file), nullptr, false);
        ASSERT_TRUE(json.is_array());
        ASSERT_EQ(json.size(), 4U);
        const Json names = captions(Table::ScanStatistics);
        for (std::size_t r = 0; r < json.size(); ++r) {
            // Every object has to carry every column name, with a missing value given as JSON null
            // rather than left out.
            ASSERT_EQ(json[r].size(), names.size());
            for (std::size_t c = 0; c < names.size(); ++c) {
                const Json& value = json[r][names[c].get<std::string>()];
                EXPECT_EQ(value.is_null(), stored[r][c].is_null()) << "row " << r << ", " << names[c];
            }
        }
        // The number comes out as a JSON integer, and an empty text in row 2 stays "" rather than
        // becoming null.
        EXPECT_EQ(json[1]["DetectedInfections"], 3);
        EXPECT_EQ(json[2]["ScanType"], "");
        break;
    }
    case ExportFormat::Xlsx: {
        // All-null rows shrink to [] here, but the reader still counts them by their row number.
        Json expected = stored_rows(Table::ScanStatistics, true);
        for (auto& row : expected) {
            while (!row.empty() && row.back().is_null()) {
                row.erase(row.size() - 1);
            }
        }
        expected.insert(expected.begin(), captions(Table::ScanStatistics));
        EXPECT_EQ(read_with_python(kXlsxReader, file)["rows"], expected);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, NullExport,
                         ::testing::Values(ExportFormat::Html, ExportFormat::Csv, ExportFormat::Xml, ExportFormat::Json,
                                           ExportFormat::Xlsx));

// Bytes that are not UTF-8 (a Latin-1 name, a stray byte, a sequence cut short) and a terminal
// escape, as a computer or an imported file may have left them in the store: every format stays
// readable by a strict reader, and each bad byte sequence arrives as U+FFFD.
class HostileTextExport : public ExportTest, public ::testing::WithParamInterface<ExportFormat>
{};

TEST_P(HostileTextExport, EveryFormatStaysReadableAndReplacesBadBytes)
{
    // Column 4 holds a terminal escape and U+FFFF, which are checked only through the columns list
    // below.
    ASSERT_TRUE(session()
                    .append(Table::Status, {"\xC4\xD6\xDCPC",
                                            "A\xFF"
                                            "B",
                                            "cut \xE2\x82", "\x1b]0;title\x07\xEF\xBF\xBF", "ok", "\xC0\xAF"})
                    .ok());
    const auto file = exported(Table::Status, GetParam(), 1);
    // The number of U+FFFD varies by value: the three bytes of the first value give three, while
    // the cut-short sequence after "cut " gives one.
    const std::vector<std::string> expected = {"\uFFFD\uFFFD\uFFFDPC",
                                               "A\uFFFD"
                                               "B",
                                               "cut \uFFFD", "ok", "\uFFFD\uFFFD"};
    // Column 4 differs by format: the escape, and U+FFFF that XML cannot carry.
    const std::vector<std::size_t> columns = {1, 2, 3, 5, 6};
    Json row;
    switch (GetParam()) {
    case ExportFormat::Csv:
        // The whole file has to be UTF-8 before it is parsed. Row 0 is the captions and row 1 is
        // the data.
        ASSERT_TRUE(platform::is_valid_utf8(read_file(file)));
        row = Json(read_csv(read_file(file))).at(1);
        break;
    case ExportFormat::Html:
        row = read_with_python(kHtmlReader, file)["rows"].at(1);
        break;
    case ExportFormat::Xml:
        row = read_with_python(kXmlReader, file)["rows"].at(0);
        break;
    case ExportFormat::Json: {
        // The ID is a number rather than a string, so it becomes "". This keeps index i lined up
        // with the captions, as in the other formats.
        const Json json = Json::parse(read_file(file)); // throws on bytes that are not UTF-8
        for (const auto& name : captions(Table::Status)) {
            row.push_back(json.at(0).at(name.get<std::string>()).is_string() ? json.at(0).at(name.get<std::string>())
                                                                             : Json(""));
        }
        break;
    }
    case ExportFormat::Xlsx: {
        const Json book = read_with_python(kXlsxReader, file);
        // Row 0 is the captions. openpyxl has to open the file and see two rows.
        row = book["rows"].at(1);
        if (book.contains("openpyxl_rows")) {
            EXPECT_EQ(book["openpyxl_rows"], 2);
        }
        break;
    }
    }
    ASSERT_TRUE(row.is_array()) << row;
    // Only columns 1, 2, 3, 5 and 6 are compared, and expected[i] pairs with columns[i].
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(row.at(columns[i]), expected[i]) << "column " << columns[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostileTextExport,
                         ::testing::Values(ExportFormat::Html, ExportFormat::Csv, ExportFormat::Xml, ExportFormat::Json,
                                           ExportFormat::Xlsx));

// Another user's link at the name an export used to write first must not carry the export into
// the file it points to.
class PlantedLinkExport : public ExportTest, public ::testing::WithParamInterface<ExportFormat>
{};

TEST_P(PlantedLinkExport, NeverWritesThroughALinkBesideTheFile)
{
    add_tricky_rows();
    // This file lies outside m_out and must keep its text after the export.
    const auto victim = m_home.path() / "victim";
    std::ofstream(victim) << "not the export's";
    const auto file = m_out / ("export." + std::string(default_extension(GetParam())));
    // The symbolic links sit beside the target name, at the target name plus ".part" and plus
    // ".tmp", and point at the outside file.
    for (const char* suffix : {".part", ".tmp"}) {
        std::filesystem::create_symlink(victim, file.string() + suffix);
    }
    const ExportOutcome outcome = export_table(session(), Table::Status, GetParam(), file);
    ASSERT_TRUE(outcome.status.ok()) << outcome.status;
    // The link target is unchanged, and the export ended up as a regular file with content.
    EXPECT_EQ(read_file(victim), "not the export's");
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlantedLinkExport,
                         ::testing::Values(ExportFormat::Csv, ExportFormat::Xlsx, ExportFormat::Json));

TEST_F(ExportTest, ManyRowsAllArrive)
{
    store::RowBatch batch;
    // Five thousand rows go into one batch. Index 2 of each row is MachineName, because the ID
    // sits at index 0.
    for (int i = 0; i < 5000; ++i) {
        batch.add(Table::Status, {"DOMAIN", "PC-" + std::to_string(i), "Clean", "FILE", "x", "Done"});
    }
    ASSERT_TRUE(session().append_batch(batch).status.ok());
    const auto rows = read_csv(read_file(exported(Table::Status, ExportFormat::Csv, 5000)));
    ASSERT_EQ(rows.size(), 5001U);
    // The last line holds the last row appended, so the order survives the export.
    EXPECT_EQ(rows.back()[2], "PC-4999");
    const Json xlsx = read_with_python(kXlsxReader, exported(Table::Status, ExportFormat::Xlsx, 5000));
    EXPECT_EQ(xlsx["rows"].size(), 5001U);
}

TEST_F(ExportTest, FailedExportKeepsTheOlderFileAndLeavesNoPiece)
{
    // The 40000-character value is in Status. That is store index 3, or column 4 counted from 1,
    // and it lands on sheet row 2 below the captions.
    ASSERT_TRUE(session().append(Table::Status, {"D", "PC", std::string(40000, 'x'), "T", "N", "S"}).ok());
    const auto file = m_out / "kept.xlsx";
    std::ofstream(file) << "older export";
    const ExportOutcome outcome = export_table(session(), Table::Status, ExportFormat::Xlsx, file);
    EXPECT_FALSE(outcome.status.ok());
    // The error names the sheet row and column of the cell that failed.
    EXPECT_NE(outcome.status.message().find("row 2, column 4"), std::string::npos) << outcome.status;
    EXPECT_EQ(read_file(file), "older export");
    // m_out holds only the older file, so the failed run left no partial file or piece behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_out), std::filesystem::directory_iterator()), 1);
}

TEST_F(ExportTest, MissingFolderIsAnErrorNamingTheFile)
{
    // The missing folder is never created, so the export must fail with StoreErrc::Io and name the
    // file it could not write.
    const auto file = m_out / "missing" / "export.csv";
    const ExportOutcome outcome = export_table(session(), Table::Status, ExportFormat::Csv, file);
    EXPECT_EQ(outcome.status.code(), store::StoreErrc::Io);
    EXPECT_NE(outcome.status.message().find("export.csv"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
} // namespace tarvolo::review
