/*
 * Reads threat definition rows from JSON text. parse_definition_rows parses the text, checks that
 * it is a list of objects, and reads each known field through text_field. It then checks the name,
 * the type, the risk level and the lint result of the scripts, stopping at the first row that
 * fails. load_definition_rows only reads the file whole and hands it on. Rows are gathered apart
 * from `out`, which is replaced only once every row has passed, so a failure leaves it as it was.
 */
#include "labtool/definition_rows.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/script_lint.h"
#include "platform/text.h"

namespace tarvolo::labtool {

using nlohmann::json;
using platform::lab::Diagnostic;

namespace {

const std::vector<std::string>& type_names()
{
    // The accepted TypeName values, compared exactly and with case.
    static const std::vector<std::string> names = {"ADWARE", "SPYWARE",   "TROJAN",     "VIRUS",  "WORM",
                                                   "DIALER", "TRACKWARE", "PEERTOPEER", "SPECIAL"};
    return names;
}

// A field that is absent or null reads as empty; anything but a string (or, for RiskLevel, a whole
// number) is an error.
bool text_field(const json& row, const char* key, std::string& out, std::string& error)
{
    const auto it = row.find(key);
    if (it == row.end() || it->is_null()) {
        return true;
    }
    if (it->is_string()) {
        out = it->get<std::string>();
        return true;
    }
    // RiskLevel may be given as a JSON number, so 3 becomes "3"; any other key given a number is
    // refused.
    if (it->is_number_integer() && std::string_view(key) == "RiskLevel") {
        out = std::to_string(it->get<long long>());
        return true;
    }
    error = std::string("\"") + key + "\" must be a text, not " + it->type_name();
    return false;
}

} // namespace

bool parse_definition_rows(std::string_view text, const std::string& file_name, std::vector<DefinitionRow>& out,
                           std::vector<Diagnostic>& diags)
{
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // The library's message begins with a bracketed exception id, and everything up to and
        // including "] " is cut off.
        if (const auto pos = what.find("] "); pos != std::string::npos) {
            what = what.substr(pos + 2);
        }
        int line = 1;
        for (std::size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
            line += text[i] == '\n' ? 1 : 0;
        }
        diags.push_back({file_name, line, "invalid JSON: " + what});
        return false;
    }
    if (!root.is_array()) {
        diags.push_back({file_name, 1, "must hold a JSON list of definition rows"});
        return false;
    }
    std::vector<DefinitionRow> rows;
    std::size_t index = 0;
    for (const auto& item : root) {
        ++index;
        const std::string where = "row " + std::to_string(index);
        if (!item.is_object()) {
            diags.push_back({file_name, 0, where + ": a definition row must be a JSON object"});
            return false;
        }
        DefinitionRow row;
        std::string error;
        // The && chain stops at the first field that fails, so `error` holds that field's message.
        const bool fields_ok =
            text_field(item, "ThreadName", row.name, error) && text_field(item, "TypeName", row.type, error) &&
            text_field(item, "RiskLevel", row.risk, error) && text_field(item, "ExistsList", row.exists_list, error) &&
            text_field(item, "ActionList", row.action_list, error) &&
            text_field(item, "RegistryListHKCU", row.registry_hkcu, error) &&
            text_field(item, "RegistryListHKLM", row.registry_hklm, error) &&
            text_field(item, "MalwareDescriptions", row.description, error) &&
            text_field(item, "DateAdded", row.date_added, error) &&
            text_field(item, "DateModified", row.date_modified, error);
        if (!fields_ok) {
            diags.push_back({file_name, 0, where + ": " + error});
            return false;
        }
        if (row.name.empty()) {
            diags.push_back({file_name, 0, where + ": \"ThreadName\" is missing or empty"});
            return false;
        }
        const std::string named = where + " (" + row.name + ")";
        bool known_type = false;
        for (const auto& t : type_names()) {
            known_type = known_type || t == row.type;
        }
        if (!known_type) {
            diags.push_back({file_name, 0, named + ": unknown TypeName \"" + row.type + "\""});
            return false;
        }
        // Exactly one digit from 1 to 5 is accepted; "10" or "0" is refused.
        if (row.risk.size() != 1 || row.risk[0] < '1' || row.risk[0] > '5') {
            diags.push_back({file_name, 0, named + ": RiskLevel must be \"1\" to \"5\", not \"" + row.risk + "\""});
            return false;
        }
        const auto problems = engine::lint_definition(row.name, row.exists_list, row.action_list);
        for (const engine::LintProblem& problem : problems) {
            // Only lint errors reject the row; problems of any other severity are passed over
            // without a diagnostic.
            if (problem.severity == engine::LintSeverity::Error) {
                diags.push_back({file_name, 0, named + ": " + problem.place_text()});
                return false;
            }
        }
        rows.push_back(std::move(row));
    }
    out = std::move(rows);
    return true;
}

bool load_definition_rows(const std::filesystem::path& file, std::vector<DefinitionRow>& out,
                          std::vector<Diagnostic>& diags)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // The path text names the file in the diagnostic; nothing is parsed and `out` is left as
        // it was.
        diags.push_back({file.string(), 0, "cannot be read"});
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return parse_definition_rows(buffer.str(), file.string(), out, diags);
}

} // namespace tarvolo::labtool
