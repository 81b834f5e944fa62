#pragma once
// One script line read strictly against its grammar for the definitions lint: the tag at the start,
// "=", no other tag anywhere, each marker once and followed by "=", and the arguments the tag needs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/detection_line.h"
#include "engine/lint/lint_arguments.h"
#include "engine/removal_line.h"

namespace tarvolo::engine::lint {

// What a tag's arguments are, as far as checking them goes.
enum class Shape
{
    Path,
    Key,
    KeyValue,
    KeyValueData,
    App,
    Process,
    Service,
    SecondsMessage,
    FileCheck, // path[VALUE]=digest or version
};

struct LintLine
{
    std::string_view tag;
    Shape shape = Shape::Path;
    RegistryRoot root = RegistryRoot::None;
    DetectionKind detection = DetectionKind::Unknown;
    RemovalKind removal = RemovalKind::Unknown;
    std::string first;
    std::string second;
    std::string third;
};

// The line's arguments when it follows the grammar of its script (detection or removal), with its
// warnings appended to `problems`; nothing when it has an error, which is appended too.
std::optional<LintLine> parse_lint_line(std::string_view text, bool detection, std::vector<Finding>& problems);

} // namespace tarvolo::engine::lint
