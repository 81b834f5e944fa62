// HKEY_USERS of a lab host: one sub-key per loaded hive file, plus the classes key Windows loads
// with each user, which reads as empty when the lab keeps no hive for it.

#include <algorithm>
#include <mutex>

#include "platform/lab/lab_reg_key.h"

namespace tarvolo::platform::lab {

namespace {

// "<SID>_Classes" of a logged-on user without a hive file of its own. It lives as long as the
// user's hive stays loaded.
class EmptyClassesKey final : public LabKey
{
public:
    EmptyClassesKey(const KeyContext& context, std::shared_ptr<HiveFile> user, std::uint32_t sam)
        : LabKey(context, sam), m_user(std::move(user))
    {}

    Error open(std::string_view subkey, std::uint32_t sam, std::unique_ptr<RegKey>& out) override
    {
        if (const Error e = checked(OpKind::RegOpen, 0)) {
            return e;
        }
        if (!split_key_path(subkey).empty()) {
            return err::FileNotFound;
        }
        out = std::make_unique<EmptyClassesKey>(m_context, m_user, sam);
        return err::Success;
    }

    Error create(std::string_view, std::uint32_t, std::unique_ptr<RegKey>&, bool*) override
    {
        if (const Error e = checked(OpKind::RegWrite, reg::KeyCreateSubKey)) {
            return e;
        }
        return err::AccessDenied; // nothing would keep what is written here
    }

    Error delete_subkey(std::string_view) override
    {
        if (const Error e = checked(OpKind::RegWrite, 0)) {
            return e;
        }
        return may_delete() ? err::FileNotFound : err::AccessDenied;
    }

    Error enum_subkey(std::uint32_t, std::string&) override
    {
        const Error e = checked(OpKind::RegEnum, reg::KeyEnumerateSubKeys);
        return e != err::Success ? e : err::NoMoreItems;
    }

    Error enum_value(std::uint32_t, RegValue&) override
    {
        const Error e = checked(OpKind::RegEnum, reg::KeyQueryValue);
        return e != err::Success ? e : err::NoMoreItems;
    }

    Error query_value(std::string_view, RegValue&) override
    {
        const Error e = checked(OpKind::RegQuery, reg::KeyQueryValue);
        return e != err::Success ? e : err::FileNotFound;
    }

    Error set_value(std::string_view, std::uint32_t, std::span<const std::uint8_t>) override
    {
        const Error e = checked(OpKind::RegWrite, reg::KeySetValue);
        return e != err::Success ? e : err::AccessDenied;
    }

    Error delete_value(std::string_view) override
    {
        const Error e = checked(OpKind::RegWrite, reg::KeySetValue);
        return e != err::Success ? e : err::FileNotFound;
    }

    Error query_info(RegKeyInfo& info) override
    {
        if (const Error e = checked(OpKind::RegEnum, reg::KeyQueryValue)) {
            return e;
        }
        info = RegKeyInfo{};
        return err::Success;
    }

private:
    Error checked(OpKind kind, std::uint32_t needed) const
    {
        if (const Error e = begin(kind, needed)) {
            return e;
        }
        const auto lock = m_user->lock_shared();
        return m_user->state() == err::FileNotFound ? err::KeyDeleted : err::Success;
    }

    std::shared_ptr<HiveFile> m_user;
};

class UsersRootKey final : public LabKey
{
public:
    UsersRootKey(const KeyContext& context, HostRegistry::Impl& registry, std::uint32_t sam)
        : LabKey(context, sam), m_registry(registry)
    {}

    ~UsersRootKey() override
    {
        // Keys deleted through this handle are written when it closes, as any key's changes.
        for (const auto& file : m_changed) {
            (void)file->flush();
        }
    }

    Error open(std::string_view subkey, std::uint32_t sam, std::unique_ptr<RegKey>& out) override
    {
        if (const Error e = begin(OpKind::RegOpen, 0)) {
            return e;
        }
        const PathParts parts = split_key_path(subkey);
        if (m_context.host != nullptr) {
            m_context.host->note_place(PlaceKind::Key, "users:" + join_key_path(parts));
        }
        if (parts.empty()) {
            out = std::make_unique<UsersRootKey>(m_context, m_registry, sam);
            return err::Success;
        }
        const std::string rest = rest_of(parts);
        std::shared_ptr<HiveFile> file;
        if (const Error e = loaded(parts.front(), file); e != err::Success) {
            std::shared_ptr<HiveFile> user;
            if (e == err::FileNotFound && m_registry.is_synthesized_classes(parts.front(), user)) {
                if (parts.size() > 1) {
                    return err::FileNotFound;
                }
                out = std::make_unique<EmptyClassesKey>(m_context, user, sam);
                return err::Success;
            }
            return e;
        }
        const Error result = open_in_hive(m_context, file, rest, sam, out);
        return result == err::KeyDeleted ? err::FileNotFound : result; // unloaded meanwhile
    }

