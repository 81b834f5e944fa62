// The shipped definitions pass the engine's own lint without an error or a warning (what the
// console would refuse or question must never ship with it), and keep the rules of the file that
// data/definitions/README.md gives its maintainers.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "engine/script_lint.h"
#include "platform/text.h"

namespace tarvolo::engine {
namespace {

nlohmann::json shipped_rows()
{
    const char* source = std::getenv("TARVOLO_SOURCE_DIR");
    if (source == nullptr) {
        return nullptr;
    }
    const auto file = std::filesystem::path(source) / "data" / "definitions" / "builtin.json";
    std::ifstream stream(file);
    return nlohmann::json::parse(stream, nullptr, false);
}

std::string text_of(const nlohmann::json& row, const char* key)
{
    const auto field = row.find(key);
    return field != row.end() && field->is_string() ? field->get<std::string>() : std::string();
}

TEST(BuiltinDefinitions, PassTheLint)
{
    const nlohmann::json rows = shipped_rows();
    if (rows.is_null()) {
        GTEST_SKIP() << "TARVOLO_SOURCE_DIR is not set";
    }
    ASSERT_TRUE(rows.is_array()) << "builtin.json is not a JSON array";
    EXPECT_FALSE(rows.empty());
    std::size_t index = 0;
    for (const nlohmann::json& row : rows) {
        ++index;
        ASSERT_TRUE(row.is_object()) << "row " << index << " is not an object";
        const std::string name =
            text_of(row, "ThreadName").empty() ? "#" + std::to_string(index - 1) : text_of(row, "ThreadName");
        for (const LintProblem& problem :
             lint_definition(name, text_of(row, "ExistsList"), text_of(row, "ActionList"))) {
            ADD_FAILURE() << severity_name(problem.severity) << ": " << problem;
        }
    }
}

TEST(BuiltinDefinitions, KeepTheFileRules)
{
    const nlohmann::json rows = shipped_rows();
    if (rows.is_null()) {
        GTEST_SKIP() << "TARVOLO_SOURCE_DIR is not set";
    }
    const std::set<std::string> keys = {"ThreadName",       "TypeName",           "RiskLevel",  "DateAdded",
                                        "DateModified",     "ExistsList",         "ActionList", "RegistryListHKCU",
                                        "RegistryListHKLM", "MalwareDescriptions"};
    const std::map<std::string, std::string> kind_words = {
        {"ADWARE", "Adware"}, {"SPYWARE", "Spyware"},     {"TROJAN", "Trojan"},  {"VIRUS", "Virus"}, {"WORM", "Worm"},
        {"DIALER", "Dialer"}, {"TRACKWARE", "Trackware"}, {"PEERTOPEER", "P2P"}, {"SPECIAL", "IM"}};
    const std::regex name_shape(R"(^TVD\.([A-Za-z0-9]+)\.[A-Za-z0-9][A-Za-z0-9._-]*$)");
    const std::regex date_shape(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}$)");
    std::set<std::string> seen;
    for (const nlohmann::json& row : rows) {
        const std::string name = text_of(row, "ThreadName");
        for (const auto& [key, value] : row.items()) {
            EXPECT_TRUE(keys.contains(key)) << name << ": unknown key " << key;
            EXPECT_TRUE(value.is_string()) << name << ": " << key << " is not a text";
        }
        EXPECT_EQ(row.size(), keys.size()) << name << ": a key is missing";
        std::smatch match;
        const auto kind = kind_words.find(text_of(row, "TypeName"));
        ASSERT_NE(kind, kind_words.end()) << name << ": unknown TypeName";
        EXPECT_TRUE(std::regex_match(name, match, name_shape) && match[1] == kind->second)
            << name << " is not TVD." << kind->second << ".<Family>";
        EXPECT_TRUE(seen.insert(platform::to_lower(name)).second) << name << " is used twice (ignoring case)";
        const std::string risk = text_of(row, "RiskLevel");
        EXPECT_TRUE(risk.size() == 1 && risk[0] >= '1' && risk[0] <= '5') << name << ": RiskLevel " << risk;
        const std::string added = text_of(row, "DateAdded");
        const std::string modified = text_of(row, "DateModified");
        EXPECT_TRUE(std::regex_match(added, date_shape) && std::regex_match(modified, date_shape))
            << name << ": dates " << added << ", " << modified;
        EXPECT_LE(added, modified) << name << ": modified before it was added";
        const std::string description = text_of(row, "MalwareDescriptions");
        EXPECT_FALSE(platform::trim(description).empty()) << name << ": no description";
        EXPECT_EQ(description.find_first_of("\r\n"), std::string::npos) << name << ": description of several lines";
        for (const auto& [list, prefixes] : std::map<std::string, std::vector<std::string>>{
                 {"RegistryListHKCU", {"HKEY_CURRENT_USER\\"}},
                 {"RegistryListHKLM", {"HKEY_LOCAL_MACHINE\\", "HKEY_CLASSES_ROOT\\"}}}) {
            const std::string text = text_of(row, list.c_str());
            if (text.empty()) {
                continue;
            }
            EXPECT_FALSE(text.ends_with("\r\n")) << name << ": " << list << " ends with CR LF";
            for (std::size_t start = 0; start <= text.size();) {
                const std::size_t end = std::min(text.find("\r\n", start), text.size());
                const std::string line = text.substr(start, end - start);
                bool fits = false;
                for (const std::string& prefix : prefixes) {
                    fits = fits || line.starts_with(prefix);
                }
                EXPECT_TRUE(fits && line.find_first_of("\r\n") == std::string::npos && platform::trim(line) == line)
                    << name << ": " << list << " line '" << line << "'";
                start = end + 2;
            }
        }
    }
}

} // namespace
} // namespace tarvolo::engine
