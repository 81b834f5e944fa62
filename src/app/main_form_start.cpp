// TMainForm: the start switches of the command line (a scheduled scan of a command-line item, a
// start handed over by a second copy), the machine queue kept under a name, and the two windows
// that keep queues.

#include <QApplication>

#include "app/main_form.h"
#include "app/queues/cmdline_window.h"
#include "app/queues/queue_files_window.h"
#include "app/wizards/scan_wizards.h"
#include "cmdline/item_names.h"
#include "orv/log.h"
#include "orv/orv_error.h"
#include "startup/console_hive.h"
#include "startup/program_paths.h"
#include "store/store_files.h"

namespace tarvolo::app {

// Reads the state from m_gate, which also decides whether message boxes are shown or only logged.
bool TMainForm::unattended() const
{
    return m_gate->unattended();
}

// Log errors are caught and dropped, so a failing log never stops a start or changes its answer.
void TMainForm::log_start(const std::string& text) const
{
    // Always written: a start nobody watches is told by its log.
    try {
        orv::OrvLogWrite("Info", "Start", text);
    } catch (const orv::OrvError&) {
    }
}

// Handles the item named on the program's own command line. Without an item, the gate is made
// attended at once. With one, the answer of run_item_request is logged when the start is
// unattended. A refusal also goes to the status bar and to an error box.
void TMainForm::CheckCommandLine()
{
    if (!m_start.item_argument) {
        m_gate->set_unattended(false);
        return;
    }
    const StartAnswer answer = run_item_request(m_start);
    if (m_start.unattended) {
        log_start(cmdline::arguments_text(m_context.arguments) + ": " + answer.text);
    }
    if (!answer.accepted) {
        set_main_status(answer.text);
        m_dialogs->message({answer.text + "\r", "Tarvolo", IconKind::Error, 2, false});
    }
    // The gate stays unattended only when run_item_request has set m_unattended_job for an
    // unattended scan. In every other case, boxes are shown again.
    if (!m_unattended_job) {
        m_gate->set_unattended(false);
    }
}

// Each refusal returns before anything changes, and they are checked in a fixed order: a running
// job, a bad item name, then a failed queue load. A Scan request starts a job only after the
// item's queue has loaded; any other job value stops at the load. Example: item "night" with job
// Scan and method Custom loads that queue, then starts AllThreadsCustomQuery.
TMainForm::StartAnswer TMainForm::run_item_request(const cmdline::StartRequest& request)
{
    if (m_dispatcher->job_running()) {
        return {false, "A job is running: the machine queue stays as it is"};
    }
    if (const auto problem = cmdline::name_problem(request.item)) {
        return {false, "\"" + request.item_argument.value_or("") + "\" names no command-line item: " + *problem};
    }
    // The queue file is looked for in the folder that cmdline::parent_folder gives for
    // QueueKind::CmdLineItem under the program folder.
    const cmdline::QueueFileResult loaded = LoadMachineQueueFromSourcePath(
        request.item, cmdline::parent_folder(m_context.program_folder, cmdline::QueueKind::CmdLineItem));
    if (!loaded.ok) {
        // Never a scan of whatever the queue held before.
        return {false, loaded.error};
    }
    if (request.job != cmdline::StartJob::Scan) {
        return {true, "the machine queue of " + request.item + " was loaded"};
    }
    const dispatch::ScanRequest scan{request.method == cmdline::ScanMethod::Custom
                                         ? engine::JobKind::AllThreadsCustomQuery
                                         : engine::JobKind::AllThreads};
    // Set before the start: a job over an empty queue ends inside it.
    m_unattended_job = m_gate->unattended();
    const dispatch::StartResult result = start_requested_scan(scan);
    switch (result) {
    case dispatch::StartResult::Started:
        return {true, "the scan of " + request.item + " started"};
    case dispatch::StartResult::EndedAtOnce:
        return {true, "the machine queue of " + request.item + " is empty: nothing was scanned"};
    // Any result other than Started or EndedAtOnce clears m_unattended_job again, so the caller
    // turns the gate back to attended.
    default:
        m_unattended_job = false;
        return {false, "the scan of " + request.item + " did not start: " + dispatch::to_string(result)};
    }
}

// Answers a start handed over by a second copy. It refuses while the form has not finished
// showing, then while a job runs, then while any modal window is open; a refusal leaves the gate
// untouched. Otherwise the arguments are parsed. An item argument's answer replaces the scan_local
// one, so with both the item decides what is reported. Every call, taken or refused, ends in one
// log line.
TMainForm::StartAnswer TMainForm::take_start_request(const std::vector<std::string>& arguments)
{
    const std::string words = cmdline::arguments_text(arguments);
    StartAnswer answer;
    if (!m_after_show_done) {
        answer = {false, "the console is still starting"};
    } else if (m_dispatcher->job_running()) {
        answer = {false, "a job is running in the console"};
    } else if (QApplication::activeModalWidget() != nullptr) {
        answer = {false, "a window of the console waits for the user"};
    } else {
        const cmdline::StartRequest request = cmdline::start_request(arguments);
        answer = {true, "nothing to do"};
        // The argument text becomes the gate's reason, written into the log line of each box held
        // back from here on.
        if (request.unattended) {
            m_gate->set_unattended(true, words);
        }
        if (request.scan_local) {
            UmeScanLocalMachine();
            answer = {true, "the local computer is scanned when a user is logged on to it"};
        }
        if (request.item_argument) {
            answer = run_item_request(request);
        }
        // Same rule as in CheckCommandLine: only an unattended scan recorded in m_unattended_job
        // keeps the gate unattended.
        if (!m_unattended_job) {
            m_gate->set_unattended(false);
        }
    }
    log_start("a start handed over by another copy (" + words + ") " +
              (answer.accepted ? "was taken: " : "was refused: ") + answer.text);
    return answer;
}

// Without an open store session, nothing is written and the error names the data folder. Otherwise
// the save is done by cmdline::save_current_machine_queue with that same folder.
cmdline::QueueFileResult TMainForm::SaveCurrentMachineQueue(const std::string& name,
                                                            const std::filesystem::path& parent)
{
    store::Session* session = m_context.store.session();
    if (session == nullptr) {
        return {false, "Directory " + store::data_folder_of(m_context.program_folder).string() + " does not exists"};
    }
    return cmdline::save_current_machine_queue(*session, store::data_folder_of(m_context.program_folder), name, parent);
}

cmdline::QueueFileResult TMainForm::LoadMachineQueueFromSourcePath(const std::string& name,
                                                                   const std::filesystem::path& parent)
{
    // The running job walks the queue: it is not replaced under it.
    if (m_dispatcher->job_running()) {
        return {false, "A job is running: the machine queue cannot be replaced now"};
    }
    // A missing session gives a generic failure text. A failed load leaves the controls as they
    // were, while a successful one refreshes the queue size and the scan button.
    store::Session* session = m_context.store.session();
    if (session == nullptr) {
        return {false, "Failed to load machine queue from file"};
    }
    const cmdline::QueueFileResult loaded = cmdline::load_machine_queue_from(*session, name, parent);
    if (loaded.ok) {
        UpdateControlsDepeningOnProgramState();
    }
    return loaded;
}

// Nothing is refreshed while a job runs, so the display the job drives is left alone.
void TMainForm::UpdateControlsDepeningOnProgramState()
{
    if (!m_dispatcher->job_running()) {
        show_queue_size();
        SwitchToScanWizardButton();
    }
}

// Both queue windows get a context built here. Its callbacks capture this form, and both windows
// are created with the form as their Qt parent, so Qt deletes them with it.
NamedQueueWindowContext TMainForm::named_queue_context()
{
    NamedQueueWindowContext context{m_context.store, *m_dialogs, *m_files, wizards().context(),
                                    m_context.program_folder};
    context.load_queue = [this](const std::string& name, const std::filesystem::path& parent) {
        return LoadMachineQueueFromSourcePath(name, parent);
    };
    // Each listed source runs the matching wizard in CmdLine mode and ignores its result. Any
    // other source, and the widget argument, are not used.
    context.add_computers = [this](QueueSource source, QWidget*) {
        if (source == QueueSource::IpRange) {
            (void)wizards().run_ip_range(WizardMode::CmdLine);
        } else if (source == QueueSource::ManualInput) {
            (void)wizards().run_manual(WizardMode::CmdLine);
        } else if (source == QueueSource::NetworkScanning) {
            (void)wizards().run_network(WizardMode::CmdLine);
        }
    };
    context.controls_changed = [this] { UpdateControlsDepeningOnProgramState(); };
    return context;
}

// Created on first use and then reused, so the same window object serves every opening.
TMachineLoadSaveMachineQueue& TMainForm::load_save_window()
{
    if (m_load_save == nullptr) {
        m_load_save = new TMachineLoadSaveMachineQueue(
            named_queue_context(),
            [this](dispatch::ScanChoice choice) {
                if (const auto request = wizards().request_for(choice)) {
                    start_requested_scan(*request);
                }
            },
            this);
    }
    return *m_load_save;
}

// Built once, like the load/save window. The places give the schedule the program and its folders,
// each turned into a real path.
TMachineCommandLine& TMainForm::command_line_window()
{
    if (m_command_line == nullptr) {
        SchedulePlaces places;
        places.console.program = startup::real_path(startup::executable_file());
        places.console.home = startup::real_path(m_context.program_folder);
        // The lab place is filled only when the context has a lab folder.
        if (!m_context.lab_folder.empty()) {
            places.console.lab = startup::real_path(m_context.lab_folder);
        }
        // The command-line program's places copy the console's and replace only the program. They
        // stay unset when the companion program is not found.
        if (const auto cli = startup::companion_program("tarvolo-cli"); !cli.empty()) {
            places.cli = places.console;
            places.cli->program = startup::real_path(cli);
        }
        // The parent of the user configuration folder is stored, not the folder itself.
        places.config_home = startup::real_path(startup::user_config_folder().parent_path());
        m_command_line = new TMachineCommandLine(named_queue_context(), std::move(places), this);
    }
    return *m_command_line;
}

// Does nothing while a job runs. The controls are refreshed after the window closes, since the
// window may have loaded another queue.
void TMainForm::mmnLoadSaveMachineQueueClick()
{
    if (m_dispatcher->job_running()) {
        return;
    }
    TMachineLoadSaveMachineQueue& window = load_save_window();
    window.open_list();
    window.exec();
    UpdateControlsDepeningOnProgramState();
}

// Same steps as the load/save menu item: refuse during a job, fill the list, show the window
// modally, then refresh.
void TMainForm::btnCreateCmdLineScheduleClick()
{
    if (m_dispatcher->job_running()) {
        return;
    }
    TMachineCommandLine& window = command_line_window();
    window.open_list();
    window.exec();
    UpdateControlsDepeningOnProgramState();
}

} // namespace tarvolo::app
