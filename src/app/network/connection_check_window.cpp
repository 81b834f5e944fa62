/*
 * Offers a dialog that checks whether the machine-queue computers can be reached, and lets the
 * user prune the queue by the result. The queue is shown in a QueueGrid. analyze asks for check
 * options. start_check combines them with stored settings and runs a TRemoteConnectionCheckThread
 * on a session of its own. Progress and end callbacks are posted back to this window's thread,
 * where finished waits for the thread, reloads the grid and reports the changed queue to the
 * context. While a check runs, the controls stay disabled and the grid is not reloaded.
 */
#include "app/network/connection_check_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/status_color.h"
#include "app/window_banner.h"
#include "app/wizards/queue_grid.h"
#include "dispatch/status_colors.h"
#include "store/alt_credentials.h"

namespace tarvolo::app {

namespace {

// Shown as the only entry of the check menu, disabled, when the grid has no rows.
constexpr const char* kNoComputers = "NO COMPUTERS AVAILABLE, PLEASE ADD ONE ORE MORE COMPUTER";

} // namespace

TMachineCheckConnectionStatus::TMachineCheckConnectionStatus(WizardContext& context,
                                                             std::function<void(QWidget*)> assign, QWidget* parent)
    : QDialog(parent), m_context(context), m_assign(std::move(assign))
{
    setObjectName(QStringLiteral("TMachineCheckConnectionStatus"));
    setWindowTitle(tr("Check Remote Connection State"));
    setSizeGripEnabled(true);

    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("CheckTools"));
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_check_menu = new QMenu(this);
    m_check_menu->setObjectName(QStringLiteral("CheckMenu"));
    // The menu is rebuilt each time it opens, so its entries follow the current row count and
    // check state.
    connect(m_check_menu, &QMenu::aboutToShow, this, &TMachineCheckConnectionStatus::rebuild_check_menu);
    m_check_button = new QToolButton(this);
    m_check_button->setObjectName(QStringLiteral("CheckConnectionStatus"));
    m_check_button->setText(tr("Check Connection Status"));
    m_check_button->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    m_check_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_check_button->setMenu(m_check_menu);
    // In this mode a click on the button runs analyze, while its arrow opens the check menu.
    m_check_button->setPopupMode(QToolButton::MenuButtonPopup);
    connect(m_check_button, &QToolButton::clicked, this, &TMachineCheckConnectionStatus::analyze);
    tools->addWidget(m_check_button);
    m_stop = tools->addAction(style()->standardIcon(QStyle::SP_BrowserStop), tr("Stop"), this,
                              &TMachineCheckConnectionStatus::stop_check);
    m_stop->setObjectName(QStringLiteral("StopCheck"));
    // Stop becomes usable only through set_running while a check is in progress.
    m_stop->setEnabled(false);

    m_grid = new QueueGrid(
        context, [this](const std::string& text) { set_text(text); }, this);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click on the grid opens the same check menu at the click point, mapped from viewport
    // to screen coordinates.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        rebuild_check_menu();
        m_check_menu->exec(m_grid->viewport()->mapToGlobal(at));
    });
    // Edits to the queue re-enable or disable the buttons for the new row count.
    connect(m_grid, &QueueGrid::queue_edited, this, &TMachineCheckConnectionStatus::update_controls);

    auto* management_menu = new QMenu(this);
    management_menu->setObjectName(QStringLiteral("ManagementMenu"));
    QAction* remove = management_menu->addAction(tr("Delete Selected"), m_grid, &QueueGrid::delete_selected);
    remove->setShortcut(QKeySequence::Delete);
    management_menu->addAction(tr("Clear All"), m_grid, &QueueGrid::clear_all);
    m_management = new QToolButton(this);
    m_management->setObjectName(QStringLiteral("Management"));
    m_management->setText(tr(" &Management"));
    m_management->setMenu(management_menu);
    m_management->setPopupMode(QToolButton::InstantPopup);
    tools->addWidget(m_management);

    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_close);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    m_progress = new QProgressBar(status);
    m_progress->setObjectName(QStringLiteral("CheckProgress"));
    m_progress->setMaximumWidth(200);
    // Range 0..1 at value 0 with no text is the idle look, and finished restores exactly this.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_text = new QLabel(status);
    m_text->setObjectName(QStringLiteral("StatusText"));
    status->addWidget(m_progress);
    status->addWidget(m_text, 1);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(8, 4, 8, 0);
    content->addWidget(tools);
    content->addWidget(m_grid, 1);
    content->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(window_banner(this, tr("Check Remote Connection State"),
                                    tr("Check remote computers connection status in your network.")));
    layout->addLayout(content, 1);
    layout->addWidget(status);
    resize(980, 560);
    // Fills the grid and sets the buttons for the queue as it stands when the window opens.
    refresh();
}

