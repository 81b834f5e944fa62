// The registry half of the scan view.

#include <optional>
#include <string>

#include "platform/registry_values.h"
#include "platform/scan_view_state.h"

namespace tarvolo::platform::scan_view_detail {

namespace {

// Rights that only read: keys opened with anything more are not shared.
bool read_only(std::uint32_t sam)
{
    constexpr std::uint32_t reading = reg::KeyRead | reg::KeyQueryValue | reg::KeyEnumerateSubKeys | reg::KeyNotify |
                                      reg::KeyWow64_64Key | reg::KeyWow64_32Key;
    return (sam & ~reading) == 0;
}

// The names of a sub-key path ("A\B", or "\A\B": the port allows one leading "\") when the
// computer reads it as those names one by one; nothing for other spellings.
std::optional<std::string_view> plain_subkey(std::string_view subkey)
{
    if (subkey.starts_with('\\')) {
        subkey.remove_prefix(1);
    }
    if (subkey.empty() || subkey.starts_with('\\') || subkey.ends_with('\\') ||
        subkey.find("\\\\") != std::string_view::npos) {
        return std::nullopt;
    }
    return subkey;
}

class ViewKey final : public RegKey
{
public:
    ViewKey(std::shared_ptr<State> state, std::shared_ptr<KeyNode> node)
        : m_state(std::move(state)), m_node(std::move(node))
    {}

    Error open(std::string_view subkey, std::uint32_t sam, std::unique_ptr<RegKey>& out) override
    {
        out.reset();
        m_node->refresh();
        if (!m_node->cached || !read_only(sam)) {
            std::unique_ptr<RegKey> real;
            const Error e = m_node->real->open(subkey, sam, real);
            if (real) {
                out = wrap(std::move(real), false);
            }
            return e;
        }
        // Only the default view is known to read a path the same way from any key on it.
        if (const auto names = plain_subkey(subkey);
            names && m_node->place && (sam & (reg::KeyWow64_32Key | reg::KeyWow64_64Key)) == 0) {
            const std::string place = *m_node->place + "\\" + std::string(*names);
            return open_remembered(m_state->keys, place + "|" + std::to_string(sam), subkey, sam, &place, out);
        }
        return open_remembered(m_node->children, std::make_pair(std::string(subkey), sam), subkey, sam, nullptr, out);
    }

    Error create(std::string_view subkey, std::uint32_t sam, std::unique_ptr<RegKey>& out, bool* created) override
    {
        out.reset();
        std::unique_ptr<RegKey> real;
        const Error e = m_node->real->create(subkey, sam, real, created);
        m_state->forget_registry();
        if (real) {
            out = wrap(std::move(real), false);
        }
        return e;
    }

    Error delete_subkey(std::string_view subkey) override
    {
        const Error e = m_node->real->delete_subkey(subkey);
        m_state->forget_registry();
        return e;
    }

    Error enum_subkey(std::uint32_t index, std::string& name) override
    {
        const Error e = remembered(m_node->subkeys, index, name,
                                   [&](std::string& out) { return m_node->real->enum_subkey(index, out); });
        if (e == err::NoMoreItems && m_node->cached && m_node->place) {
            note_whole_listing(index);
        }
        return e;
    }

    Error enum_value(std::uint32_t index, RegValue& value) override
    {
        return remembered(m_node->enum_values, index, value,
                          [&](RegValue& out) { return m_node->real->enum_value(index, out); });
    }

    Error query_value(std::string_view name, RegValue& value) override
    {
        m_node->refresh();
        auto* list = m_node->cached ? dynamic_cast<RegValueList*>(m_node->real.get()) : nullptr;
        if (list == nullptr) {
            return remembered(m_node->values, std::string(name), value,
                              [&](RegValue& out) { return m_node->real->query_value(name, out); });
        }
        if (!m_node->all_values) {
            std::vector<RegValue> read;
            const Error e = list->query_values(read);
            if (!lasting(e)) {
                return e;
            }
            auto& answer = m_node->all_values.emplace();
            answer.error = e;
            for (RegValue& v : read) {
                answer.value.try_emplace(v.name, std::move(v));
            }
        }
        const auto& answer = *m_node->all_values;
        if (answer.error != err::Success) {
            return answer.error;
        }
        const auto it = answer.value.find(name);
        if (it == answer.value.end()) {
            return err::FileNotFound;
        }
        value = it->second;
        return err::Success;
    }

    Error set_value(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data) override
    {
        const Error e = m_node->real->set_value(name, type, data);
        m_state->forget_registry();
        return e;
    }

    Error delete_value(std::string_view name) override
    {
        const Error e = m_node->real->delete_value(name);
        m_state->forget_registry();
        return e;
    }

