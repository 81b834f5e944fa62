#include "dispatch/queue_import.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "dispatch/machine_queue.h"
#include "platform/network.h"
#include "platform/text.h"

namespace tarvolo::dispatch {

namespace {

std::vector<std::string> split_fields(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = line.find(',', pos);
        std::string field = platform::trim(line.substr(pos, comma == std::string_view::npos ? line.npos : comma - pos));
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
            field = field.substr(1, field.size() - 2);
        }
        fields.push_back(std::move(field));
        if (comma == std::string_view::npos) {
            return fields;
        }
        pos = comma + 1;
    }
}

bool is_header(const std::vector<std::string>& fields)
{
    return !fields.empty() && (platform::iequals(fields[0], "name") || platform::iequals(fields[0], "machine") ||
                               platform::iequals(fields[0], "MachineName"));
}

// Names and addresses come back in messages: quoted safely, and never whole when they are huge.
std::string in_quotes(std::string_view text)
{
    return "\"" + platform::printable_excerpt(text) + "\"";
}

void parse_line(std::string_view raw, int number, ImportFormat format, ImportList& out)
{
    // A name that is not text cannot reach a computer, and would spoil every export of the queue.
    if (const auto bad = platform::first_invalid_utf8(raw); bad != std::string_view::npos) {
        out.problems.push_back(
            {number, "byte " + std::to_string(bad + 1) + " of the line is not UTF-8 text: " + in_quotes(raw)});
        return;
    }
    std::string line = platform::trim(raw);
    if (line.empty()) {
        return;
    }
    ImportedName entry;
    entry.line = number;
    if (format == ImportFormat::Text) {
        entry.name = std::move(line);
    } else {
        std::vector<std::string> fields = split_fields(line);
        if (number == 1 && is_header(fields)) {
            return;
        }
        if (fields.size() > 3) {
            out.problems.push_back({number, "more than three fields (name,domain,ip)"});
            return;
        }
        entry.name = fields[0];
        if (fields.size() > 1) {
            entry.domain = fields[1];
        }
        if (fields.size() > 2) {
            entry.ip = fields[2];
        }
    }
    if (const auto problem = computer_name_problem(entry.name)) {
        out.problems.push_back({number, *problem + " (" + in_quotes(entry.name) + ")"});
        return;
    }
    if (const auto problem = domain_name_problem(entry.domain)) {
        out.problems.push_back({number, *problem + " (" + in_quotes(entry.domain) + ")"});
        return;
    }
    if (!entry.ip.empty() && !platform::ipv4_from_text(entry.ip)) {
        out.problems.push_back({number, in_quotes(entry.ip) + " is not a dotted IPv4 address"});
        return;
    }
    out.names.push_back(std::move(entry));
}

} // namespace

ImportList parse_import_text(std::string_view text, ImportFormat format)
{
    ImportList out;
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    int number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        parse_line(line, ++number, format, out);
        pos = end + 1;
    }
    return out;
}

ImportList read_import_file(const std::filesystem::path& file)
{
    ImportFormat format = ImportFormat::Text;
    const std::string extension = file.extension().string();
    if (platform::iequals(extension, ".csv")) {
        format = ImportFormat::Csv;
    } else if (!platform::iequals(extension, ".txt")) {
        ImportList out;
        out.error = file.string() + ": only .txt (one name per line) and .csv (name[,domain[,ip]]) files are read";
        return out;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ImportList out;
        out.error = file.string() + ": cannot be read";
        return out;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        ImportList out;
        out.error = file.string() + ": reading failed";
        return out;
    }
    return parse_import_text(text.str(), format);
}

} // namespace tarvolo::dispatch