TMachineCheckConnectionStatus::~TMachineCheckConnectionStatus()
{
    // The check reports into this window: it ends (after the entry in hand) before the window goes.
    m_check.reset();
}

void TMachineCheckConnectionStatus::refresh()
{
    // The grid is not reloaded during a check, so the rows being checked stay as they are on
    // screen.
    if (!checking()) {
        m_grid->reload();
    }
    update_controls();
}

void TMachineCheckConnectionStatus::update_controls()
{
    // During a check the buttons keep the disabled state set_running gave them, so a queue-edit
    // signal cannot enable them early.
    if (checking()) {
        return;
    }
    const bool any = m_grid->rows() > 0;
    m_check_button->setEnabled(any);
    m_management->setEnabled(any);
    set_text(any ? "Check connection status enabled" : "Check connection status disabled, no computers in queue");
}

void TMachineCheckConnectionStatus::rebuild_check_menu()
{
    m_check_menu->clear();
    const bool any = m_grid->rows() > 0;
    if (!any) {
        m_check_menu->addAction(QString::fromLatin1(kNoComputers))->setEnabled(false);
        return;
    }
    QAction* analyze_action = m_check_menu->addAction(tr("Analyze Remote Connection (Machine Queue)"), this,
                                                      &TMachineCheckConnectionStatus::analyze);
    m_check_menu->addSeparator();
    QAction* failed = m_check_menu->addAction(tr("Remove Failed Computers from Machine Queue"), this,
                                              [this] { remove_in_state(dispatch::kFailed); });
    QAction* success = m_check_menu->addAction(tr("Remove Success Computers from Machine Queue"), this,
                                               [this] { remove_in_state(dispatch::kReachable); });
    QAction* unknown = m_check_menu->addAction(tr("Remove Unknown Computers from Machine Queue"), this,
                                               [this] { remove_in_state(dispatch::kUndetermined); });
    // The actions stay listed during a check but disabled.
    for (QAction* action : {analyze_action, failed, success, unknown}) {
        action->setEnabled(!checking());
    }
}

void TMachineCheckConnectionStatus::set_text(const std::string& text)
{
    // The plain text is kept apart from the label, so status_text returns it whatever font and
    // colour are applied.
    m_plain_text = QString::fromStdString(text);
    const settings::Options& options = m_context.settings.snapshot();
    const auto style = dispatch::main_message_style(options.StatusBarColor, options.BoldStatusBarMessage);
    QFont font = m_text->font();
    // When the options give no style, the text is plain black and not bold.
    font.setBold(style && style->bold);
    m_text->setFont(font);
    QPalette colours = m_text->palette();
    colours.setColor(QPalette::WindowText, status_qcolor(style ? style->color : dispatch::StatusColor::Black));
    m_text->setPalette(colours);
    m_text->setText(m_plain_text);
}

QString TMachineCheckConnectionStatus::status_text() const
{
    return m_plain_text;
}

int TMachineCheckConnectionStatus::progress() const
{
    return m_progress->value();
}

void TMachineCheckConnectionStatus::analyze()
{
    if (checking()) {
        return;
    }
    // The grid is reloaded first, so both the emptiness test and the check's row total see the
    // stored queue rather than an older view.
    m_grid->reload();
    if (m_grid->rows() == 0) {
        m_context.dialogs.message({"Machine Queue is Empty!\r\rBefore you can process this action you\rneed to add "
                                   "one or more computers to queue.\r",
                                   "Machine Queue is Empty", IconKind::Warning, 4, false});
        update_controls();
        return;
    }
    std::optional<ConnectionCheckChoice> chosen;
    // When ask_options is set, it replaces the modal options window. Either way, a cancel leaves
    // m_choice and everything else unchanged.
    if (ask_options) {
        chosen = ask_options(this, m_choice);
    } else {
        TMachineConnectionStatus options(m_choice, m_assign, this);
        if (options.exec() == QDialog::Accepted) {
            chosen = options.choice();
        }
    }
    if (chosen) {
        // The accepted choice is kept and offered as the starting choice next time.
        m_choice = *chosen;
        start_check(m_choice);
    }
}

