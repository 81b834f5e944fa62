#include "platform/scan_view.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/lab/file_pattern.h"
#include "platform/registry_values.h"
#include "platform/text.h"

namespace tarvolo::platform {

namespace {

// Answers that describe the computer, not the moment: worth keeping for the rest of the scan.
bool lasting(Error e)
{
    return e == err::Success || e == err::FileNotFound || e == err::PathNotFound || e == err::AccessDenied ||
           e == err::NoMoreItems;
}

// Rights that only read: keys opened with anything more are not shared.
bool read_only(std::uint32_t sam)
{
    constexpr std::uint32_t reading = reg::KeyRead | reg::KeyQueryValue | reg::KeyEnumerateSubKeys | reg::KeyNotify |
                                      reg::KeyWow64_64Key | reg::KeyWow64_32Key;
    return (sam & ~reading) == 0;
}

template <typename T>
struct Answer
{
    Error error = err::Success;
    T value{};
};

} // namespace

// One key as the scan read it. Every handle the view hands out for the same open shares it.
struct ScanKeyNode
{
    ScanKeyNode(std::unique_ptr<RegKey> key, bool shared, std::shared_ptr<std::uint64_t> generation)
        : real(std::move(key)), cached(shared), generation(std::move(generation)), seen(*this->generation)
    {}

    // Drops what was read before the view last forgot.
    void refresh()
    {
        if (seen != *generation) {
            children.clear();
            values.clear();
            subkeys.clear();
            enum_values.clear();
            all_values.reset();
            info.reset();
            seen = *generation;
        }
    }

    std::unique_ptr<RegKey> real;
    bool cached; // false: opened for changes, every call goes through
    std::shared_ptr<std::uint64_t> generation;
    std::uint64_t seen;
    std::map<std::pair<std::string, std::uint32_t>, Answer<std::shared_ptr<ScanKeyNode>>> children;
    std::unordered_map<std::string, Answer<RegValue>> values;
    std::map<std::uint32_t, Answer<std::string>> subkeys;
    std::map<std::uint32_t, Answer<RegValue>> enum_values;
    std::optional<Answer<RegKeyInfo>> info;
    // Every value of the key from one read, by name; set once a read gave a lasting answer.
    std::optional<Answer<std::unordered_map<std::string, RegValue, IHash, IEqual>>> all_values;
};

struct ScanView::State
{
    explicit State(Platform& base) : base(base) {}

    void forget()
    {
        ++*generation;
        roots.clear();
        folders.clear();
    }

    Platform& base;
    std::shared_ptr<std::uint64_t> generation = std::make_shared<std::uint64_t>(0);
    std::map<std::pair<std::string, RootKey>, std::shared_ptr<ScanKeyNode>> roots;
    // A remote folder's entries as one search of "folder\*" gave them ("." and ".." included);
    // an error when the folder is not there.
    std::unordered_map<std::string, Answer<std::vector<FileInfo>>> folders;
};

namespace {

using State = ScanView::State;

class ViewKey final : public RegKey
{
public:
    ViewKey(std::shared_ptr<State> state, std::shared_ptr<ScanKeyNode> node)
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
        const auto key = std::make_pair(std::string(subkey), sam);
        if (const auto it = m_node->children.find(key); it != m_node->children.end()) {
            if (it->second.value) {
                out = std::make_unique<ViewKey>(m_state, it->second.value);
            }
            return it->second.error;
        }
        std::unique_ptr<RegKey> real;
        const Error e = m_node->real->open(subkey, sam, real);
        if (!real) {
            if (lasting(e)) {
                m_node->children.emplace(key, Answer<std::shared_ptr<ScanKeyNode>>{e, nullptr});
            }
            return e;
        }
        auto node = std::make_shared<ScanKeyNode>(std::move(real), true, m_state->generation);
        if (lasting(e)) {
            m_node->children.emplace(key, Answer<std::shared_ptr<ScanKeyNode>>{e, node});
        }
        out = std::make_unique<ViewKey>(m_state, std::move(node));
        return e;
    }

