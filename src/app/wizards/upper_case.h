#pragma once
// Fields that force upper case as the user types, keeping the caret where it was.

class QLineEdit;
class QPlainTextEdit;

namespace tarvolo::app {

void force_upper_case(QLineEdit* edit);
// The whole text is upper-cased on every change.
void force_upper_case(QPlainTextEdit* edit);

} // namespace tarvolo::app
