#pragma once
// The Qt colour of a status-bar colour setting, shared by every window that writes status text.

#include <QColor>

#include "dispatch/status_colors.h"

namespace tarvolo::app {

QColor status_qcolor(dispatch::StatusColor color);

} // namespace tarvolo::app
