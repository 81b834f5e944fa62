/*
 * Runs the console's main window: menus, a tab control (scanning management, results, statistics,
 * detected malware, updates), an information bar and a status bar, all wired to a Dispatcher that
 * runs jobs and reports back through m_front_end. The constructor builds everything with the
 * malware page hidden; showEvent queues AfterShow once, which reads the tables, handles crash
 * recovery and then the command line. job_started, result_rows and job_ended bracket every job:
 * controls and grids are locked, and tab captions are refreshed at most once a second. Editors,
 * look-back windows and wizards are created on first use and reused, and every question goes
 * through the unattended gate m_dialogs.
 */
#include "app/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

#include "app/app_start.h"
#include "app/current_detections_window.h"
#include "app/custom_scanning_window.h"
#include "app/custom_signatures_window.h"
#include "app/definitions_window.h"
#include "app/detected_malware_page.h"
#include "app/feedback_commands.h"
#include "app/grid_exports.h"
#include "app/grids/grid_look.h"
#include "app/grids/result_grid_view.h"
#include "app/live_results.h"
#include "app/look_back_window.h"
#include "app/result_mailer.h"
#include "app/results_page.h"
#include "app/settings/settings_window.h"
#include "app/statistics_windows.h"
#include "app/status_color.h"
#include "app/updates/signature_updates_page.h"
#include "app/variables_window.h"
#include "app/wizards/scan_wizards.h"
#include "dispatch/job_lock.h"
#include "dispatch/local_scan.h"
#include "dispatch/machine_queue.h"
#include "dispatch/removal_preview.h"
#include "dispatch/scan_choice.h"
#include "dispatch/status_colors.h"
#include "dispatch/status_texts.h"
#include "feedback/crash_report.h"
#include "platform/text.h"
#include "review/grid_rows.h"
#include "review/live_results_file.h"
#include "settings/admin_password.h"
#include "settings/app_state.h"
#include "startup/program_paths.h"
#include "store/store_messages.h"
#include "updates/update_sets.h"

namespace tarvolo::app {

namespace {

constexpr const char* kScanCaption = "Scan Wizards";
constexpr const char* kAbortCaption = "Abort Current Task";
// The pause passed to RepairAllTables and EmptyAllTables, both from the File menu and from crash
// recovery.
constexpr auto kRepairPause = std::chrono::milliseconds(100);
// The scan button takes this fixed width in wizard mode and kAbortButtonWidth in abort mode; the
// two SwitchTo methods swap between them.
constexpr int kScanButtonWidth = 126;
constexpr int kAbortButtonWidth = 142;
// Interval of m_tabs_timer, which turns result_rows notices into at most one tab refresh per
// second.
constexpr int kTabsRefreshMs = 1000;
constexpr const char* kAbortItem =
    "PLEASE WAIT FOR ALL ACTIVE THREADS TO COMPLETE - CLICK TO TERMINATE ALL RUNNING THREADS";
// The live-list menu shows this text as a submenu that offers aborting all workers or only the
// selected ones.
constexpr const char* kLiveAbortItem = "PLEASE WAIT FOR ALL ACTIVE THREADS TO COMPLETE - USE SUBMENU TO TERMINATE";

// The four window items of "Quarantine/History/Failed Tasks", in menu order.
struct HistoryItem
{
    // kind selects the look-back window; table decides whether the item can be opened and supplies
    // the row count in its caption.
    LookBackKind kind;
    store::Table table;
    const char* name;   // the caption's first words
    const char* object; // the action's object name
    const char* empty_text;
    const char* empty_title;
};
// Menu order differs from LookBackKind order: FailedTasks is third in the enum but last here, and
// build_scanning_page puts a separator before index 2.
constexpr std::array<HistoryItem, 4> kHistoryItems = {{
    {LookBackKind::History, store::Table::History, "Scanning History", "mmnHistory",
     "Currently there are no history items available at this moment\r", "History Items"},
    {LookBackKind::FailedPC, store::Table::Failures, "Failed Tasks History", "mmnFailedTasksHistory",
     "Currently there are no failed tasks items available at this moment\r", "Failed Tasks Items"},
    {LookBackKind::RestoreQuarantine, store::Table::Quarantined, "Restore from Quarantine", "mmnRestoreFromQuarantine",
     "Currently there are no quarantine items available at this moment", "Quarantine Items"},
    {LookBackKind::FailedTasks, store::Table::FailedComputers, "Re-Submit Last Failed Task", "mmnFailedTasks",
     "Currently there are no failed tasks items available at this moment\r", "Failed Tasks Items"},
}};

// A linear search by kind. All four LookBackKind values are listed, so the fallback to the first
// item is reached only for a value outside them.
const HistoryItem& history_item(LookBackKind kind)
{
    for (const HistoryItem& item : kHistoryItems) {
        if (item.kind == kind) {
            return item;
        }
    }
    return kHistoryItems.front();
}

constexpr const char* kCrashText = "Recovering from prior crash!\r\rThe application was not closed down normally and\r"
                                   "the program database tables can be damaged.\r\rDo you want to repair database "
                                   "tables now?";

// Caption i becomes ScanWizard value i+1 in build_wizard_menu, so this order has to follow the
// enum's values from 1 on.
constexpr std::array<const char*, 5> kWizardCaptions = {
    "1. Scan Computer(s) from Specific Domain",
    "2. Scan Computer(s) from IP-Range",
    "3. Scan Computer(s) from Automatic Network Scanning",
    "4. Scan Computer(s) from Manually Input/Import",
    "5. Scan Computer(s) from Single Host/IP",
};

// The information-bar panel widths, in pixels.
constexpr std::array<int, 5> kPanelWidths = {210, 150, 190, 210, 200};

// Packs the store, settings, front end, program folder and start pause the Dispatcher is built
// with.
dispatch::DispatcherContext dispatcher_context(const MainFormContext& context, dispatch::FrontEnd& front_end)
{
    return dispatch::DispatcherContext{context.store, context.settings, front_end, context.program_folder,
                                       context.start_pause};
}

} // namespace

TMainForm::TMainForm(MainFormContext context, QWidget* parent)
    : QMainWindow(parent), m_context(std::move(context)), m_front_end(*this), m_base(*this, m_context.registry)
{
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(QStringLiteral("Tarvolo"));
    // The presenter comes from the context when one is given; otherwise the form makes its own Qt
    // one with the registry.
    DialogPresenter* shown = m_context.dialogs;
    if (shown == nullptr) {
        m_own_dialogs = std::make_unique<QtDialogPresenter>(m_context.registry, this);
        shown = m_own_dialogs.get();
    }
    // Every window asks through the gate: a scheduled start shows no box from its first moment.
    m_gate = std::make_unique<UnattendedGate>(*shown);
    m_dialogs = m_gate.get();
    // The start request is read from the context's arguments; an unattended one turns the gate on
    // before any window can ask anything.
    m_start = cmdline::start_request(m_context.arguments);
    if (m_start.unattended) {
        m_gate->set_unattended(true, cmdline::arguments_text(m_context.arguments));
    }
    if (m_context.files != nullptr) {
        m_files = m_context.files;
    } else {
        m_own_files = std::make_unique<QtFileChooser>(this);
        m_files = m_own_files.get();
    }
    // The dispatcher is created first and then attached to the front end, which forwards its
    // reports to this window; the destructor detaches it in reverse.
    m_dispatcher = std::make_unique<dispatch::Dispatcher>(dispatcher_context(m_context, m_front_end));
    m_front_end.attach(m_dispatcher.get());
    UrlOpener* opener = m_context.opener;
    if (opener == nullptr) {
        m_own_opener = std::make_unique<DesktopUrlOpener>();
        opener = m_own_opener.get();
    }
    // Without a help folder in the context, the default startup::help_folder is used.
    m_help = new HelpKey(m_context.help_folder.empty() ? startup::help_folder() : m_context.help_folder, *opener, this);
    // Installed as an application-wide event filter, so F1 reaches the help key from any widget.
    qApp->installEventFilter(m_help);
    FeedbackContext feedback_context{m_context.store, m_context.settings, m_context.program_folder, *m_dialogs,
                                     *opener};
    feedback_context.run_modal = m_context.run_feedback_modal;
    m_feedback = std::make_unique<FeedbackCommands>(std::move(feedback_context), this);

    // make_windows has to run before build_menus and build_scanning_page, because those enable
    // actions by whether the windows callbacks are set.
    make_windows();
    build_menus();
    auto* central = new QWidget(this);
    m_pager = new QTabWidget(central);
    m_pager->setObjectName(QStringLiteral("PageControl"));
    m_scanning_page = build_scanning_page();
    m_pager->addTab(m_scanning_page, tr("Scanning Management"));

    // One lambda shared by the pages, so each asks the dispatcher itself whether a job runs.
    auto running = [this] { return m_dispatcher->job_running(); };
    m_results = new ScanningResultsPage(ResultsContext{m_context.store, *m_dialogs, *m_files, running}, m_pager);
    m_pager->addTab(m_results, tr("Scanning Results"));
    connect(m_results, &ScanningResultsPage::abort_requested, this, [this] { m_dispatcher->abort_all(); });
    connect(m_results, &ScanningResultsPage::custom_entry_requested, this, &TMainForm::open_custom_scanning);
    // A page's change refreshes tab captions and visibility only (false); its own grids were
    // already reloaded by the page.
    connect(m_results, &ScanningResultsPage::tables_changed, this,
            [this] { UpdateScanResultsGridsAfterScanning(false); });

    m_statistics_page = new QWidget(m_pager);
    m_statistics_page->setObjectName(QStringLiteral("ScanningStatistics"));
    m_statistics_model =
        std::make_unique<ResultGridModel>(review::grid_layout(review::ResultGrid::ScanStatistics), this);
    m_statistics = new ResultGridView(*m_statistics_model, m_statistics_page);
    m_statistics->setContextMenuPolicy(Qt::CustomContextMenu);
    // The statistics context menu is built fresh for every request, so its items follow the job
    // state at that moment.
    connect(m_statistics, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        auto menu = make_statistics_menu();
        menu->exec(m_statistics->viewport()->mapToGlobal(at));
    });
    connect(m_statistics, &QAbstractItemView::doubleClicked, this, [this] { ShowSpecificScanStatistics(); });
    // A click on a cell follows the rows alone, without the job test.
    connect(m_statistics, &QAbstractItemView::clicked, this,
            [this] { m_statistics_button->setEnabled(table_rows(store::Table::ScanStatistics) > 0); });
    auto* statistics_layout = new QVBoxLayout(m_statistics_page);
    statistics_layout->addWidget(m_statistics);
    m_pager->addTab(m_statistics_page, tr("Scanning Statistics"));

