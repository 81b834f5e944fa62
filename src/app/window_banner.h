#pragma once
// The white heading band at the top of the console's small windows: a bold title over a line of text.

#include <QString>
#include <QWidget>

namespace tarvolo::app {

QWidget* window_banner(QWidget* parent, const QString& title, const QString& subtitle);

} // namespace tarvolo::app