    Error create(std::string_view subkey, std::uint32_t sam, std::unique_ptr<RegKey>& out, bool* created) override
    {
        out.reset();
        std::unique_ptr<RegKey> real;
        const Error e = m_node->real->create(subkey, sam, real, created);
        m_state->forget();
        if (real) {
            out = wrap(std::move(real), false);
        }
        return e;
    }

    Error delete_subkey(std::string_view subkey) override
    {
        const Error e = m_node->real->delete_subkey(subkey);
        m_state->forget();
        return e;
    }

    Error enum_subkey(std::uint32_t index, std::string& name) override
    {
        return remembered(m_node->subkeys, index, name,
                          [&](std::string& out) { return m_node->real->enum_subkey(index, out); });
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
        m_state->forget();
        return e;
    }

    Error delete_value(std::string_view name) override
    {
        const Error e = m_node->real->delete_value(name);
        m_state->forget();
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
                info = answer.value;
                return answer.error;
            }
            m_node->info = answer;
        }
        info = m_node->info->value;
        return m_node->info->error;
    }

private:
    std::unique_ptr<RegKey> wrap(std::unique_ptr<RegKey> real, bool shared) const
    {
        return std::make_unique<ViewKey>(m_state,
                                         std::make_shared<ScanKeyNode>(std::move(real), shared, m_state->generation));
    }

    template <typename Map, typename Key, typename T, typename Ask>
    Error remembered(Map& map, Key key, T& out, Ask ask)
    {
        m_node->refresh();
        if (!m_node->cached) {
            return ask(out);
        }
        if (const auto it = map.find(key); it != map.end()) {
            out = it->second.value;
            return it->second.error;
        }
        const Error e = ask(out);
        if (lasting(e)) {
            map.emplace(std::move(key), Answer<T>{e, out});
        }
        return e;
    }

    std::shared_ptr<State> m_state;
    std::shared_ptr<ScanKeyNode> m_node;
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
        auto node = std::make_shared<ScanKeyNode>(std::move(real), true, m_state->generation);
        m_state->roots.emplace(key, node);
        out = std::make_unique<ViewKey>(m_state, std::move(node));
        return err::Success;
    }

private:
    std::shared_ptr<State> m_state;
};

// A path "\\NAME\SHARE\...\last" of a remote computer, cut before its last name; nullopt for any
// other path, or one whose spelling the computer might read differently from a plain listing
// (wildcards or "." parts on the way, doubled separators, trailing dots, short or stream names).
struct RemotePath
{
    std::string_view folder;
    std::string_view last;
};

std::optional<RemotePath> remote_path(std::string_view path)
{
    if (!path.starts_with("\\\\") || path.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t cut = path.rfind('\\');
    RemotePath out{path.substr(0, cut), path.substr(cut + 1)};
    std::size_t parts = 0;
    for (std::size_t start = 2; start <= out.folder.size();) {
        std::size_t end = out.folder.find('\\', start);
        if (end == std::string_view::npos) {
            end = out.folder.size();
        }
        const std::string_view part = out.folder.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.find_first_of("*?:") != std::string_view::npos ||
            (parts == 0 && part.starts_with('?'))) {
            return std::nullopt;
        }
        ++parts;
        start = end + 1;
    }
    const std::string_view last = out.last;
    if (parts < 2 || last.empty() || last == "." || last == ".." || last.back() == '.' || last.back() == ' ' ||
        last.find_first_of("~:") != std::string_view::npos) {
        return std::nullopt;
    }
    return out;
}

bool has_wildcards(std::string_view name)
{
    return name.find_first_of("*?") != std::string_view::npos;
}

bool is_dot(std::string_view name)
{
    return name == "." || name == "..";
}

class ViewFiles final : public FileSystem
{
public:
    explicit ViewFiles(std::shared_ptr<State> state) : m_state(std::move(state)), m_base(m_state->base.files()) {}

