#pragma once
// "Command Line Creation" (TMachineCommandLine): command-line items, each a machine queue kept in
// "Command Line Actions" with a scan method, and "Generate CmdLine", which shows the lines that
// let a scheduler start the focused item (TMachineCommandLineInfo).

#include <functional>
#include <optional>
#include <string>

#include "app/queues/named_queue_window.h"
#include "cmdline/scheduler_lines.h"

class QComboBox;

namespace tarvolo::app {

// Where the programs a scheduler starts are, as the running console knows it.
struct SchedulePlaces
{
    // The console itself: the Windows task scheduler starts it with /SCANONLY.
    cmdline::ProgramPlace console;
    // tarvolo-cli beside the console (cron and systemd start it); nullopt when there is none.
    std::optional<cmdline::ProgramPlace> cli;
    // The configuration folder the console user's options are read from (XDG_CONFIG_HOME).
    std::string config_home;
};

class TMachineCommandLine final : public TNamedQueueWindow
{
    Q_OBJECT

public:
    TMachineCommandLine(NamedQueueWindowContext context, SchedulePlaces places, QWidget* parent = nullptr);

    // "Generate CmdLine" for the current row: the window with its lines.
    void generate();
    QComboBox* method_field() const { return m_method; }
    // The lines "Generate CmdLine" shows for `name`; the first is the console's own command.
    std::vector<std::pair<QString, cmdline::SchedulerText>> lines_for(const std::string& name,
                                                                      cmdline::ScanMethod method) const;

protected:
    QWidget* detail_widget() override;
    std::string detail() const override;
    void set_detail(const std::string& text) override;
    void clear_detail() override;
    void add_list_menu_items(QMenu& menu) override;

private:
    SchedulePlaces m_places;
    QComboBox* m_method = nullptr;
};

} // namespace tarvolo::app
