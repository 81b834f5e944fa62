// The registration-file text of a hive: the reader (one pass, O(1) per path component) and the
// writer, whose forms read back to exactly the bytes they were written from. The syntax itself
// is the registration-file syntax every reader shares (platform/regfile_syntax.h).

#include <algorithm>
#include <string>
#include <vector>

#include "platform/lab/hive.h"
#include "platform/regfile_syntax.h"
#include "platform/text.h"

namespace tarvolo::platform::lab {

namespace {

namespace rf = regfile;

constexpr std::string_view kHeader = rf::kHeader5;
constexpr std::string_view kEol = "\r\n";
// Windows nests keys at most this deep; a deeper section is a damaged file, not a tree.
constexpr std::size_t kMaxDepth = 512;

constexpr std::uint32_t kTypeSz = 1;
constexpr std::uint32_t kTypeDword = 4;

// UTF-16LE bytes of a text with its terminator; plain ASCII skips the general conversion.
std::vector<std::uint8_t> wide_bytes(std::string_view text)
{
    std::vector<std::uint8_t> out;
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        out.reserve(text.size() * 2 + 2);
        for (char c : text) {
            out.push_back(static_cast<std::uint8_t>(c));
            out.push_back(0);
        }
    } else {
        out = utf8_to_utf16le(text);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Builds a hive from the statements of one decoded text in a single pass. Each section line moves
// m_current to its key, creating the keys on the way, and each value line is stored on m_current.
// The first failure adds one diagnostic and stops the run; keys already created stay in the tree.
class Parser
{
public:
    Parser(std::string_view text, const std::string& file, Hive& out, HiveKey& root, std::vector<Diagnostic>& diags)
        : m_reader(text), m_file(file), m_root_name(out.root_name()), m_root(root), m_diags(diags)
    {}

    bool run()
    {
        rf::Statement statement;
        if (!m_reader.next(statement) || statement.text != kHeader) {
            return fail(1, "expected the header \"" + std::string(kHeader) + "\"");
        }
        while (m_reader.next(statement)) {
            const std::string_view content = statement.text;
            // Empty statements and lines starting with ';' carry nothing and are skipped.
            if (content.empty() || content.front() == ';') {
                continue;
            }
            if (content.front() == '[') {
                if (!parse_section(statement)) {
                    return false;
                }
            } else if (content.front() == '"' || content.front() == '@') {
                // A value line before the first section has no key to go into.
                if (m_current == nullptr) {
                    return fail(statement.line, "value outside any section");
                }
                if (!parse_value(statement)) {
                    return false;
                }
            } else {
                return fail(statement.line, "expected a section \"[...]\" or a value line");
            }
        }
        return true;
    }

private:
    // Records the diagnostic and returns false, so a caller can write return fail(...).
    bool fail(int line, std::string message)
    {
        m_diags.push_back({m_file, line, std::move(message)});
        return false;
    }

    // Length of the longest common start of two section paths that ends at a key boundary in both.
    static std::size_t shared_prefix(std::string_view a, std::string_view b)
    {
        const std::size_t limit = std::min(a.size(), b.size());
        std::size_t boundary = 0;
        std::size_t i = 0;
        // The loop remembers the last backslash both paths share. For a = "R\A\B" and b = "R\A\C",
        // matching stops at index 4, so the boundary is the backslash at 3.
        for (; i < limit && a[i] == b[i]; ++i) {
            if (a[i] == '\\') {
                boundary = i;
            }
        }
        // When the shorter path ends at a key boundary of the longer, the whole shorter path is
        // shared. "R\A" against "R\A\B" gives 3, but "R\A" against "R\AB" stays at 1.
        if (i == limit && (i == a.size() || a[i] == '\\') && (i == b.size() || b[i] == '\\')) {
            boundary = i;
        }
        return boundary;
    }

    bool parse_section(const rf::Statement& statement)
    {
        const int line = statement.line;
        rf::SectionLine section;
        // These are the characters between the brackets. They are only used after
        // rf::parse_section has accepted the line.
        const std::string_view inner =
            statement.text.size() >= 2 ? statement.text.substr(1, statement.text.size() - 2) : std::string_view();
        if (auto fault = rf::parse_section(statement.text, section)) {
            if (section.remove) {
                return fail(line, "key deletion \"[-...]\" is not allowed in a hive file");
            }
            return fail(line, *fault);
        }
        // A removal section is refused here as well, in case the shared parser accepts it without
        // a fault.
        if (section.remove) {
            return fail(line, "key deletion \"[-...]\" is not allowed in a hive file");
        }
        const std::size_t root_size = m_root_name.size();
        // The section must be the root name alone or the root name followed by a backslash. With
        // root "R", "[R\A]" passes, but "[RX]" is outside the hive.
        if (!istarts_with(inner, m_root_name) || (inner.size() > root_size && inner[root_size] != '\\')) {
            return fail(line, "section [" + std::string(inner) + "] lies outside the hive root " + m_root_name);
        }
        // Sections come depth-first: start from the deepest key this one shares with the previous.
        HiveKey* key = &m_root;
        std::size_t depth = 0;
        std::size_t start = root_size;
        if (m_current != nullptr) {
            const std::size_t shared = shared_prefix(inner, m_current_path);
            // This only resumes from the previous key when more than the root is shared; otherwise
            // the walk starts at m_root.
            if (shared > root_size) {
                key = m_current;
                depth = m_current_depth;
                // Each backslash past the shared boundary in the previous path is one level to
                // climb. Going from "R\A\B\C" (depth 3) to "R\A\D" gives a shared boundary of 3;
                // the backslashes at 3 and 5 move the key from C to A at depth 1, and the loop
                // below then adds D at depth 2.
                for (std::size_t i = shared; i < m_current_path.size(); ++i) {
                    if (m_current_path[i] == '\\') {
                        key = key->parent();
                        --depth;
                    }
                }
                start = shared;
            }
        }
        while (start < inner.size()) {
            ++start; // past the "\"
            auto end = inner.find('\\', start);
            if (end == std::string_view::npos) {
                end = inner.size();
            }
            if (end == start) {
                return fail(line, "empty key name in section [" + std::string(inner) + "]");
            }
            // depth counts keys below the root, so a section at exactly kMaxDepth levels still
            // passes.
            if (++depth > kMaxDepth) {
                return fail(line, "section nests keys deeper than " + std::to_string(kMaxDepth) + " levels");
            }
            // Each path component moves one level down through ensure_child. A repeated or resumed
            // path therefore lands on the key the earlier section reached.
            key = &key->ensure_child(inner.substr(start, end - start));
            start = end;
        }
        // Remembered so the next section can resume from this key instead of walking from the
        // root.
        m_current_path.assign(inner);
        m_current_depth = depth;
        m_current = key;
        return true;
    }

    bool parse_value(const rf::Statement& statement)
    {
        // dangling_line is the line whose trailing '\' had no continuation; its number is used in
        // the report.
        if (statement.dangling_line != 0) {
            return fail(statement.dangling_line, "hex data continued with '\\' is missing its next line");
        }
        if (statement.truncated) {
            return fail(m_reader.line(), "hex data continues with '\\' but the file ends");
        }
        // Strict mode is used, and the fault's byte offset is turned back into a line number for
        // the diagnostic.
        if (auto fault = rf::parse_value(statement.text, rf::Strictness::Strict, m_value)) {
            return fail(m_reader.line_of(fault->offset), std::move(fault->message));
        }
        std::uint32_t type = m_value.type;
        std::vector<std::uint8_t> data;
        switch (m_value.kind) {
        case rf::ValueLine::Kind::String:
            type = kTypeSz;
            data = wide_bytes(m_value.text);
            break;
        case rf::ValueLine::Kind::Dword:
            type = kTypeDword;
            // DWORD data is stored little-endian: 0x12345678 becomes 78 56 34 12.
            data = {static_cast<std::uint8_t>(m_value.number), static_cast<std::uint8_t>(m_value.number >> 8),
                    static_cast<std::uint8_t>(m_value.number >> 16), static_cast<std::uint8_t>(m_value.number >> 24)};
            break;
        case rf::ValueLine::Kind::Hex:
            // Hex values keep the type their line gave (m_value.type). Their bytes are moved out
            // because m_value is reused for the next line.
            data = std::move(m_value.bytes);
            break;
        case rf::ValueLine::Kind::Delete:
            return fail(statement.line, "value deletion \"=-\" is not allowed in a hive file");
        }
        m_current->set_value(m_value.name, type, std::move(data));
        return true;
    }

    rf::StatementReader m_reader;
    // m_file and m_root_name are references. The Parser must not outlive the strings it was built
    // from; Hive::parse keeps them alive for the whole run.
    const std::string& m_file;
    const std::string& m_root_name;
    HiveKey& m_root;
    HiveKey* m_current = nullptr;
    std::string m_current_path; // of m_current, as its section spelled it
    // This is the depth of m_current below the root, kept so that resuming a section can check
    // kMaxDepth without recounting.
    std::size_t m_current_depth = 0;
    rf::ValueLine m_value;
    std::vector<Diagnostic>& m_diags;
};

void write_value(std::string& out, const HiveValue& value)
{
    rf::append_value(out, value.name, value.type, value.data);
}

// Writes a section line, its values and a blank line, then the children depth-first. This is the
// order in which the Parser's prefix walk expects sections.
void write_key(std::string& out, const HiveKey& key, std::string& path)
{
    out.push_back('[');
    out += path;
    out.push_back(']');
    out += kEol;
    for (std::size_t i = 0; i < key.value_count(); ++i) {
        write_value(out, key.value_at(i));
    }
    out += kEol;
    for (std::size_t i = 0; i < key.child_count(); ++i) {
        // path is one buffer shared by the whole recursion: each child's name is appended, and the
        // buffer is cut back to its old length afterwards.
        const std::size_t length = path.size();
        path.push_back('\\');
        path += key.child_at(i).name();
        write_key(out, key.child_at(i), path);
        path.resize(length);
    }
}

} // namespace

bool Hive::parse(std::string_view bytes, const std::string& file_name, Hive& out, std::vector<Diagnostic>& diags)
{
    // A new root replaces the old tree before any check, so a failed parse leaves only the keys
    // read up to the failure.
    out.m_root = std::make_unique<HiveKey>(out.m_root_name);
    std::string storage;
    std::string_view text;
    std::string error;
    if (!rf::decode(bytes, storage, text, error)) {
        diags.push_back({file_name, 0, error});
        return false;
    }
    if (const auto bad = first_invalid_utf8(text); bad != std::string_view::npos) {
        // The line of the first invalid byte is 1 plus the number of '\n' characters before it.
        const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bad), '\n');
        diags.push_back({file_name, static_cast<int>(line), "text is not valid UTF-8"});
        return false;
    }
    Parser parser(text, file_name, out, *out.m_root, diags);
    return parser.run();
}

// Writes the header, one blank line, and then the tree from the root, with paths spelled from the
// hive's root name.
std::string Hive::to_text() const
{
    std::string out;
    out += kHeader;
    out += kEol;
    out += kEol;
    std::string path = m_root_name;
    write_key(out, *m_root, path);
    return out;
}

} // namespace tarvolo::platform::lab
