#pragma once
// Threat definitions as they travel between tools: a JSON list of rows keyed by the store's
// column names (ThreadName, TypeName, RiskLevel, ExistsList, ActionList, ...). The generator
// reads them to plant threats; their scripts pass the engine's definitions lint first, as every
// definition does on its way in.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lab/lab_config.h"

namespace tarvolo::labtool {

struct DefinitionRow
{
    std::string name;        // ThreadName
    std::string type;        // TypeName
    std::string risk;        // RiskLevel, "1".."5"
    std::string exists_list; // detection script
    std::string action_list; // removal script
    std::string registry_hkcu;
    std::string registry_hklm;
    std::string description;
    std::string date_added;
    std::string date_modified;
};

// The whole list or nothing: a malformed row, or one whose scripts the lint finds an error in,
// makes the result false, and the diagnostics name the file, the row (counted from 1) and what is
// wrong with it.
bool parse_definition_rows(std::string_view text, const std::string& file_name, std::vector<DefinitionRow>& out,
                           std::vector<platform::lab::Diagnostic>& diags);
bool load_definition_rows(const std::filesystem::path& file, std::vector<DefinitionRow>& out,
                          std::vector<platform::lab::Diagnostic>& diags);

} // namespace tarvolo::labtool
