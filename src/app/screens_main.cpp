// tarvolo-screens: pictures of the console for the documentation, taken offscreen over a copy of
// a lab: the main window idle, during a scan and after it, the result pages, the detected-malware
// page with a detail window, every settings page, every wizard window and the windows that keep
// machine queues under a name.
//
// Usage: QT_QPA_PLATFORM=offscreen tarvolo-screens LAB_DIR OUT_DIR
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>
#include <chrono>
#include <iostream>

#include "app/app_start.h"
#include "app/detail_windows.h"
#include "app/detected_malware_page.h"
#include "app/feedback_windows.h"
#include "app/live_results.h"
#include "app/look_back_window.h"
#include "app/main_form.h"
#include "app/queues/cmdline_info_window.h"
#include "app/queues/cmdline_window.h"
#include "app/queues/queue_files_window.h"
#include "app/result_mailer.h"
#include "app/results_page.h"
#include "app/settings/settings_screens.h"
#include "app/settings/settings_window.h"
#include "app/statistics_windows.h"
#include "app/variables_window.h"
#include "app/wizards/wizard_snapshots.h"
#include "dispatch/machine_queue.h"
#include "feedback/console_os.h"
#include "platform/lab/lab_platform.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "startup/console_hive.h"
#include "startup/setup.h"