    MalwarePageContext malware{m_context.store, *m_dialogs, *m_files, running};
    // Removal preview runs on the store with the current settings, honours the stop token and
    // reports progress as two counts.
    malware.preview_removal = [this](std::stop_token stop, std::function<void(std::size_t, std::size_t)> progress) {
        return dispatch::preview_removal(
            {m_context.store, m_context.settings, m_context.program_folder, m_context.start_pause, std::move(progress)},
            stop);
    };
    malware.report_error = [this](const std::string& message, const std::string& detail) {
        ReportCustomErrorMsg(message, detail);
    };
    m_malware = new DetectedMalwarePage(std::move(malware), m_pager);
    m_pager->addTab(m_malware, tr("Detected Malware"));
    connect(m_malware, &DetectedMalwarePage::removal_requested, this, [this] { start_removal(); });
    connect(m_malware, &DetectedMalwarePage::abort_requested, this, [this] { m_dispatcher->abort_all(); });
    connect(m_malware, &DetectedMalwarePage::became_empty, this, &TMainForm::on_malware_list_empty);
    connect(m_malware, &DetectedMalwarePage::false_positive_requested, this, &TMainForm::ReportFalsePositive);
    connect(m_malware, &DetectedMalwarePage::participate_requested, this, &TMainForm::btnParticipateClick);
    set_help_topic(m_malware, "results.html#detected-malware");
    set_help_topic(m_results, "results.html");
    connect(m_malware, &DetectedMalwarePage::tables_changed, this,
            [this] { UpdateScanResultsGridsAfterScanning(false); });
    build_updates_page();

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pager, 1);
    setCentralWidget(central);
    // build_status_bars parents the information bar to centralWidget(), so it has to come after
    // setCentralWidget.
    build_status_bars();
    layout->addWidget(m_information_bar);

    // During a job a page brought forward shows its table as it is now.
    connect(m_pager, &QTabWidget::currentChanged, this, [this] {
        // The statistics page always selects its first row and re-checks its button on being
        // shown, whether or not a job runs.
        if (m_pager->currentWidget() == m_statistics_page) {
            m_statistics->setCurrentIndex(m_statistics->model()->index(0, 0));
            CheckButtonStateOfScanningStatisticsToolBar();
        }
        // Outside a job, switching tabs reads nothing from the store.
        if (!m_dispatcher->job_running()) {
            return;
        }
        if (m_pager->currentWidget() == m_statistics_page) {
            m_statistics->reload(m_context.store.session());
        } else if (m_pager->currentWidget() == m_malware) {
            m_malware->reload();
        }
    });
    m_tabs_timer.setInterval(kTabsRefreshMs);
    connect(&m_tabs_timer, &QTimer::timeout, this, [this] {
        // The dirty flag makes timer ticks without new rows cost nothing.
        if (m_tabs_dirty) {
            m_tabs_dirty = false;
            update_running_tabs();
        }
    });

    // The window's state as creation leaves it: current detections hidden, "Detected Malware"
    // hidden, first pages selected.
    show_current_detections(false, {});
    show_page(m_malware, false);
    m_pager->setCurrentIndex(0);
    m_results->select_first_pages();
    resize(1000, 680);
    // Restored after resize, so a saved geometry replaces the default size.
    m_base.restore_position();
}

void TMainForm::make_windows()
{
    // The program's windows are made once and reused; a window given in the context (tests) wins.
    auto& windows = m_context.windows;
    // One ResultMailer serves both mail callbacks and is made only when at least one of them is
    // missing.
    if (!windows.send_results || !windows.send_test_mail) {
        m_mailer = new ResultMailer(m_context.store, m_context.settings, m_context.program_folder, *m_files, this);
    }
    if (!windows.send_results) {
        windows.send_results = [this](QWidget*) { return m_mailer->send_results(); };
    }
    if (!windows.send_test_mail) {
        windows.send_test_mail = [this](const settings::Options& options) { m_mailer->send_test(options); };
    }
    if (!windows.scan_wizard || !windows.alternate_credentials) {
        (void)wizards();
    }
    if (!windows.scan_wizard) {
        // Each wizard kind maps to its run call; a cancelled wizard gives nullopt, so nothing
        // starts, and otherwise request_for turns the choice into a request.
        windows.scan_wizard = [this](ScanWizard wizard, QWidget*) -> std::optional<dispatch::ScanRequest> {
            std::optional<dispatch::ScanChoice> choice;
            switch (wizard) {
            case ScanWizard::SpecificDomain:
                choice = m_wizards->run_specific_domain();
                break;
            case ScanWizard::IpRange:
                choice = m_wizards->run_ip_range();
                break;
            case ScanWizard::ManualInputImport:
                choice = m_wizards->run_manual();
                break;
            case ScanWizard::SingleHost:
                choice = m_wizards->run_single_host();
                break;
            case ScanWizard::AutomaticNetworkScanning:
                choice = m_wizards->run_network();
                break;
            }
            if (!choice) {
                return std::nullopt;
            }
            return m_wizards->request_for(*choice);
        };
    }
    if (!windows.alternate_credentials) {
        windows.alternate_credentials = [this](QWidget*) { m_wizards->run_alt_credentials(); };
    }
    // send_test_mail is read after the lines above have filled it, so the settings window always
    // receives a callback when the mailer was made.
    if (!windows.settings) {
        SettingsWindowContext settings{m_context.settings, m_context.registry, &m_context.store, *m_dialogs};
        settings.send_test_mail = m_context.windows.send_test_mail;
        m_settings_window = new TMachineSetting(std::move(settings), this);
        windows.settings = [this](QWidget*) { m_settings_window->exec(); };
    }
}

// Created on first use. queue_changed refreshes tab captions and, only outside a job, the Scanned
// panel from the queue's row count.
ScanWizards& TMainForm::wizards()
{
    if (!m_wizards) {
        WizardContext wizards{m_context.store, m_context.settings, *m_dialogs};
        wizards.queue_changed = [this] {
            UpdateScanResultsGridsAfterScanning(false);
            if (!m_dispatcher->job_running()) {
                show_queue_size();
            }
        };
        m_wizards = std::make_unique<ScanWizards>(std::move(wizards), this);
    }
    return *m_wizards;
}

TMainForm::~TMainForm()
{
    // Workers end before the front end they report to goes away.
    m_front_end.attach(nullptr);
    m_dispatcher.reset();
}

