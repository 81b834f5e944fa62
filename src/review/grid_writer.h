#pragma once
// The writer side of a grid export: told the visible captions once, then fed group headers and
// rows in display order, one at a time, so that memory does not grow with the number of rows.

#include <span>
#include <string>
#include <string_view>

#include "store/cell.h"
#include "store/store_status.h"

namespace tarvolo::review {

class GridWriter
{
public:
    virtual ~GridWriter() = default;
    // `title` is the grid's page caption, `table` its table.
    virtual store::StoreStatus begin(std::string_view title, std::string_view table,
                                     std::span<const std::string> captions) = 0;
    // A group starts at `level` (0 = outermost); every deeper group open until now has ended.
    virtual store::StoreStatus group(std::size_t level, std::string_view caption, std::string_view value) = 0;
    virtual store::StoreStatus row(std::span<const store::Cell> cells) = 0;
    // Completes the file; nothing is readable before this answered ok.
    virtual store::StoreStatus finish() = 0;
};

// "Domain: WORKGROUP": the text of a group row in the formats that show it as one text.
std::string group_label(std::string_view caption, std::string_view value);

} // namespace tarvolo::review
