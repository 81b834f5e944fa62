#include "engine/lint/lint_line.h"

#include <algorithm>
#include <span>

#include "platform/text.h"

namespace tarvolo::engine::lint {

namespace {

Shape shape_of(DetectionKind kind)
{
    switch (kind) {
    case DetectionKind::RegKeyExists:
        return Shape::Key;
    case DetectionKind::RegValueExists:
        return Shape::KeyValue;
    case DetectionKind::RegStringData:
    case DetectionKind::RegValueWithData:
        return Shape::KeyValueData;
    case DetectionKind::AppInUninstall:
        return Shape::App;
    case DetectionKind::Md5File:
    case DetectionKind::FileVersion:
        return Shape::FileCheck;
    default:
        return Shape::Path;
    }
}

Shape shape_of(RemovalKind kind)
{
    switch (kind) {
    case RemovalKind::DeleteKey:
    case RemovalKind::AddKey:
        return Shape::Key;
    case RemovalKind::DeleteValue:
        return Shape::KeyValue;
    case RemovalKind::AddStringValue:
    case RemovalKind::AddExpandValue:
    case RemovalKind::AddDwordValue:
    case RemovalKind::DeleteValueWithData:
        return Shape::KeyValueData;
    case RemovalKind::KillProcess:
        return Shape::Process;
    case RemovalKind::DeleteService:
        return Shape::Service;
    case RemovalKind::Reboot:
    case RemovalKind::Shutdown:
        return Shape::SecondsMessage;
    default:
        return Shape::Path;
    }
}

std::string quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

std::optional<std::string_view> detection_tag_at_start(std::string_view line)
{
    for (const DetectionTag& entry : detection_tags()) {
        if (line.starts_with(entry.tag)) {
            return entry.tag;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> removal_tag_at_start(std::string_view line)
{
    for (const RemovalTag& entry : removal_tags()) {
        if (line.starts_with(entry.tag)) {
            return entry.tag;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> any_tag_inside(std::string_view text)
{
    for (const DetectionTag& entry : detection_tags()) {
        if (text.find(entry.tag) != std::string_view::npos) {
            return entry.tag;
        }
    }
    for (const RemovalTag& entry : removal_tags()) {
        if (text.find(entry.tag) != std::string_view::npos) {
            return entry.tag;
        }
    }
    return std::nullopt;
}

std::size_t count_of(std::string_view text, std::string_view marker)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + marker.size())) {
        ++count;
    }
    return count;
}

// The marker must occur once and be followed by "=".
Problem check_marker(std::string_view text, std::string_view marker)
{
    const std::size_t count = count_of(text, marker);
    if (count == 0) {
        return error("missing " + std::string(marker) + "=");
    }
    if (count > 1) {
        return error(std::string(marker) + " occurs more than once");
    }
    const std::size_t after = text.find(marker) + marker.size();
    if (after >= text.size() || text[after] != '=') {
        return error(std::string(marker) + " is not followed by '='");
    }
    return std::nullopt;
}

bool is_decimal(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool is_md5_digest(std::string_view text)
{
    return text.size() == 32 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// One to four dot-separated numbers of 0 to 65535, as a version resource holds them.
bool is_file_version(std::string_view text)
{
    std::size_t parts = 0;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        const auto number = parse_decimal(part);
        if (!is_decimal(part) || !number || *number > 0xFFFF || ++parts > 4) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// The first problem of each argument the tag takes.
void check_arguments(const LintLine& line, std::vector<Finding>& problems)
{
    auto add = [&](Problem problem) {
        if (problem) {
            problems.push_back(std::move(*problem));
        }
    };
    switch (line.shape) {
    case Shape::Path:
        add(lint::check_path(line.first,
                             line.detection == DetectionKind::FileExists || line.removal == RemovalKind::DeleteFile));
        return;
    case Shape::Key:
        add(lint::check_key(line.first));
        return;
    case Shape::Process:
        if (auto problem = lint::check_bare_name(line.first, "process")) {
            add(std::move(problem));
        } else if (line.first.find('.') == std::string::npos) {
            add(warning("process name " + quoted(line.first) + " has no extension"));
        }
        return;
    case Shape::Service:
        add(lint::check_bare_name(line.first, "service"));
        return;
    case Shape::App:
        if (line.first.empty()) {
            add(error("empty display name"));
        }
        return;
    case Shape::SecondsMessage:
        if (!is_decimal(line.first)) {
            add(error("seconds " + quoted(line.first) + " is not a decimal number"));
        }
        if (line.second.empty()) {
            add(warning("empty message"));
        }
        return;
    case Shape::FileCheck:
        add(lint::check_path(line.first, false));
        if (line.detection == DetectionKind::Md5File && !is_md5_digest(line.second)) {
            add(error("MD5 digest " + quoted(line.second) + " is not 32 hexadecimal digits"));
        }
        if (line.detection == DetectionKind::FileVersion && !is_file_version(line.second)) {
            add(error("file version " + quoted(line.second) + " is not one to four numbers joined by '.'"));
        }
        return;
    case Shape::KeyValue:
    case Shape::KeyValueData:
        break;
    }
    add(lint::check_key(line.first));
    if (line.second.empty()) {
        add(error("empty value name (the engine cannot test or remove a key's default value)"));
    } else if (platform::trim(line.second).size() != line.second.size()) {
        add(warning("value name " + quoted(line.second) + " has a blank at its start or end"));
    }
    if (line.shape != Shape::KeyValueData) {
        return;
    }
    const bool adds = line.removal == RemovalKind::AddStringValue || line.removal == RemovalKind::AddExpandValue ||
                      line.removal == RemovalKind::AddDwordValue;
    if (line.removal == RemovalKind::AddDwordValue && !is_decimal(line.third)) {
        add(error("dword data " + quoted(line.third) + " is not a decimal number"));
    } else if (!adds && line.third.empty()) {
        add(error("empty data"));
    } else if (line.detection == DetectionKind::RegValueWithData || line.removal == RemovalKind::DeleteValueWithData) {
        add(lint::check_pattern(line.third));
    }
}

bool any_error(std::span<const Finding> problems, std::size_t from)
{
    for (std::size_t i = from; i < problems.size(); ++i) {
        if (problems[i].severity == LintSeverity::Error) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<LintLine> parse_lint_line(std::string_view text, bool detection, std::vector<Finding>& problems)
{
    const std::size_t first_problem = problems.size();
    const auto tag = detection ? detection_tag_at_start(text) : removal_tag_at_start(text);
    if (!tag) {
        const auto other = detection ? removal_tag_at_start(text) : detection_tag_at_start(text);
        problems.push_back(error(other ? std::string(*other) + " belongs to the other script"
                                       : std::string("does not start with a known tag")));
        return std::nullopt;
    }
    std::string_view rest = text.substr(tag->size());
    if (!rest.starts_with('=')) {
        problems.push_back(error(std::string(*tag) + " is not followed by '='"));
        return std::nullopt;
    }
    rest.remove_prefix(1);
    if (const auto inside = any_tag_inside(rest)) {
        problems.push_back(
            error(std::string(*inside) + " occurs inside the arguments (the engine finds tags anywhere)"));
        return std::nullopt;
    }

    LintLine line;
    line.tag = *tag;
    if (detection) {
        DetectionLine parsed = parse_detection_line(text);
        line.detection = parsed.kind;
        line.root = parsed.root;
        line.shape = shape_of(parsed.kind);
        line.first = std::move(parsed.target);
        line.second = std::move(parsed.value_name);
        line.third = std::move(parsed.data);
    } else {
        RemovalLine parsed = parse_removal_line(text);
        line.removal = parsed.kind;
        line.root = parsed.root;
        line.shape = shape_of(parsed.kind);
        line.first = std::move(parsed.target);
        line.second = std::move(parsed.value_name);
        line.third = std::move(parsed.data);
    }

    const bool needs_value = line.shape == Shape::KeyValue || line.shape == Shape::KeyValueData ||
                             line.shape == Shape::App || line.shape == Shape::SecondsMessage ||
                             line.shape == Shape::FileCheck;
    const bool needs_data = line.shape == Shape::KeyValueData;
    if (!needs_value && rest.find(ValueMarker) != std::string_view::npos) {
        problems.push_back(error(std::string(*tag) + " takes no [VALUE]"));
    }
    if (!needs_data && rest.find(DataMarker) != std::string_view::npos) {
        problems.push_back(error(std::string(*tag) + " takes no [DATA]"));
    }
    if (any_error(problems, first_problem)) {
        return std::nullopt;
    }
    if (needs_value) {
        Problem problem = check_marker(rest, ValueMarker);
        if (!problem && needs_data) {
            problem = check_marker(rest.substr(rest.find(ValueMarker) + ValueMarker.size() + 1), DataMarker);
        }
        if (problem) {
            problems.push_back(std::move(*problem));
            return std::nullopt;
        }
    }
    check_arguments(line, problems);
    if (any_error(problems, first_problem)) {
        return std::nullopt;
    }
    return line;
}

} // namespace tarvolo::engine::lint