namespace {

using namespace tarvolo;

// Answers every request without opening a window, so an offscreen run never waits on a person:
// each message counts as acknowledged and each yes-or-no question gets No.
class AnsweringDialogs final : public app::DialogPresenter
{
public:
    bool message(const app::MessageRequest&) override { return true; }
    app::YesNo yes_no(const app::MessageRequest&) override { return app::YesNo::No; }
};

// Pumps the event loop until done() returns true or the limit passes, whichever comes first. Each
// round processes events for up to 20 ms before done() is checked again. Reaching the limit is
// silent, and the caller goes on to take its picture anyway.
template <class Done>
void run_until(Done done, std::chrono::seconds limit = std::chrono::seconds(120))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Processes pending events first so that layout and painting are current, then renders the widget
// into an image. The image format follows the file's extension, png throughout here. Each outcome
// is reported on standard output, and the result says whether the file was written.
bool save(QWidget& widget, const std::filesystem::path& file)
{
    QApplication::processEvents();
    const bool ok = widget.grab().save(QString::fromStdString(file.string()));
    std::cout << (ok ? "wrote " : "could not write ") << file.string() << "\n";
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Exit status 2 means the run could not start; 1, at the end, means at least one picture was
    // not written.
    if (argc != 3) {
        std::cerr << "usage: tarvolo-screens LAB_DIR OUT_DIR\n";
        return 2;
    }
    const std::filesystem::path source_lab = argv[1];
    const std::filesystem::path out = argv[2];
    // A folder of this run alone: two runs at once must not share one.
    const auto work = std::filesystem::temp_directory_path() /
                      ("tarvolo-screens-" + std::to_string(QCoreApplication::applicationPid()));
    // Leftovers from an earlier run under the same process id are cleared, so the copy below
    // starts from an empty folder.
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(work);
    std::error_code error;
    // The lab is copied recursively into the work folder, so the lab that setup opens is this
    // copy, not LAB_DIR.
    std::filesystem::copy(source_lab, work / "lab", std::filesystem::copy_options::recursive, error);
    if (error) {
        std::cerr << "cannot copy the lab: " << error.message() << "\n";
        return 2;
    }
    startup::SetupOptions setup_options;
    setup_options.lab = work / "lab";
    setup_options.hive_file = startup::console_hive_file(work / "config");
    setup_options.key_file = work / "config" / "secret.key";
    // The hive and the key file are kept under the work folder's config directory, next to the
    // copied lab.
    startup::FrontEndSetup setup = startup::set_up(setup_options);
    // A setup that succeeds without a lab is refused like a failure, because the queue below is
    // built from the lab's computers.
    if (!setup.ok() || !setup.with_lab) {
        std::cerr << "the lab or the key cannot be opened: " << setup.error << setup.lab_error << "\n";
        return 2;
    }
    auto lab = setup.platform;
    const platform::ScopedPlatform installed(lab);
    settings::Settings& options = *setup.settings;
    // Set before the form is built; MaxScan is the option behind the Scan Threads page's spin box
    // captioned "computers in multi thread".
    options.update([](settings::Options& o) {
        o.MaxScan = 4;
        // The inventory grids have rows to show.
        o.ScanRunningProcesses = true;
        o.ScanStartupAllUsers = true;
        o.ScanStartupCurrentUsers = true;
        o.ScanHKLMRun = true;
        o.ScanHKCURun = true;
    });
    AnsweringDialogs dialogs;
    // The store lives under work/home and gets the answering presenter, so any question asked
    // while opening it is answered without a window.
    auto store = app::open_store(work / "home", dialogs);
    if (!store->is_open()) {
        std::cerr << "the store cannot be opened\n";
        return 2;
    }
    std::vector<dispatch::QueueEntry> entries;
    // One queue entry per computer of the lab, by domain and name, so the scan covers the whole
    // lab.
    for (auto* host : lab->model().hosts()) {
        dispatch::QueueEntry entry;
        entry.domain = host->config().domain;
        entry.machine = host->config().name;
        entries.push_back(entry);
    }
    dispatch::append_machine_queue(*store->session(), entries);

    // The form reads the lab's registry and the answering presenter through this context.
    app::MainFormContext context{*store, options, &lab->registry(), work / "home", &dialogs};
    // Staggered starts, so that the picture during the scan shows lines at different stages.
    context.start_pause = settings::StartPauseRange{200, 1500};
    app::TMainForm form(std::move(context));
    form.resize(1180, 720);
    form.show();
    // The first picture waits for the form's post-show work, up to the default 120 seconds.
    run_until([&] { return form.after_show_done(); });
    bool ok = save(form, out / "main-idle.png");

    // start_scan returns while the job still runs, which is why the waits below poll job_running
    // while run_until pumps events.
    form.start_scan({engine::JobKind::AllThreads});
    auto* live = form.findChild<QTreeWidget*>(QStringLiteral("ListViewMultiTaskingPBar"));
    // Waits until the live list has six lines, or stops earlier if the job has already ended.
    run_until([&] { return live->topLevelItemCount() >= 6 || !form.dispatcher().job_running(); });
    // save comes first in each "save(...) && ok", so every picture is still attempted after a
    // failure, and ok stays false from the first failure on.
    ok = save(form, out / "main-scanning.png") && ok;
    // This picture waits for the job to finish, so it shows the state after the scan.
    run_until([&] { return !form.dispatcher().job_running(); });
    ok = save(form, out / "main-detected-malware.png") && ok;

    form.pager().setCurrentWidget(&form.results_page());
    // One picture per result grid, each file named from grid_name as results-<name>.png.
    for (const auto grid : {review::ResultGrid::TaskExecutionResults, review::ResultGrid::RunningProcesses,
                            review::ResultGrid::StartupPrograms}) {
        form.results_page().show_grid(grid);
        ok = save(form, out / ("results-" + std::string(review::grid_name(grid)) + ".png")) && ok;
    }

    auto& malware = form.malware_page();
    form.pager().setCurrentWidget(&malware);
    // With no detected rows there is no detail picture. Otherwise the first row in grid order is
    // made current and selected, and its ThreadName is looked up among the built-in definitions.
    if (malware.rows() > 0) {
        const auto first = malware.list().grid().data_indexes().front();
        malware.list().setCurrentIndex(first);
        malware.list().select_ids({malware.list().grid().row_id(first).value()});
        auto* session = store->session();
        const std::string name = malware.list().grid().cell_text(first, "ThreadName").toStdString();
        // A name without a built-in definition leaves the detail picture out.
        if (const auto definition = store::find_definition(*session, store::DefinitionSet::BuiltIn, name);
            definition.ok()) {
            malware.detail_window().show_definition(definition.value());
            malware.detail_window().show();
            ok = save(malware.detail_window(), out / "detail-window.png") && ok;
            malware.detail_window().hide();
        }
    }

    // The look-back windows over the rows of the scan (and the statistics of its first computer).
    for (const auto& [kind, name] :
         {std::pair{app::LookBackKind::History, "TMachineHistory"},
          std::pair{app::LookBackKind::FailedPC, "TMachineFailedPC"},
          std::pair{app::LookBackKind::FailedTasks, "TMachineFailedTasks"},
          std::pair{app::LookBackKind::RestoreQuarantine, "TMachineRestoreFromQuarantine"}}) {
        // Each window is prepared and fully expanded so nested rows appear. It is then pictured
        // and hidden again before the next one.
        auto& window = form.look_back_window(kind);
        window.prepare();
        window.grid().expandAll();
        window.show();
        ok = save(window, out / (std::string(name) + ".png")) && ok;
        window.hide();
    }
    form.update_history_menu();
    // The menu is filled first, then popped up 200 pixels right of and 80 below the form's top
    // left corner, so it has a place on screen to be grabbed from.
    form.history_menu().popup(form.mapToGlobal(QPoint(200, 80)));
    ok = save(form.history_menu(), out / "menu-quarantine-history.png") && ok;
    form.history_menu().hide();
    // The form goes back to its first page, where the statistics grid is reloaded from the
    // session.
    form.pager().setCurrentIndex(0);
    form.statistics_grid().reload(store->session());
    // Details are pictured only when the grid has a row, that row has an id and show_row accepts
    // it.
    if (!form.statistics_grid().grid().data_indexes().empty()) {
        form.statistics_grid().setCurrentIndex(form.statistics_grid().grid().data_indexes().front());
        auto& details = form.statistics_details();
        const auto id = form.statistics_grid().grid().row_id(form.statistics_grid().currentIndex());
        if (id && details.show_row(*store->session(), *id)) {
            details.show();
            ok = save(details, out / "TMachineStatisticsDetails.png") && ok;
            details.hide();
        }
    }
    auto& exclusions = form.exclusions_window();
    exclusions.reload();
    exclusions.show();
    ok = save(exclusions, out / "TMachineExcludedMalware.png") && ok;
    exclusions.hide();

    // The settings window is looked up among the form's children; without one, no settings pages
    // are written and ok is unchanged.
    if (auto* settings_window = form.findChild<app::TMachineSetting*>()) {
        // grab_settings_pages writes the page files itself, and its ok() joins the run's result.
        const auto grabs = app::grab_settings_pages(*settings_window, out);
        std::cout << "wrote " << grabs.files.size() << " settings pages\n";
        ok = grabs.ok() && ok;
        settings_window->hide();
    }
    app::TFrmVariables variables(&form);
    variables.show();
    ok = save(variables, out / "TFrmVariables.png") && ok;
    variables.hide();
    // The two windows that keep machine queues, each with one kept queue, on both pages.
    app::TMachineLoadSaveMachineQueue& load_save = form.load_save_window();
    // Adds and saves one named queue so the list has an entry. The second add_item opens the
    // editor for the "-editor" picture, and back returns to the list.
    load_save.open_list();
    load_save.add_item();
    load_save.name_field()->setText(QStringLiteral("BRANCH OFFICE"));
    load_save.description_field()->setText(QStringLiteral("Every computer of the branch office"));
    load_save.save_item();
    load_save.show();
    ok = save(load_save, out / "TMachineLoadSaveMachineQueue.png") && ok;
    load_save.add_item();
    ok = save(load_save, out / "TMachineLoadSaveMachineQueue-editor.png") && ok;
    load_save.back();
    load_save.hide();
    // The same steps on the command-line window, with a queue that has only a name.
    app::TMachineCommandLine& command_line = form.command_line_window();
    command_line.open_list();
    command_line.add_item();
    command_line.name_field()->setText(QStringLiteral("NIGHT SERVERS"));
    command_line.save_item();
    command_line.show();
    ok = save(command_line, out / "TMachineCommandLine.png") && ok;
    command_line.add_item();
    ok = save(command_line, out / "TMachineCommandLine-editor.png") && ok;
    command_line.back();
    command_line.hide();
    // The info window is built from the lines the command-line window produces for that name with
    // the built-in scan method.
    app::TMachineCommandLineInfo info(command_line.lines_for("NIGHT-SERVERS", cmdline::ScanMethod::BuiltIn), &form);
    info.show();
    ok = save(info, out / "TMachineCommandLineInfo.png") && ok;
    // The last entry of the scheduler list is selected for the info window's second picture.
    info.scheduler()->setCurrentIndex(info.scheduler()->count() - 1);
    ok = save(info, out / "TMachineCommandLineInfo-systemd.png") && ok;
    info.hide();
    {
        // The feedback dialogs live in this block only. Each is prepared with a path under
        // work/home or with the product field before it is shown.
        app::TMachineReportFalsePositive false_positive(&form);
        false_positive.prepare(work / "home" / "FalsePositiveReport" / "Anonymous False Positive Report.txt");
        app::TParticipateViaFTP participate(&form);
        participate.prepare(work / "home" / "DetectedMalware" / "{2F1B7C3E-9A4D-4E6F-8B1C-5D2E7F9A0B3C}.xml");
        app::TMachineReportContentNewFeature suggestion(&form);
        suggestion.prepare(feedback::product_field());
        app::TMachineReportContentReportAProblem problem(&form);
        // The problem report is prepared with the operating system and environment reported for
        // the machine running the console.
        const feedback::ConsoleOs os = feedback::console_os();
        problem.prepare(feedback::product_field(), os.os, os.environment);
        const std::pair<QDialog*, const char*> windows[] = {{&false_positive, "TMachineReportFalsePositive.png"},
                                                            {&participate, "TParticipateViaFTP.png"},
                                                            {&suggestion, "TMachineReportContentNewFeature.png"},
                                                            {&problem, "TMachineReportContentReportAProblem.png"}};
        for (const auto& [window, name] : windows) {
            window->show();
            ok = save(*window, out / name) && ok;
            window->hide();
        }
    }
    // The wizards share the store, the options and the answering presenter with the form;
    // grab_wizard_windows writes their pictures into OUT_DIR.
    app::WizardContext wizards{*store, options, dialogs};
    const auto snapshots = app::grab_wizard_windows(wizards, out);
    (void)snapshots;
    // Only when the form has a mailer: fixed lines are appended to its log so that the mail log
    // window has text to show.
    if (form.mailer() != nullptr) {
        form.mailer()->log().append("");
        form.mailer()->log().append("Started : 2026-12-13 16:00:00");
        form.mailer()->log().append("");
        form.mailer()->log().append("220 mail.example.test ESMTP");
        form.mailer()->log().append("Sending Mail Successfull!");
        form.mailer()->window().show();
        ok = save(form.mailer()->window(), out / "mail-log.png") && ok;
    }
    // Removes the lab copy, the store and the configuration made for this run before returning the
    // status.
    std::filesystem::remove_all(work);
    return ok ? 0 : 1;
}
