// Definitions in their JSON interchange form (imports of built-in, custom and update sets): real
// definitions changed in a few places, every script run through the engine's line grammar.
#include <vector>

#include "engine/lint_line.h"
#include "fuzz_support.h"
#include "script_words.h"
#include "store/interchange.h"

using namespace tarvolo;
using nlohmann::json;

namespace {

// Field names, type names, risk levels, actions, date-shaped strings, line endings, two script
// lines and escaped-NUL text. text_piece can insert any of them into keys and values, or use one
// in place of a key or value.
constexpr std::string_view kWords[] = {"ThreadName",
                                       "TypeName",
                                       "RiskLevel",
                                       "ExistsList",
                                       "ActionList",
                                       "UpdateKind",
                                       "DateAdded",
                                       "Descriptions",
                                       "Action",
                                       "ADWARE",
                                       "TROJAN",
                                       "CUSTOM",
                                       "SPECIAL",
                                       "0",
                                       "3",
                                       "5",
                                       "7",
                                       "Add",
                                       "Modify",
                                       "Delete",
                                       "2024-02-30",
                                       "2024-01-02T03:04:05",
                                       "\r\n",
                                       "\n",
                                       "[EXISTS_FILE]=%win%\\x.exe",
                                       "[FILE_DEL]=%win%\\x.exe",
                                       "\\u0000"};

// The engine's grammar for each line, as an import with the lint switched on uses it.
class LineLinter final : public store::DefinitionLinter
{
public:
    // Splits the script at CRLF and lints each piece. The loop runs while pos <= size, so an empty
    // script, or one that ends in CRLF, still has an empty last line linted. For example, "a\r\nb"
    // lints "a", then "b", and pos ends at size + 2.
    std::vector<std::string> check(store::ScriptKind kind, std::string_view script) const override
    {
        std::vector<std::string> problems;
        std::size_t pos = 0;
        while (pos <= script.size()) {
            const std::size_t end = std::min(script.find("\r\n", pos), script.size());
            (void)engine::lint::parse_lint_line(script.substr(pos, end - pos), kind == store::ScriptKind::Detection,
                                                problems);
            pos = end + 2;
        }
        return problems;
    }
};

const std::vector<json>& samples()
{
    // The rows are built once per process. They are every seventh entry of the built-in
    // definitions, at most 24 of them.
    static const std::vector<json> rows = [] {
        std::vector<json> out;
        const json all = json::parse(fuzz::source_file("data/definitions/builtin.json"), nullptr, false);
        if (all.is_array()) {
            for (std::size_t i = 0; i < all.size() && out.size() < 24; i += 7) {
                out.push_back(all[i]);
            }
        }
        // If the file is missing or is not an array, one minimal row is used instead. samples() is
        // then never empty, so the index range size - 1 below stays valid.
        if (out.empty()) {
            out.push_back(json::object({{"ThreadName", "T"}, {"TypeName", "ADWARE"}, {"RiskLevel", "3"}}));
        }
        return out;
    }();
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    // The three values 0 to 2 are taken to be the definition sets, in the enum's order.
    const auto set = static_cast<store::DefinitionSet>(data.ConsumeIntegralInRange<int>(0, 2));
    const bool lint = data.ConsumeBool();
    std::string text;
    // One input in eight is passed as raw bytes. The others are built from sample rows, so they
    // get past the JSON reader.
    if (data.ConsumeIntegralInRange<int>(0, 7) == 7) {
        text = data.ConsumeRemainingBytesAsString();
    } else {
        json list = json::array();
        // Zero rows gives an empty array, which still goes through mutation and parsing.
        const int rows = data.ConsumeIntegralInRange<int>(0, 3);
        for (int i = 0; i < rows; ++i) {
            json row = samples()[data.ConsumeIntegralInRange<std::size_t>(0, samples().size() - 1)];
            // Custom rows keep only the name, description and script fields, with a fixed type and
            // action.
            if (set == store::DefinitionSet::Custom) {
                row = json::object({{"ThreadName", row.value("ThreadName", "")},
                                    {"TypeName", "CUSTOM"},
                                    {"Descriptions", row.value("MalwareDescriptions", "")},
                                    {"Action", "FileExist"},
                                    {"ExistsList", row.value("ExistsList", "")},
                                    {"ActionList", row.value("ActionList", "")}});
            } else if (set == store::DefinitionSet::SignatureUpdate) {
                // Update rows also need a kind of change. "Add" is set here, and the mutator may
                // later replace it.
                row["UpdateKind"] = "Add";
            }
            list.push_back(std::move(row));
        }
        text = fuzz::json_text(fuzz::mutate_json(std::move(list), data, kWords));
    }
    const LineLinter linter;
    const store::ParsedDefinitions parsed = store::parse_definitions(set, text, lint ? &linter : nullptr);
    // A run counts as past the first check when parsing reported no error.
    fuzz::count_run(parsed.error.empty());
    if (parsed.ok()) {
        for (const auto& d : parsed.definitions) {
            // No accepted definition may hold a NUL character in its name, its scripts or its
            // description.
            for (const std::string* field : {&d.ThreadName, &d.ExistsList, &d.ActionList, &d.MalwareDescriptions}) {
                if (field->find('\0') != std::string::npos) {
                    fuzz::fail("an accepted definition holds a NUL character", d.ThreadName);
                }
            }
        }
    }
    return 0;
}