    Error find(std::string_view pattern, std::vector<FileInfo>& out) override
    {
        out.clear();
        const auto path = remote_path(pattern);
        const Answer<std::vector<FileInfo>>* listing = path ? folder(path->folder) : nullptr;
        if (listing == nullptr) {
            return m_base.find(pattern, out);
        }
        if (listing->error != err::Success) {
            return listing->error;
        }
        if (has_wildcards(path->last)) {
            const lab::FilePattern match(path->last);
            for (const FileInfo& entry : listing->value) {
                if (match.matches(entry.name)) {
                    out.push_back(entry);
                }
            }
        } else if (const FileInfo* entry = named(*listing, path->last)) {
            out.push_back(*entry);
        }
        return out.empty() ? err::FileNotFound : err::Success;
    }

    Error stat(std::string_view path, FileInfo& info) override
    {
        const auto split = remote_path(path);
        const Answer<std::vector<FileInfo>>* listing =
            split && !has_wildcards(split->last) ? folder(split->folder) : nullptr;
        if (listing == nullptr) {
            return m_base.stat(path, info);
        }
        if (listing->error != err::Success) {
            return listing->error;
        }
        const FileInfo* entry = named(*listing, split->last);
        if (entry == nullptr) {
            return err::FileNotFound;
        }
        info = *entry;
        return err::Success;
    }

    Error set_attributes(std::string_view path, std::uint32_t attributes) override
    {
        return changed(m_base.set_attributes(path, attributes));
    }

    Error open(std::string_view path, std::uint32_t desired_access, std::uint32_t share_mode, Disposition disposition,
               std::unique_ptr<FileHandle>& out) override
    {
        const Error e = m_base.open(path, desired_access, share_mode, disposition, out);
        if ((desired_access & access::Write) != 0 || disposition != Disposition::OpenExisting) {
            m_state->forget();
        }
        return e;
    }

    Error copy_file(std::string_view source, std::string_view target, bool fail_if_exists) override
    {
        return changed(m_base.copy_file(source, target, fail_if_exists));
    }

    Error move_file(std::string_view source, std::string_view target) override
    {
        return changed(m_base.move_file(source, target));
    }

    Error delete_file(std::string_view path) override { return changed(m_base.delete_file(path)); }
    Error create_directory(std::string_view path) override { return changed(m_base.create_directory(path)); }
    Error remove_directory(std::string_view path) override { return changed(m_base.remove_directory(path)); }

    Error get_version_info(std::string_view path, std::vector<std::uint8_t>& block) override
    {
        return m_base.get_version_info(path, block);
    }

    std::uint32_t verify_trust(std::string_view path, Error& error) override
    {
        return m_base.verify_trust(path, error);
    }

private:
    Error changed(Error e)
    {
        m_state->forget();
        return e;
    }

    // The folder's listing, read now if need be; nullptr when it cannot be listed for a reason
    // that may pass (the question then goes to the computer itself).
    const Answer<std::vector<FileInfo>>* folder(std::string_view name)
    {
        const std::string key(name);
        if (const auto it = m_state->folders.find(key); it != m_state->folders.end()) {
            return &it->second;
        }
        Answer<std::vector<FileInfo>> listing;
        listing.error = m_base.find(key + "\\*", listing.value);
        // Kept: the folder's entries, its absence, or the absence of the whole share.
        if (listing.error == err::FileNotFound) {
            listing.error = err::Success; // there, and empty
        } else if (listing.error != err::Success && listing.error != err::PathNotFound &&
                   listing.error != err::BadNetName) {
            return nullptr;
        }
        return &m_state->folders.emplace(key, std::move(listing)).first->second;
    }

    static const FileInfo* named(const Answer<std::vector<FileInfo>>& listing, std::string_view name)
    {
        for (const FileInfo& entry : listing.value) {
            if (!is_dot(entry.name) && iequals(entry.name, name)) {
                return &entry;
            }
        }
        return nullptr;
    }

    std::shared_ptr<State> m_state;
    FileSystem& m_base;
};

} // namespace

ScanView::ScanView(Platform& base)
    : m_base(base), m_state(std::make_shared<State>(base)), m_registry(std::make_unique<ViewRegistry>(m_state)),
      m_files(std::make_unique<ViewFiles>(m_state))
{}

Registry& ScanView::registry()
{
    return *m_registry;
}

FileSystem& ScanView::files()
{
    return *m_files;
}

ScanView::~ScanView() = default;

void ScanView::forget()
{
    m_state->forget();
}

} // namespace tarvolo::platform
