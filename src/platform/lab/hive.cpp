// The in-memory hive: keys with ordered children and values, each indexed by name without case.

#include "platform/lab/hive.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "platform/lab/posix_files.h"

namespace tarvolo::platform::lab {

namespace {

// Calls fn for every non-empty component of a "\"-separated path; stops when fn returns false.
template <class Fn>
bool for_each_component(std::string_view path, Fn&& fn)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start && !fn(path.substr(start, end - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::vector<std::uint8_t> le_bytes(std::uint64_t value, std::size_t count)
{
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return out;
}

void append_wide(std::vector<std::uint8_t>& out, std::string_view text)
{
    const auto wide = utf8_to_utf16le(text);
    out.insert(out.end(), wide.begin(), wide.end());
    out.push_back(0);
    out.push_back(0);
}

} // namespace

HiveKey::HiveKey(std::string name, HiveKey* parent)
    : m_name(std::move(name)), m_parent(parent), m_alive(std::make_shared<const int>(0))
{}

std::string HiveKey::path() const
{
    std::vector<const HiveKey*> chain;
    for (const HiveKey* key = this; key->m_parent != nullptr; key = key->m_parent) {
        chain.push_back(key);
    }
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty()) {
            out += '\\';
        }
        out += (*it)->m_name;
    }
    return out;
}

HiveKey* HiveKey::find_child(std::string_view name) const
{
    const auto it = m_child_index.find(name);
    return it == m_child_index.end() ? nullptr : it->second;
}

HiveKey& HiveKey::ensure_child(std::string_view name, bool* created)
{
    if (HiveKey* existing = find_child(name)) {
        if (created != nullptr) {
            *created = false;
        }
        return *existing;
    }
    // Windows keeps a key's sub-keys sorted by their upper-case names and lists them that way.
    const std::string upper = to_upper(name);
    const auto pos = std::lower_bound(
        m_children.begin(), m_children.end(), upper,
        [](const std::unique_ptr<HiveKey>& k, const std::string& u) { return to_upper(k->name()) < u; });
    HiveKey* child = m_children.insert(pos, std::make_unique<HiveKey>(std::string(name), this))->get();
    m_child_index.emplace(child->m_name, child);
    if (created != nullptr) {
        *created = true;
    }
    return *child;
}

bool HiveKey::remove_child(std::string_view name)
{
    const auto it = m_child_index.find(name);
    if (it == m_child_index.end()) {
        return false;
    }
    const HiveKey* child = it->second;
    m_child_index.erase(it);
    const auto pos = std::find_if(m_children.begin(), m_children.end(),
                                  [child](const std::unique_ptr<HiveKey>& k) { return k.get() == child; });
    if (pos != m_children.end()) {
        m_children.erase(pos);
    }
    return true;
}

const HiveValue* HiveKey::find_value(std::string_view name) const
{
    const auto it = m_value_index.find(name);
    return it == m_value_index.end() ? nullptr : &m_values[it->second];
}

void HiveKey::set_value(std::string_view name, std::uint32_t type, std::vector<std::uint8_t> data)
{
    if (const auto it = m_value_index.find(name); it != m_value_index.end()) {
        // Windows keeps the name as first written and the value's place.
        HiveValue& value = m_values[it->second];
        value.type = type;
        value.data = std::move(data);
        return;
    }
    m_values.push_back(HiveValue{std::string(name), type, std::move(data)});
    m_value_index.emplace(m_values.back().name, m_values.size() - 1);
}

bool HiveKey::remove_value(std::string_view name)
{
    const auto it = m_value_index.find(name);
    if (it == m_value_index.end()) {
        return false;
    }
    const std::size_t index = it->second;
    m_value_index.erase(it);
    m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(index));
    for (auto& entry : m_value_index) {
        if (entry.second > index) {
            --entry.second;
        }
    }
    return true;
}

std::size_t HiveKey::subtree_size() const
{
    std::size_t count = 0;
    std::vector<const HiveKey*> pending{this};
    while (!pending.empty()) {
        const HiveKey* key = pending.back();
        pending.pop_back();
        ++count;
        for (const auto& child : key->m_children) {
            pending.push_back(child.get());
        }
    }
    return count;
}

Hive::Hive(std::string root_name) : m_root_name(std::move(root_name)), m_root(std::make_unique<HiveKey>(m_root_name)) {}

HiveKey* Hive::find(std::string_view path) const
{
    HiveKey* key = m_root.get();
    for_each_component(path, [&](std::string_view name) {
        key = key->find_child(name);
        return key != nullptr;
    });
    return key;
}

HiveKey& Hive::ensure(std::string_view path)
{
    HiveKey* key = m_root.get();
    for_each_component(path, [&](std::string_view name) {
        key = &key->ensure_child(name);
        return true;
    });
    return *key;
}

bool Hive::remove(std::string_view path)
{
    std::string_view trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '\\') {
        trimmed.remove_suffix(1);
    }
    const auto cut = trimmed.rfind('\\');
    const std::string_view parent_path = cut == std::string_view::npos ? std::string_view{} : trimmed.substr(0, cut);
    const std::string_view name = cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1);
    if (name.empty()) {
        return false; // the root cannot go
    }
    HiveKey* parent = find(parent_path);
    return parent != nullptr && parent->remove_child(name);
}

void Hive::set_string(std::string_view path, std::string_view name, std::string_view text, std::uint32_t type)
{
    std::vector<std::uint8_t> data;
    append_wide(data, text);
    ensure(path).set_value(name, type, std::move(data));
}

void Hive::set_multi_string(std::string_view path, std::string_view name, const std::vector<std::string>& texts)
{
    std::vector<std::uint8_t> data;
    for (const auto& text : texts) {
        append_wide(data, text);
    }
    data.push_back(0);
    data.push_back(0);
    ensure(path).set_value(name, 7, std::move(data));
}

void Hive::set_dword(std::string_view path, std::string_view name, std::uint32_t value)
{
    ensure(path).set_value(name, 4, le_bytes(value, 4));
}

void Hive::set_qword(std::string_view path, std::string_view name, std::uint64_t value)
{
    ensure(path).set_value(name, 11, le_bytes(value, 8));
}

void Hive::set_binary(std::string_view path, std::string_view name, std::span<const std::uint8_t> bytes,
                      std::uint32_t type)
{
    ensure(path).set_value(name, type, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

bool Hive::load(const std::filesystem::path& file, Hive& out, std::vector<Diagnostic>& diags)
{
    std::string bytes;
    std::string error;
    if (!read_lab_file(file, kMaxHiveFileBytes, bytes, error)) {
        diags.push_back({file.string(), 0, "the hive file " + error});
        return false;
    }
    return parse(bytes, file.string(), out, diags);
}

Error Hive::save(const std::filesystem::path& file) const
{
    return write_text(file, to_text());
}

Error Hive::write_text(const std::filesystem::path& file, std::string_view text)
{
    std::error_code ec;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            return err::PathNotFound;
        }
    }
    return write_file_atomic(file, text);
}

} // namespace tarvolo::platform::lab
