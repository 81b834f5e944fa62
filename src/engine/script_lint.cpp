#include "engine/script_lint.h"

#include "engine/lint/lint_line.h"
#include "engine/lint/lint_removal.h"
#include "engine/script_templates.h"
#include "platform/text.h"

namespace tarvolo::engine {

namespace {

using lint::Finding;
using lint::LintLine;

struct NumberedLine
{
    std::size_t number = 0;
    LintLine line;
};

// One line as the engine splits scripts (at CR LF, LF or CR), with the break that ended it.
struct SplitLine
{
    std::string_view text;
    std::string_view end; // "\r\n", "\n", "\r", or empty for the last line
};

std::vector<SplitLine> split_lines(std::string_view text)
{
    std::vector<SplitLine> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\r' && text[i] != '\n') {
            ++i;
            continue;
        }
        const std::size_t length = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        lines.push_back({text.substr(start, i - start), text.substr(i, length)});
        i += length;
        start = i;
    }
    if (start < text.size()) {
        lines.push_back({text.substr(start), {}});
    }
    return lines;
}

class DefinitionLint
{
public:
    explicit DefinitionLint(std::string_view name) : m_name(name) {}

    std::vector<NumberedLine> script(ScriptField field, std::string_view text);
    void removal_safety(const std::vector<NumberedLine>& detection, const std::vector<NumberedLine>& removal);
    std::vector<LintProblem> take() { return std::move(m_problems); }

private:
    void add(ScriptField field, std::size_t line, Finding finding)
    {
        m_problems.push_back({m_name, field, line, std::move(finding.what), finding.severity});
    }
    // The lines of a script, reporting the layout the definition files keep as warnings.
    std::vector<SplitLine> layout(ScriptField field, std::string_view text);

    std::string m_name;
    std::vector<LintProblem> m_problems;
};

std::vector<SplitLine> DefinitionLint::layout(ScriptField field, std::string_view text)
{
    std::vector<SplitLine> lines = split_lines(text);
    if (!lines.empty() && !lines.back().end.empty()) {
        add(field, 0, lint::warning(lines.back().end == "\r\n" ? "ends with CR LF" : "ends with a line break"));
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const SplitLine& line = lines[i];
        const bool last = i + 1 == lines.size();
        if (!line.end.empty() && line.end != "\r\n" && !last) {
            add(field, i + 1, lint::warning("bare CR or LF (lines are separated by CR LF)"));
        } else if (line.text.empty()) {
            add(field, i + 1, lint::warning("empty line"));
        } else if (platform::trim(line.text).size() != line.text.size()) {
            add(field, i + 1, lint::warning("blank at the start or end of the line"));
        }
    }
    return lines;
}

std::vector<NumberedLine> DefinitionLint::script(ScriptField field, std::string_view text)
{
    const std::vector<SplitLine> lines = layout(field, text);
    if (lines.empty()) {
        add(field, 0, lint::warning("is empty"));
    }
    std::vector<NumberedLine> parsed;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text.empty()) {
            continue;
        }
        std::vector<Finding> problems;
        if (const auto placeholder = find_placeholder(lines[i].text)) {
            // A template's blank is never filled by chance: the line would act on the wrong place.
            add(field, i + 1, lint::error("still holds the template placeholder " + std::string(*placeholder)));
            continue;
        }
        auto line = lint::parse_lint_line(lines[i].text, field == ScriptField::ExistsList, problems);
        for (Finding& problem : problems) {
            add(field, i + 1, std::move(problem));
        }
        if (line) {
            parsed.push_back({i + 1, std::move(*line)});
        }
    }
    return parsed;
}

void DefinitionLint::removal_safety(const std::vector<NumberedLine>& detection,
                                    const std::vector<NumberedLine>& removal)
{
    lint::Established established;
    for (const NumberedLine& line : detection) {
        lint::establish(established, line.line);
    }
    for (std::size_t i = 0; i < removal.size(); ++i) {
        lint::NameSet later_kills;
        for (std::size_t j = i + 1; j < removal.size(); ++j) {
            if (removal[j].line.removal == RemovalKind::KillProcess) {
                later_kills.insert(removal[j].line.first);
            }
        }
        for (Finding& problem : lint::check_removal(removal[i].line, established, later_kills)) {
            add(ScriptField::ActionList, removal[i].number, std::move(problem));
        }
    }
}

} // namespace

std::string_view script_field_name(ScriptField field)
{
    return field == ScriptField::ExistsList ? "ExistsList" : "ActionList";
}

std::string_view severity_name(LintSeverity severity)
{
    return severity == LintSeverity::Error ? "error" : "warning";
}

std::string LintProblem::place_text() const
{
    std::string out(script_field_name(field));
    if (line != 0) {
        out += " line " + std::to_string(line) + ":";
    }
    return out + " " + what;
}

std::string LintProblem::text() const
{
    return definition + ": " + place_text();
}

std::ostream& operator<<(std::ostream& out, const LintProblem& problem)
{
    return out << problem.text();
}

std::vector<LintProblem> lint_definition(std::string_view name, std::string_view exists_list,
                                         std::string_view action_list)
{
    DefinitionLint lint(name);
    const auto detection = lint.script(ScriptField::ExistsList, exists_list);
    const auto removal = lint.script(ScriptField::ActionList, action_list);
    lint.removal_safety(detection, removal);
    return lint.take();
}

bool has_errors(std::span<const LintProblem> problems)
{
    for (const LintProblem& problem : problems) {
        if (problem.severity == LintSeverity::Error) {
            return true;
        }
    }
    return false;
}

std::vector<store::LintFinding> DefinitionChecker::check(std::string_view name, std::string_view exists_list,
                                                         std::string_view action_list) const
{
    std::vector<store::LintFinding> findings;
    for (const LintProblem& problem : lint_definition(name, exists_list, action_list)) {
        findings.push_back({problem.severity == LintSeverity::Error, problem.place_text()});
    }
    return findings;
}

const DefinitionChecker& definition_checker()
{
    static const DefinitionChecker checker;
    return checker;
}

} // namespace tarvolo::engine