    Error query_info(RegKeyInfo& info) override
    {
        m_node->refresh();
        if (!m_node->cached) {
            return m_node->real->query_info(info);
        }
        if (!m_node->info) {
            Answer<RegKeyInfo> answer;
            answer.error = m_node->real->query_info(answer.value);
            if (!lasting(answer.error)) {
                return answer.error;
            }
            m_node->info = answer;
            // A key without sub-keys rules out every path below it.
            if (answer.error == err::Success && answer.value.subkeys == 0 && m_node->place) {
                m_state->subkey_names.try_emplace(*m_node->place);
            }
        }
        if (m_node->info->error == err::Success) {
            info = m_node->info->value;
        }
        return m_node->info->error;
    }

private:
    std::unique_ptr<RegKey> wrap(std::unique_ptr<RegKey> real, bool shared) const
    {
        return std::make_unique<ViewKey>(m_state,
                                         std::make_shared<KeyNode>(std::move(real), shared, m_state->generation));
    }

    // An open remembered in `answers` under `key`; with a `place` (this key's place and `subkey`),
    // also ruled out by what is known of the keys on its way, and shared with every open of it.
    template <typename Answers, typename Key>
    Error open_remembered(Answers& answers, Key key, std::string_view subkey, std::uint32_t sam,
                          const std::string* place, std::unique_ptr<RegKey>& out)
    {
        if (const auto it = answers.find(key); it != answers.end()) {
            if (it->second.value) {
                it->second.value->refresh();
                out = std::make_unique<ViewKey>(m_state, it->second.value);
            }
            return it->second.error;
        }
        if (place != nullptr && m_state->key_absent(*place)) {
            return err::FileNotFound;
        }
        std::unique_ptr<RegKey> real;
        const Error e = m_node->real->open(subkey, sam, real);
        std::shared_ptr<KeyNode> node;
        if (real) {
            node = std::make_shared<KeyNode>(std::move(real), true, m_state->generation);
            if (place != nullptr) {
                node->place = *place;
            }
            out = std::make_unique<ViewKey>(m_state, node);
        }
        if (place != nullptr && e == err::FileNotFound) {
            m_state->absent_keys.insert(*place);
        }
        if (lasting(e)) {
            answers.emplace(std::move(key), Answer<std::shared_ptr<KeyNode>>{e, std::move(node)});
        }
        return e;
    }

    // Enumeration ended at `end`: when every index before it named a sub-key, the key's names are
    // all known.
    void note_whole_listing(std::uint32_t end)
    {
        NameSet names;
        for (std::uint32_t i = 0; i < end; ++i) {
            const auto it = m_node->subkeys.find(i);
            if (it == m_node->subkeys.end() || it->second.error != err::Success) {
                return;
            }
            names.insert(it->second.value);
        }
        m_state->subkey_names.insert_or_assign(*m_node->place, std::move(names));
    }

    template <typename Map, typename Key, typename T, typename Ask>
    Error remembered(Map& map, Key key, T& out, Ask ask)
    {
        m_node->refresh();
        if (!m_node->cached) {
            return ask(out);
        }
        // An error leaves the caller's variable as it was, as the computer's own calls do.
        if (const auto it = map.find(key); it != map.end()) {
            if (it->second.error == err::Success) {
                out = it->second.value;
            }
            return it->second.error;
        }
        const Error e = ask(out);
        if (lasting(e)) {
            map.emplace(std::move(key), Answer<T>{e, e == err::Success ? out : T{}});
        }
        return e;
    }

    std::shared_ptr<State> m_state;
    std::shared_ptr<KeyNode> m_node;
};

class ViewRegistry final : public Registry
{
public:
    explicit ViewRegistry(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    Error connect(std::string_view machine, RootKey root, std::unique_ptr<RegKey>& out) override
    {
        out.reset();
        const auto key = std::make_pair(to_lower(machine), root);
        if (const auto it = m_state->roots.find(key); it != m_state->roots.end()) {
            out = std::make_unique<ViewKey>(m_state, it->second);
            return err::Success;
        }
        std::unique_ptr<RegKey> real;
        const Error e = m_state->base.registry().connect(machine, root, real);
        if (e != err::Success || !real) {
            return e;
        }
        auto node = std::make_shared<KeyNode>(std::move(real), true, m_state->generation);
        node->root = true;
        // Places below this root start with its name; a computer's name never holds a backslash
        // past its leading pair.
        const std::string_view name = machine.starts_with("\\\\") ? machine.substr(2) : machine;
        if (name.find('\\') == std::string_view::npos) {
            node->place = std::to_string(static_cast<int>(root)) + "@" + to_lower(name);
        }
        m_state->roots.emplace(key, node);
        out = std::make_unique<ViewKey>(m_state, std::move(node));
        return err::Success;
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace

std::unique_ptr<Registry> make_view_registry(std::shared_ptr<State> state)
{
    return std::make_unique<ViewRegistry>(std::move(state));
}

} // namespace tarvolo::platform::scan_view_detail
