#include "store/interchange.h"

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/text.h"
#include "store/column_values.h"
#include "store/dates.h"
#include "store/risk_level.h"

namespace tarvolo::store {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

constexpr std::array<std::string_view, 11> kDefinitionKeys = {
    "ThreadName", "TypeName",         "RiskLevel",        "ExistsList",
    "ActionList", "RegistryListHKCU", "RegistryListHKLM", "MalwareDescriptions",
    "DateAdded",  "DateModified",     "UpdateKind"};
constexpr std::array<std::string_view, 6> kCustomKeys = {"ThreadName", "TypeName",   "Descriptions",
                                                         "Action",     "ExistsList", "ActionList"};

// Lines end with CR LF in the store; a bare LF (as JSON files written by hand have) becomes one.
std::string with_crlf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
        }
        out += text[i];
    }
    return out;
}

// Text of the file quoted in a message: control characters escaped, a long text cut.
std::string shown(std::string_view text)
{
    return platform::printable_excerpt(text);
}

// The store keeps "YYYY-MM-DD HH:MM:SS"; files carry the ISO 8601 "T" form.
std::string iso_t_form(std::string text)
{
    if (text.size() == 19 && text[10] == ' ') {
        text[10] = 'T';
    }
    return text;
}

class RowReader
{
public:
    RowReader(const Json& row, std::size_t index, std::vector<ImportProblem>& problems)
        : m_row(row), m_index(index), m_problems(problems)
    {
        if (const auto it = row.find("ThreadName"); it != row.end() && it->is_string()) {
            m_name = it->get<std::string>();
        }
    }

    const std::string& name() const { return m_name; }

    void problem(std::string text) { m_problems.push_back({m_index, m_name, std::move(text)}); }

    // A one-line text; `required` ones must be present and not empty.
    std::string line(std::string_view key, bool required)
    {
        const auto it = m_row.find(std::string(key));
        if (it == m_row.end() || it->is_null()) {
            if (required) {
                problem(std::string(key) + " is missing");
            }
            return {};
        }
        if (!it->is_string()) {
            problem(std::string(key) + " must be a text");
            return {};
        }
        std::string text = it->get<std::string>();
        if (text.find_first_of("\r\n") != std::string::npos) {
            problem(std::string(key) + " must be one line");
        }
        no_nul(key, text);
        if (required && text.empty()) {
            problem(std::string(key) + " is empty");
        }
        return text;
    }

    // A multi-line text: one string, or a list of lines.
    std::string lines(std::string_view key)
    {
        const auto it = m_row.find(std::string(key));
        if (it == m_row.end() || it->is_null()) {
            return {};
        }
        if (it->is_string()) {
            return no_nul(key, with_crlf(it->get<std::string>()));
        }
        if (it->is_array()) {
            std::string text;
            for (const auto& line : *it) {
                if (!line.is_string()) {
                    problem(std::string(key) + " must be a text or a list of texts");
                    return {};
                }
                text += line.get<std::string>() + "\r\n";
            }
            return no_nul(key, std::move(text));
        }
        problem(std::string(key) + " must be a text or a list of texts");
        return {};
    }

    // "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS"; missing: `fallback`.
    std::string date_time(std::string_view key, const std::string& fallback)
    {
        std::string text = line(key, false);
        if (text.empty()) {
            return fallback;
        }
        if (text.size() == 10 && detail::is_iso_date(text)) {
            return text + " 00:00:00";
        }
        if (text.size() == 19 && text[10] == 'T') {
            text[10] = ' ';
        }
        if (!detail::is_iso_date_time(text)) {
            problem(std::string(key) + " \"" + shown(text) + "\" is not a date YYYY-MM-DD or YYYY-MM-DD HH:MM:SS");
        }
        return text;
    }

