// The file half of the scan view.

#include <string>

#include "platform/lab/file_pattern.h"
#include "platform/scan_view_state.h"

namespace tarvolo::platform::scan_view_detail {

namespace {

using Listing = Answer<std::vector<FileInfo>>;

bool has_wildcards(std::string_view name)
{
    return name.find_first_of("*?") != std::string_view::npos;
}

const FileInfo* named(const Listing& listing, std::string_view name)
{
    for (const FileInfo& entry : listing.value) {
        if (entry.name != "." && entry.name != ".." && iequals(entry.name, name)) {
            return &entry;
        }
    }
    return nullptr;
}

// A handle that may write: the first write forgets the listings that show the file.
class ViewFile final : public FileHandle
{
public:
    ViewFile(std::shared_ptr<State> state, std::string path, std::unique_ptr<FileHandle> real)
        : m_state(std::move(state)), m_path(std::move(path)), m_real(std::move(real))
    {}

    Error read(std::span<std::uint8_t> buffer, std::size_t& read) override { return m_real->read(buffer, read); }
    Error size(std::uint64_t& size) override { return m_real->size(size); }
    Error write(std::span<const std::uint8_t> data) override
    {
        const Error e = m_real->write(data);
        m_state->forget_file(m_path);
        return e;
    }

private:
    std::shared_ptr<State> m_state;
    std::string m_path;
    std::unique_ptr<FileHandle> m_real;
};

class ViewFiles final : public FileSystem
{
public:
    explicit ViewFiles(std::shared_ptr<State> state) : m_state(std::move(state)), m_base(m_state->base.files()) {}

    Error find(std::string_view pattern, std::vector<FileInfo>& out) override
    {
        out.clear();
        const auto path = remote_path(pattern);
        const Listing* listing = path ? folder(path->folder) : nullptr;
        if (listing == nullptr) {
            return m_base.find(pattern, out);
        }
        // A folder that cannot be listed cannot be searched for any name either.
        if (listing->error != err::Success) {
            return listing->error;
        }
        if (has_wildcards(path->last)) {
            // The computer matches a pattern against short names too ("*.htm" finds "a.html").
            const lab::FilePattern match(path->last);
            for (const FileInfo& entry : listing->value) {
                if (match.matches(entry.name) || (!entry.short_name.empty() && match.matches(entry.short_name))) {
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
        const Listing* listing = split && !has_wildcards(split->last) ? folder(split->folder) : nullptr;
        if (listing == nullptr) {
            return m_base.stat(path, info);
        }
        // A file may be readable in a folder that cannot be listed: ask for it by name, once.
        if (listing->error == err::AccessDenied) {
            return stat_alone(path, info);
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
        return changed(path, m_base.set_attributes(path, attributes));
    }

    Error open(std::string_view path, std::uint32_t desired_access, std::uint32_t share_mode, Disposition disposition,
               std::unique_ptr<FileHandle>& out) override
    {
        const Error e = m_base.open(path, desired_access, share_mode, disposition, out);
        if (disposition != Disposition::OpenExisting) {
            // It may have made or emptied the file.
            m_state->forget_file(path);
        }
        if (out && (desired_access & access::Write) != 0) {
            out = std::make_unique<ViewFile>(m_state, std::string(path), std::move(out));
        }
        return e;
    }

    Error copy_file(std::string_view source, std::string_view target, bool fail_if_exists) override
    {
        return changed(target, m_base.copy_file(source, target, fail_if_exists));
    }

    Error move_file(std::string_view source, std::string_view target) override
    {
        const Error e = m_base.move_file(source, target);
        m_state->forget_file(source);
        return changed(target, e);
    }

    Error delete_file(std::string_view path) override { return changed(path, m_base.delete_file(path)); }
    Error create_directory(std::string_view path) override { return changed(path, m_base.create_directory(path)); }
    Error remove_directory(std::string_view path) override { return changed(path, m_base.remove_directory(path)); }

    Error get_version_info(std::string_view path, std::vector<std::uint8_t>& block) override
    {
        return m_base.get_version_info(path, block);
    }

    std::uint32_t verify_trust(std::string_view path, Error& error) override
    {
        return m_base.verify_trust(path, error);
    }

private:
    Error changed(std::string_view path, Error e)
    {
        m_state->forget_file(path);
        return e;
    }

    Error stat_alone(std::string_view path, FileInfo& info)
    {
        const std::string key(path);
        if (const auto it = m_state->stats.find(key); it != m_state->stats.end()) {
            info = it->second.value;
            return it->second.error;
        }
        Answer<FileInfo> answer;
        answer.error = m_base.stat(path, answer.value);
        info = answer.value;
        if (lasting(answer.error)) {
            m_state->stats.emplace(key, answer);
        }
        return answer.error;
    }

    // The folder's listing, read now if need be, or known from a listing above it; nullptr when
    // it cannot be listed for a reason that may pass (the question then goes to the computer).
    const Listing* folder(std::string_view name)
    {
        if (const auto it = m_state->folders.find(name); it != m_state->folders.end()) {
            return &it->second;
        }
        if (const auto ruled_out = missing_on_the_way(name)) {
            return &m_state->folders.emplace(std::string(name), Listing{*ruled_out, {}}).first->second;
        }
        Listing listing;
        listing.error = m_base.find(std::string(name) + "\\*", listing.value);
        // Kept: the folder's entries, its absence, the absence of the whole share, a refusal.
        if (listing.error == err::FileNotFound) {
            listing.error = err::Success; // there, and empty
        } else if (listing.error != err::Success && listing.error != err::PathNotFound &&
                   listing.error != err::BadNetName && listing.error != err::AccessDenied) {
            return nullptr;
        }
        return &m_state->folders.emplace(std::string(name), std::move(listing)).first->second;
    }

    // The error a listing of `name` would give, when a listing above it already tells: a folder on
    // the way is missing (or the share is), or a listing lacks the next name. Nothing when the
    // way is not known or the next name is a file.
    std::optional<Error> missing_on_the_way(std::string_view name) const
    {
        // The share's root first: "\\NAME\SHARE".
        std::size_t end = name.find('\\', 2);
        end = end == std::string_view::npos ? std::string_view::npos : name.find('\\', end + 1);
        while (end != std::string_view::npos) {
            const std::string_view above = name.substr(0, end);
            const std::size_t next_end = name.find('\\', end + 1);
            const std::string_view next =
                name.substr(end + 1, next_end == std::string_view::npos ? std::string_view::npos : next_end - end - 1);
            if (const auto it = m_state->folders.find(above); it != m_state->folders.end()) {
                const Listing& listing = it->second;
                if (listing.error == err::PathNotFound || listing.error == err::BadNetName) {
                    return listing.error;
                }
                if (listing.error == err::Success) {
                    const FileInfo* entry = named(listing, next);
                    if (entry == nullptr) {
                        return err::PathNotFound;
                    }
                    if ((entry->attributes & attr::Directory) == 0) {
                        return std::nullopt;
                    }
                }
            }
            end = next_end;
        }
        return std::nullopt;
    }

    std::shared_ptr<State> m_state;
    FileSystem& m_base;
};

} // namespace

std::unique_ptr<FileSystem> make_view_files(std::shared_ptr<State> state)
{
    return std::make_unique<ViewFiles>(std::move(state));
}

} // namespace tarvolo::platform::scan_view_detail