void TMainForm::build_menus()
{
    // Each top-level menu is recorded in m_menus, which LockControls disables and enables as a
    // whole.
    auto add_menu = [this](const QString& caption, const char* name) {
        QMenu* menu = menuBar()->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        m_menus.push_back(menu);
        return menu;
    };
    QMenu* file = add_menu(tr("&File"), "mmnFile");
    file->addAction(tr("Repair Database Tables"), this, &TMainForm::repair_tables);
    file->addAction(tr("Empty Database Tables"), this, &TMainForm::empty_tables);
    file->addSeparator();
    file->addAction(tr("&Reset Dialogs State"), this, &TMainForm::reset_dialogs_state)
        ->setObjectName(QStringLiteral("mmnResetDialogsState"));
    file->addSeparator();
    file->addAction(tr("E&xit"), this, &QWidget::close);

    QMenu* options = add_menu(tr("&Settings"), "mmnSettings");
    // After the settings window closes, crash reporting, the status bar style and the grid look
    // are all read again from the settings snapshot.
    QAction* manage = options->addAction(tr("&Manage Settings"), this, [this] {
        if (m_context.windows.settings) {
            m_context.windows.settings(this);
            feedback::set_crash_reporting(m_context.settings.snapshot().DebugMode);
            apply_status_style();
            UpdateGridsLookAndFeelToMatchSettings();
        }
    });
    manage->setObjectName(QStringLiteral("mmnManageSettings"));
    // Without a settings callback the item stays disabled; the same rule holds for alternate
    // credentials and sending mail.
    manage->setEnabled(static_cast<bool>(m_context.windows.settings));
    QAction* credentials = options->addAction(tr("&Alternate Credentials"), this, [this] {
        if (m_context.windows.alternate_credentials) {
            m_context.windows.alternate_credentials(this);
        }
    });
    credentials->setEnabled(static_cast<bool>(m_context.windows.alternate_credentials));

    build_updates_menu(*add_menu(tr("&Download Updates"), "mmnDownloadUpdates"));

    QMenu* product = add_menu(tr("&Product Management"), "mmnProductManagement");
    product->addAction(tr("Add/Edit Custom Signatures"), this, &TMainForm::open_custom_signatures)
        ->setObjectName(QStringLiteral("mmnCustomSignatures"));
    product
        ->addAction(tr("Add/Edit Custom Scanning Entry (Service/Registry/File)"), this,
                    &TMainForm::open_custom_scanning)
        ->setObjectName(QStringLiteral("mmnCustomScanning"));
    QAction* administration =
        product->addAction(tr("Database Administration - Normal"), this, &TMainForm::open_database_administration);
    administration->setObjectName(QStringLiteral("mmnDatabaseAdministration"));
    QAction* set_administration =
        product->addAction(tr("Database Administration - Signature Update"), this, &TMainForm::open_set_administration);
    set_administration->setObjectName(QStringLiteral("mmnDatabaseAdministrationSignatureUpdate"));
    // Shown only where an administration password was set (tarvolo-cli db set-admin-password).
    connect(product, &QMenu::aboutToShow, this, [this, administration, set_administration] {
        // Worked out each time the menu opens, so a password set while the console runs shows the
        // items without a restart.
        const bool offered =
            m_context.registry != nullptr && settings::ReadAdminPasswordHash(*m_context.registry).has_value();
        administration->setVisible(offered);
        set_administration->setVisible(offered);
    });
    product->addAction(tr("Load/Save Machine Queue"), this, &TMainForm::mmnLoadSaveMachineQueueClick)
        ->setObjectName(QStringLiteral("mmnLoadSaveMachineQueue"));
    product
        ->addAction(tr("Excluded Malware Definition Item to be Scanned"), this,
                    [this] {
                        auto& window = exclusions_window();
                        window.reload();
                        run_modal(window);
                    })
        ->setObjectName(QStringLiteral("mmnExcludedMalware"));
    QAction* send = product->addAction(tr("Send Scan Results via Email"), this, [this] {
        // A false result from send_results brings the failure message; without the callback the
        // item is disabled and does nothing.
        if (m_context.windows.send_results && !m_context.windows.send_results(this)) {
            m_dialogs->message({"Send Scan Result via Email failed.\rMake sure you have your email settings "
                                "correctly setup.\r",
                                "Send Scan Result", IconKind::Error, 3, false});
        }
    });
    send->setEnabled(static_cast<bool>(m_context.windows.send_results));

    QMenu* help = add_menu(tr("&Help"), "mmnHelp");
    QAction* contents = help->addAction(tr("&Contents"), this, [this] { m_help->open_for(nullptr); });
    contents->setObjectName(QStringLiteral("mmnHelpContents"));
    contents->setShortcut(QKeySequence(Qt::Key_F1));
    // F1 itself reaches the help key filter first; the shortcut is only shown.
    contents->setShortcutContext(Qt::WidgetShortcut);
    help->addSeparator();
    help->addAction(tr("Feature Suggestion"), this, &TMainForm::mmnFeatureSuggestionClick)
        ->setObjectName(QStringLiteral("mmnFeatureSuggestion"));
    help->addAction(tr("Report a Problem"), this, &TMainForm::mmnReportAProblemClick)
        ->setObjectName(QStringLiteral("mmnReportAProblem"));
    help->addSeparator();
    help->addAction(tr("Script &Variables"), this,
                    [this] {
                        // The variables window is made on first use and reused.
                        if (!m_variables) {
                            m_variables = new TFrmVariables(this);
                        }
                        m_variables->exec();
                    })
        ->setObjectName(QStringLiteral("mmnVariables"));
    help->addAction(tr("About Tarvolo"), this, [this] {
        m_dialogs->message({"Tarvolo 4.10.35.110\r", "About", IconKind::Information, 2, false});
    });
}

QMenu* TMainForm::build_wizard_menu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("ScanWizardsMenu"));
    // Every wizard item is disabled when no scan_wizard callback exists.
    for (std::size_t i = 0; i < kWizardCaptions.size(); ++i) {
        const auto wizard = static_cast<ScanWizard>(i + 1);
        QAction* action =
            menu->addAction(QString::fromLatin1(kWizardCaptions[i]), this, [this, wizard] { run_scan_wizard(wizard); });
        action->setEnabled(static_cast<bool>(m_context.windows.scan_wizard));
    }
    return menu;
}

QWidget* TMainForm::build_scanning_page()
{
    auto* page = new QWidget(m_pager);
    page->setObjectName(QStringLiteral("ScanningManagement"));
    m_live = new LiveResultsList(page);
    m_live->setObjectName(QStringLiteral("ListViewMultiTaskingPBar"));
    m_live->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_live, &QWidget::customContextMenuRequested, this, &TMainForm::show_live_menu);

    // One button serves two roles: outside a job it drops down the wizard menu, and during a job
    // on_scan_button turns its click into abort_all.
    m_scan_button = new QToolButton(page);
    m_scan_button->setObjectName(QStringLiteral("ScanButton"));
    m_scan_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_scan_button->setStatusTip(tr("Fill the machine queue with a scan wizard and start a scan; while a job runs, "
                                   "abort it"));
    m_wizard_menu = build_wizard_menu(m_scan_button);
    connect(m_scan_button, &QToolButton::clicked, this, &TMainForm::on_scan_button);
    SwitchToScanWizardButton();

    auto* scan_queue = new QPushButton(tr("Scan Queue"), page);
    scan_queue->setObjectName(QStringLiteral("ScanQueueButton"));
    scan_queue->setStatusTip(tr("Scan every computer of the machine queue as it stands for all built-in signatures"));
    connect(scan_queue, &QPushButton::clicked, this, &TMainForm::scan_queue);
    // Buttons in m_job_buttons are disabled by LockControls while a job runs.
    m_job_buttons.push_back(scan_queue);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_scan_button);
    buttons->addWidget(scan_queue);
    auto* schedule = new QPushButton(tr("Create CmdLine Schedule"), page);
    schedule->setObjectName(QStringLiteral("btnCreateCmdLineSchedule"));
    schedule->setStatusTip(tr("Keep the machine queue as a command-line item and make the line that lets a "
                              "scheduler scan it"));
    connect(schedule, &QPushButton::clicked, this, &TMainForm::btnCreateCmdLineScheduleClick);
    m_job_buttons.push_back(schedule);
    buttons->addWidget(schedule);

    // Usable while a job runs too: its menu then offers only the abort item.
    m_history_button = new QToolButton(page);
    m_history_button->setObjectName(QStringLiteral("QuarantineHistoryButton"));
    m_history_button->setText(tr("Quarantine/History/Failed Tasks"));
    m_history_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_history_button->setPopupMode(QToolButton::InstantPopup);
    m_history_button->setStatusTip(tr("Review the history and failed tasks, restore from quarantine, re-submit the "
                                      "last failed tasks"));
    m_history_menu = new QMenu(m_history_button);
    m_history_menu->setObjectName(QStringLiteral("HistoryMenu"));
    // A separator goes before index 2, so the restore and re-submit items stand apart from the two
    // history items.
    for (std::size_t i = 0; i < kHistoryItems.size(); ++i) {
        if (i == 2) {
            m_history_menu->addSeparator();
        }
        const HistoryItem& item = kHistoryItems[i];
        QAction* action = m_history_menu->addAction(QString::fromLatin1(item.name), this,
                                                    [this, kind = item.kind] { open_look_back(kind); });
        action->setObjectName(QString::fromLatin1(item.object));
    }
    // This separator is named like the abort item but is handled as a separator in
    // update_history_menu, so it is hidden while a job runs.
    m_history_menu->addSeparator()->setObjectName(QStringLiteral("HistoryAbortSeparator"));
    m_history_menu->addAction(QString::fromLatin1(kAbortItem), this, [this] { m_dispatcher->abort_all(); })
        ->setObjectName(QStringLiteral("mmnHistoryAbort"));
    // Captions, counts and visibility are computed again each time the menu opens.
    connect(m_history_menu, &QMenu::aboutToShow, this, &TMainForm::update_history_menu);
    m_history_button->setMenu(m_history_menu);
    buttons->addWidget(m_history_button);

    m_statistics_button = new QPushButton(tr("View Statistics"), page);
    m_statistics_button->setObjectName(QStringLiteral("ViewStatisticsButton"));
    m_statistics_button->setStatusTip(tr("Show the statistics of one computer of the last scan"));
    connect(m_statistics_button, &QPushButton::clicked, this, &TMainForm::ShowSpecificScanStatistics);
    buttons->addWidget(m_statistics_button);
    buttons->addStretch(1);

    // The panel stays hidden until show_current_detections(true, ...) shows it.
    m_detections_panel = new QWidget(page);
    m_detections_panel->setObjectName(QStringLiteral("AdvPanelBottomMain"));
    m_detections_button = new QPushButton(tr("View Current Detections"), m_detections_panel);
    m_detections_button->setObjectName(QStringLiteral("btnViewDetectionInCurrentScan"));
    m_detections_button->setStatusTip(tr("Show the infections detected by the current scan"));
    connect(m_detections_button, &QPushButton::clicked, this, &TMainForm::view_current_detections);
    auto* detections = new QHBoxLayout(m_detections_panel);
    detections->setContentsMargins(0, 0, 0, 0);
    detections->addStretch(1);
    detections->addWidget(m_detections_button);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(buttons);
    layout->addWidget(m_live, 1);
    layout->addWidget(m_detections_panel);
    return page;
}

void TMainForm::build_status_bars()
{
    // The information bar sits just above the main status bar.
    m_information_bar = new QStatusBar(centralWidget());
    m_information_bar->setObjectName(QStringLiteral("InformationBar"));
    m_information_bar->setSizeGripEnabled(false);
    // kPanelWidths is indexed by the same i, so m_panels must not have more entries than its five.
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        m_panels[i] = new QLabel(m_information_bar);
        m_panels[i]->setObjectName(QStringLiteral("InfoPanel%1").arg(i));
        m_panels[i]->setAlignment(Qt::AlignCenter);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        // A longer text must not widen the window (beyond a small screen, and after it was placed
        // where the user left it): the panels take their share of the bar and cut what is too long.
        m_panels[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // A panel keeps at least a quarter of its design width; for example, 210 gives 52 pixels.
        m_panels[i]->setMinimumWidth(kPanelWidths[i] / 4);
        // The panels share the bar in the proportions of their design widths.
        m_information_bar->addWidget(m_panels[i], kPanelWidths[i]);
    }
    auto* bar = statusBar();
    bar->setObjectName(QStringLiteral("MainStatusBar"));
    m_progress = new QProgressBar(bar);
    m_progress->setObjectName(QStringLiteral("StatusProgress"));
    m_progress->setFixedWidth(200);
    // Range 0..1 at value 0 shows an empty bar with no text until set_progress brings a maximum.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_main_status = new QLabel(bar);
    m_main_status->setObjectName(QStringLiteral("MainStatus"));
    m_main_status->setMinimumWidth(298);
    m_main_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_progress);
    bar->addWidget(m_main_status, 1);
}

