/*
 * Converts scripts between the editor's form, one line per row without CR, and the stored form
 * with CR LF between lines. A template line is appended through the engine, and its first
 * placeholder is then selected in the editor.
 */
#include "app/script_editing.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTextCursor>

#include "engine/script_templates.h"

namespace tarvolo::app {

namespace {

QString qt(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::string stored_script(const QString& shown)
{
    QStringList lines = shown.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    // Empty lines are dropped after the CR is chopped, so the shown "a\n\nb" is stored as
    // "a\r\nb", and a trailing newline leaves nothing behind.
    lines.removeAll(QString());
    return lines.join(QStringLiteral("\r\n")).toStdString();
}

QString shown_script(std::string_view stored)
{
    return qt(stored).remove(QLatin1Char('\r'));
}

void append_template(QPlainTextEdit& editor, std::string_view line)
{
    const std::string script = engine::append_template_line(editor.toPlainText().toStdString(), line);
    const QString shown = shown_script(script);
    editor.setPlainText(shown);
    // Only the last line is searched, the one just appended; with no placeholder there, the cursor
    // goes to the end.
    const qsizetype line_start = shown.lastIndexOf(QLatin1Char('\n')) + 1;
    const qsizetype open = shown.indexOf(qt(engine::PlaceholderOpen), line_start);
    QTextCursor cursor(editor.document());
    if (open >= 0) {
        const qsizetype close = shown.indexOf(qt(engine::PlaceholderClose), open);
        cursor.setPosition(static_cast<int>(open));
        cursor.setPosition(static_cast<int>(close + engine::PlaceholderClose.size()), QTextCursor::KeepAnchor);
    } else {
        cursor.movePosition(QTextCursor::End);
    }
    editor.setTextCursor(cursor);
    editor.setFocus();
}

} // namespace tarvolo::app
