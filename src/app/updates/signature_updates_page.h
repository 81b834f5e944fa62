#pragma once
// The "Signature Updates" page of the main window: the kept sets (SignatureUpdates) with "&View
// Update", "&Delete Selected" and "&Clear All"; "Check Updates Now", which asks the server, asks
// the administrator and runs the update on a thread of its own with its live list, progress and
// "Cancel"; and the choice of sets for a scan.

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "engine/job.h"
#include "settings/settings.h"
#include "store/threads_database.h"
#include "updates/update_sets.h"

class QDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace tarvolo::app {

class DialogPresenter;

struct SignatureUpdatesContext
{
    store::TThreadsDatabaseDM& store;
    settings::Settings& settings;
    DialogPresenter& dialogs;
    // The data folder holding update-keys.txt; empty: only the setting's keys.
    std::filesystem::path data_folder;
    // True while scan workers run: the page's commands wait.
    std::function<bool()> scan_running;
    // Opens "Signature Updates - Connection Settings".
    std::function<void()> connection_settings;
    // Shows a modal window and answers its result; empty: QDialog::exec.
    std::function<int(QDialog&)> run_modal;
};

class SignatureUpdatesPage final : public QWidget
{
    Q_OBJECT

public:
    explicit SignatureUpdatesPage(SignatureUpdatesContext context, QWidget* parent = nullptr);
    ~SignatureUpdatesPage() override;

    void reload();
    // "Check Updates Now": the check runs off the main thread; the question and the run follow.
    void check_updates();
    void cancel_update();
    bool update_running() const { return m_running; }
    void btnViewUpdateSignUpdateClick();
    void mmnSignatureUpdatesDeleteClick();
    void mmnSignatureUpdatesClearAllClick();
    void CheckButtonStateOfSignatureUpdateToolBar();
    // The scan-selection window; the chosen sets, or nothing when the user did not confirm.
    std::optional<std::vector<engine::UpdateSet>> choose_sets_for_scan();

    // The folder of the set "&View Update" showed last; empty when none (or the sets were cleared).
    const std::filesystem::path& viewed_set() const { return m_viewed_set; }
    QTableWidget& grid() { return *m_grid; }
    QTableWidget& live_list() { return *m_live; }
    QPushButton& view_button() { return *m_view; }
    QPushButton& check_button() { return *m_check; }
    QMenu& context_menu() { return *m_menu; }

signals:
    // An update run or check started (lock the window) or ended (recount and unlock).
    void update_started();
    void update_ended();
    void status_text(const QString& text);

private:
    void prepare_menu();
    void checked(std::string error, bool fetched, std::int64_t local, std::int64_t newest, std::string message);
    void start_run(std::int64_t newest);
    void run_ended(std::string error);
    std::vector<updates::SetRow> rows() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    int run_modal(QDialog& dialog);

    SignatureUpdatesContext m_context;
    QTableWidget* m_grid = nullptr;
    QTableWidget* m_live = nullptr;
    QWidget* m_live_box = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_view = nullptr;
    QPushButton* m_check = nullptr;
    QPushButton* m_cancel = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_view_action = nullptr;
    QAction* m_delete_action = nullptr;
    QAction* m_clear_action = nullptr;
    QAction* m_wait_action = nullptr;
    bool m_running = false;
    std::filesystem::path m_viewed_set;
    std::jthread m_worker;
};

} // namespace tarvolo::app