// False when no dispatcher exists, otherwise true while at least one worker runs.
bool TMainForm::GetNetworkCleanThreadActive() const
{
    return m_dispatcher != nullptr && m_dispatcher->running_workers() > 0;
}

dispatch::StartResult TMainForm::start_scan(const dispatch::ScanRequest& request)
{
    return m_dispatcher->start_scan(request);
}

// Controls and grids are locked before the start so nothing changes meanwhile. When no job runs
// afterwards (a refused start), they are unlocked here; otherwise job_ended unlocks them.
dispatch::StartResult TMainForm::start_removal()
{
    LockControls(false);
    LockGrids(true);
    const auto result = m_dispatcher->start_removal();
    if (!m_dispatcher->job_running()) {
        LockGrids(false);
        LockControls(true);
    }
    return result;
}

void TMainForm::run_scan_wizard(ScanWizard wizard)
{
    // Ignored while a job runs and when no wizard callback exists.
    if (!m_context.windows.scan_wizard || m_dispatcher->job_running()) {
        return;
    }
    if (const auto request = m_context.windows.scan_wizard(wizard, this)) {
        start_requested_scan(*request);
    }
}

dispatch::StartResult TMainForm::start_requested_scan(const dispatch::ScanRequest& request)
{
    // A scan from signature updates asks for its sets first; closing that window starts nothing.
    if (request.kind == engine::JobKind::ThreadsSignatureUpdate && request.selected_updates.empty()) {
        // A null result means the set window was closed. A chosen list is non-empty in the call
        // below, so the recursion goes one level deep.
        auto chosen = m_updates->choose_sets_for_scan();
        if (!chosen) {
            return dispatch::StartResult::NothingSelected;
        }
        auto with_sets = request;
        with_sets.selected_updates = std::move(*chosen);
        return start_requested_scan(with_sets);
    }
    // A refused start leaves the window as it was; the user learns why.
    const dispatch::StartResult result = start_scan(request);
    // Only NothingSelected and StoreClosed are explained; any other result is returned without a
    // box.
    switch (result) {
    case dispatch::StartResult::NothingSelected:
        if (request.kind == engine::JobKind::ThreadsSignatureUpdate) {
            m_dialogs->message(
                {"No downloaded signature updates available!\r", "Signature Updates", IconKind::Information, 2, false});
        } else {
            m_dialogs->message({"No signatures selected for scanning.\r", "Scan", IconKind::Information, 2, false});
        }
        break;
    case dispatch::StartResult::StoreClosed:
        m_dialogs->message(
            {"Failed to open one or more databases\r", "Failed To Open Database", IconKind::Error, 2, false});
        break;
    default:
        break;
    }
    return result;
}

void TMainForm::UmeScanLocalMachine()
{
    // The scan starts only when the local machine was put into the queue.
    if (dispatch::queue_local_machine(m_context.store)) {
        start_scan(dispatch::ScanRequest{engine::JobKind::AllThreads});
    }
}

TMachineDisplayDetectedInfections& TMainForm::current_detections_window()
{
    // Created on first use with the current grid look; later changes reach it through
    // UpdateGridsLookAndFeelToMatchSettings, because it is a child of this window.
    if (!m_infections) {
        m_infections = std::make_unique<TMachineDisplayDetectedInfections>(m_context.store, *m_dialogs, *m_files, this);
        m_infections->report_error = [this](const std::string& message, const std::string& detail) {
            ReportCustomErrorMsg(message, detail);
        };
        apply_grid_look(m_infections->grid(), grid_look(m_context.settings.snapshot()));
    }
    return *m_infections;
}

void TMainForm::write_panel(QLabel* label, const QString& text, bool main_message)
{
    const auto& options = m_context.settings.snapshot();
    // The style comes from the status bar colour setting, with bold as well for the main message.
    const auto style = main_message ? dispatch::main_message_style(options.StatusBarColor, options.BoldStatusBarMessage)
                                    : dispatch::information_style(options.StatusBarColor);
    if (!style) {
        return; // the panel keeps what it showed
    }
    // Font and palette are set on the label itself, so every panel keeps its own style.
    QFont font = label->font();
    font.setBold(style->bold);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, status_qcolor(style->color));
    label->setPalette(colours);
    label->setText(text);
}

void TMainForm::UpdateGridsLookAndFeelToMatchSettings()
{
    const GridLook look = grid_look(m_context.settings.snapshot());
    // Every result grid under this window, pages and child windows included, gets the look.
    for (ResultGridView* grid : findChildren<ResultGridView*>()) {
        apply_grid_look(*grid, look);
    }
}

void TMainForm::apply_status_style()
{
    // Rewrites the stored texts, so a style change shows at once without waiting for new messages.
    write_panel(m_main_status, m_main_text, true);
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        write_panel(m_panels[i], m_panel_texts[i], false);
    }
}

void TMainForm::set_main_status(const std::string& text)
{
    // The text is kept so that event() can bring it back when a status tip ends.
    m_main_text = QString::fromStdString(text);
    write_panel(m_main_status, m_main_text, true);
}

void TMainForm::set_panel_text(dispatch::Panel panel, const std::string& text)
{
    const auto index = static_cast<std::size_t>(panel);
    // A panel beyond m_panels is ignored.
    if (index < m_panels.size()) {
        m_panel_texts[index] = QString::fromStdString(text);
        write_panel(m_panels[index], m_panel_texts[index], false);
    }
}

void TMainForm::set_progress(int position, int maximum)
{
    // A progress bar repaints at once on every new value; a drain can bring dozens of them, so
    // only the last one of a drain reaches the bar, from the event loop.
    m_pending_progress = {position, maximum};
    if (!m_progress_queued) {
        m_progress_queued = true;
        QTimer::singleShot(0, this, [this] {
            m_progress_queued = false;
            // For example, set_progress(3, 10) then set_progress(7, 10) in one drain paint 7 of 10
            // once; a position of 12 with maximum 10 is clamped to 10.
            const auto [at, maximum] = m_pending_progress;
            // PrepareStatusProgress: maximum 0 resets the indicator.
            m_progress->setTextVisible(maximum > 0);
            m_progress->setRange(0, maximum > 0 ? maximum : 1);
            m_progress->setValue(maximum > 0 ? std::clamp(at, 0, maximum) : 0);
        });
    }
}

void TMainForm::show_current_detections(bool shown, const std::string& caption)
{
    m_detections_panel->setVisible(shown);
    // An empty caption keeps the button's previous text.
    if (!caption.empty()) {
        m_detections_button->setText(QString::fromStdString(caption));
    }
}

void TMainForm::set_live_line(int index, const dispatch::LiveLineState& line)
{
    m_live->set_line(index, line);
}

void TMainForm::clear_live_lines()
{
    m_live->clear();
}

void TMainForm::show_page(QWidget* page, bool shown)
{
    m_pager->setTabVisible(m_pager->indexOf(page), shown);
}

// The order matters: lock first, reload every grid, swap the scan button to abort and hide the
// malware page. A full scan and a removal bring the first tab forward, and scan jobs pick their
// result tabs. The dirty flag and changed-table set are reset before the timer starts.
void TMainForm::job_started(engine::JobKind kind)
{
    LockControls(false);
    LockGrids(true);
    UpdateScanResultsGridsAfterScanning(true);
    SwitchToAbortScanButton();
    show_page(m_malware, false);
    if (kind == engine::JobKind::AllThreads || kind == engine::JobKind::RemoveDetectedMalware) {
        m_pager->setCurrentIndex(0);
        m_results->select_first_pages();
    }
    if (engine::is_scan_job(kind)) {
        ShowHidePageControlTabsDependingOnExecutedTask(kind);
    }
    m_tabs_dirty = false;
    m_changed_tables.clear();
    m_tabs_timer.start();
}

void TMainForm::result_rows(store::Table table)
{
    // Captions follow at the timer's pace: a count per table per second, not per row.
    m_tabs_dirty = true;
    m_changed_tables.insert(table);
}

void TMainForm::job_ended(const dispatch::JobSummary& summary)
{
    m_tabs_timer.stop();
    // The end-of-job steps of an unattended job still show no box; the console is attended after.
    struct AttendedAfter
    {
        TMainForm& form;
        ~AttendedAfter()
        {
            // The destructor runs on every return, including the early one for locked tables, so
            // the gate turns attended only after all end-of-job steps.
            if (form.m_unattended_job) {
                form.m_unattended_job = false;
                form.log_start("the scheduled job ended");
                form.m_gate->set_unattended(false);
            }
        }
    } attended_after{*this};
    // No worker runs any more: the abort button would abort nothing.
    SwitchToScanWizardButton();
    // A job stopped at locked tables only unlocks: no reload, no page changes and no mail.
    if (summary.stopped_at_locked_tables) {
        LockControls(true);
        LockGrids(false);
        return;
    }
    UpdateScanResultsGridsAfterScanning(true);
    if (m_infections) {
        m_infections->hide();
    }
    // The results tab is brought forward only when it is visible after the reload above.
    if (m_pager->isTabVisible(m_pager->indexOf(m_results))) {
        m_pager->setCurrentWidget(m_results);
    }
    m_results->select_first_pages();
    const auto options = m_context.settings.snapshot();
    // The mail before removal is sent after every kind but a restore. A removal with both
    // SendEmailBeforeRemoval and SendEmailAfterRemoval set therefore sends twice: once here, and
    // once after the controls are unlocked.
    const bool mail_after_scan = options.SendScanViaEmail && options.SendEmailBeforeRemoval &&
                                 summary.kind != engine::JobKind::RestoreFromQuarantine;
    const bool mail_after_removal = options.SendScanViaEmail && options.SendEmailAfterRemoval &&
                                    summary.kind == engine::JobKind::RemoveDetectedMalware;
    const bool mail_after_restore = options.SendScanViaEmail && options.SendEmailAfterQuarantine &&
                                    summary.kind == engine::JobKind::RestoreFromQuarantine;
    if (mail_after_scan && m_context.windows.send_results) {
        m_context.windows.send_results(this);
    }
    // Threats a removal could not remove stay detected: their page comes back with them.
    bool left_detected = false;
    if (summary.kind == engine::JobKind::RemoveDetectedMalware) {
        m_malware->reload();
        left_detected = m_malware->rows() > 0;
    }
    // The malware page is shown and brought forward when the summary reports detections or a
    // removal left rows behind.
    if (summary.detected || left_detected) {
        m_malware->reload();
        show_page(m_malware, true);
        m_pager->setCurrentWidget(m_malware);
    }
    LockControls(true);
    LockGrids(false);
    if (mail_after_removal && m_context.windows.send_results) {
        m_context.windows.send_results(this);
    }
    // Only the mail after a restore reports its failure to the user.
    if (mail_after_restore && m_context.windows.send_results && !m_context.windows.send_results(this)) {
        m_dialogs->message({"Send Scan Result via Email failed.\rMake sure you have your email settings correctly "
                            "setup.\r",
                            "Send Scan Result", IconKind::Error, 3, false});
    }
}