bool TMachineCheckConnectionStatus::start_check(const ConnectionCheckChoice& choice)
{
    if (checking()) {
        return false;
    }
    // The check gets a new session, moved into the thread, instead of the shared one used by
    // remove_in_state.
    auto session = m_context.store.GetNewSession();
    if (!session.ok()) {
        set_text("The check cannot open the program database: " + session.status().message());
        return false;
    }
    targets::CheckOptions options;
    options.ping_seconds = choice.ping_seconds;
    options.fetch_user = choice.fetch_user;
    const settings::Options& stored = m_context.settings.snapshot();
    options.use_alt_credentials = stored.UseAltCredentials;
    options.start_remote_registry = stored.StartRegistryService;
    // Alternative credentials are read only when enabled. If reading them fails, the check still
    // runs, without credentials.
    if (options.use_alt_credentials) {
        if (auto credentials = store::read_alt_credentials(**session, m_context.settings.secret_box());
            credentials.ok()) {
            options.credentials = std::move(*credentials);
        }
    }
    const int total = m_grid->rows();
    set_running(true);
    // The bar starts at the grid's row count. The thread's reports then set the maximum to the
    // total they pass.
    m_progress->setRange(0, total);
    m_progress->setValue(0);
    m_progress->setTextVisible(true);
    set_text("Analyzing Remote Connection Status, please be patient");
    // Progress and the end arrive on the check's thread and are handed to this one.
    m_check = std::make_unique<targets::TRemoteConnectionCheckThread>(
        std::move(*session), std::move(options),
        [this](int processed, int of) {
            QMetaObject::invokeMethod(
                this,
                [this, processed, of] {
                    m_progress->setMaximum(of);
                    m_progress->setValue(processed);
                },
                Qt::QueuedConnection);
        },
        [this](int) {
            // The end callback's argument is not used. finished runs on this window's thread
            // through the queued call.
            QMetaObject::invokeMethod(this, &TMachineCheckConnectionStatus::finished, Qt::QueuedConnection);
        });
    return true;
}

// Only asks the thread to stop and disables Stop so it is not asked twice. m_check stays set until
// finished arrives through the end callback.
void TMachineCheckConnectionStatus::stop_check()
{
    if (m_check) {
        m_check->Stop();
        m_stop->setEnabled(false);
    }
}

// Close is disabled too, so the window is not closed through its button while a check reports into
// it.
void TMachineCheckConnectionStatus::set_running(bool running)
{
    m_check_button->setEnabled(!running);
    m_stop->setEnabled(running);
    m_management->setEnabled(!running);
    m_close->setEnabled(!running);
    m_grid->setEnabled(!running);
}

// Wait blocks until the thread has ended before the object is released. The grid is then reloaded
// to show the states the check wrote.
void TMachineCheckConnectionStatus::finished()
{
    if (m_check) {
        m_check->Wait();
        m_check.reset();
    }
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    set_running(false);
    m_grid->reload();
    update_controls();
    set_text("Analyzing Remote Connection Status - Complete");
    notify_queue_changed(m_context);
}

// Ignored without a session or during a check. image_index is one of the dispatch state constants,
// for example dispatch::kFailed from the menu. The grid is reloaded and the context notified even
// when the removal fails; only the status text tells the two apart.
void TMachineCheckConnectionStatus::remove_in_state(int image_index)
{
    store::Session* session = m_context.store.session();
    if (session == nullptr || checking()) {
        return;
    }
    const auto removed = targets::remove_entries_in_state(*session, image_index);
    m_grid->reload();
    update_controls();
    notify_queue_changed(m_context);
    set_text(removed.ok() ? "Operation Completed Successfully"
                          : "The entries cannot be removed: " + removed.status().message());
}

} // namespace tarvolo::app
