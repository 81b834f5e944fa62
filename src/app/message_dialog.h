#pragma once
// The program's own message boxes: the OK dialog (TFrmCustomDialogMsg) and the Yes/No dialog
// (TFrmCustomDialogMsgYesNo), both shown through CustomMsgDialog(text, caption, icon kind, line
// count, suppressible). A suppressible box offers "Do not show dialog again", remembered per
// caption under "Dialogs". Windows ask through a DialogPresenter so that tests can answer.

#include <QDialog>
#include <memory>
#include <string>

#include "platform/registry.h"

class QCheckBox;

namespace tarvolo::app {

enum class IconKind
{
    Information = 0,
    Confirmation = 1,
    Warning = 2,
    Error = 3,
};

// What the Yes/No dialog answers.
enum class YesNo
{
    Yes = 0,
    No = 1,         // No, Escape or closing
    Suppressed = 2, // not shown: the user asked not to see it again
};

struct MessageRequest
{
    std::string text; // "\r" ends a line
    std::string caption;
    IconKind icon = IconKind::Information;
    int lines = 1;
    bool suppressible = false;
};

// Height of a message window for its line count.
int message_window_height(int lines);
// The text of a program message as a label shows it ("\r" and "\r\n" become line breaks).
QString message_label_text(const std::string& text);

// Asks the user. Implementations may not keep the request.
class DialogPresenter
{
public:
    virtual ~DialogPresenter() = default;
    // The OK dialog; false when it was suppressed.
    virtual bool message(const MessageRequest& request) = 0;
    virtual YesNo yes_no(const MessageRequest& request) = 0;
};

// Stands before the presenter that shows the boxes. Attended, it passes every box on. Unattended
// (a start by a scheduler, with nobody at the console) it shows none: each box goes to the
// program's log with the answer it got: OK, or No to a question, so that nothing is done that
// nobody agreed to.
class UnattendedGate final : public DialogPresenter
{
public:
    explicit UnattendedGate(DialogPresenter& shown) : m_shown(shown) {}

    // `why` goes into each log line ("/SCANONLY /NIGHT").
    void set_unattended(bool unattended, std::string why = {});
    bool unattended() const { return m_unattended; }

    bool message(const MessageRequest& request) override;
    YesNo yes_no(const MessageRequest& request) override;

private:
    void log(const MessageRequest& request, const char* answer) const;

    DialogPresenter& m_shown;
    bool m_unattended = false;
    std::string m_why;
};

// The dialog window itself (both kinds).
class TFrmCustomDialogMsg final : public QDialog
{
    Q_OBJECT

public:
    TFrmCustomDialogMsg(const MessageRequest& request, bool yes_no, QWidget* parent = nullptr);
    bool do_not_show_again() const;

private:
    QCheckBox* m_suppress = nullptr;
};

// Shows the real windows, modally, with the "Dialogs" memory of `registry`.
class QtDialogPresenter final : public DialogPresenter
{
public:
    QtDialogPresenter(platform::Registry* registry, QWidget* parent);
    bool message(const MessageRequest& request) override;
    YesNo yes_no(const MessageRequest& request) override;

private:
    bool shown(const MessageRequest& request) const;
    void log(const MessageRequest& request) const;
    void remember(const MessageRequest& request, const TFrmCustomDialogMsg& dialog) const;

    platform::Registry* m_registry;
    QWidget* m_parent;
};

} // namespace tarvolo::app