review::ResultTabsState TMainForm::count_result_tabs()
{
    auto* session = m_context.store.session();
    // A missing session or a failed count counts as 0 rows.
    return review::result_tabs([&](store::Table table) -> std::int64_t {
        if (session == nullptr) {
            return 0;
        }
        const auto rows = session->count(table);
        return rows.ok() ? rows.value() : 0;
    });
}

void TMainForm::update_running_tabs()
{
    // While a job runs tabs only gain rows: captions change, tabs with rows appear, none hides.
    const auto tabs = count_result_tabs();
    // true tells the results page that tabs may only appear, matching the rule above.
    m_results->apply_tabs(tabs, true);
    const auto show_rows = [&](QWidget* page, review::ResultTab tab) {
        const int index = m_pager->indexOf(page);
        m_pager->setTabText(index, QString::fromStdString(tabs[tab].caption));
        if (tabs[tab].visible) {
            m_pager->setTabVisible(index, true);
        }
    };
    show_rows(m_results, review::ResultTab::ScanningResults);
    show_rows(m_statistics_page, review::ResultTab::ScanningStatistics);
    show_rows(m_malware, review::ResultTab::DetectedMalware);

    // Grids on display follow their tables; the others are read when they are shown.
    const auto changed = [&](store::Table table) { return m_changed_tables.count(table) > 0; };
    if (changed(store::Table::ScanStatistics) && m_pager->currentWidget() == m_statistics_page) {
        m_statistics->reload(m_context.store.session());
    }
    if (changed(store::Table::FoundMalware) && m_pager->currentWidget() == m_malware) {
        m_malware->reload();
    }
    if (changed(store::Table::DetectedInfections) && m_infections && m_infections->isVisible()) {
        m_infections->reload();
    }
    // Cleared after each refresh, so the next tick reloads only tables that gained rows since.
    m_changed_tables.clear();
}

// With refresh false only captions and visibility change; true also reloads the results and
// statistics grids. The malware tab's caption is set here, but its visibility is left alone.
void TMainForm::UpdateScanResultsGridsAfterScanning(bool refresh)
{
    auto* session = m_context.store.session();
    const auto tabs = count_result_tabs();
    m_results->apply_tabs(tabs, false);
    const int results = m_pager->indexOf(m_results);
    m_pager->setTabText(results, QString::fromStdString(tabs[review::ResultTab::ScanningResults].caption));
    // The results page goes only when every result table, statistics and threats included, is empty.
    m_pager->setTabVisible(results, !tabs.all_empty);
    const int statistics = m_pager->indexOf(m_statistics_page);
    m_pager->setTabText(statistics, QString::fromStdString(tabs[review::ResultTab::ScanningStatistics].caption));
    m_pager->setTabVisible(statistics, tabs[review::ResultTab::ScanningStatistics].visible);
    const int malware = m_pager->indexOf(m_malware);
    m_pager->setTabText(malware, QString::fromStdString(tabs[review::ResultTab::DetectedMalware].caption));
    // With everything empty the first tab is brought forward, because the current one may have
    // just been hidden.
    if (tabs.all_empty) {
        m_pager->setTabVisible(results, false);
        m_pager->setCurrentIndex(0);
    }
    if (refresh) {
        m_results->reload_grids();
        m_results->select_first_pages();
        m_statistics->reload(session);
    }
}

void TMainForm::ShowHidePageControlTabsDependingOnExecutedTask(engine::JobKind kind)
{
    const auto options = m_context.settings.snapshot();
    // For example, a default scan with any of the three custom along settings on shows both
    // default and custom tabs, while a CustomScanningEntries job shows only the custom ones.
    const bool custom_along = options.ExecuteCServiceScanAlongDefault || options.ExecuteCRegistryScanAlongDefault ||
                              options.ExecuteCFileScanAlongDefault;
    const bool custom_job = kind == engine::JobKind::CustomScanningEntries;
    m_results->show_tabs_for_job(!custom_job, custom_job || custom_along);
}

void TMainForm::LockControls(bool enable)
{
    for (QWidget* button : m_job_buttons) {
        // A button with the "unavailable" property stays disabled even when controls are enabled.
        button->setEnabled(enable && !button->property("unavailable").toBool());
    }
    for (QMenu* menu : m_menus) {
        // Whole top-level menus are disabled through their menu actions.
        menu->menuAction()->setEnabled(enable);
    }
    m_malware->set_controls_enabled(enable);
    if (enable) {
        // The malware page re-checks each of its controls only on enabling; disabling turns all of
        // them off.
        m_malware->update_controls();
    }
    CheckButtonStateOfScanningStatisticsToolBar();
}

void TMainForm::LockGrids(bool lock)
{
    m_results->set_locked(lock);
    m_statistics->set_locked(lock);
}

void TMainForm::SwitchToAbortScanButton()
{
    // Removing the menu makes a click reach on_scan_button, which aborts while a job runs.
    m_scan_button->setMenu(nullptr);
    m_scan_button->setPopupMode(QToolButton::DelayedPopup);
    m_scan_button->setText(QString::fromLatin1(kAbortCaption));
    m_scan_button->setFixedWidth(kAbortButtonWidth);
}

void TMainForm::SwitchToScanWizardButton()
{
    m_scan_button->setText(QString::fromLatin1(kScanCaption));
    // The menu is put back with instant popup, so a click opens the wizards directly.
    m_scan_button->setMenu(m_wizard_menu);
    m_scan_button->setPopupMode(QToolButton::InstantPopup);
    m_scan_button->setFixedWidth(kScanButtonWidth);
}

// With ask false, the page is only shown when rows exist. With ask true and no rows, the user may
// still open the empty tab after a yes/no question.
void TMainForm::CheckDetectedMalwareFromLastScanIsAvailable(bool ask)
{
    m_malware->reload();
    if (m_malware->rows() > 0) {
        show_page(m_malware, true);
        if (ask) {
            m_pager->setCurrentWidget(m_malware);
        }
        return;
    }
    if (ask && m_dialogs->yes_no({"No detected malware available!\r\rDo you want to open the tab?\r", "Detected Items",
                                  IconKind::Confirmation, 4, false}) == YesNo::Yes) {
        show_page(m_malware, true);
        m_pager->setCurrentWidget(m_malware);
    }
}

// Hides the detections panel and the malware tab, then goes back to the first tab.
void TMainForm::on_malware_list_empty()
{
    show_current_detections(false, {});
    show_page(m_malware, false);
    m_pager->setCurrentIndex(0);
}

void TMainForm::view_current_detections()
{
    auto* session = m_context.store.session();
    // A missing session counts as zero rows, as does a failed count on the check below.
    const auto rows = session != nullptr ? session->count(store::Table::DetectedInfections)
                                         : store::StoreResult<std::int64_t>(std::int64_t{0});
    if (!rows.ok() || rows.value() == 0) {
        m_dialogs->message({"Currently there are no detected threats available at this moment\r",
                            "Detected Malware Threats", IconKind::Information, 2, false});
        return;
    }
    auto& window = current_detections_window();
    window.reload();
    window.show();
    window.raise();
}

void TMainForm::write_start_texts()
{
    auto& store = m_context.store;
    // Both counts are 0 when the store is closed.
    const std::int64_t signatures = store.is_open() ? store.GetAvailableSignatureCount() : 0;
    const std::int64_t definitions = store.is_open() ? store.GetTotalDefinitions().value_or(0) : 0;
    show_queue_size();
    set_panel_text(dispatch::Panel::Failed, dispatch::failed_text(0));
    set_panel_text(dispatch::Panel::Infections, dispatch::infections_text(0));
    set_panel_text(dispatch::Panel::Signatures, dispatch::signatures_text(signatures, definitions));
    set_panel_text(dispatch::Panel::TotalTime, dispatch::total_time_text(std::chrono::milliseconds(0)));
}

void TMainForm::show_queue_size()
{
    // What a scan would take on: the queue as it stands (a CLI or a loaded queue file may have
    // filled it), not the last job's count.
    store::Session* session = m_context.store.session();
    const auto rows = session != nullptr ? session->count(store::Table::MachineQueue)
                                         : store::StoreResult<std::int64_t>(std::int64_t{0});
    set_panel_text(dispatch::Panel::Scanned, dispatch::scanned_start_text(rows.ok() ? rows.value() : 0));
}

