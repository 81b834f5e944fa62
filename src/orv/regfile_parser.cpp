#include "orv/regfile_parser.h"

#include "orv/orv_error.h"
#include "orv/registry_names.h"
#include "platform/platform.h"
#include "platform/regfile_syntax.h"
#include "platform/text.h"

namespace tarvolo::orv {

namespace {

namespace rf = platform::regfile;

} // namespace

TOrvRegFileParser::TOrvRegFileParser(std::string file_name) : m_file_name(std::move(file_name)) {}

void TOrvRegFileParser::Report(std::string message)
{
    if (!m_continue_on_error) {
        throw OrvError(message);
    }
    m_errors.push_back(std::move(message));
}

void TOrvRegFileParser::SyntaxError(int line)
{
    Report("Syntax error in reg file " + m_file_name + " at line " + std::to_string(line));
}

template <typename Event>
bool TOrvRegFileParser::Fire(int line, Event&& event)
{
    std::string reason;
    try {
        event();
        return true;
    } catch (const std::exception& e) {
        reason = e.what();
    }
    Report("Error in reg file " + m_file_name + " at line " + std::to_string(line) + ": " + reason);
    return false;
}

bool TOrvRegFileParser::Execute()
{
    m_errors.clear();
    std::vector<std::uint8_t> bytes;
    const platform::Error e = platform::read_whole_file(platform::current().files(), m_file_name, bytes);
    if (e != platform::err::Success) {
        Report("Error in reg file " + m_file_name + " at line 0: " + platform::error_message(e));
        return false;
    }
    return ExecuteContent(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool TOrvRegFileParser::ExecuteContent(std::string_view bytes)
{
    m_errors.clear();
    m_version = 0;
    m_root.reset();
    m_key.reset();
    m_section = Section::None;

    std::string storage;
    std::string_view text;
    std::string error;
    if (!rf::decode(bytes, storage, text, error)) {
        Report("Error in reg file " + m_file_name + " at line 0: " + error);
        return false;
    }
    Run(text);
    return m_errors.empty();
}

void TOrvRegFileParser::Run(std::string_view text)
{
    rf::StatementReader reader(text);
    rf::Statement statement;
    bool have = reader.next(statement);
    while (have && (statement.text.empty() || statement.text.front() == ';')) {
        have = reader.next(statement);
    }
    const std::string_view header = have ? statement.text : std::string_view();
    if (header == rf::kHeader4) {
        m_version = 4;
    } else if (header == rf::kHeader5) {
        m_version = 5;
    } else {
        Report("Bad file format, only able to parse Regedit v4 and v5");
        return;
    }
    while (reader.next(statement)) {
        const int line = statement.line;
        if (statement.truncated) {
            SyntaxError(line); // the file ends inside a statement
            continue;
        }
        const std::string_view content = statement.text;
        if (content.empty() || content.front() == ';') {
            continue;
        }
        switch (content.front()) {
        case '"':
        case '@':
            ParseValue(content, line, statement.complete);
            break;
        case '[':
            ParseSection(content, line);
            break;
        default:
            if (content.starts_with("::")) {
                // An error the writer recorded in the file: the export that made it was incomplete.
                Report("Error in reg file " + m_file_name + " at line " + std::to_string(line) + ": " +
                       platform::trim(content.substr(2)));
                break;
            }
            SyntaxError(line);
            return; // a line that starts no statement ends the reading
        }
    }
}

void TOrvRegFileParser::ParseSection(std::string_view text, int line)
{
    // Until this section is known good, its values go nowhere.
    m_section = Section::Invalid;
    rf::SectionLine section;
    if (rf::parse_section(text, section)) {
        SyntaxError(line);
        return;
    }
    const auto root = OrvGetRootKeyVal(section.root);
    if (!root || (section.root_only && (m_version == 4 || section.remove))) {
        SyntaxError(line);
        return;
    }
    const std::string path(section.path);
    if (m_root != root) {
        m_root.reset();
        m_key.reset();
        if (m_on_root_changed && !Fire(line, [&] { m_on_root_changed(*root); })) {
            return;
        }
        m_root = root;
    }
    if (section.remove) {
        m_key.reset();
        m_section = Section::Deleted;
        Fire(line, [&] {
            if (!m_on_delete_key) {
                throw OrvError("OnDeleteMergeKey not implemented");
            }
            m_on_delete_key(path);
        });
        return;
    }
    if (!m_key || !platform::iequals(*m_key, path)) {
        m_key.reset();
        if (m_on_key_changed && !Fire(line, [&] { m_on_key_changed(path); })) {
            return;
        }
        m_key = path;
    }
    m_section = section.root_only ? Section::Root : Section::Key;
}

void TOrvRegFileParser::ParseValue(std::string_view text, int line, bool complete)
{
    if (m_section == Section::Invalid) {
        return; // the section's own error was reported
    }
    if (m_section == Section::None || m_section == Section::Deleted) {
        SyntaxError(line); // a value outside any key
        return;
    }
    rf::ValueLine value;
    if (rf::parse_value(text, rf::Strictness::Lenient, value)) {
        SyntaxError(line);
        return;
    }
    switch (value.kind) {
    case rf::ValueLine::Kind::String:
        if (m_on_string) {
            Fire(line, [&] { m_on_string(value.name, value.text); });
        }
        return;
    case rf::ValueLine::Kind::Delete:
        if (m_on_delete_value) {
            Fire(line, [&] { m_on_delete_value(value.name); });
        }
        return;
    case rf::ValueLine::Kind::Dword:
    case rf::ValueLine::Kind::Hex:
        break;
    }
    if (!complete) {
        SyntaxError(line); // the file may have been cut inside the data
        return;
    }
    if (value.kind == rf::ValueLine::Kind::Dword) {
        if (m_on_dword) {
            Fire(line, [&] { m_on_dword(value.name, value.number); });
        }
        return;
    }
    if (m_on_binary) {
        Fire(line, [&] { m_on_binary(m_version == 5, value.name, value.bytes, value.type); });
    }
}

} // namespace tarvolo::orv
