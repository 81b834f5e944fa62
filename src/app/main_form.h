#pragma once
// TMainForm: the console's main window. Its pager "Scanning Management" holds the live-results
// page (the scan-wizards / abort button and the live list), "Scanning Results" (one grid per
// result table), "Scanning Statistics" and "Detected Malware"; below sit the information bar
// and the main status bar. It drives one dispatcher through a QtFrontEnd, locks itself while a
// job runs, brings the result tabs up to date, refuses to close while workers run and records a
// clean exit when it closes.

#include <QMainWindow>
#include <QTimer>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/base_form.h"
#include "app/file_chooser.h"
#include "app/help.h"
#include "app/message_dialog.h"
#include "app/qt_front_end.h"
#include "app/store_progress_window.h"
#include "cmdline/queue_folders.h"
#include "cmdline/start_options.h"
#include "dispatch/dispatcher.h"
#include "dispatch/reapply.h"
#include "review/result_tabs.h"

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QWidget;

namespace tarvolo::app {

class LiveResultsList;
class ScanningResultsPage;
class DetectedMalwarePage;
class ResultGridView;
class ResultGridModel;
class TMachineDisplayDetectedInfections;
class TMachineLoadSaveMachineQueue;
struct NamedQueueWindowContext;
class TMachineCommandLine;
class TMachineSetting;
class TFrmVariables;
class ScanWizards;
class ResultMailer;
class TLookBackWindow;
class TMachineStatisticsDetails;
class TMachineExcludedMalware;
class TMachineCustomDatabaseThreads;
class TMachineCustomScanning;
class TMachineThreadsDatabaseForm;
enum class LookBackKind;
class FeedbackCommands;
class SignatureUpdatesPage;

// The five scan wizards of the "Scan Wizards" drop-down, in its order.
enum class ScanWizard
{
    SpecificDomain = 1,
    IpRange = 2,
    AutomaticNetworkScanning = 3,
    ManualInputImport = 4,
    SingleHost = 5,
};

// Windows the main window opens that live in their own files; each is optional so that the
// window works (with the command disabled) without it.
struct MainFormWindows
{
    // Opens the wizard; answers the scan the user chose there, or nothing.
    std::function<std::optional<dispatch::ScanRequest>(ScanWizard, QWidget* parent)> scan_wizard;
    std::function<void(QWidget* parent)> settings;
    std::function<void(QWidget* parent)> alternate_credentials;
    // Sends the result mail; false when the call itself failed.
    std::function<bool(QWidget* parent)> send_results;
    // The settings window's "Test Email".
    std::function<void(const settings::Options&)> send_test_mail;
    // The definitions administration password box: the typed text, or nothing on Cancel; empty:
    // a password input box.
    std::function<std::optional<std::string>(QWidget* parent)> admin_password;
    // The database notice window; empty: there is none to show.
    std::function<void(QWidget* parent)> database_notice;
    // Shows a modal window and answers its result; nullptr: QDialog::exec (tests act on the window
    // here instead).
    std::function<int(QDialog&)> run_modal;
};

struct MainFormContext
{
    store::TThreadsDatabaseDM& store;
    settings::Settings& settings;
    // HKEY_CURRENT_USER of the console's user; nullptr when there is none (no clean-exit flag).
    platform::Registry* registry = nullptr;
    std::filesystem::path program_folder;
    // nullptr: the real dialog windows.
    DialogPresenter* dialogs = nullptr;
    // Start pause override for the dispatcher (tests).
    std::optional<settings::StartPauseRange> start_pause{};
    // The program's arguments by the start rules: without the program, FORCELOG, --home and --lab.
    std::vector<std::string> arguments{};
    // The lab the console works on (named in the lines it writes for schedulers); empty: none.
    std::filesystem::path lab_folder{};
    // nullptr: the real save dialog.
    FileChooser* files = nullptr;
    MainFormWindows windows{};
    // Loading the options met stored values it could not use: "Failed To Read Settings" at start.
    bool settings_unreadable = false;
    // nullptr: help pages and report files open in the desktop's browser and viewer.
    UrlOpener* opener = nullptr;
    // The help pages; empty: the data folder's (startup::help_folder()).
    std::filesystem::path help_folder{};
    // Shows a feedback window modally; empty: QDialog::exec (tests drive the window instead).
    std::function<void(QDialog&)> run_feedback_modal{};
};

class TMainForm final : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(MainFormContext context, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Idle state, status texts, crash recovery and the start options; runs once, after the
    // window is first shown.
    void AfterShow();
    bool after_show_done() const { return m_after_show_done; }
    // True while the list of running workers is not empty.
    bool GetNetworkCleanThreadActive() const;
    dispatch::StartResult start_scan(const dispatch::ScanRequest& request);
    // "Add/Edit Custom Signatures" and "Add/Edit Custom Scanning Entry (Service/Registry/File)":
    // the windows, made on first use, and their commands.
    TMachineCustomDatabaseThreads& custom_signatures_window();
    TMachineCustomScanning& custom_scanning_window();
    void open_custom_signatures();
    void open_custom_scanning();
    // The definitions administration's password check, once per run: true when unlocked now or
    // earlier. Only a console with an administration password set offers administration.
    bool admin_access();
    // "Database Administration - Normal": after the password, the built-in definitions.
    void open_database_administration();
    // "Database Administration - Signature Update": after the password, the set editor on the set
    // viewed last (else the working set); the set tables point back when it closes.
    void open_set_administration();
    // The set tables on the store's working set again (before emptying every table, say).
    void point_set_tables_back();
    // "Remove Detected Threats" after its question: the removal job on every FoundMalware row.
    dispatch::StartResult start_removal();
    void run_scan_wizard(ScanWizard wizard);
    // Starts the scan; a refusal is said in a box.
    dispatch::StartResult start_requested_scan(const dispatch::ScanRequest& request);
    // UmeScanLocalMachine.
    void UmeScanLocalMachine();
    // The scheduled start of the command line: an item's queue loaded, its scan started.
    void CheckCommandLine();
    // What the console answers a start handed over by a second copy (its arguments by the start
    // rules). Refused while a job runs or a window waits for the user.
    struct StartAnswer
    {
        bool accepted = false;
        std::string text;
    };
    StartAnswer take_start_request(const std::vector<std::string>& arguments);
    // Copies the machine queue into parent/name.
    cmdline::QueueFileResult SaveCurrentMachineQueue(const std::string& name, const std::filesystem::path& parent);
    // Replaces the machine queue by the copy in parent/name; refused while a job runs.
    cmdline::QueueFileResult LoadMachineQueueFromSourcePath(const std::string& name,
                                                            const std::filesystem::path& parent);
    // The windows of the menu "Load/Save Machine Queue" and the button "Create CmdLine Schedule".
    TMachineLoadSaveMachineQueue& load_save_window();
    TMachineCommandLine& command_line_window();
    void mmnLoadSaveMachineQueueClick();
    void btnCreateCmdLineScheduleClick();
    // Refreshes what depends on the machine queue and the job state.
    void UpdateControlsDepeningOnProgramState();
    // True while boxes go to the log instead of the screen.
    bool unattended() const;
    // "Scan Queue": all built-in signatures over the machine queue as it stands.
    void scan_queue();
    // Panel 0 before a job: "Scanned 0 of " + the machine queue's size.
    void show_queue_size();

    dispatch::Dispatcher& dispatcher() { return *m_dispatcher; }
    DialogPresenter& dialogs() { return *m_dialogs; }
    ScanningResultsPage& results_page() { return *m_results; }
    DetectedMalwarePage& malware_page() { return *m_malware; }
    TMachineDisplayDetectedInfections& current_detections_window();
    // nullptr when the context brought its own mail hooks.
    ResultMailer* mailer() { return m_mailer; }
    QTabWidget& pager() { return *m_pager; }
    // The main message as written (without the colour markup).
    const QString& main_status_text() const { return m_main_text; }

    // What the front end writes.
    void set_main_status(const std::string& text);
    void set_panel_text(dispatch::Panel panel, const std::string& text);
    void set_progress(int position, int maximum);
    void show_current_detections(bool shown, const std::string& caption);
    void set_live_line(int index, const dispatch::LiveLineState& line);
    void clear_live_lines();
    void job_started(engine::JobKind kind);
    void job_ended(const dispatch::JobSummary& summary);
    void result_rows(store::Table table);

    // UpdateScanResultsGridsAfterScanning: tab captions from the tables' row counts; with
    // `refresh` the grids are read again and the result pagers go to their first pages.
    void UpdateScanResultsGridsAfterScanning(bool refresh);
    void LockControls(bool enable);
    void LockGrids(bool lock);
    void CheckDetectedMalwareFromLastScanIsAvailable(bool ask);
    // The feedback commands of the "Detected Malware" toolbar and of the Help menu.
    void ReportFalsePositive();
    void btnParticipateClick();
    void mmnFeatureSuggestionClick();
    void mmnReportAProblemClick();
    void ReportCustomErrorMsg(const std::string& message, const std::string& detail = {});
    FeedbackCommands& feedback() { return *m_feedback; }
    // The "Signature Updates" page and the "&Download Updates" commands.
    SignatureUpdatesPage& updates_page() { return *m_updates; }
    void check_signature_updates();
    void signature_connection_settings();
    void application_connection_settings();
    void check_application_updates();
    HelpKey& help_key() { return *m_help; }

    // Re-reads the colour settings of the status bars (after the settings changed).
    void apply_status_style();
    // Gives every result grid the look the "Application Graphics" options ask for.
    void UpdateGridsLookAndFeelToMatchSettings();

    // "Quarantine/History/Failed Tasks": its drop-down as it is each time it opens.
    QMenu& history_menu();
    void update_history_menu();
    // The look-back windows (made on first use, then reused) and their menu items: each tests its
    // table, shows the window modally, and afterwards starts what the window decided.
    TLookBackWindow& look_back_window(LookBackKind kind);
    void open_look_back(LookBackKind kind);
    // "View Statistics" and the statistics grid.
    ResultGridView& statistics_grid() { return *m_statistics; }
    QPushButton& statistics_button() { return *m_statistics_button; }
    void CheckButtonStateOfScanningStatisticsToolBar();
    void ShowSpecificScanStatistics();
    TMachineStatisticsDetails& statistics_details();
    std::unique_ptr<QMenu> make_statistics_menu();
    void delete_selected_statistics();
    void clear_statistics();
    // The live-results list, its context menu and its files.
    LiveResultsList& live_list() { return *m_live; }
    std::unique_ptr<QMenu> make_live_menu();
    // False (and the message shown) when the file could not be written or read.
    bool SaveListViewToFile(const std::filesystem::path& file);
    bool LoadListViewToFile(const std::filesystem::path& file);
    void save_live_results();
    void load_live_results();
    void export_live_results();
    void clear_live_results();
    TMachineExcludedMalware& exclusions_window();
    void build_updates_page();
    void build_updates_menu(QMenu& menu);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void make_windows();
    void build_menus();
    QWidget* build_scanning_page();
    void build_status_bars();
    QMenu* build_wizard_menu(QWidget* parent);
    void write_start_texts();
    void recover_from_crash();
    void on_scan_button();
    void abort_selected();
    void show_live_menu(const QPoint& at);
    int run_modal(QDialog& window);
    void start_restore(const std::vector<dispatch::QuarantineEntry>& rows);
    void start_reapply(const dispatch::ReapplyPlan& plan);
    std::int64_t table_rows(store::Table table);
    void SwitchToAbortScanButton();
    void SwitchToScanWizardButton();
    void ShowHidePageControlTabsDependingOnExecutedTask(engine::JobKind kind);
    review::ResultTabsState count_result_tabs();
    void update_running_tabs();
    void show_page(QWidget* page, bool shown);
    void on_malware_list_empty();
    void view_current_detections();
    void reset_dialogs_state();
    void repair_tables();
    void empty_tables();
    StoreProgressWindow& progress_window(StoreProgressWindow::Kind kind);
    std::unique_ptr<StoreProgressWindow> m_repair_window;
    std::unique_ptr<StoreProgressWindow> m_empty_window;
    void write_panel(QLabel* label, const QString& text, bool main_message);
    // Loads the item of `request` and starts its job; the answer says what happened.
    StartAnswer run_item_request(const cmdline::StartRequest& request);
    void log_start(const std::string& text) const;
    NamedQueueWindowContext named_queue_context();
    // The scan wizards, made on first use.
    ScanWizards& wizards();

    MainFormContext m_context;
    std::unique_ptr<QtDialogPresenter> m_own_dialogs;
    std::unique_ptr<UnattendedGate> m_gate;
    DialogPresenter* m_dialogs = nullptr;
    cmdline::StartRequest m_start;
    // The job a start request began with nobody at the console; the console is attended again
    // when it ends.
    bool m_unattended_job = false;
    std::unique_ptr<QtFileChooser> m_own_files;
    FileChooser* m_files = nullptr;
    QtFrontEnd m_front_end;
    std::unique_ptr<dispatch::Dispatcher> m_dispatcher;
    TOrvBaseForm m_base;

    QTabWidget* m_pager = nullptr;
    QWidget* m_scanning_page = nullptr;
    ScanningResultsPage* m_results = nullptr;
    QWidget* m_statistics_page = nullptr;
    std::unique_ptr<ResultGridModel> m_statistics_model;
    ResultGridView* m_statistics = nullptr;
    DetectedMalwarePage* m_malware = nullptr;
    SignatureUpdatesPage* m_updates = nullptr;
    LiveResultsList* m_live = nullptr;
    QToolButton* m_scan_button = nullptr;
    QToolButton* m_history_button = nullptr;
    QMenu* m_history_menu = nullptr;
    QPushButton* m_statistics_button = nullptr;
    std::map<int, TLookBackWindow*> m_look_back;
    TMachineStatisticsDetails* m_statistics_details = nullptr;
    TMachineExcludedMalware* m_exclusions = nullptr;
    TMachineCustomDatabaseThreads* m_custom_signatures = nullptr;
    TMachineCustomScanning* m_custom_scanning = nullptr;
    TMachineThreadsDatabaseForm* m_definitions = nullptr;
    bool m_admin_unlocked = false;
    QMenu* m_wizard_menu = nullptr;
    std::vector<QWidget*> m_job_buttons;
    std::vector<QMenu*> m_menus;
    QWidget* m_detections_panel = nullptr;
    QPushButton* m_detections_button = nullptr;
    QStatusBar* m_information_bar = nullptr;
    std::array<QLabel*, 5> m_panels{};
    std::array<QString, 5> m_panel_texts{};
    QLabel* m_main_status = nullptr;
    QString m_main_text;
    QProgressBar* m_progress = nullptr;
    std::unique_ptr<TMachineDisplayDetectedInfections> m_infections;
    std::unique_ptr<ScanWizards> m_wizards;
    TMachineSetting* m_settings_window = nullptr;
    TFrmVariables* m_variables = nullptr;
    TMachineLoadSaveMachineQueue* m_load_save = nullptr;
    TMachineCommandLine* m_command_line = nullptr;
    ResultMailer* m_mailer = nullptr;
    std::unique_ptr<DesktopUrlOpener> m_own_opener;
    std::unique_ptr<FeedbackCommands> m_feedback;
    HelpKey* m_help = nullptr;

    // Result rows arriving during a job refresh the tab captions at most this often.
    QTimer m_tabs_timer;
    bool m_tabs_dirty = false;
    std::set<store::Table> m_changed_tables;
    std::pair<int, int> m_pending_progress{0, 0};
    bool m_progress_queued = false;
    bool m_after_show_queued = false;
    bool m_after_show_done = false;
};

} // namespace tarvolo::app
