/*
 * Hooks an edit's change signal and, when upper-casing alters the text, writes the upper-cased
 * text back and restores the caret to its old position, capped at the new length.
 */
#include "app/wizards/upper_case.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>

#include "platform/text.h"

namespace tarvolo::app {

namespace {

QString upper(const QString& text)
{
    return QString::fromStdString(platform::to_upper(text.toStdString()));
}

} // namespace

void force_upper_case(QLineEdit* edit)
{
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        const QString wanted = upper(text);
        // Writing the text back fires the signal again; this early return ends that second round,
        // since the text is already upper case.
        if (wanted == text) {
            return;
        }
        const int caret = edit->cursorPosition();
        edit->setText(wanted);
        // Capped because upper-casing may change the length, which could leave the old position
        // past the end.
        edit->setCursorPosition(std::min(caret, static_cast<int>(wanted.size())));
    });
}

void force_upper_case(QPlainTextEdit* edit)
{
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
        const QString text = edit->toPlainText();
        const QString wanted = upper(text);
        if (wanted == text) {
            return;
        }
        const int caret = edit->textCursor().position();
        edit->setPlainText(wanted);
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(std::min(caret, static_cast<int>(wanted.size())));
        edit->setTextCursor(cursor);
    });
}

} // namespace tarvolo::app
