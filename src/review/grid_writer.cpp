/*
 * Joins a group's caption and value with a colon, as in "Scan Status: Infected".
 */
#include "review/grid_writer.h"

namespace tarvolo::review {

std::string group_label(std::string_view caption, std::string_view value)
{
    std::string text(caption);
    text += ": ";
    text += value;
    return text;
}

} // namespace tarvolo::review
