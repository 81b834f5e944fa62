#pragma once
// What the scan wizard windows share: a headline, a status bar, the "Scan Now" drop-down and the
// scan choice it records. Choosing an item records the choice and closes the window; a window
// may first do work of its own (and stay open when that fails). Closing without a choice leaves
// it empty.

#include <QDialog>
#include <optional>
#include <string>

#include "app/wizards/scan_now_button.h"
#include "app/wizards/wizard_context.h"
#include "dispatch/scan_choice.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStatusBar;
class QVBoxLayout;

namespace tarvolo::app {

class TWizardWindow : public QDialog
{
    Q_OBJECT

public:
    std::optional<dispatch::ScanChoice> choice() const { return m_choice; }
    // Empties the choice before the window is opened again.
    void reset_choice() { m_choice.reset(); }
    // What the status bar shows.
    QString status_text() const;
    void set_status(const std::string& text);
    ScanNowButton* scan_now() const { return m_scan_now; }

    // As if the item of `choice` had been picked from the "Scan Now" menu.
    void choose(dispatch::ScanChoice choice);

protected:
    TWizardWindow(WizardContext& context, const QString& object_name, const QString& title, QWidget* parent);

    // The body goes between the headline and the button row.
    QVBoxLayout* body() const { return m_body; }
    void add_button(QPushButton* button);
    // For windows whose status bar has more than the one text panel.
    QStatusBar* status_bar() const { return m_status; }
    // Records the choice and closes; a window that must do work first overrides this.
    virtual void on_scan_choice(dispatch::ScanChoice choice);
    void record_choice(dispatch::ScanChoice choice);

    WizardContext& m_context;

private:
    std::optional<dispatch::ScanChoice> m_choice;
    QVBoxLayout* m_body = nullptr;
    QLabel* m_status_label = nullptr;
    QStatusBar* m_status = nullptr;
    ScanNowButton* m_scan_now = nullptr;
    QPushButton* m_close = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};

} // namespace tarvolo::app
