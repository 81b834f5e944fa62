#pragma once
// The scan wizards that fill the machine queue themselves (typed names, an imported list, an IP
// range): their queue grid, their wizard mode, the "Scan Now" state that follows the queue, and
// the one way they append entries (emptying first when asked, lines that could not be added
// reported with their numbers, the grid and the main window refreshed).

#include <functional>
#include <string>
#include <vector>

#include "app/wizards/queue_grid.h"
#include "app/wizards/wizard_window.h"
#include "dispatch/queue_import.h"

namespace tarvolo::app {

class TQueueWizardWindow : public TWizardWindow
{
    Q_OBJECT

public:
    void set_mode(WizardMode mode);
    WizardMode mode() const { return m_mode; }
    QueueGrid* grid() const { return m_grid; }
    // Enables "Scan Now" while the queue holds rows and says so in the status bar.
    void refresh_scan_state();

protected:
    TQueueWizardWindow(WizardContext& context, const QString& object_name, const QString& title, QWidget* parent);

    // One entry to make: the line it comes from (0: none) and the status text shown meanwhile.
    struct PendingEntry
    {
        int line = 0;
        std::string progress;
        std::function<dispatch::QueueEntry()> make;
    };
    struct Addition
    {
        bool empty_first = false;
        std::string start_status;
        std::string failure_status;
        std::string source;                            // names the lines in the left-out message
        std::vector<dispatch::ImportProblem> problems; // lines already left out
    };
    // False when nothing could be written (the queue could not be emptied or the store refused).
    bool append_to_queue(Addition addition, const std::vector<PendingEntry>& pending);
    // Shows "Missing required fields" and the required-fields error.
    void report_missing_fields();
    // The controls that are disabled while entries are added.
    virtual void set_inputs_enabled(bool enabled) = 0;

private:
    QueueGrid* m_grid = nullptr;
    WizardMode m_mode = WizardMode::Normal;
};

} // namespace tarvolo::app
