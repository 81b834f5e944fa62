#pragma once
// Window position memory of the in-house base window: the state, place and size each window last
// had, kept under "<root>\<application title>\Forms\<window name>" in HKEY_CURRENT_USER, and the
// rules that keep a remembered place on the desktop.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace tarvolo::orv {

enum class WindowState : std::uint32_t
{
    Normal = 0,
    Minimized = 1,
    Maximized = 2,
};

struct FormPosition
{
    WindowState state = WindowState::Normal;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct Rect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// "Software\Tarvolo 4\Tarvolo\Forms\TMainForm"; empty when `root` is empty (no window may be made then).
std::string form_key(std::string_view root, std::string_view title, std::string_view window);

// The saved entry; nullopt when there is none or it is incomplete.
std::optional<FormPosition> load_form_position(platform::Registry& registry, const std::string& key);
// Writes the entry (creating the key). A maximised window writes only its state.
bool save_form_position(platform::Registry& registry, const std::string& key, const FormPosition& position);

// Keeps the place within the desktop: left/top not before its left/top edge and not after its
// right/bottom edge less 100 pixels; the size not beyond the desktop's.
FormPosition fit_to_desktop(const FormPosition& saved, const Rect& desktop);

} // namespace tarvolo::orv
