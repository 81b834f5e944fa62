#include "review/xlsx_grid_writer.h"

namespace tarvolo::review {

using store::StoreStatus;

StoreStatus XlsxGridWriter::begin(std::string_view title, std::string_view, std::span<const std::string> captions)
{
    return m_rows.begin(title, captions);
}

StoreStatus XlsxGridWriter::group(std::size_t level, std::string_view caption, std::string_view value)
{
    return m_rows.label_row(group_label(caption, value), level);
}

StoreStatus XlsxGridWriter::row(std::span<const store::Cell> cells)
{
    return m_rows.row(cells);
}

StoreStatus XlsxGridWriter::finish()
{
    return m_rows.finish();
}

} // namespace tarvolo::review
