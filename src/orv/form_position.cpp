#include "orv/form_position.h"

#include <algorithm>
#include <memory>

namespace tarvolo::orv {

namespace {

constexpr int kEdgeMargin = 100;

std::optional<std::uint32_t> read_dword(platform::RegKey& key, std::string_view name)
{
    platform::RegValue value;
    if (key.query_value(name, value) != platform::err::Success || value.type != platform::reg::Dword) {
        return std::nullopt;
    }
    return platform::reg_dword_value(value);
}

bool write_dword(platform::RegKey& key, std::string_view name, std::int64_t value)
{
    return key.set_value(name, platform::reg::Dword, platform::reg_dword(static_cast<std::uint32_t>(value))) ==
           platform::err::Success;
}

} // namespace

std::string form_key(std::string_view root, std::string_view title, std::string_view window)
{
    if (root.empty()) {
        return {};
    }
    return std::string(root) + "\\" + std::string(title) + "\\Forms\\" + std::string(window);
}

std::optional<FormPosition> load_form_position(platform::Registry& registry, const std::string& key)
{
    std::unique_ptr<platform::RegKey> root;
    std::unique_ptr<platform::RegKey> entry;
    if (key.empty() || registry.connect("", platform::RootKey::CurrentUser, root) != platform::err::Success ||
        root->open(key, platform::reg::KeyRead, entry) != platform::err::Success) {
        return std::nullopt;
    }
    const auto state = read_dword(*entry, "WindowState");
    if (!state || *state > 2) {
        return std::nullopt;
    }
    FormPosition position;
    position.state = static_cast<WindowState>(*state);
    const auto left = read_dword(*entry, "Left");
    const auto top = read_dword(*entry, "Top");
    const auto width = read_dword(*entry, "Width");
    const auto height = read_dword(*entry, "Height");
    // Negative places come back as the 32-bit pattern they were written as.
    position.left = left ? static_cast<std::int32_t>(*left) : 0;
    position.top = top ? static_cast<std::int32_t>(*top) : 0;
    position.width = width ? static_cast<std::int32_t>(*width) : 0;
    position.height = height ? static_cast<std::int32_t>(*height) : 0;
    return position;
}

bool save_form_position(platform::Registry& registry, const std::string& key, const FormPosition& position)
{
    std::unique_ptr<platform::RegKey> root;
    std::unique_ptr<platform::RegKey> entry;
    if (key.empty() || registry.connect("", platform::RootKey::CurrentUser, root) != platform::err::Success ||
        root->create(key, platform::reg::KeyAllAccess, entry) != platform::err::Success) {
        return false;
    }
    bool ok = write_dword(*entry, "WindowState", static_cast<std::uint32_t>(position.state));
    if (position.state == WindowState::Maximized) {
        return ok;
    }
    ok = write_dword(*entry, "Left", position.left) && ok;
    ok = write_dword(*entry, "Top", position.top) && ok;
    ok = write_dword(*entry, "Width", position.width) && ok;
    ok = write_dword(*entry, "Height", position.height) && ok;
    return ok;
}

FormPosition fit_to_desktop(const FormPosition& saved, const Rect& desktop)
{
    FormPosition fitted = saved;
    const int right = desktop.left + desktop.width - kEdgeMargin;
    const int bottom = desktop.top + desktop.height - kEdgeMargin;
    fitted.left = std::max(desktop.left, std::min(saved.left, right));
    fitted.top = std::max(desktop.top, std::min(saved.top, bottom));
    fitted.width = std::min(saved.width, desktop.width);
    fitted.height = std::min(saved.height, desktop.height);
    return fitted;
}

} // namespace tarvolo::orv
