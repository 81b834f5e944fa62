/*
 * Builds the white band with a bold title over a wrapping subtitle, parented to the caller's
 * widget for its layout.
 */
#include "app/window_banner.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace tarvolo::app {

QWidget* window_banner(QWidget* parent, const QString& title, const QString& subtitle)
{
    auto* widget = new QWidget(parent);
    // A plain QWidget paints no background unless auto-fill is on, so the white would not show.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    widget->setPalette(palette);
    auto* layout = new QVBoxLayout(widget);
    // The title is escaped so that < or & show as text inside the bold markup.
    layout->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()), widget));
    auto* text = new QLabel(subtitle, widget);
    text->setWordWrap(true);
    layout->addWidget(text);
    return widget;
}

} // namespace tarvolo::app