    void unknown_keys(std::span<const std::string_view> known)
    {
        for (const auto& [key, value] : m_row.items()) {
            bool found = false;
            for (const auto k : known) {
                found = found || k == key;
            }
            if (!found) {
                problem("unknown key \"" + shown(key) + "\"");
            }
        }
    }

private:
    // "\u0000" in a text would cut it short wherever it is read as a C string.
    std::string no_nul(std::string_view key, std::string text)
    {
        if (text.find('\0') != std::string::npos) {
            problem(std::string(key) + " holds a NUL character");
        }
        return text;
    }

    const Json& m_row;
    std::size_t m_index;
    std::vector<ImportProblem>& m_problems;
    std::string m_name;
};

Definition read_definition(RowReader& reader, DefinitionSet set, const std::string& now)
{
    Definition d;
    d.ThreadName = reader.line("ThreadName", true);
    d.TypeName = reader.line("TypeName", true);
    if (!d.TypeName.empty() && !is_threat_type_name(d.TypeName)) {
        reader.problem("TypeName \"" + shown(d.TypeName) +
                       "\" is not one of ADWARE, SPYWARE, TROJAN, VIRUS, WORM, DIALER, "
                       "TRACKWARE, PEERTOPEER, SPECIAL");
    }
    d.RiskLevel = reader.line("RiskLevel", false);
    if (!d.RiskLevel.empty() && d.RiskLevel != "0" && !is_risk_level(d.RiskLevel)) {
        reader.problem("RiskLevel \"" + shown(d.RiskLevel) + "\" is not 1 to 5 (or 0 / empty for a random level)");
    }
    d.ExistsList = reader.lines("ExistsList");
    d.ActionList = reader.lines("ActionList");
    d.RegistryListHKCU = reader.lines("RegistryListHKCU");
    d.RegistryListHKLM = reader.lines("RegistryListHKLM");
    d.MalwareDescriptions = reader.lines("MalwareDescriptions");
    d.DateAdded = reader.date_time("DateAdded", now);
    d.DateModified = reader.date_time("DateModified", d.DateAdded);
    if (set == DefinitionSet::SignatureUpdate) {
        d.UpdateKind = reader.line("UpdateKind", true);
        if (!d.UpdateKind.empty() && d.UpdateKind != "Add" && d.UpdateKind != "Modify" && d.UpdateKind != "Delete") {
            reader.problem("UpdateKind \"" + shown(d.UpdateKind) + "\" is not Add, Modify or Delete");
        }
        reader.unknown_keys(kDefinitionKeys);
    } else {
        reader.unknown_keys(std::span(kDefinitionKeys).first(kDefinitionKeys.size() - 1));
    }
    return d;
}

CustomDefinition read_custom(RowReader& reader)
{
    CustomDefinition d;
    d.ThreadName = reader.line("ThreadName", true);
    const std::string type = reader.line("TypeName", false);
    if (!type.empty() && type != kCustomTypeName) {
        reader.problem("TypeName \"" + shown(type) + "\" must be CUSTOM for a custom definition");
    }
    d.Descriptions = reader.lines("Descriptions");
    d.Action = reader.line("Action", false);
    d.ExistsList = reader.lines("ExistsList");
    d.ActionList = reader.lines("ActionList");
    reader.unknown_keys(kCustomKeys);
    return d;
}

} // namespace

ParsedDefinitions parse_definitions(DefinitionSet set, std::string_view json_text)
{
    ParsedDefinitions parsed;
    // The JSON reader takes a NUL byte for the end of the text: everything after it would be
    // dropped without a word.
    if (const auto nul = json_text.find('\0'); nul != std::string_view::npos) {
        parsed.error = "holds a NUL byte at offset " + std::to_string(nul) + "; a definitions file is text";
        return parsed;
    }
    Json document;
    try {
        document = Json::parse(json_text.begin(), json_text.end());
    } catch (const Json::exception& e) {
        // e.what() names the byte where the text stopped being JSON.
        parsed.error = std::string("is not valid JSON: ") + e.what();
        return parsed;
    }
    if (!document.is_array()) {
        parsed.error = "must hold a JSON list of definitions";
        return parsed;
    }
    const std::string now = iso_date_time(std::chrono::system_clock::now());
    std::set<std::string> names;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const Json& row = document[i];
        if (!row.is_object()) {
            parsed.problems.push_back({i, "", "is not an object"});
            continue;
        }
        RowReader reader(row, i, parsed.problems);
        if (set == DefinitionSet::Custom) {
            parsed.custom.push_back(read_custom(reader));
            continue;
        }
        Definition definition = read_definition(reader, set, now);
        if (!definition.ThreadName.empty() && !names.insert(definition.ThreadName).second) {
            reader.problem("ThreadName appears more than once in the list");
        }
        parsed.definitions.push_back(std::move(definition));
    }
    return parsed;
}

