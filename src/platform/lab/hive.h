#pragma once
// An in-memory registry hive and its text form, "Windows Registry Editor Version 5.00"
// files whose sections name full key paths ("[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft]").
// Every value type is kept exactly: data is held as the bytes Windows stores (UTF-16LE for
// string types), and the writer picks the form that reads back to the same bytes.
// Lookups by name ignore case and take O(1) per path component. Sub-keys are kept sorted by
// name without case, as Windows lists them; values keep the order they were written in.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/error.h"
#include "platform/lab/lab_config.h"
#include "platform/text.h"

namespace tarvolo::platform::lab {

struct HiveValue
{
    std::string name; // "" is the default value
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data; // Windows bytes
};

class HiveKey
{
public:
    explicit HiveKey(std::string name, HiveKey* parent = nullptr);
    HiveKey(const HiveKey&) = delete;
    HiveKey& operator=(const HiveKey&) = delete;

    const std::string& name() const { return m_name; }
    HiveKey* parent() const { return m_parent; }
    // Path below the hive's root, components joined by "\" ("" for the root itself).
    std::string path() const;

    HiveKey* find_child(std::string_view name) const;
    HiveKey& ensure_child(std::string_view name, bool* created = nullptr);
    bool remove_child(std::string_view name); // with its whole subtree
    std::size_t child_count() const { return m_children.size(); }
    HiveKey& child_at(std::size_t index) const { return *m_children[index]; }

    const HiveValue* find_value(std::string_view name) const;
    void set_value(std::string_view name, std::uint32_t type, std::vector<std::uint8_t> data);
    bool remove_value(std::string_view name);
    std::size_t value_count() const { return m_values.size(); }
    const HiveValue& value_at(std::size_t index) const { return m_values[index]; }

    // Keys below this one, this one included.
    std::size_t subtree_size() const;

    // Expires when the key is removed or its hive dropped: an open handle holds it to tell a
    // live key from a deleted one without keeping a pointer it cannot check.
    std::weak_ptr<const void> liveness() const { return m_alive; }

private:
    std::string m_name;
    HiveKey* m_parent;
    std::vector<std::unique_ptr<HiveKey>> m_children;
    std::unordered_map<std::string, HiveKey*, IHash, IEqual> m_child_index;
    std::vector<HiveValue> m_values;
    std::unordered_map<std::string, std::size_t, IHash, IEqual> m_value_index;
    std::shared_ptr<const int> m_alive;
};

class Hive
{
public:
    // The root's full name as the file's sections spell it: "HKEY_LOCAL_MACHINE",
    // "HKEY_USERS\S-1-5-21-...".
    explicit Hive(std::string root_name);
    const std::string& root_name() const { return m_root_name; }
    HiveKey& root() { return *m_root; }
    const HiveKey& root() const { return *m_root; }

    // Paths below the root; a leading "\" is allowed; case is ignored.
    HiveKey* find(std::string_view path) const;
    HiveKey& ensure(std::string_view path);
    bool remove(std::string_view path);

    // Writers' conveniences: texts are UTF-8 and stored as Windows UTF-16LE.
    void set_string(std::string_view path, std::string_view name, std::string_view text,
                    std::uint32_t type = 1 /*REG_SZ*/);
    void set_multi_string(std::string_view path, std::string_view name, const std::vector<std::string>& texts);
    void set_dword(std::string_view path, std::string_view name, std::uint32_t value);
    void set_qword(std::string_view path, std::string_view name, std::uint64_t value);
    void set_binary(std::string_view path, std::string_view name, std::span<const std::uint8_t> bytes,
                    std::uint32_t type = 3 /*REG_BINARY*/);

    // Parses a whole file's text (UTF-8, or UTF-16 with a byte-order mark). On any error the
    // diagnostics name the file, the line and the fault, and the result is false: a caller must
    // not use (or write back) a half-read hive.
    static bool parse(std::string_view bytes, const std::string& file_name, Hive& out, std::vector<Diagnostic>& diags);
    static bool load(const std::filesystem::path& file, Hive& out, std::vector<Diagnostic>& diags);
    // The file text: header, then every key depth-first in stored order, CR LF line ends.
    std::string to_text() const;
    Error save(const std::filesystem::path& file) const; // atomic replace
    // Replaces `file` atomically with `text` (a hive's to_text()).
    static Error write_text(const std::filesystem::path& file, std::string_view text);

private:
    std::string m_root_name;
    std::unique_ptr<HiveKey> m_root;
};

} // namespace tarvolo::platform::lab
