#pragma once
// The Excel grid writer (its layout: grid_export.h), in constant-memory mode like every workbook
// export.

#include <filesystem>

#include "review/grid_writer.h"
#include "review/xlsx_row_writer.h"

namespace tarvolo::review {

class XlsxGridWriter final : public GridWriter
{
public:
    explicit XlsxGridWriter(std::filesystem::path file) : m_rows(std::move(file)) {}
    store::StoreStatus begin(std::string_view title, std::string_view table,
                             std::span<const std::string> captions) override;
    store::StoreStatus group(std::size_t level, std::string_view caption, std::string_view value) override;
    store::StoreStatus row(std::span<const store::Cell> cells) override;
    store::StoreStatus finish() override;

private:
    XlsxRowWriter m_rows;
};

} // namespace tarvolo::review