void TMainForm::scan_queue()
{
    // A click during a job is ignored; an empty queue or an unreadable count gives a hint instead
    // of a scan.
    if (m_dispatcher->job_running()) {
        return;
    }
    store::Session* session = m_context.store.session();
    const auto rows = session != nullptr ? session->count(store::Table::MachineQueue)
                                         : store::StoreResult<std::int64_t>(std::int64_t{0});
    if (!rows.ok() || rows.value() == 0) {
        m_dialogs->message({"The machine queue is empty.\rFill it with one of the scan wizards first.\r", "Scan Queue",
                            IconKind::Information, 3, false});
        return;
    }
    start_scan(dispatch::ScanRequest{engine::JobKind::AllThreads});
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The flag queues AfterShow only on the first show; AfterShow has its own guard as well.
    if (!m_after_show_queued) {
        // Start-up work needs the finished, visible window: it runs from the event loop.
        m_after_show_queued = true;
        QTimer::singleShot(0, this, &TMainForm::AfterShow);
    }
}

void TMainForm::AfterShow()
{
    if (m_after_show_done) {
        return;
    }
    m_after_show_done = true;
    // Asking already creates the Settings key, so that a first run is not taken for a crash below.
    // A scheduled start (two arguments) shows no notice.
    const bool notice = m_context.registry != nullptr && settings::ShowDatabaseNotice(*m_context.registry);
    if (notice && m_start.show_notice && !m_gate->unattended() && m_context.windows.database_notice) {
        m_context.windows.database_notice(this);
    }
    UpdateGridsLookAndFeelToMatchSettings();
    // A wait cursor and locked controls cover the table reads; the cursor is restored before
    // CheckCommandLine runs.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LockControls(false);
    LockGrids(true);
    m_live->setEnabled(false);
    UpdateScanResultsGridsAfterScanning(true);
    write_start_texts();
    LockControls(true);
    LockGrids(false);
    m_live->setEnabled(true);
    SwitchToScanWizardButton();
    show_current_detections(false, {});
    CheckDetectedMalwareFromLastScanIsAvailable(false);
    if (m_context.settings_unreadable) {
        m_dialogs->message(failed_to_read_settings_message());
    }
    // Crash recovery comes after the tables were read and shown, and before crash reports are
    // offered.
    recover_from_crash();
    m_feedback->offer_crash_reports();
    // A local-machine start queues and scans the local machine before the command line is handled.
    if (m_start.scan_local) {
        UmeScanLocalMachine();
    }
    QApplication::restoreOverrideCursor();
    CheckCommandLine();
}

void TMainForm::ReportFalsePositive()
{
    // These handlers pass straight to m_feedback; the false positive report takes the threat
    // selected on the malware page.
    m_feedback->ReportFalsePositive(m_malware->selected_threat());
}

void TMainForm::btnParticipateClick()
{
    m_feedback->btnParticipateClick();
}

void TMainForm::mmnFeatureSuggestionClick()
{
    m_feedback->mmnFeatureSuggestionClick();
}

void TMainForm::mmnReportAProblemClick()
{
    m_feedback->mmnReportAProblemClick();
}

void TMainForm::ReportCustomErrorMsg(const std::string& message, const std::string& detail)
{
    m_feedback->ReportCustomErrorMsg(message, detail);
}

void TMainForm::recover_from_crash()
{
    // Nothing happens without a registry or when the last session ended normally, as closeEvent
    // records. The repair runs only after a yes and with an open store.
    if (m_context.registry == nullptr || settings::WasApplicationClosedOK(*m_context.registry)) {
        return;
    }
    const MessageRequest question{kCrashText, "Recovering From Crash", IconKind::Warning, 6, false};
    if (m_dialogs->yes_no(question) == YesNo::Yes && m_context.store.is_open()) {
        m_context.store.RepairAllTables(kRepairPause);
    }
}

void TMainForm::on_scan_button()
{
    // During a job the button aborts every worker; otherwise it opens the wizard menu.
    if (m_dispatcher->job_running()) {
        m_dispatcher->abort_all();
        return;
    }
    m_scan_button->showMenu();
}

void TMainForm::abort_selected()
{
    std::vector<int> lines;
    // The live list's selected row numbers are what abort_selected uses to pick workers.
    for (const QModelIndex& index : m_live->selectionModel()->selectedRows()) {
        lines.push_back(index.row());
    }
    m_dispatcher->abort_selected(lines);
}

void TMainForm::show_live_menu(const QPoint& at)
{
    auto menu = make_live_menu();
    menu->exec(m_live->viewport()->mapToGlobal(at));
}

