#include "store/definition_entry.h"

#include <sstream>

#include "platform/text.h"
#include "store/custom_signatures.h"

namespace tarvolo::store {

namespace {

std::string problem_lines(const std::string& source, const std::vector<ImportProblem>& problems, std::string_view lead)
{
    std::ostringstream out;
    const std::string prefix = source.empty() ? std::string() : source + ": ";
    for (const auto& p : problems) {
        out << lead << prefix << "definition " << p.index;
        if (!p.name.empty()) {
            out << " (\"" << platform::printable_excerpt(p.name) << "\")";
        }
        out << ": " << p.text << "\n";
    }
    return out.str();
}

void sort_findings(std::size_t index, const std::string& name, std::vector<LintFinding> findings, ImportReport& report)
{
    for (LintFinding& finding : findings) {
        (finding.error ? report.problems : report.warnings).push_back({index, name, std::move(finding.text)});
    }
}

} // namespace

std::string ImportReport::summary() const
{
    const std::string prefix = source.empty() ? std::string() : source + ": ";
    std::string text = error.empty() ? std::string() : prefix + error + "\n";
    text += problem_lines(source, problems, "");
    if (!status.ok()) {
        text += prefix + status.message() + "\n";
    }
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

std::string ImportReport::warning_summary() const
{
    std::string text = problem_lines(source, warnings, "warning: ");
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

void check_definitions(std::span<const Definition> rows, const DefinitionLinter& linter, ImportReport& report)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        sort_findings(i, rows[i].ThreadName, linter.check(rows[i].ThreadName, rows[i].ExistsList, rows[i].ActionList),
                      report);
    }
}

void check_custom_definitions(std::span<const CustomDefinition> rows, const DefinitionLinter& linter,
                              ImportReport& report)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        sort_findings(i, rows[i].ThreadName, linter.check(rows[i].ThreadName, rows[i].ExistsList, rows[i].ActionList),
                      report);
    }
}

ImportReport enter_definitions(Session& session, DefinitionSet set, std::span<const Definition> rows,
                               const DefinitionLinter& linter, std::string_view source)
{
    ImportReport report;
    report.source = std::string(source);
    if (set == DefinitionSet::Custom) {
        report.status = {StoreErrc::InvalidValue, "custom definitions enter through enter_custom_definitions"};
        return report;
    }
    check_definitions(rows, linter, report);
    if (!report.problems.empty()) {
        return report; // nothing goes in
    }
    std::size_t added = 0;
    std::size_t replaced = 0;
    report.status = session.write_transaction([&]() -> StoreStatus {
        added = 0;
        replaced = 0;
        for (const auto& definition : rows) {
            auto put = put_definition(session, set, definition);
            if (!put.ok()) {
                return put.status();
            }
            ++(*put ? replaced : added);
        }
        return {};
    });
    if (report.status.ok()) {
        report.added = added;
        report.replaced = replaced;
    }
    return report;
}

ImportReport enter_custom_definitions(Session& session, std::span<const CustomDefinition> rows,
                                      const DefinitionLinter& linter, std::string_view source)
{
    ImportReport report;
    report.source = std::string(source);
    check_custom_definitions(rows, linter, report);
    if (!report.problems.empty()) {
        return report;
    }
    std::size_t added = 0;
    report.status = session.write_transaction([&]() -> StoreStatus {
        added = 0;
        for (const auto& definition : rows) {
            if (auto status = add_custom_definition(session, definition); !status.ok()) {
                return status;
            }
            ++added;
        }
        return {};
    });
    if (report.status.ok()) {
        report.added = added;
    }
    return report;
}

ImportReport replace_custom_entry(Session& session, std::size_t position, const CustomDefinition& row,
                                  const DefinitionLinter& linter, std::string_view source)
{
    ImportReport report;
    report.source = std::string(source);
    check_custom_definitions(std::span<const CustomDefinition>(&row, 1), linter, report);
    if (!report.problems.empty()) {
        return report;
    }
    report.status = replace_custom_definition(session, position, row);
    if (report.status.ok()) {
        report.replaced = 1;
    }
    return report;
}

} // namespace tarvolo::store
