/*
 * Builds the domain-scan wizard window. On the left is a checkable list of domain names; on the
 * right are the search method, the network settings and a Re-Fetch button. refetch_domains fills
 * the list from the domain source for the chosen method while a wait window runs.
 * update_scan_state enables the settings box and the scan button only while an item is ticked. On
 * a scan choice, on_scan_choice fetches the computers of the ticked domains and replaces the
 * machine queue with them, and only then records the choice. set_inputs_enabled locks the inputs
 * around each long call and restores them afterwards.
 */
#include "app/wizards/domain_wizard.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/wizards/wait_window.h"

namespace tarvolo::app {

namespace {

// Shown by refetch_domains when nothing was found. Lines are separated by carriage returns, and it
// is sent with a line count of 7, or 9 when an error text is appended.
constexpr const char* kNoDomainText =
    "No domain detected from your network connection\rplease make sure your computer is already attached to a\r"
    "network that contains either one or more domains/workgroups\r\rAlso make sure your Computer Browser service "
    "is started.\r";
// Asked by method_toggled whenever the search method is switched by the user; a Yes answer runs
// refetch_domains with the new method.
constexpr const char* kMethodChangedText = "Search Method Changed\r\rIt is strongly recommended that you re-fetch "
                                           "available domains\r\rDo you want to re-fetch domains now?\r";

} // namespace

// Creates every child widget with an object name, wires the list's item changes and context menu,
// and lays out two columns above the wizard's own buttons.
TMachineScanDomainsForMalware::TMachineScanDomainsForMalware(WizardContext& context, QWidget* parent)
    : TWizardWindow(context, QStringLiteral("TMachineScanDomainsForMalware"),
                    tr("Scan Computer(s) from Specific Domain"), parent)
{
    auto* list_label = new QLabel(tr("Available domain names in your network ..."), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("DomainList"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // itemChanged fires on each check-state change, so ticking or unticking any item re-evaluates
    // whether scanning is allowed.
    connect(m_list, &QListWidget::itemChanged, this, &TMachineScanDomainsForMalware::update_scan_state);
    connect(m_list, &QListWidget::customContextMenuRequested, this, &TMachineScanDomainsForMalware::show_list_menu);

    auto* method_box = new QGroupBox(tr(" Search method "), this);
    m_windows_networking = new QRadioButton(tr("Windows Networking"), method_box);
    m_windows_networking->setObjectName(QStringLiteral("MethodWindowsNetworking"));
    // Windows Networking is the default. Only Active Directory's toggled signal is connected,
    // which is enough: the two radio buttons share a parent and so are exclusive, and moving the
    // check either way makes Active Directory emit toggled.
    m_windows_networking->setChecked(true);
    m_active_directory = new QRadioButton(tr("Active Directory"), method_box);
    m_active_directory->setObjectName(QStringLiteral("MethodActiveDirectory"));
    connect(m_active_directory, &QRadioButton::toggled, this, &TMachineScanDomainsForMalware::method_toggled);
    auto* method_layout = new QVBoxLayout(method_box);
    method_layout->addWidget(m_windows_networking);
    method_layout->addWidget(m_active_directory);

    m_network_settings = new QGroupBox(tr(" Network settings "), this);
    m_network_settings->setObjectName(QStringLiteral("NetworkSettings"));
    m_ping_timeout = new QSpinBox(m_network_settings);
    m_ping_timeout->setObjectName(QStringLiteral("PingTimeout"));
    // Milliseconds from 100 to 100000, default 1000; on_scan_choice copies the value into the
    // fetch options unchanged.
    m_ping_timeout->setRange(100, 100000);
    m_ping_timeout->setValue(1000);
    m_threads = new QSpinBox(m_network_settings);
    m_threads->setObjectName(QStringLiteral("ThreadsCount"));
    // Between 1 and 300 threads, default 50, passed as options.threads when fetching computers.
    m_threads->setRange(1, 300);
    m_threads->setValue(50);
    m_netbios = new QCheckBox(tr("Resolve NETBIOS Names"), m_network_settings);
    m_netbios->setObjectName(QStringLiteral("ResolveNetbios"));
    m_online_only = new QCheckBox(tr("Enumerate only Online Computers"), m_network_settings);
    m_online_only->setObjectName(QStringLiteral("OnlineOnly"));
    auto* settings_layout = new QFormLayout(m_network_settings);
    settings_layout->addRow(tr("Ping timeout, msec"), m_ping_timeout);
    settings_layout->addRow(tr("Threads count"), m_threads);
    settings_layout->addRow(m_netbios);
    settings_layout->addRow(m_online_only);

    auto* left = new QVBoxLayout;
    left->addWidget(list_label);
    left->addWidget(m_list, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(method_box);
    right->addWidget(m_network_settings);
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    // The list column gets three parts of the width to the settings column's two.
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);
    body()->addLayout(columns, 1);

    m_refetch = new QPushButton(tr("Re-Fetch Domains"), this);
    m_refetch->setObjectName(QStringLiteral("RefetchDomains"));
    connect(m_refetch, &QPushButton::clicked, this, &TMachineScanDomainsForMalware::refetch_domains);
    add_button(m_refetch);

    resize(720, 480);
    // The list is empty here, so this starts with the scan button and network settings disabled.
    update_scan_state();
}

void TMachineScanDomainsForMalware::showEvent(QShowEvent* event)
{
    TWizardWindow::showEvent(event);
    // Only an empty list triggers the automatic fetch, so showing the window again keeps earlier
    // results and ticks.
    if (m_list->count() == 0) {
        // The window must be up before the wait window can sit on it.
        QTimer::singleShot(0, this, [this] {
            // Checked again because the list may have been filled between the show and this
            // deferred call.
            if (m_list->count() == 0) {
                refetch_domains();
            }
        });
    }
}

dispatch::SearchMethod TMachineScanDomainsForMalware::method() const
{
    // Active Directory only when its button is checked; every other state maps to Windows
    // Networking.
    return m_active_directory->isChecked() ? dispatch::SearchMethod::ActiveDirectory
                                           : dispatch::SearchMethod::WindowsNetworking;
}

void TMachineScanDomainsForMalware::set_method(dispatch::SearchMethod method, bool ask)
{
    // With ask false the flag makes method_toggled return early for the toggled signal raised by
    // setChecked. The signal is delivered before setChecked returns, so the flag can be reset
    // right after. Checking the already selected method emits nothing either way.
    m_changing_method = !ask;
    (method == dispatch::SearchMethod::ActiveDirectory ? m_active_directory : m_windows_networking)->setChecked(true);
    m_changing_method = false;
}

void TMachineScanDomainsForMalware::method_toggled()
{
    if (m_changing_method) {
        return;
    }
    // A No answer keeps the current list, which was found with the other method.
    const MessageRequest question{kMethodChangedText, "Search Method", IconKind::Confirmation, 6, false};
    if (m_context.dialogs.yes_no(question) == YesNo::Yes) {
        refetch_domains();
    }
}

void TMachineScanDomainsForMalware::set_inputs_enabled(bool enabled)
{
    m_list->setEnabled(enabled);
    m_windows_networking->setEnabled(enabled);
    m_active_directory->setEnabled(enabled);
    m_refetch->setEnabled(enabled);
    // Re-enabling leaves the settings box and scan button to update_scan_state, so they stay off
    // while nothing is ticked.
    if (enabled) {
        update_scan_state();
    } else {
        m_network_settings->setEnabled(false);
        scan_now()->setEnabled(false);
    }
}

void TMachineScanDomainsForMalware::refetch_domains()
{
    set_status("Scanning for Available Domain(s), Please Wait...");
    // Inputs are locked before the lookup so the list and method cannot change while the wait
    // window runs.
    set_inputs_enabled(false);
    const auto source = domain_source(m_context);
    const dispatch::SearchMethod chosen = method();
    std::vector<std::string> found;
    platform::Error error = platform::err::Success;
    // The lambda captures by reference. found and error are read right after this call, so the
    // lookup must be finished when run_with_wait_window returns.
    run_with_wait_window(this, [&] { error = source->list_locations(chosen, found); });

    // The old list is dropped even when the lookup failed, so a failed re-fetch leaves an empty
    // list. New items are user-checkable and start unticked.
    m_list->clear();
    for (const std::string& name : found) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    set_inputs_enabled(true);
    // Example: no names plus a failure gives the fixed text, a blank line and the error message,
    // with the count raised from 7 to 9. No names with Success gives the fixed text alone.
    if (found.empty()) {
        std::string text = kNoDomainText;
        int lines = 7;
        if (error != platform::err::Success) {
            text += "\r" + platform::error_message(error) + "\r";
            lines += 2;
        }
        m_context.dialogs.message({text, "No Domain Detected", IconKind::Information, lines, false});
    }
}

std::vector<std::string> TMachineScanDomainsForMalware::domains() const
{
    // Every item text in list order, ticked or not.
    std::vector<std::string> out;
    for (int i = 0; i < m_list->count(); ++i) {
        out.push_back(m_list->item(i)->text().toStdString());
    }
    return out;
}

std::vector<std::string> TMachineScanDomainsForMalware::ticked_domains() const
{
    // Only checked items, in list order; both update_scan_state and on_scan_choice rely on this.
    std::vector<std::string> out;
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->checkState() == Qt::Checked) {
            out.push_back(m_list->item(i)->text().toStdString());
        }
    }
    return out;
}

bool TMachineScanDomainsForMalware::tick(const std::string& domain, bool checked)
{
    for (int i = 0; i < m_list->count(); ++i) {
        // Compares the whole text exactly and case-sensitively; with repeated names only the first
        // match changes.
        if (m_list->item(i)->text().toStdString() == domain) {
            m_list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    }
    return false;
}

void TMachineScanDomainsForMalware::set_all_checked(bool checked)
{
    // Each setCheckState raises itemChanged, so the scan state follows the new ticks.
    for (int i = 0; i < m_list->count(); ++i) {
        m_list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

void TMachineScanDomainsForMalware::clear_all()
{
    const MessageRequest question{"Are you sure you want to clear all detected domain names?\r", "Clear All Domains",
                                  IconKind::Confirmation, 2, false};
    if (m_context.dialogs.yes_no(question) == YesNo::Yes) {
        // update_scan_state is called directly so the scan button and settings turn off once the
        // list is empty.
        m_list->clear();
        update_scan_state();
    }
}

void TMachineScanDomainsForMalware::show_list_menu(const QPoint& position)
{
    QMenu menu(this);
    // Check All, Unheck All and Clear All are disabled on an empty list; Re-Fetch stays available.
    const bool any = m_list->count() > 0;
    menu.addAction(tr("Re-Fetch Domains"), this, &TMachineScanDomainsForMalware::refetch_domains);
    menu.addAction(tr("Check All"), this, [this] { set_all_checked(true); })->setEnabled(any);
    menu.addAction(tr("Unheck All"), this, [this] { set_all_checked(false); })->setEnabled(any);
    menu.addAction(tr("Clear All"), this, &TMachineScanDomainsForMalware::clear_all)->setEnabled(any);
    // The requested position is in viewport coordinates and is mapped to the screen for exec,
    // which blocks until the menu closes.
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

void TMachineScanDomainsForMalware::update_scan_state()
{
    // Scanning and its network settings need at least one ticked domain; the status line tells
    // which case holds.
    const bool any = !ticked_domains().empty();
    m_network_settings->setEnabled(any);
    scan_now()->setEnabled(any);
    set_status(any ? "Scan enabled, one or more domains/computers are available for scanning"
                   : "Scan disabled, please fetch/click each of the available domain(s) you want to scan");
}

void TMachineScanDomainsForMalware::on_scan_choice(dispatch::ScanChoice choice)
{
    const std::vector<std::string> locations = ticked_domains();
    // With nothing ticked the user is told, and neither the queue nor the choice changes.
    if (locations.empty()) {
        m_context.dialogs.message({"No domain selected, please select one or more domains to continue!\r",
                                   "No Domain Selected", IconKind::Information, 2, false});
        return;
    }
    store::Session* session = m_context.store.session();
    // Without a session the choice is dropped silently, before any fetch or status change.
    if (session == nullptr) {
        return;
    }
    set_status("Fetching Computers from Selected Domain(s), Please Wait...");
    set_inputs_enabled(false);
    // Options are read from the controls now, so the fetch uses the values shown at the moment of
    // the choice.
    dispatch::FetchOptions options;
    options.method = method();
    options.online_only = m_online_only->isChecked();
    options.netbios_names = m_netbios->isChecked();
    options.threads = m_threads->value();
    // The spin box never goes below 100, so the cast to unsigned keeps the value exactly.
    options.ping_timeout_ms = static_cast<std::uint32_t>(m_ping_timeout->value());
    const auto source = domain_source(m_context);
    const dispatch::ForwardResolver resolve = forward_resolver(m_context);
    const dispatch::Pinger ping = pinger(m_context);
    dispatch::FetchOutcome fetched;
    run_with_wait_window(
        this, [&] { fetched = dispatch::fetch_domain_computers(*source, locations, options, resolve, ping); });
    set_inputs_enabled(true);

    // true only when the old queue was emptied, the batch append succeeded and at least one entry
    // was stored.
    bool written = false;
    if (!fetched.entries.empty()) {
        // The fetched computers replace the queue; an old queue is only dropped when there is
        // something to put in its place.
        const store::StoreStatus emptied = m_context.store.EmptyTable(store::Table::MachineQueue);
        if (emptied.ok()) {
            const store::BatchOutcome outcome = dispatch::append_machine_queue(*session, fetched.entries);
            written = outcome.status.ok() && outcome.written > 0;
        }
        // Sent whenever entries were fetched, even when appending failed, because the emptying
        // alone may already have changed the queue.
        notify_queue_changed(m_context);
    }
    if (!written) {
        // Scanning stays off until a tick changes and update_scan_state runs again; the choice is
        // not recorded.
        m_network_settings->setEnabled(false);
        scan_now()->setEnabled(false);
        set_status("Scan disabled, unable to fetch computer names from selected domain(s)");
        return;
    }
    // Reached only after the queue holds the fetched computers.
    record_choice(choice);
}

} // namespace tarvolo::app
