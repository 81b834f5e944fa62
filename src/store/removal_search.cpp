#include "store/removal_search.h"

#include <string>
#include <vector>

namespace tarvolo::store {

namespace {

// The LIKE pattern that matches the text anywhere, with its wildcards escaped by '\'.
std::string contains_pattern(std::string_view text)
{
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

} // namespace

StoreResult<QueryResult> search_removal_info(Session& session, std::string_view text)
{
    const std::vector<Cell> params{Cell(contains_pattern(text))};
    return session.query_all("SELECT \"ThreadName\", \"TypeName\", \"ActionList\" FROM \"main\".\"ThreadsActions\" "
                             "WHERE \"ActionList\" LIKE ? ESCAPE '\\' ORDER BY \"ThreadName\"",
                             params);
}

} // namespace tarvolo::store
