#pragma once
// "Check Remote Connection State" (TMachineCheckConnectionStatus): checks every computer of the
// machine queue for ping, its HKEY_LOCAL_MACHINE and its ADMIN$ share in the background, shows the
// outcome in the queue grid, and removes the entries of one state. The check works on its own
// store session over a snapshot of the queue; the window keeps its options between checks, and
// one window object runs at most one check at a time.

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "app/network/connection_options_window.h"
#include "app/wizards/wizard_context.h"
#include "targets/connection_check.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tarvolo::app {

class QueueGrid;

class TMachineCheckConnectionStatus final : public QDialog
{
    Q_OBJECT

public:
    // `assign` opens the alternate credentials window from the options window.
    TMachineCheckConnectionStatus(WizardContext& context, std::function<void(QWidget*)> assign,
                                  QWidget* parent = nullptr);
    ~TMachineCheckConnectionStatus() override;

    // What an opener does first: the grid read again, the controls refreshed.
    void refresh();
    // "Analyze Remote Connection (Machine Queue)": the options asked, then the check started.
    void analyze();
    // The check itself with these options; false when it cannot start.
    bool start_check(const ConnectionCheckChoice& choice);
    void stop_check();
    bool checking() const { return m_check != nullptr; }
    // "Remove ... Computers from Machine Queue" (0 success, 1 failed, 2 unknown), without asking.
    void remove_in_state(int image_index);

    QueueGrid* grid() const { return m_grid; }
    QMenu* check_menu() const { return m_check_menu; }
    // The text panel without its markup.
    QString status_text() const;
    int progress() const;

    // Answers the options window (tests); empty: the window is shown.
    std::function<std::optional<ConnectionCheckChoice>(QWidget*, const ConnectionCheckChoice&)> ask_options;

private:
    void rebuild_check_menu();
    void update_controls();
    void set_text(const std::string& text);
    void set_running(bool running);
    void finished();

    WizardContext& m_context;
    std::function<void(QWidget*)> m_assign;
    ConnectionCheckChoice m_choice;
    QueueGrid* m_grid = nullptr;
    QToolButton* m_check_button = nullptr;
    QMenu* m_check_menu = nullptr;
    QAction* m_stop = nullptr;
    QToolButton* m_management = nullptr;
    QPushButton* m_close = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_text = nullptr;
    QString m_plain_text;
    std::unique_ptr<targets::TRemoteConnectionCheckThread> m_check;
};

} // namespace tarvolo::app
