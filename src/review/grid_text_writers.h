/*
 * Declares the HTML and XML implementations of GridWriter. Each holds a reference to a stream the
 * caller owns, so that stream must outlive the writer. Calls go begin(), then groups and rows in
 * display order, then finish().
 */
#pragma once
// Grid writers for HTML and XML, writing to a stream the caller owns; grid_export.h shows the
// layouts they write.

#include <ostream>
#include <string>
#include <vector>

#include "review/grid_writer.h"

namespace tarvolo::review {

class HtmlGridWriter final : public GridWriter
{
public:
    explicit HtmlGridWriter(std::ostream& out) : m_out(out) {}
    store::StoreStatus begin(std::string_view title, std::string_view table,
                             std::span<const std::string> captions) override;
    store::StoreStatus group(std::size_t level, std::string_view caption, std::string_view value) override;
    store::StoreStatus row(std::span<const store::Cell> cells) override;
    store::StoreStatus finish() override;

private:
    std::ostream& m_out;
    // The column count used as every group row's colspan, set by begin().
    std::size_t m_columns = 0;
};

class XmlGridWriter final : public GridWriter
{
public:
    explicit XmlGridWriter(std::ostream& out) : m_out(out) {}
    store::StoreStatus begin(std::string_view title, std::string_view table,
                             std::span<const std::string> captions) override;
    store::StoreStatus group(std::size_t level, std::string_view caption, std::string_view value) override;
    store::StoreStatus row(std::span<const store::Cell> cells) override;
    store::StoreStatus finish() override;

private:
    void close_groups(std::size_t level);
    void indent();

    std::ostream& m_out;
    std::vector<std::string> m_columns; // the captions, escaped for attributes
    // How many <group> elements are open; it sets the indent and tells which groups a new group or
    // finish() must close.
    std::size_t m_open_groups = 0;
};

} // namespace tarvolo::review
