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
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/base_form.h"
#include "app/file_chooser.h"
#include "app/message_dialog.h"
#include "app/qt_front_end.h"
#include "app/store_progress_window.h"
#include "dispatch/dispatcher.h"
#include "review/result_tabs.h"

class QAction;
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
class TMachineSetting;
class TFrmVariables;
class ScanWizards;
class ResultMailer;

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
    // The program's command-line parameters (without the program itself).
    std::vector<std::string> arguments{};
    // nullptr: the real save dialog.
    FileChooser* files = nullptr;
    MainFormWindows windows{};
    // Loading the options met stored values it could not use: "Failed To Read Settings" at start.
    bool settings_unreadable = false;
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
    // "Remove Detected Threats" after its question: the removal job on every FoundMalware row.
    dispatch::StartResult start_removal();
    void run_scan_wizard(ScanWizard wizard);
    // UmeScanLocalMachine.
    void UmeScanLocalMachine();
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
    // Re-reads the colour settings of the status bars (after the settings changed).
    void apply_status_style();
    // Gives every result grid the look the "Application Graphics" options ask for.
    void UpdateGridsLookAndFeelToMatchSettings();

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

    MainFormContext m_context;
    std::unique_ptr<QtDialogPresenter> m_own_dialogs;
    DialogPresenter* m_dialogs = nullptr;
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
    LiveResultsList* m_live = nullptr;
    QToolButton* m_scan_button = nullptr;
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
    ResultMailer* m_mailer = nullptr;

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
