#include "review/table_export.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "review/export_file.h"
#include "review/text_writers.h"
#include "review/xlsx_row_writer.h"

namespace tarvolo::review {

using store::Cell;
using store::StoreErrc;
using store::StoreStatus;

namespace {

struct FormatName
{
    ExportFormat format;
    std::string_view extension;
};

constexpr std::array<FormatName, 5> kFormats = {{
    {ExportFormat::Html, "html"},
    {ExportFormat::Csv, "csv"},
    {ExportFormat::Xml, "xml"},
    {ExportFormat::Json, "json"},
    {ExportFormat::Xlsx, "xlsx"},
}};

std::unique_ptr<RowWriter> make_stream_writer(ExportFormat format, std::ostream& out)
{
    switch (format) {
    case ExportFormat::Html:
        return std::make_unique<HtmlRowWriter>(out);
    case ExportFormat::Csv:
        return std::make_unique<CsvRowWriter>(out);
    case ExportFormat::Xml:
        return std::make_unique<XmlRowWriter>(out);
    case ExportFormat::Json:
        return std::make_unique<JsonRowWriter>(out);
    case ExportFormat::Xlsx:
        break;
    }
    return nullptr;
}

// Feeds every row of the table to the writer; stops at the first failure of either side.
ExportOutcome stream_rows(store::Session& session, store::Table table, RowWriter& writer)
{
    const store::TableDef& def = store::table_def(table);
    std::vector<std::string> captions;
    for (const auto& column : def.columns) {
        captions.emplace_back(column.name);
    }
    ExportOutcome outcome;
    outcome.status = writer.begin(def.name, captions);
    if (!outcome.status.ok()) {
        return outcome;
    }
    StoreStatus write_status;
    const StoreStatus read_status =
        session.read_table(table, [&](std::span<const std::string>, std::span<const Cell> cells) {
            write_status = writer.row(cells);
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

std::string_view default_extension(ExportFormat format)
{
    for (const auto& entry : kFormats) {
        if (entry.format == format) {
            return entry.extension;
        }
    }
    return {};
}

std::optional<ExportFormat> format_for_extension(std::string_view extension)
{
    if (!extension.empty() && extension.front() == '.') {
        extension.remove_prefix(1);
    }
    for (const auto& entry : kFormats) {
        if (platform::iequals(entry.extension, extension)) {
            return entry.format;
        }
    }
    return std::nullopt;
}

ExportOutcome export_table(store::Session& session, store::Table table, ExportFormat format,
                           const std::filesystem::path& file)
{
    if (format == ExportFormat::Xlsx) {
        return write_whole_file(file, [&](const std::filesystem::path& partial) {
            XlsxRowWriter writer(partial);
            return stream_rows(session, table, writer);
        });
    }
    return write_whole_stream(file, [&](std::ostream& out) {
        auto writer = make_stream_writer(format, out);
        return stream_rows(session, table, *writer);
    });
}

} // namespace tarvolo::review
