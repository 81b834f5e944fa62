#pragma once
// The Excel row writer: one worksheet named after the table, the captions in its first row. The
// workbook is written in constant-memory mode, so rows go to disk as they arrive.

#include <filesystem>
#include <memory>
#include <vector>

#include "review/row_writer.h"

struct lxw_format;
struct lxw_workbook;
struct lxw_worksheet;

namespace tarvolo::review {

class XlsxRowWriter final : public RowWriter
{
public:
    // `file` is created on begin(); its temporary pieces go to the same folder.
    explicit XlsxRowWriter(std::filesystem::path file);
    ~XlsxRowWriter() override;
    XlsxRowWriter(const XlsxRowWriter&) = delete;
    XlsxRowWriter& operator=(const XlsxRowWriter&) = delete;

    store::StoreStatus begin(std::string_view title, std::span<const std::string> captions) override;
    store::StoreStatus row(std::span<const store::Cell> cells) override;
    store::StoreStatus finish() override;

    // A row of its own holding one bold text in the first column, indented by `level` steps: the
    // group rows of a grid export.
    store::StoreStatus label_row(std::string_view text, std::size_t level);

private:
    struct WorkbookCloser
    {
        void operator()(lxw_workbook* workbook) const;
    };

    store::StoreStatus cell_error(int error, std::size_t column) const;
    store::StoreStatus check_row_room() const;
    lxw_format* label_format(std::size_t level);

    std::filesystem::path m_file;
    std::string m_tmpdir;
    std::unique_ptr<lxw_workbook, WorkbookCloser> m_workbook;
    lxw_worksheet* m_sheet = nullptr;         // owned by m_workbook
    std::vector<lxw_format*> m_label_formats; // by level; owned by m_workbook
    lxw_format* m_blank_format = nullptr;     // owned by m_workbook
    std::uint32_t m_next_row = 0;
};

} // namespace tarvolo::review
