// A registry key of a lab hive file. The key remembers its path and a weak reference to its node:
// a node removed by anyone makes the key answer KeyDeleted, and a hive read again from disk
// (another process changed it) is found again by path. Its changes are kept in memory and written
// when the last open key of the hive closes, so a run of changes costs one save.

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <span>

#include "platform/lab/lab_reg_key.h"
#include "platform/registry_values.h"

namespace tarvolo::platform::lab {

namespace {

constexpr std::string_view kWow64Node = "Wow6432Node";
// Windows nests keys at most this deep.
constexpr std::size_t kMaxDepth = 512;
constexpr std::uint64_t kUnbound = std::numeric_limits<std::uint64_t>::max();

bool is_string_type(std::uint32_t type)
{
    return type == reg::Sz || type == reg::ExpandSz || type == reg::MultiSz;
}

// Strings are stored as Windows does (UTF-16LE) and cross the port as UTF-8.
std::vector<std::uint8_t> port_data(const HiveValue& value)
{
    if (!is_string_type(value.type)) {
        return value.data;
    }
    const std::string text = utf16le_to_utf8(value.data.data(), value.data.size());
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> stored_data(std::uint32_t type, std::span<const std::uint8_t> data)
{
    if (!is_string_type(type)) {
        return {data.begin(), data.end()};
    }
    return utf8_to_utf16le(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::uint32_t port_size(const HiveValue& value)
{
    if (!is_string_type(value.type)) {
        return static_cast<std::uint32_t>(value.data.size());
    }
    return static_cast<std::uint32_t>(utf16le_to_utf8(value.data.data(), value.data.size()).size());
}

HiveKey* walk(HiveKey* from, const PathParts& parts)
{
    for (auto name : parts) {
        if (from == nullptr) {
            break;
        }
        from = from->find_child(name);
    }
    return from;
}

// A hive that went away (its user logged off) leaves its keys deleted.
Error key_state(Error file_state)
{
    return file_state == err::FileNotFound ? err::KeyDeleted : file_state;
}

// Whether closing a key writes the changes it made.
enum class OnClose
{
    Flush,
    Keep, // a stand-in key of HKEY_USERS's calls: the caller flushes
};

class HiveRegKey final : public LabKey, public RegValueList
{
public:
    HiveRegKey(const KeyContext& context, std::shared_ptr<HiveFile> file, KeyView view, std::string path,
               bool virtual_base, std::uint32_t sam, HiveKey* node = nullptr, std::uint64_t generation = kUnbound,
               OnClose on_close = OnClose::Flush)
        : LabKey(context, sam), m_file(std::move(file)), m_view(view), m_path(std::move(path)),
          m_virtual_base(virtual_base), m_on_close(on_close), m_node(node), m_generation(generation)
    {
        if (node != nullptr) {
            m_alive = node->liveness();
        }
        if (m_on_close == OnClose::Flush) {
            m_file->key_opened();
        }
    }

    HiveRegKey(const HiveRegKey&) = delete;
    HiveRegKey& operator=(const HiveRegKey&) = delete;

    ~HiveRegKey() override
    {
        if (m_on_close == OnClose::Flush) {
            m_file->key_closed();
        }
    }

    Error open(std::string_view subkey, std::uint32_t sam, std::unique_ptr<RegKey>& out) override
    {
        if (const Error e = begin(OpKind::RegOpen, 0)) {
            return e;
        }
        note(PlaceKind::Key, subkey, sam & (reg::KeyWow64_32Key | reg::KeyWow64_64Key));
        return open_below(subkey, sam, out);
    }

    Error create(std::string_view subkey, std::uint32_t sam, std::unique_ptr<RegKey>& out, bool* created) override
    {
        if (const Error e = begin(OpKind::RegWrite, reg::KeyCreateSubKey)) {
            return e;
        }
        return create_below(subkey, sam, out, created);
    }

    Error delete_subkey(std::string_view subkey) override
    {
        if (const Error e = begin(OpKind::RegWrite, 0)) {
            return e;
        }
        if (!may_delete()) {
            return err::AccessDenied;
        }
        return delete_below(subkey);
    }

    Error enum_subkey(std::uint32_t index, std::string& name) override
    {
        if (const Error e = begin(OpKind::RegEnum, reg::KeyEnumerateSubKeys)) {
            return e;
        }
        const auto lock = m_file->lock_shared();
        HiveKey* self = nullptr;
        if (const Error e = resolve(self)) {
            return e;
        }
        if (self == nullptr || index >= self->child_count()) {
            return err::NoMoreItems;
        }
        name = self->child_at(index).name();
        return err::Success;
    }

    Error enum_value(std::uint32_t index, RegValue& value) override
    {
        if (const Error e = begin(OpKind::RegEnum, reg::KeyQueryValue)) {
            return e;
        }
        const auto lock = m_file->lock_shared();
        HiveKey* self = nullptr;
        if (const Error e = resolve(self)) {
            return e;
        }
        if (self == nullptr || index >= self->value_count()) {
            return err::NoMoreItems;
        }
        const HiveValue& stored = self->value_at(index);
        value = RegValue{stored.name, stored.type, port_data(stored)};
        return err::Success;
    }

    Error query_value(std::string_view name, RegValue& value) override
    {
        if (const Error e = begin(OpKind::RegQuery, reg::KeyQueryValue)) {
            return e;
        }
        note(PlaceKind::Value, name, 0);
        const auto lock = m_file->lock_shared();
        HiveKey* self = nullptr;
        if (const Error e = resolve(self)) {
            return e;
        }
        const HiveValue* stored = self != nullptr ? self->find_value(name) : nullptr;
        if (stored == nullptr) {
            return err::FileNotFound;
        }
        value = RegValue{stored->name, stored->type, port_data(*stored)};
        return err::Success;
    }

    // One request, so one charge, however many values come back.
    Error query_values(std::vector<RegValue>& out) override
    {
        out.clear();
        if (const Error e = begin(OpKind::RegQuery, reg::KeyQueryValue)) {
            return e;
        }
        const auto lock = m_file->lock_shared();
        HiveKey* self = nullptr;
        if (const Error e = resolve(self)) {
            return e;
        }
        const std::size_t count = self != nullptr ? self->value_count() : 0;
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const HiveValue& stored = self->value_at(i);
            out.push_back(RegValue{stored.name, stored.type, port_data(stored)});
        }
        return err::Success;
    }

    Error set_value(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data) override
    {
        if (const Error e = begin(OpKind::RegWrite, reg::KeySetValue)) {
            return e;
        }
        if (!storable_name(name)) {
            return err::InvalidParameter;
        }
        HiveFile::Change change = [path = m_path, virtual_base = m_virtual_base, value = std::string(name), type,
                                   bytes = stored_data(type, data)](Hive& hive, bool& changed) {
            HiveKey* self = hive.find(path);
            if (self == nullptr) {
                if (!virtual_base) {
                    return err::KeyDeleted;
                }
                self = &hive.ensure(path);
            }
            self->set_value(value, type, bytes);
            changed = true;
            return err::Success;
        };
        return defer(std::move(change));
    }

    Error delete_value(std::string_view name) override
    {
        if (const Error e = begin(OpKind::RegWrite, reg::KeySetValue)) {
            return e;
        }
        HiveFile::Change change = [path = m_path, value = std::string(name)](Hive& hive, bool& changed) {
            HiveKey* self = hive.find(path);
            if (self == nullptr || !self->remove_value(value)) {
                return err::FileNotFound;
            }
            changed = true;
            return err::Success;
        };
        return defer(std::move(change));
    }

    Error query_info(RegKeyInfo& info) override
    {
        if (const Error e = begin(OpKind::RegEnum, reg::KeyQueryValue)) {
            return e;
        }
        const auto lock = m_file->lock_shared();
        HiveKey* self = nullptr;
        if (const Error e = resolve(self)) {
            return e;
        }
        info = RegKeyInfo{};
        if (self == nullptr) {
            return err::Success;
        }
        info.subkeys = static_cast<std::uint32_t>(self->child_count());
        info.values = static_cast<std::uint32_t>(self->value_count());
        for (std::size_t i = 0; i < self->child_count(); ++i) {
            info.max_subkey_len =
                std::max(info.max_subkey_len, static_cast<std::uint32_t>(self->child_at(i).name().size()));
        }
        for (std::size_t i = 0; i < self->value_count(); ++i) {
            const HiveValue& value = self->value_at(i);
            info.max_value_name_len = std::max(info.max_value_name_len, static_cast<std::uint32_t>(value.name.size()));
            info.max_value_len = std::max(info.max_value_len, port_size(value));
        }
        return err::Success;
    }

    // A place this key's calls looked at: below which file, which key, in which view.
    void note(PlaceKind kind, std::string_view name, std::uint32_t view) const
    {
        if (m_context.host != nullptr) {
            m_context.host->note_place(kind, std::to_string(reinterpret_cast<std::uintptr_t>(m_file.get())) + ":" +
                                                 std::to_string(view) + ":" + join_key_path(split_key_path(m_path)) +
                                                 "\\" + join_key_path(split_key_path(name)));
        }
    }

    Error open_below(std::string_view subkey, std::uint32_t sam, std::unique_ptr<RegKey>& out)
    {
        const Target target = target_of(subkey, sam);
        std::unique_ptr<RegKey> opened;
        {
            const auto lock = m_file->lock_shared();
            HiveKey* self = nullptr;
            if (const Error e = resolve(self)) {
                return e;
            }
            if (!target.redirected && target.sub.empty()) {
                opened = make(m_path, m_virtual_base, sam, self);
            } else {
                HiveKey* node = target.redirected ? walk(&m_file->hive()->root(), target.full) : walk(self, target.sub);
                if (node == nullptr) {
                    return err::FileNotFound;
                }
                opened = make(join_key_path(target.full), false, sam, node);
            }
        }
        // The key `out` held before closes (and may flush) only once the file is unlocked.
        out = std::move(opened);
        return err::Success;
    }

    Error create_below(std::string_view subkey, std::uint32_t sam, std::unique_ptr<RegKey>& out, bool* created)
    {
        const Target target = target_of(subkey, sam);
        for (auto name : target.sub) {
            if (!storable_name(name)) {
                return err::InvalidParameter;
            }
        }
        if (target.full.size() > kMaxDepth) {
            return err::InvalidParameter;
        }
        const std::string full = join_key_path(target.full);
        // From the base when the path is as asked, from the root when it was redirected.
        const std::string walked = target.redirected ? full : join_key_path(target.sub);
        HiveFile::Change change = [base = m_path, virtual_base = m_virtual_base, redirected = target.redirected,
                                   walked](Hive& hive, bool& changed) {
            HiveKey* self = hive.find(base);
            if (self == nullptr) {
                if (!virtual_base) {
                    return err::KeyDeleted;
                }
                self = &hive.ensure(base);
                changed = true;
            }
            HiveKey* node = redirected ? &hive.root() : self;
            for (auto name : split_key_path(walked)) {
                bool made = false;
                node = &node->ensure_child(name, &made);
                changed = changed || made;
            }
            return err::Success;
        };
        bool last_created = false;
        const Error result = defer(std::move(change), [&] {
            HiveKey* self = nullptr;
            if (const Error e = resolve(self)) {
                return e;
            }
            const bool walks = target.redirected || !target.sub.empty();
            last_created = walks && m_file->hive()->find(full) == nullptr;
            return err::Success;
        });
        if (result != err::Success) {
            return result;
        }
        std::unique_ptr<HiveRegKey> made;
        {
            const auto lock = m_file->lock_shared();
            // Another thread may have removed the key already: the new handle then says so.
            HiveKey* node = m_file->state() == err::Success ? m_file->hive()->find(full) : nullptr;
            made = make(full, false, sam, node);
        }
        out = std::move(made);
        if (created != nullptr) {
            *created = last_created;
        }
        return err::Success;
    }

    Error delete_below(std::string_view subkey)
    {
        const Target target = target_of(subkey, m_sam);
        if (target.sub.empty()) {
            return err::InvalidParameter;
        }
        HiveFile::Change change = [full = join_key_path(target.full)](Hive& hive, bool& changed) {
            HiveKey* node = hive.find(full);
            if (node == nullptr || node->parent() == nullptr) {
                return err::FileNotFound;
            }
            if (node->child_count() != 0) {
                return err::AccessDenied;
            }
            const std::string name = node->name();
            node->parent()->remove_child(name);
            changed = true;
            return err::Success;
        };
        return defer(std::move(change));
    }

private:
    // Applies a change of this key in memory, after checking that the key still lives; it is
    // written when the last open key of the hive closes.
    Error defer(HiveFile::Change change, const std::function<Error()>& check = {})
    {
        if (check) {
            return m_file->defer(std::move(change), check);
        }
        return m_file->defer(std::move(change), [this] {
            HiveKey* self = nullptr;
            return resolve(self);
        });
    }

    struct Target
    {
        PathParts sub;  // the sub-key as asked
        PathParts full; // from the hive's root, after the WOW64 redirection
        bool redirected = false;
    };

    Target target_of(std::string_view subkey, std::uint32_t sam) const
    {
        Target target;
        target.sub = split_key_path(subkey);
        target.full = split_key_path(m_path);
        target.full.insert(target.full.end(), target.sub.begin(), target.sub.end());
        const bool view32 = m_context.is64 && (sam & reg::KeyWow64_32Key) != 0 && (sam & reg::KeyWow64_64Key) == 0;
        if (!view32 || m_view == KeyView::Plain) {
            return target;
        }
        // The 32-bit view lives one level below SOFTWARE (HKLM) or SOFTWARE\Classes (HKCR).
        const std::size_t at = m_view == KeyView::Machine ? 1 : 2;
        auto& full = target.full;
        const bool below_base = full.size() > at && iequals(full[0], "SOFTWARE") &&
                                (m_view == KeyView::Machine || iequals(full[1], "Classes"));
        if (below_base && !iequals(full[at], kWow64Node)) {
            full.insert(full.begin() + static_cast<std::ptrdiff_t>(at), kWow64Node);
            target.redirected = true;
        }
        return target;
    }

    // Finds this key's node; call with the file locked. Success with nullptr for a virtual base
    // that does not exist.
    Error resolve(HiveKey*& node)
    {
        if (m_file->state() != err::Success) {
            return key_state(m_file->state());
        }
        std::lock_guard cache(m_cache_mutex);
        if (!m_deleted && !m_alive.expired()) {
            node = m_node;
            return err::Success;
        }
        // The same hive without the node: the key itself was deleted. Another hive (read again
        // from disk) is searched by path.
        if (m_generation == m_file->generation() && !m_virtual_base) {
            m_deleted = true;
        }
        if (m_deleted) {
            return err::KeyDeleted;
        }
        node = m_file->hive()->find(m_path);
        if (node == nullptr) {
            return m_virtual_base ? err::Success : err::KeyDeleted;
        }
        m_node = node;
        m_alive = node->liveness();
        m_generation = m_file->generation();
        return err::Success;
    }

    // Call with the file locked.
    std::unique_ptr<HiveRegKey> make(std::string path, bool virtual_base, std::uint32_t sam, HiveKey* node) const
    {
        return std::make_unique<HiveRegKey>(m_context, m_file, m_view, std::move(path), virtual_base, sam, node,
                                            node != nullptr ? m_file->generation() : kUnbound);
    }

    const std::shared_ptr<HiveFile> m_file;
    const KeyView m_view;
    const std::string m_path;
    const bool m_virtual_base;
    const OnClose m_on_close;

    std::mutex m_cache_mutex; // guards the cache below; a key may be used by several threads
    HiveKey* m_node;
    std::weak_ptr<const void> m_alive;
    std::uint64_t m_generation;
    bool m_deleted = false;
};

HiveRegKey root_of(const KeyContext& context, std::shared_ptr<HiveFile> file)
{
    return HiveRegKey(context, std::move(file), KeyView::Plain, {}, false, reg::KeyAllAccess, nullptr, kUnbound,
                      OnClose::Keep);
}

} // namespace

std::unique_ptr<RegKey> make_hive_key(const KeyContext& context, std::shared_ptr<HiveFile> file, KeyView view,
                                      std::string path, bool virtual_base, std::uint32_t sam)
{
    return std::make_unique<HiveRegKey>(context, std::move(file), view, std::move(path), virtual_base, sam);
}

Error open_in_hive(const KeyContext& context, std::shared_ptr<HiveFile> file, std::string_view subkey,
                   std::uint32_t sam, std::unique_ptr<RegKey>& out)
{
    return root_of(context, std::move(file)).open_below(subkey, sam, out);
}

Error create_in_hive(const KeyContext& context, std::shared_ptr<HiveFile> file, std::string_view subkey,
                     std::uint32_t sam, std::unique_ptr<RegKey>& out, bool* created)
{
    return root_of(context, std::move(file)).create_below(subkey, sam, out, created);
}

Error delete_in_hive(const KeyContext& context, std::shared_ptr<HiveFile> file, std::string_view subkey)
{
    return root_of(context, std::move(file)).delete_below(subkey);
}

} // namespace tarvolo::platform::lab
