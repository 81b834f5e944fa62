#include "dispatch/status_colors.h"

#include <array>

namespace tarvolo::dispatch {

namespace {
constexpr std::array<std::string_view, 5> kNames = {"clBlack", "clRed", "clBlue", "clGreen", "clWhite"};
}

std::optional<StatusStyle> information_style(int color_index)
{
    if (color_index < 0 || color_index > 4) {
        return std::nullopt;
    }
    return StatusStyle{static_cast<StatusColor>(color_index), false};
}

std::optional<StatusStyle> main_message_style(int color_index, bool bold)
{
    if (color_index < 0 || color_index > 3) {
        return std::nullopt;
    }
    return StatusStyle{static_cast<StatusColor>(color_index), bold};
}

std::string_view color_name(StatusColor color)
{
    return kNames[static_cast<std::size_t>(color)];
}

std::string status_markup(std::string_view text, const StatusStyle& style)
{
    std::string out = "<FONT COLOR=\"" + std::string(color_name(style.color)) + "\">" + std::string(text) + "</FONT>";
    return style.bold ? "<B>" + out + "</B>" : out;
}

} // namespace tarvolo::dispatch
