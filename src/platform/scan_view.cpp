#include "platform/scan_view.h"

#include <algorithm>

#include "platform/scan_view_state.h"

namespace tarvolo::platform {

namespace scan_view_detail {

bool lasting(Error e)
{
    return e == err::Success || e == err::FileNotFound || e == err::PathNotFound || e == err::AccessDenied ||
           e == err::NoMoreItems;
}

void KeyNode::refresh()
{
    if (seen != *generation) {
        children.clear();
        values.clear();
        subkeys.clear();
        enum_values.clear();
        all_values.reset();
        info.reset();
        if (!root) {
            place.reset();
        }
        seen = *generation;
    }
}

void State::forget_registry()
{
    ++*generation;
    keys.clear();
    absent_keys.clear();
    subkey_names.clear();
}

void State::forget_files()
{
    folders.clear();
    stats.clear();
}

void State::forget_file(std::string_view path)
{
    const auto split = remote_path(path);
    if (!split) {
        forget_files();
        return;
    }
    const auto parent = [](std::string_view p) {
        const std::size_t cut = p.rfind('\\');
        return cut == std::string_view::npos || cut < 2 ? std::string_view{} : p.substr(0, cut);
    };
    const std::size_t share_end = path.find('\\', path.find('\\', 2) + 1);
    const std::string share(path.substr(0, share_end)); // "\\NAME\SHARE"
    const std::string share_below = share + "\\";
    const std::string below = std::string(path) + "\\";
    const std::string_view up = split->folder;
    const std::string_view up2 = parent(up);
    // The changed place, what lies below it, and the listings whose entries show it or its
    // folder's new time: its folder's, the one above, and those of its folder's other sub-folders
    // (their ".."). Another share, or another spelling of the computer, may show the same place:
    // its answers go too.
    const auto affected = [&](const std::string& entry) {
        return !(iequals(entry, share) || istarts_with(entry, share_below)) || iequals(entry, path) ||
               istarts_with(entry, below) || iequals(entry, up) || iequals(parent(entry), up) ||
               (!up2.empty() && iequals(entry, up2));
    };
    std::erase_if(folders, [&](const auto& item) { return affected(item.first); });
    std::erase_if(stats, [&](const auto& item) { return affected(item.first); });
}

bool State::key_absent(std::string_view place) const
{
    std::size_t pos = place.find('\\');
    if (pos == std::string_view::npos) {
        return false; // a root is always there
    }
    for (;;) {
        const std::string_view upto = place.substr(0, pos);
        const std::size_t next = place.find('\\', pos + 1);
        const std::string_view name =
            place.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1);
        if (upto.find('\\') != std::string_view::npos && absent_keys.contains(upto)) {
            return true;
        }
        if (const auto listed = subkey_names.find(upto);
            listed != subkey_names.end() && !listed->second.contains(name)) {
            return true;
        }
        if (next == std::string_view::npos) {
            break;
        }
        pos = next;
    }
    return absent_keys.contains(place);
}

namespace {

// A name the computer reads as it stands and a listing can show: no characters a name cannot hold
// (the computer refuses those, or reads some as wildcards), no short-name marker, nothing it would
// trim. `pattern`: "*" and "?" allowed.
bool plain_name(std::string_view name, bool pattern)
{
    if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ') {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [pattern](char c) {
        return static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"|~").find(c) != std::string_view::npos ||
               (!pattern && (c == '*' || c == '?'));
    });
}

} // namespace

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
        // The computer's name and the share's may hold what a file name may not ("C$").
        const std::string_view part = out.folder.substr(start, end - start);
        if (parts < 2
                ? part.empty() || part == "." || part == ".." || part.find_first_of("*?") != std::string_view::npos
                : !plain_name(part, false)) {
            return std::nullopt;
        }
        ++parts;
        start = end + 1;
    }
    if (parts < 2 || !plain_name(out.last, true)) {
        return std::nullopt;
    }
    return out;
}

} // namespace scan_view_detail

ScanView::ScanView(Platform& base)
    : m_base(base), m_state(std::make_shared<scan_view_detail::State>(base)),
      m_registry(scan_view_detail::make_view_registry(m_state)), m_files(scan_view_detail::make_view_files(m_state)),
      m_services(scan_view_detail::make_view_services(m_state))
{}

Registry& ScanView::registry()
{
    return *m_registry;
}

FileSystem& ScanView::files()
{
    return *m_files;
}

ServiceManager& ScanView::services()
{
    return *m_services;
}

ScanView::~ScanView() = default;

void ScanView::forget()
{
    m_state->forget_registry();
    m_state->forget_files();
}

} // namespace tarvolo::platform
