#include "review/xlsx_row_writer.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <xlsxwriter.h>

#include "review/text_escape.h"

namespace tarvolo::review {

using store::Cell;
using store::StoreErrc;
using store::StoreStatus;

namespace {

constexpr std::size_t kMaxSheetName = 31;

} // namespace

void XlsxRowWriter::WorkbookCloser::operator()(lxw_workbook* workbook) const
{
    // Closing is the only way the library frees a workbook; an abandoned one leaves a file the
    // caller deletes.
    workbook_close(workbook);
}

XlsxRowWriter::XlsxRowWriter(std::filesystem::path file) : m_file(std::move(file))
{
    m_tmpdir = m_file.parent_path().empty() ? std::string(".") : m_file.parent_path().string();
}

XlsxRowWriter::~XlsxRowWriter() = default;

StoreStatus XlsxRowWriter::begin(std::string_view title, std::span<const std::string> captions)
{
    if (captions.size() > LXW_COL_MAX) {
        return {StoreErrc::InvalidValue, "a workbook sheet holds at most 16384 columns"};
    }
    // The library creates the file only when the workbook is closed: find out now, not after the
    // last row, that it cannot be.
    if (!std::ofstream(m_file, std::ios::binary | std::ios::trunc)) {
        return {StoreErrc::Io, "the workbook " + m_file.string() + " could not be created"};
    }
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_tmpdir.data();
    options.use_zip64 = LXW_TRUE;
    m_workbook.reset(workbook_new_opt(m_file.string().c_str(), &options));
    if (!m_workbook) {
        return {StoreErrc::Io, "the workbook " + m_file.string() + " could not be created"};
    }
    const std::string name(title.substr(0, kMaxSheetName));
    m_sheet = workbook_add_worksheet(m_workbook.get(), name.empty() ? nullptr : name.c_str());
    if (m_sheet == nullptr) {
        return {StoreErrc::Failed, "the worksheet \"" + name + "\" could not be added"};
    }
    for (std::size_t i = 0; i < captions.size(); ++i) {
        const auto error = worksheet_write_string(m_sheet, 0, static_cast<lxw_col_t>(i), captions[i].c_str(), nullptr);
        if (error != LXW_NO_ERROR) {
            return cell_error(error, i);
        }
    }
    m_next_row = 1;
    return {};
}

StoreStatus XlsxRowWriter::check_row_room() const
{
    if (m_sheet == nullptr) {
        return {StoreErrc::Failed, "the workbook was not started"};
    }
    if (m_next_row >= LXW_ROW_MAX) {
        return {StoreErrc::InvalidValue, "the table has more rows than a workbook sheet holds (1048575)"};
    }
    return {};
}

StoreStatus XlsxRowWriter::row(std::span<const Cell> cells)
{
    if (StoreStatus status = check_row_room(); !status.ok()) {
        return status;
    }
    bool any_value = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell& cell = cells[i];
        const auto column = static_cast<lxw_col_t>(i);
        lxw_error error = LXW_NO_ERROR;
        if (cell.is_integer() || cell.is_real()) {
            error = worksheet_write_number(m_sheet, m_next_row, column, cell.to_real().value_or(0.0), nullptr);
            any_value = true;
        } else if (cell.is_text() && !cell.text().empty()) {
            // The workbook's XML parts must stay readable whatever bytes the cell holds.
            const std::string text = xml_text(cell.text());
            error = worksheet_write_string(m_sheet, m_next_row, column, text.c_str(), nullptr);
            any_value = true;
        }
        if (error != LXW_NO_ERROR) {
            return cell_error(error, i);
        }
    }
    // A row of nothing but missing values would not be written at all (the sheet would end early
    // or lose the row's number): a blank cell keeps it.
    if (!any_value && !cells.empty()) {
        if (m_blank_format == nullptr) {
            m_blank_format = workbook_add_format(m_workbook.get());
        }
        const auto error = worksheet_write_blank(m_sheet, m_next_row, 0, m_blank_format);
        if (error != LXW_NO_ERROR) {
            return cell_error(error, 0);
        }
    }
    ++m_next_row;
    return {};
}

lxw_format* XlsxRowWriter::label_format(std::size_t level)
{
    while (m_label_formats.size() <= level) {
        lxw_format* format = workbook_add_format(m_workbook.get());
        if (format == nullptr) {
            return nullptr;
        }
        format_set_bold(format);
        format_set_indent(format, static_cast<std::uint8_t>(std::min<std::size_t>(m_label_formats.size(), 15)));
        m_label_formats.push_back(format);
    }
    return m_label_formats[level];
}

StoreStatus XlsxRowWriter::label_row(std::string_view text, std::size_t level)
{
    if (StoreStatus status = check_row_room(); !status.ok()) {
        return status;
    }
    const std::string value = xml_text(text);
    const auto error = worksheet_write_string(m_sheet, m_next_row, 0, value.c_str(), label_format(level));
    if (error != LXW_NO_ERROR) {
        return cell_error(error, 0);
    }
    ++m_next_row;
    return {};
}

StoreStatus XlsxRowWriter::finish()
{
    if (!m_workbook) {
        return {StoreErrc::Failed, "the workbook was not started"};
    }
    m_sheet = nullptr;
    const auto error = workbook_close(m_workbook.release());
    if (error != LXW_NO_ERROR) {
        return {StoreErrc::Io, "the workbook " + m_file.string() + " could not be written: " + lxw_strerror(error)};
    }
    return {};
}

StoreStatus XlsxRowWriter::cell_error(int error, std::size_t column) const
{
    return {StoreErrc::InvalidValue,
            "row " + std::to_string(m_next_row + 1) + ", column " + std::to_string(column + 1) +
                " does not fit a workbook cell: " + lxw_strerror(static_cast<lxw_error>(error))};
}

} // namespace tarvolo::review
