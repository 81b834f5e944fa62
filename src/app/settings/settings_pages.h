#pragma once
// The option pages of the settings window, built from their captions: pages, sub-pages, group
// boxes and controls, each control named after the option it edits (its label after it plus
// "Label", a trailing text plus "Suffix"). Page widgets are named "Page" + the caption's letters
// and digits; a page with sub-pages is itself a QTabWidget of them.

#include <QString>

class QTabWidget;
class QWidget;

namespace tarvolo::app {

// Adds "Basic", "Remote Settings", "Scan Rules", "Scan Results" and "Application Graphics".
void build_option_pages(QTabWidget& pages);

QString page_object_name(const QString& caption);
// Selects, in every tab widget above `widget`, the page that holds it.
void bring_forward(QWidget& widget);

} // namespace tarvolo::app
