#pragma once
// The interchange form of definitions: a JSON list of objects whose keys are the store's column
// names. Built-in and update sets use ThreadName, TypeName, RiskLevel, ExistsList, ActionList,
// RegistryListHKCU, RegistryListHKLM, MalwareDescriptions, DateAdded, DateModified (update
// sets also UpdateKind); custom definitions ThreadName, TypeName ("CUSTOM"), Descriptions,
// Action, ExistsList, ActionList.
//
// Dates are "YYYY-MM-DDTHH:MM:SS" (a space for the "T", or a date alone, read as well).
// Scripts and descriptions are texts whose lines end with CR LF; a list of lines is accepted
// too, and bare LF line ends are taken as CR LF. Import is all or nothing: every row is checked
// first (its form here, its scripts by the definition checker of definition_entry.h), and one bad
// row (reported with its index and name) keeps the whole file out.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "store/definition_entry.h"
#include "store/definition_lint.h"
#include "store/definitions.h"
#include "store/session.h"
#include "store/store_status.h"

namespace tarvolo::store {

struct ParsedDefinitions
{
    std::vector<Definition> definitions;  // built-in and update sets
    std::vector<CustomDefinition> custom; // custom set
    std::vector<ImportProblem> problems;  // row problems
    std::string error;                    // the file as a whole is not a definitions list
    bool ok() const { return error.empty() && problems.empty(); }
};

// Checks the form of the rows and converts them without touching the store (the scripts are the
// checker's business).
ParsedDefinitions parse_definitions(DefinitionSet set, std::string_view json_text);
// The text of a file; an empty text and `error` set when it cannot be read.
std::string read_definitions_file(const std::filesystem::path& file, std::string& error);

// Parses, then enters the rows through enter_definitions(): built-in and update definitions
// replace those of the same name; custom ones are appended (the custom set allows a name twice).
ImportReport import_definitions(Session& session, DefinitionSet set, std::string_view json_text,
                                std::string_view source, const DefinitionLinter& linter);
ImportReport import_definitions_file(Session& session, DefinitionSet set, const std::filesystem::path& file,
                                     const DefinitionLinter& linter);

// The whole set as interchange JSON (built-in and update sets in name order, custom in stored order).
StoreResult<std::string> export_definitions(Session& session, DefinitionSet set);

} // namespace tarvolo::store
