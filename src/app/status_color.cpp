/*
 * Maps each status-bar colour setting to a Qt colour; Green is drawn dark green, and Black, or any
 * value the switch does not list, gives black.
 */
#include "app/status_color.h"

namespace tarvolo::app {

QColor status_qcolor(dispatch::StatusColor color)
{
    switch (color) {
    case dispatch::StatusColor::Red:
        return QColor(Qt::red);
    case dispatch::StatusColor::Blue:
        return QColor(Qt::blue);
    case dispatch::StatusColor::Green:
        return QColor(Qt::darkGreen);
    case dispatch::StatusColor::White:
        return QColor(Qt::white);
    case dispatch::StatusColor::Black:
        break;
    }
    return QColor(Qt::black);
}

} // namespace tarvolo::app
