#pragma once
// The computers the lint judges removal paths on: an older Windows with "Documents and Settings"
// and a newer 64-bit one with "Users", "ProgramData" and SysWOW64, each with its folders as the
// path variables resolve them. A line refused on either is refused.

#include <span>
#include <string_view>

#include "engine/path_variables.h"

namespace tarvolo::engine::lint {

struct ModelComputer
{
    std::string_view machine;
    PathVariables variables;
    bool is_64bit = false;
};

std::span<const ModelComputer> model_computers();

} // namespace tarvolo::engine::lint