ImportReport import_definitions(Session& session, DefinitionSet set, std::string_view json_text,
                                std::string_view source, const DefinitionLinter& linter)
{
    ParsedDefinitions parsed = parse_definitions(set, json_text);
    ImportReport report;
    report.source = std::string(source);
    report.error = std::move(parsed.error);
    report.problems = std::move(parsed.problems);
    if (!report.error.empty()) {
        return report;
    }
    if (!report.problems.empty()) {
        // The scripts are judged too, so that one pass shows everything that keeps the file out.
        if (set == DefinitionSet::Custom) {
            check_custom_definitions(parsed.custom, linter, report);
        } else {
            check_definitions(parsed.definitions, linter, report);
        }
        return report;
    }
    ImportReport entered = set == DefinitionSet::Custom
                               ? enter_custom_definitions(session, parsed.custom, linter, source)
                               : enter_definitions(session, set, parsed.definitions, linter, source);
    return entered;
}

std::string read_definitions_file(const std::filesystem::path& file, std::string& error)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot be read";
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        error = "cannot be read";
        return {};
    }
    return text.str();
}

ImportReport import_definitions_file(Session& session, DefinitionSet set, const std::filesystem::path& file,
                                     const DefinitionLinter& linter)
{
    std::string error;
    const std::string text = read_definitions_file(file, error);
    if (!error.empty()) {
        ImportReport report;
        report.source = file.string();
        report.error = std::move(error);
        return report;
    }
    return import_definitions(session, set, text, file.string(), linter);
}

StoreResult<std::string> export_definitions(Session& session, DefinitionSet set)
{
    OrderedJson list = OrderedJson::array();
    StoreStatus status;
    if (set == DefinitionSet::Custom) {
        status = for_each_custom(session, [&](const CustomDefinition& d) {
            list.push_back(OrderedJson{{"ThreadName", d.ThreadName},
                                       {"TypeName", d.TypeName},
                                       {"Descriptions", d.Descriptions},
                                       {"Action", d.Action},
                                       {"ExistsList", d.ExistsList},
                                       {"ActionList", d.ActionList}});
            return true;
        });
    } else {
        status = for_each_definition(session, set, ScanFilter{}, [&](const Definition& d) {
            OrderedJson row{{"ThreadName", d.ThreadName},
                            {"TypeName", d.TypeName},
                            {"RiskLevel", d.RiskLevel},
                            {"ExistsList", d.ExistsList},
                            {"ActionList", d.ActionList},
                            {"RegistryListHKCU", d.RegistryListHKCU},
                            {"RegistryListHKLM", d.RegistryListHKLM},
                            {"MalwareDescriptions", d.MalwareDescriptions},
                            {"DateAdded", iso_t_form(d.DateAdded)},
                            {"DateModified", iso_t_form(d.DateModified)}};
            if (set == DefinitionSet::SignatureUpdate) {
                row["UpdateKind"] = d.UpdateKind;
            }
            list.push_back(std::move(row));
            return true;
        });
    }
    if (!status.ok()) {
        return status;
    }
    // Invalid UTF-8 in a stored text becomes U+FFFD rather than failing the whole export.
    return list.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n";
}

} // namespace tarvolo::store
