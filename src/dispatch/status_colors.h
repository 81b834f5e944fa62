#pragma once
// The colour and weight in which the status bars write their texts, from the settings "Status
// bar message color" (BLACK, RED, BLUE, GREEN, WHITE) and "Display all messages as bold".

#include <optional>
#include <string>
#include <string_view>

namespace tarvolo::dispatch {

enum class StatusColor
{
    Black,
    Red,
    Blue,
    Green,
    White,
};

struct StatusStyle
{
    StatusColor color = StatusColor::Black;
    bool bold = false;
};

// The information bar: any of the five colours, never bold; nullopt (write nothing) for an index
// outside the list.
std::optional<StatusStyle> information_style(int color_index);
// The main message: the first four colours, bold when asked; white (index 4) and anything outside
// the list write nothing, so the message would vanish on the light panel.
std::optional<StatusStyle> main_message_style(int color_index, bool bold);

// "clBlack", ... : the colour's name in the status bar markup.
std::string_view color_name(StatusColor color);
// The text in the bar's markup: <FONT COLOR="clRed">text</FONT>, inside <B>..</B> when bold.
std::string status_markup(std::string_view text, const StatusStyle& style);

} // namespace tarvolo::dispatch