std::unique_ptr<QMenu> TMainForm::make_live_menu()
{
    // Built fresh each time: during a job only the terminate submenu shows; save, export and clear
    // also need lines in the list.
    const bool running = m_dispatcher->job_running();
    const bool lines = m_live->topLevelItemCount() > 0;
    auto menu = std::make_unique<QMenu>(this);
    QMenu* wizards = menu->addMenu(tr("Scan Wizards"));
    wizards->menuAction()->setObjectName(QStringLiteral("mmnLiveScanWizards"));
    // The wizard submenu shares m_wizard_menu's action objects, so their enabled state is the same
    // in both places.
    wizards->addActions(m_wizard_menu->actions());
    wizards->menuAction()->setVisible(!running);
    menu->addSeparator();
    QAction* load = menu->addAction(tr("Load Scanning Results from File"), this, &TMainForm::load_live_results);
    load->setObjectName(QStringLiteral("mmnLoadResults"));
    load->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    load->setVisible(!running);
    QAction* save = menu->addAction(tr("Save Scanning Results to File"), this, &TMainForm::save_live_results);
    save->setObjectName(QStringLiteral("mmnSaveResults"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    save->setVisible(!running && lines);
    menu->addSeparator();
    QAction* exporting = menu->addAction(tr("Export Scanning Results"), this, &TMainForm::export_live_results);
    exporting->setObjectName(QStringLiteral("mmnExportResults"));
    exporting->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    exporting->setVisible(!running && lines);
    menu->addSeparator();
    QAction* clear = menu->addAction(tr("&Clear All"), this, &TMainForm::clear_live_results);
    clear->setObjectName(QStringLiteral("mmnClearResults"));
    clear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    clear->setVisible(!running && lines);
    menu->addSeparator();
    QMenu* terminate = menu->addMenu(QString::fromLatin1(kLiveAbortItem));
    terminate->menuAction()->setObjectName(QStringLiteral("mmnLiveAbort"));
    terminate->addAction(tr("TERMINATE ALL ACTIVE THREADS"), this, [this] { m_dispatcher->abort_all(); });
    terminate->addAction(tr("TERMINATE ALL SELECTED THREADS"), this, &TMainForm::abort_selected);
    terminate->menuAction()->setVisible(running);
    return menu;
}

bool TMainForm::SaveListViewToFile(const std::filesystem::path& file)
{
    // The error box's text and caption come from the outcome, with the file named.
    const review::LiveFileOutcome saved = review::save_live_file(file, m_live->file_lines());
    if (!saved.ok()) {
        m_dialogs->message(
            {review::live_file_message(saved, file), review::live_file_caption(saved), IconKind::Error, 5, false});
        return false;
    }
    return true;
}

bool TMainForm::LoadListViewToFile(const std::filesystem::path& file)
{
    // The file is read and checked whole before the list changes: a bad file leaves it as it was.
    const review::LiveFileOutcome loaded = review::load_live_file(file);
    if (!loaded.ok()) {
        m_dialogs->message(
            {review::live_file_message(loaded, file), review::live_file_caption(loaded), IconKind::Error, 4, false});
        return false;
    }
    m_live->set_file_lines(loaded.lines);
    return true;
}

void TMainForm::save_live_results()
{
    // Nothing happens during a job or with an empty list; a cancelled file choice does nothing.
    if (m_dispatcher->job_running() || m_live->topLevelItemCount() == 0) {
        return;
    }
    if (const auto file =
            m_files->save_file("Save Scanning Results to File", review::kLiveFileFilter, review::kLiveFileExtension)) {
        SaveListViewToFile(*file);
    }
}

void TMainForm::load_live_results()
{
    if (m_dispatcher->job_running()) {
        return;
    }
    if (const auto file = m_files->open_file("Load Scanning Results from File", review::kLiveFileFilter,
                                             review::kLiveFileExtension)) {
        LoadListViewToFile(*file);
    }
}

void TMainForm::export_live_results()
{
    if (m_dispatcher->job_running() || m_live->topLevelItemCount() == 0) {
        return;
    }
    const auto file = m_files->save_file("Export Scanning Results", kAdvancedExportFilter, "csv");
    if (!file) {
        return;
    }
    // The format follows the chosen file's extension; one that format_for_extension does not
    // recognise falls back to CSV.
    const auto format = review::format_for_extension(file->extension().string());
    const auto outcome =
        review::export_live_lines(m_live->file_lines(), format.value_or(review::ExportFormat::Csv), *file);
    if (!outcome.status.ok()) {
        m_dialogs->message({"Export failed:\r" + outcome.status.message() + "\r", "Export Scanning Results",
                            IconKind::Error, 3, false});
    }
}

void TMainForm::clear_live_results()
{
    if (m_dispatcher->job_running()) {
        return;
    }
    // Clearing asks first and touches only the live list, never the store.
    if (m_dialogs->yes_no({"Are you sure you want to clear all results?\r", "Clear Results", IconKind::Confirmation, 2,
                           false}) == YesNo::Yes) {
        m_live->clear();
    }
}

int TMainForm::run_modal(QDialog& window)
{
    // A run_modal hook in the context replaces exec for every modal window the form opens.
    if (m_context.windows.run_modal) {
        return m_context.windows.run_modal(window);
    }
    return window.exec();
}

// A missing session or a failed count gives 0.
std::int64_t TMainForm::table_rows(store::Table table)
{
    auto* session = m_context.store.session();
    if (session == nullptr) {
        return 0;
    }
    const auto rows = session->count(table);
    return rows.ok() ? rows.value() : 0;
}

QMenu& TMainForm::history_menu()
{
    return *m_history_menu;
}

void TMainForm::update_history_menu()
{
    // A running job shows only the abort item. Otherwise each window item gets its row count, for
    // example "Scanning History (12 Items Available)", or "Scanning History (N/A Items)" and
    // disabled at 0 rows.
    const bool running = GetNetworkCleanThreadActive() || m_dispatcher->job_running();
    for (QAction* action : m_history_menu->actions()) {
        const QString name = action->objectName();
        if (name == QStringLiteral("mmnHistoryAbort")) {
            action->setVisible(running);
            continue;
        }
        if (action->isSeparator()) {
            action->setVisible(!running);
            continue;
        }
        for (const HistoryItem& item : kHistoryItems) {
            if (name != QString::fromLatin1(item.object)) {
                continue;
            }
            action->setVisible(!running);
            if (running) {
                break;
            }
            const std::int64_t rows = table_rows(item.table);
            action->setText(
                rows > 0 ? QStringLiteral("%1 (%2 Items Available)").arg(QString::fromLatin1(item.name)).arg(rows)
                         : QStringLiteral("%1 (N/A Items)").arg(QString::fromLatin1(item.name)));
            action->setEnabled(rows > 0);
        }
    }
}

TLookBackWindow& TMainForm::look_back_window(LookBackKind kind)
{
    // One window per kind, indexed by its enum value, made on first use and kept.
    auto& window = m_look_back[static_cast<int>(kind)];
    if (window == nullptr) {
        LookBackContext context{m_context.store, *m_dialogs, *m_files, {}, {}, {}};
        // Rows changed in the window refresh tab captions and re-enable controls in the main
        // window.
        context.controls_changed = [this] {
            UpdateScanResultsGridsAfterScanning(false);
            LockControls(true);
        };
        context.queue_has_rows = [this] { return table_rows(store::Table::MachineQueue) > 0; };
        context.check_connection = [this](QWidget* parent) { wizards().run_check_connection(parent); };
        window = new TLookBackWindow(kind, std::move(context), this);
    }
    return *window;
}

void TMainForm::open_look_back(LookBackKind kind)
{
    // Ignored during a job; an empty table brings that item's empty message instead of the window.
    if (m_dispatcher->job_running()) {
        return;
    }
    const HistoryItem& item = history_item(kind);
    if (table_rows(item.table) == 0) {
        m_dialogs->message({item.empty_text, item.empty_title, IconKind::Information, 2, false});
        return;
    }
    TLookBackWindow& window = look_back_window(kind);
    window.prepare();
    run_modal(window);
    // The two history windows lead to no job, so controls are simply enabled again after they
    // close.
    if (kind == LookBackKind::History || kind == LookBackKind::FailedPC) {
        LockControls(true);
    }
    // A job starts only now that the window is closed: its start empties tables the window showed.
    if (auto rows = window.take_restore()) {
        start_restore(*rows);
    }
    if (auto plan = window.take_reapply()) {
        start_reapply(*plan);
    }
}

void TMainForm::start_restore(const std::vector<dispatch::QuarantineEntry>& rows)
{
    LockControls(false);
    // Controls are unlocked again only when the restore did not start; otherwise job_ended does
    // it.
    const dispatch::StartResult result = m_dispatcher->start_restore(rows);
    if (result != dispatch::StartResult::Started) {
        LockControls(true);
    }
}

void TMainForm::start_reapply(const dispatch::ReapplyPlan& plan)
{
    // The re-apply has already moved computers into the queue, so captions and the Scanned panel
    // are refreshed first.
    UpdateScanResultsGridsAfterScanning(false);
    show_queue_size();
    if (!plan.choice) {
        // The other jobs only fill the queue.
        return;
    }
    // A scan of selected signatures (or of update sets) asks again which ones.
    const std::optional<dispatch::ScanRequest> request =
        m_wizards ? m_wizards->request_for(*plan.choice) : std::optional(dispatch::scan_request_for(*plan.choice));
    if (request) {
        start_scan(*request);
    }
}

void TMainForm::CheckButtonStateOfScanningStatisticsToolBar()
{
    if (m_statistics_button != nullptr) {
        // Enabled only with statistics rows and no running job.
        m_statistics_button->setEnabled(table_rows(store::Table::ScanStatistics) > 0 && !m_dispatcher->job_running());
    }
}

TMachineStatisticsDetails& TMainForm::statistics_details()
{
    // Created on first use and reused.
    if (m_statistics_details == nullptr) {
        m_statistics_details = new TMachineStatisticsDetails(this);
    }
    return *m_statistics_details;
}

void TMainForm::ShowSpecificScanStatistics()
{
    auto* session = m_context.store.session();
    if (session == nullptr || table_rows(store::Table::ScanStatistics) == 0) {
        return;
    }
    // The row on display, by its ID: the grid's order is not the table's.
    if (m_statistics_model->data_rows() == 0) {
        m_statistics->reload(session);
    }
    std::optional<std::int64_t> id = m_statistics_model->row_id(m_statistics->currentIndex());
    // With no usable current index, the first data row of the grid is shown; show_row returning
    // false shows nothing.
    if (!id) {
        const auto rows = m_statistics_model->data_indexes();
        if (rows.empty()) {
            return;
        }
        id = m_statistics_model->row_id(rows.front());
    }
    if (!id || !statistics_details().show_row(*session, *id)) {
        return;
    }
    run_modal(statistics_details());
}

std::unique_ptr<QMenu> TMainForm::make_statistics_menu()
{
    const bool running = m_dispatcher->job_running();
    const bool any = table_rows(store::Table::ScanStatistics) > 0;
    auto menu = std::make_unique<QMenu>(this);
    QList<QAction*> normal;
    QAction* view = menu->addAction(tr("View Scanning Statistics"), this, &TMainForm::ShowSpecificScanStatistics);
    view->setObjectName(QStringLiteral("mmnViewScanningStatistics"));
    view->setEnabled(any);
    // Items in normal are hidden during a job, leaving only the abort item visible.
    normal << view << menu->addSeparator();
    QMenu* wizards = menu->addMenu(tr("Scan Wizards"));
    wizards->addActions(m_wizard_menu->actions());
    normal << wizards->menuAction() << menu->addSeparator();
    QMenu* exports = menu->addMenu(tr("Export Data"));
    exports->menuAction()->setObjectName(QStringLiteral("mmnStatisticsExport"));
    // The export follows the grid's layout; Export Advanced works on the whole ScanStatistics
    // table.
    const auto export_grid = [this](review::GridExportFormat format) {
        export_grid_to_file(m_context.store.session(), m_statistics_model->layout(), format, *m_files, *m_dialogs);
    };
    exports->addAction(tr("Export to HTML"), this, [export_grid] { export_grid(review::GridExportFormat::Html); });
    exports->addAction(tr("Export to EXCEL"), this, [export_grid] { export_grid(review::GridExportFormat::Excel); });
    exports->addAction(tr("Export to XML"), this, [export_grid] { export_grid(review::GridExportFormat::Xml); });
    exports->addSeparator();
    exports->addAction(tr("Export Advanced"), this, [this] {
        export_table_advanced(m_context.store.session(), store::Table::ScanStatistics, *m_files, *m_dialogs);
    });
    exports->menuAction()->setEnabled(any);
    normal << exports->menuAction() << menu->addSeparator();
    QAction* remove = menu->addAction(tr("Delete Selected"), this, &TMainForm::delete_selected_statistics);
    remove->setObjectName(QStringLiteral("mmnStatisticsDelete"));
    remove->setShortcut(QKeySequence(Qt::Key_Delete));
    remove->setEnabled(any);
    QAction* clear = menu->addAction(tr("&Clear All"), this, &TMainForm::clear_statistics);
    clear->setObjectName(QStringLiteral("mmnStatisticsClear"));
    clear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    clear->setEnabled(any);
    normal << remove << clear << menu->addSeparator();
    QAction* abort = menu->addAction(QString::fromLatin1(kAbortItem), this, [this] { m_dispatcher->abort_all(); });
    abort->setObjectName(QStringLiteral("mmnStatisticsAbort"));
    abort->setVisible(running);
    for (QAction* action : normal) {
        action->setVisible(!running);
    }
    return menu;
}

void TMainForm::delete_selected_statistics()
{
    if (m_dialogs->yes_no({"Continue delete selected item?\r", "Delete Selected Item", IconKind::Confirmation, 2,
                           false}) != YesNo::Yes) {
        return;
    }
    // The ids are taken before clearSelection. Without a session or a selection no row is deleted,
    // but the grid and tabs are still refreshed.
    const auto ids = m_statistics->selected_ids();
    m_statistics->clearSelection();
    review::DeleteOutcome outcome;
    if (auto* session = m_context.store.session(); session != nullptr && !ids.empty()) {
        outcome = review::delete_rows(*session, store::Table::ScanStatistics, ids);
    }
    m_statistics->reload(m_context.store.session());
    CheckButtonStateOfScanningStatisticsToolBar();
    UpdateScanResultsGridsAfterScanning(false);
    // An emptied table hides the statistics page and goes back to the first tab before any failure
    // is reported.
    if (table_rows(store::Table::ScanStatistics) == 0) {
        show_page(m_statistics_page, false);
        m_pager->setCurrentIndex(0);
    }
    // A failure is reported after the grid shows what actually remains.
    if (!outcome.ok()) {
        m_dialogs->message({review::change_failure_text(m_context.program_folder, "Delete Selected", outcome),
                            "Delete Selected Item", IconKind::Error, 12, false});
    }
}

void TMainForm::clear_statistics()
{
    if (m_dialogs->yes_no({"Do you want to clear all items?\r", "Clear Items", IconKind::Confirmation, 2, false}) !=
        YesNo::Yes) {
        return;
    }
    // clear_table works on the store itself; the refresh and the empty-page handling match
    // delete_selected_statistics.
    const review::DeleteOutcome outcome = review::clear_table(m_context.store, store::Table::ScanStatistics);
    m_statistics->reload(m_context.store.session());
    CheckButtonStateOfScanningStatisticsToolBar();
    UpdateScanResultsGridsAfterScanning(false);
    if (table_rows(store::Table::ScanStatistics) == 0) {
        show_page(m_statistics_page, false);
        m_pager->setCurrentIndex(0);
    }
    if (!outcome.ok()) {
        m_dialogs->message({review::change_failure_text(m_context.program_folder, "Clear All", outcome), "Clear Items",
                            IconKind::Error, 12, false});
    }
}

bool TMainForm::admin_access()
{
    // Once a password matched, access stays open for the rest of this window's life.
    if (m_admin_unlocked) {
        return true;
    }
    const auto hash =
        m_context.registry != nullptr ? settings::ReadAdminPasswordHash(*m_context.registry) : std::nullopt;
    // Without a stored hash access is refused silently, matching the hidden menu items.
    if (!hash) {
        return false;
    }
    std::optional<std::string> typed;
    // A context hook can supply the password; otherwise a masked Qt input box asks for it.
    if (m_context.windows.admin_password) {
        typed = m_context.windows.admin_password(this);
    } else {
        bool ok = false;
        const QString text = QInputDialog::getText(this, tr("Database Administration Password..."),
                                                   tr("Please enter password?"), QLineEdit::Password, {}, &ok);
        if (ok) {
            typed = text.toStdString();
        }
    }
    if (!typed) {
        // Cancel only cancels.
        return false;
    }
    if (!settings::verify_admin_password(*hash, *typed)) {
        m_dialogs->message({"Password does not match the Database password\rDatabase Administration access "
                            "denied...\r",
                            "Database Administration", IconKind::Warning, 3, false});
        return false;
    }
    m_admin_unlocked = true;
    return true;
}

void TMainForm::open_database_administration()
{
    if (!admin_access()) {
        return;
    }
    if (m_definitions == nullptr) {
        // Made on first use and reused.
        m_definitions = new TMachineThreadsDatabaseForm(
            DefinitionsEditorContext{m_context.store, *m_dialogs, m_context.windows.run_modal}, this);
    }
    run_modal(*m_definitions);
    // The status bar counts the built-in definitions.
    set_panel_text(dispatch::Panel::Signatures,
                   dispatch::signatures_text(m_context.store.GetAvailableSignatureCount(),
                                             m_context.store.GetTotalDefinitions().value_or(0)));
}

void TMainForm::open_set_administration()
{
    if (!admin_access()) {
        return;
    }
    // The editor works on the update set viewed on the updates page, or on the data folder when
    // none is viewed.
    std::filesystem::path folder = m_updates->viewed_set();
    if (folder.empty()) {
        folder = m_context.store.data_folder();
    }
    if (const auto status = m_context.store.point_set_tables(folder); !status.ok()) {
        m_dialogs->message(
            {"Failed to open the signature update set " + folder.string() + "\r\r" + status.message() + "\r",
             "Signature Data", IconKind::Error, 5, false});
        // A failed switch points the set tables back at the data folder before returning.
        point_set_tables_back();
        return;
    }
    TMachineThreadsDatabaseFormSignatureUpdate editor(
        DefinitionsEditorContext{m_context.store, *m_dialogs, m_context.windows.run_modal}, this);
    run_modal(editor);
    // The set tables are pointed back right after the editor closes, before any recount.
    point_set_tables_back();
    if (folder != m_context.store.data_folder()) {
        // The grid's count must follow the rows the editor added or deleted.
        if (const auto error = updates::recount_set(m_context.store, folder); !error.empty()) {
            m_dialogs->message({"Failed to count the definitions of " + folder.string() + "\r\r" + error + "\r",
                                "Signature Data", IconKind::Error, 5, false});
        }
        m_updates->reload();
    }
}

void TMainForm::point_set_tables_back()
{
    // Only when the store is open and the set tables point elsewhere; the status of the switch
    // back is ignored.
    if (m_context.store.is_open() && m_context.store.set_folder() != m_context.store.data_folder()) {
        (void)m_context.store.point_set_tables(m_context.store.data_folder());
    }
}

TMachineCustomDatabaseThreads& TMainForm::custom_signatures_window()
{
    if (m_custom_signatures == nullptr) {
        m_custom_signatures = new TMachineCustomDatabaseThreads(
            CustomEditorContext{m_context.store, *m_dialogs, *m_files, m_context.windows.run_modal}, this);
    }
    return *m_custom_signatures;
}

TMachineCustomScanning& TMainForm::custom_scanning_window()
{
    if (m_custom_scanning == nullptr) {
        m_custom_scanning = new TMachineCustomScanning(m_context.store, *m_dialogs, m_context.windows.run_modal, this);
    }
    return *m_custom_scanning;
}

void TMainForm::open_custom_signatures()
{
    auto& window = custom_signatures_window();
    window.reload();
    run_modal(window);
}

void TMainForm::open_custom_scanning()
{
    auto& window = custom_scanning_window();
    window.reload();
    run_modal(window);
}

TMachineExcludedMalware& TMainForm::exclusions_window()
{
    if (m_exclusions == nullptr) {
        // Made on first use and reused.
        m_exclusions = new TMachineExcludedMalware(m_context.store, *m_dialogs, nullptr, this);
    }
    return *m_exclusions;
}

void TMainForm::reset_dialogs_state()
{
    // Nothing happens without a registry. A yes resets the dialogs' state and the database
    // notice's state together.
    if (m_context.registry == nullptr) {
        return;
    }
    if (m_dialogs->yes_no({"Are you sure you want to reset all dialogs state?\r", "Reset Dialogs State",
                           IconKind::Confirmation, 2, false}) == YesNo::Yes) {
        settings::ResetDialogsState(*m_context.registry);
        settings::ResetDatabaseNoticeState(*m_context.registry);
    }
}

void TMainForm::repair_tables()
{
    // Nothing happens with a closed store or while this console runs a job.
    if (!m_context.store.is_open() || m_dispatcher->job_running()) {
        return;
    }
    if (m_dialogs->yes_no({"This action will repair all database tables\rin case they got corrupt by some "
                           "antivirus\rprograms or from other system failure.\r\rDo you want to repair tables now?",
                           "Repair Tables", IconKind::Confirmation, 5, false}) == YesNo::Yes) {
        // The job lock keeps every scan out meanwhile, this console's (started by a hand-over or a
        // schedule while the window keeps events flowing) and any other process's.
        dispatch::JobLockAttempt job_lock = dispatch::take_job_lock(m_context.store);
        if (!job_lock.lock) {
            m_dialogs->message({job_lock.refusal + "\r", "Repair Tables", IconKind::Warning, 2, false});
            return;
        }
        LockControls(false);
        StoreProgressWindow& window = progress_window(StoreProgressWindow::Kind::Repair);
        m_context.store.RepairAllTables(kRepairPause, window.begin());
        window.finish();
        LockControls(true);
        // Every grid is reloaded, since the repair may have changed what the tables hold.
        UpdateScanResultsGridsAfterScanning(true);
    }
}

StoreProgressWindow& TMainForm::progress_window(StoreProgressWindow::Kind kind)
{
    // One window per kind, made on first use and kept.
    auto& window = kind == StoreProgressWindow::Kind::Repair ? m_repair_window : m_empty_window;
    if (!window) {
        window = std::make_unique<StoreProgressWindow>(kind, this);
    }
    return *window;
}

void TMainForm::empty_tables()
{
    if (!m_context.store.is_open() || m_dispatcher->job_running()) {
        return;
    }
    if (m_dialogs->yes_no({"This action will empty all database tables\r\rDo you want to empty tables now?",
                           "Empty Tables", IconKind::Confirmation, 3, false}) == YesNo::Yes) {
        // The job lock keeps every scan out meanwhile, this console's (started by a hand-over or a
        // schedule while the window keeps events flowing) and any other process's.
        dispatch::JobLockAttempt job_lock = dispatch::take_job_lock(m_context.store);
        if (!job_lock.lock) {
            m_dialogs->message({job_lock.refusal + "\r", "Empty Tables", IconKind::Warning, 2, false});
            return;
        }
        LockControls(false);
        // Emptying works on the set the set tables point at: never a kept downloaded set.
        point_set_tables_back();
        StoreProgressWindow& window = progress_window(StoreProgressWindow::Kind::Empty);
        m_context.store.EmptyAllTables(kRepairPause, window.begin());
        window.finish();
        LockControls(true);
        UpdateScanResultsGridsAfterScanning(true);
        // After emptying, the malware page is checked again without asking, so an emptied table
        // hides nothing by mistake.
        CheckDetectedMalwareFromLastScanIsAvailable(false);
    }
}

bool TMainForm::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        // The hint of the control under the mouse takes the main message's place; leaving the
        // control brings the program's last message back.
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        // An empty tip means the pointer left the control, so the stored program text comes back.
        write_panel(m_main_status, tip.isEmpty() ? m_main_text : tip, true);
        return true;
    }
    return QMainWindow::event(event);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Closing is refused while any worker runs or a result mail is still being sent.
    if (GetNetworkCleanThreadActive()) {
        m_dialogs->message({"Please wait for the thread to finish before closing the application\r", "Active Threads",
                            IconKind::Information, 2, false});
        event->ignore();
        return;
    }
    if (m_mailer != nullptr && m_mailer->busy()) {
        m_dialogs->message({"Please wait for the result mail to be sent before closing the application\r",
                            "Active Threads", IconKind::Information, 2, false});
        event->ignore();
        return;
    }
    m_base.save_position();
    if (m_context.registry != nullptr) {
        // The exit state written here is what recover_from_crash reads at the next start to tell a
        // normal close from a crash.
        settings::WriteApplicationExitState(*m_context.registry);
    }
    event->accept();
}

} // namespace tarvolo::app
