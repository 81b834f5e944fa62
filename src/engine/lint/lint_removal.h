#pragma once
// The safety rules of removal scripts for the definitions lint. Errors: a line the removal guard
// refuses on a model computer (a protected place, a path that cannot be judged), and a service
// delete whose tested program is a Windows component. Warnings: a removal of what the detection
// script did not establish as the threat's own, and a process ended only after its file's delete.

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/lint/lint_arguments.h"
#include "engine/lint/lint_line.h"
#include "platform/text.h"

namespace tarvolo::engine::lint {

using NameSet = std::unordered_set<std::string, platform::IHash, platform::IEqual>;

// What a detection script shows to be the threat's own; names compare without case.
struct Established
{
    NameSet files;
    NameSet folders;
    NameSet file_names;
    NameSet keys;   // root and key
    NameSet values; // root, key and value name
    // Service name -> the program file its tested ImagePath names (nothing when it names none).
    std::unordered_map<std::string, std::optional<std::string>, platform::IHash, platform::IEqual> service_images;
};

void establish(Established& found, const LintLine& detection_line);

// The problems of one removal line; `later_kills` are the processes later lines end.
std::vector<Finding> check_removal(const LintLine& line, const Established& established, const NameSet& later_kills);

} // namespace tarvolo::engine::lint
