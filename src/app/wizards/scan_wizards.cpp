/*
 * Opens the scan wizards and answers the choice made in them. The free functions make a fresh
 * window per call, while ScanWizards keeps its windows between openings. Each opening resets the
 * window's choice, refreshes what it shows from the store, runs it modally and returns its choice.
 * A "SelectedSignatures" choice also passes through the signature selection before it becomes a
 * scan request.
 */
#include "app/wizards/scan_wizards.h"

#include "app/network/connection_check_window.h"
#include "app/network/network_enumeration_window.h"
#include "app/wizards/alt_credentials_window.h"
#include "app/wizards/domain_wizard.h"
#include "app/wizards/ip_range_wizard.h"
#include "app/wizards/manual_wizard.h"
#include "app/wizards/selection_window.h"
#include "app/wizards/single_host_wizard.h"

namespace tarvolo::app {

namespace {

template <class Window>
std::optional<dispatch::ScanChoice> run_modal(Window& window)
{
    // Cleared first, so a kept window that is opened again does not return the choice from its
    // last opening.
    window.reset_choice();
    window.exec();
    return window.choice();
}

template <class Window>
std::optional<dispatch::ScanChoice> run_queue_window(Window& window, WizardMode mode)
{
    // The queue may have changed while the window was closed, so the grid and "Scan Now" are
    // refreshed before the window is shown.
    window.set_mode(mode);
    window.grid()->reload();
    window.refresh_scan_state();
    return run_modal(window);
}

std::optional<dispatch::ScanChoice> run_network_window(TMachineNetworkEnumeration& window, WizardMode mode)
{
    // Runs before the common queue refresh.
    window.prepare_opening();
    return run_queue_window(window, mode);
}

std::optional<std::vector<std::string>> run_selection(TFrmSelectionThread& window)
{
    window.reload();
    window.exec();
    // Closing without confirming gives nullopt even when names were picked.
    if (!window.confirmed()) {
        return std::nullopt;
    }
    return window.selected_names();
}

} // namespace

std::optional<dispatch::ScanChoice> run_manual_wizard(WizardContext& context, QWidget* parent, WizardMode mode)
{
    // The window lives on the stack, so it and whatever was typed into it are gone when the
    // function returns.
    TMachineAddMachinesToMachineQueue window(context, parent);
    return run_queue_window(window, mode);
}

std::optional<dispatch::ScanChoice> run_ip_range_wizard(WizardContext& context, QWidget* parent, WizardMode mode)
{
    TMachineAddIPToQueue window(context, parent);
    return run_queue_window(window, mode);
}

std::optional<dispatch::ScanChoice> run_specific_domain_wizard(WizardContext& context, QWidget* parent)
{
    TMachineScanDomainsForMalware window(context, parent);
    return run_modal(window);
}

std::optional<dispatch::ScanChoice> run_network_wizard(WizardContext& context, QWidget* parent, WizardMode mode)
{
    TMachineNetworkEnumeration window(context, parent);
    return run_network_window(window, mode);
}

std::optional<dispatch::ScanChoice> run_single_host_wizard(WizardContext& context, QWidget* parent)
{
    TMachineScanSingleHost window(context, parent);
    window.set_local_computer();
    return run_modal(window);
}

void run_alt_credentials(WizardContext& context, QWidget* parent)
{
    TMachineAlternateCredentials window(context, parent);
    window.exec();
}

std::optional<std::vector<std::string>> run_signature_selection(WizardContext& context, QWidget* parent)
{
    TFrmSelectionThread window(context, parent);
    return run_selection(window);
}

std::optional<dispatch::ScanRequest> scan_request_for_choice(dispatch::ScanChoice choice, WizardContext& context,
                                                             QWidget* parent)
{
    // Every other choice becomes a request directly; only this one needs the selection window and
    // can be cancelled there.
    if (choice != dispatch::ScanChoice::SelectedSignatures) {
        return dispatch::scan_request_for(choice);
    }
    auto names = run_signature_selection(context, parent);
    if (!names) {
        return std::nullopt;
    }
    return dispatch::scan_request_for(choice, std::move(*names));
}

ScanWizards::ScanWizards(WizardContext context, QWidget* parent) : m_context(std::move(context)), m_parent(parent)
{
    // Filled in only when the caller gave none; the routine captures this object, so it is usable
    // only while this ScanWizards lives.
    if (!m_context.check_connection) {
        m_context.check_connection = [this](QWidget* opener) { run_check_connection(opener); };
    }
}

ScanWizards::~ScanWizards()
{
    // The windows hold this object's context: they go with it, unless their parent took them first.
    delete m_manual.data();
    // data() is null for a window Qt has already deleted, and deleting null does nothing.
    delete m_ip_range.data();
    delete m_domain.data();
    delete m_network.data();
    delete m_single_host.data();
    delete m_credentials.data();
    delete m_selection.data();
    delete m_check.data();
}

// The window stays with the main window rather than its opener: a check may outlive the opener.
void ScanWizards::run_check_connection(QWidget* /*opener*/)
{
    if (m_check.isNull()) {
        // The window's alternate-credentials command opens this object's kept credentials window,
        // not a fresh one.
        m_check = new TMachineCheckConnectionStatus(
            m_context, [this](QWidget*) { run_alt_credentials(); }, m_parent);
    }
    m_check->refresh();
    m_check->exec();
}

std::optional<dispatch::ScanChoice> ScanWizards::run_manual(WizardMode mode)
{
    // Made on first use, or made again after Qt deleted it, because the QPointer then reads null.
    if (m_manual.isNull()) {
        m_manual = new TMachineAddMachinesToMachineQueue(m_context, m_parent);
    }
    return run_queue_window(*m_manual, mode);
}

std::optional<dispatch::ScanChoice> ScanWizards::run_ip_range(WizardMode mode)
{
    if (m_ip_range.isNull()) {
        m_ip_range = new TMachineAddIPToQueue(m_context, m_parent);
    }
    return run_queue_window(*m_ip_range, mode);
}

std::optional<dispatch::ScanChoice> ScanWizards::run_specific_domain()
{
    if (m_domain.isNull()) {
        m_domain = new TMachineScanDomainsForMalware(m_context, m_parent);
    }
    return run_modal(*m_domain);
}

std::optional<dispatch::ScanChoice> ScanWizards::run_network(WizardMode mode)
{
    if (m_network.isNull()) {
        m_network = new TMachineNetworkEnumeration(m_context, m_parent);
    }
    return run_network_window(*m_network, mode);
}

std::optional<dispatch::ScanChoice> ScanWizards::run_single_host()
{
    if (m_single_host.isNull()) {
        m_single_host = new TMachineScanSingleHost(m_context, m_parent);
    }
    // Refilled on every opening, so the local computer replaces whatever was left in this kept
    // window's fields.
    m_single_host->set_local_computer();
    return run_modal(*m_single_host);
}

void ScanWizards::run_alt_credentials()
{
    if (m_credentials.isNull()) {
        m_credentials = new TMachineAlternateCredentials(m_context, m_parent);
    }
    m_credentials->reload();
    // Row 0 is made current on each opening, whatever was selected when the window last closed.
    m_credentials->set_current_row(0);
    m_credentials->exec();
}

std::optional<std::vector<std::string>> ScanWizards::select_signatures()
{
    if (m_selection.isNull()) {
        m_selection = new TFrmSelectionThread(m_context, m_parent);
    }
    return run_selection(*m_selection);
}

std::optional<dispatch::ScanRequest> ScanWizards::request_for(dispatch::ScanChoice choice)
{
    // Works like scan_request_for_choice, but uses the kept selection window, so that window keeps
    // its state between scans.
    if (choice != dispatch::ScanChoice::SelectedSignatures) {
        return dispatch::scan_request_for(choice);
    }
    auto names = select_signatures();
    if (!names) {
        return std::nullopt;
    }
    return dispatch::scan_request_for(choice, std::move(*names));
}

} // namespace tarvolo::app