    Error create(std::string_view subkey, std::uint32_t sam, std::unique_ptr<RegKey>& out, bool* created) override
    {
        if (const Error e = begin(OpKind::RegWrite, reg::KeyCreateSubKey)) {
            return e;
        }
        const PathParts parts = split_key_path(subkey);
        if (parts.empty()) {
            out = std::make_unique<UsersRootKey>(m_context, m_registry, sam);
            if (created != nullptr) {
                *created = false;
            }
            return err::Success;
        }
        std::shared_ptr<HiveFile> file;
        if (loaded(parts.front(), file) != err::Success) {
            return err::AccessDenied; // hives are loaded, not created, below HKEY_USERS
        }
        return create_in_hive(m_context, file, rest_of(parts), sam, out, created);
    }

    Error delete_subkey(std::string_view subkey) override
    {
        if (const Error e = begin(OpKind::RegWrite, 0)) {
            return e;
        }
        if (!may_delete()) {
            return err::AccessDenied;
        }
        const PathParts parts = split_key_path(subkey);
        if (parts.empty()) {
            return err::InvalidParameter;
        }
        std::shared_ptr<HiveFile> file;
        if (const Error e = loaded(parts.front(), file); e != err::Success) {
            std::shared_ptr<HiveFile> user;
            const bool classes = m_registry.is_synthesized_classes(parts.front(), user);
            return classes && parts.size() == 1 ? err::AccessDenied : e;
        }
        if (parts.size() == 1) {
            return err::AccessDenied; // the root of a loaded hive
        }
        remember_change(file);
        return delete_in_hive(m_context, file, rest_of(parts));
    }

    Error enum_subkey(std::uint32_t index, std::string& name) override
    {
        if (const Error e = begin(OpKind::RegEnum, reg::KeyEnumerateSubKeys)) {
            return e;
        }
        const auto names = m_registry.user_key_names();
        if (index >= names.size()) {
            return err::NoMoreItems;
        }
        name = names[index];
        return err::Success;
    }

    Error enum_value(std::uint32_t, RegValue&) override
    {
        const Error e = begin(OpKind::RegEnum, reg::KeyQueryValue);
        return e != err::Success ? e : err::NoMoreItems;
    }

    Error query_value(std::string_view, RegValue&) override
    {
        const Error e = begin(OpKind::RegQuery, reg::KeyQueryValue);
        return e != err::Success ? e : err::FileNotFound;
    }

    Error set_value(std::string_view, std::uint32_t, std::span<const std::uint8_t>) override
    {
        const Error e = begin(OpKind::RegWrite, reg::KeySetValue);
        return e != err::Success ? e : err::AccessDenied; // HKEY_USERS itself holds no values
    }

    Error delete_value(std::string_view) override
    {
        const Error e = begin(OpKind::RegWrite, reg::KeySetValue);
        return e != err::Success ? e : err::FileNotFound;
    }

    Error query_info(RegKeyInfo& info) override
    {
        if (const Error e = begin(OpKind::RegEnum, reg::KeyQueryValue)) {
            return e;
        }
        info = RegKeyInfo{};
        for (const auto& name : m_registry.user_key_names()) {
            ++info.subkeys;
            info.max_subkey_len = std::max(info.max_subkey_len, static_cast<std::uint32_t>(name.size()));
        }
        return err::Success;
    }

private:
    static std::string rest_of(const PathParts& parts)
    {
        return join_key_path(PathParts(parts.begin() + 1, parts.end()));
    }

    void remember_change(const std::shared_ptr<HiveFile>& file)
    {
        std::lock_guard lock(m_changed_mutex);
        if (std::find(m_changed.begin(), m_changed.end(), file) == m_changed.end()) {
            m_changed.push_back(file);
        }
    }

    // The hive file loaded under `name`, brought up to date as a connection would.
    Error loaded(std::string_view name, std::shared_ptr<HiveFile>& file)
    {
        file = m_registry.user_hive(name);
        if (!file) {
            return err::FileNotFound;
        }
        return file->refresh();
    }

    HostRegistry::Impl& m_registry;
    std::mutex m_changed_mutex; // guards m_changed; a key may be used by several threads
    std::vector<std::shared_ptr<HiveFile>> m_changed;
};

} // namespace

std::unique_ptr<RegKey> make_users_root(const KeyContext& context, HostRegistry::Impl& registry, std::uint32_t sam)
{
    return std::make_unique<UsersRootKey>(context, registry, sam);
}

} // namespace tarvolo::platform::lab
