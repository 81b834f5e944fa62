#pragma once
// Rows printed for a terminal: aligned columns, a header, long cells cut; and the same rows as
// CSV (RFC 4180 quoting, the exports' own).

#include <ostream>
#include <string>
#include <vector>

namespace tarvolo::cli {

class TextTable final
{
public:
    explicit TextTable(std::vector<std::string> header, std::size_t max_width = 60);
    void add(std::vector<std::string> row);
    void print(std::ostream& out) const;
    void print_csv(std::ostream& out) const;

private:
    std::vector<std::string> m_header;
    std::vector<std::vector<std::string>> m_rows;
    std::size_t m_max_width;
};

} // namespace tarvolo::cli
