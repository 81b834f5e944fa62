#pragma once
// Script editors of the definition windows: a script is shown with one line per row and stored
// with CR LF between lines; a template is appended as the new last line with its first blank
// selected, so that typing replaces it.

#include <QString>
#include <string>
#include <string_view>

class QPlainTextEdit;

namespace tarvolo::app {

// The stored form of an editor's text: lines joined by CR LF, empty lines left out.
std::string stored_script(const QString& shown);
// The shown form of a stored script (line breaks without CR).
QString shown_script(std::string_view stored);
// Appends `line` under the editor's lines and selects its first placeholder.
void append_template(QPlainTextEdit& editor, std::string_view line);

} // namespace tarvolo::app
