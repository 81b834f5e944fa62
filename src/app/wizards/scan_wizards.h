#pragma once
// Entry points for the main window: each scan wizard opened modally, answering the scan choice
// made in it (nullopt when it was closed without one), the alternate-credentials window, the
// selection of built-in signatures, and the scan request a choice turns into.
//
// ScanWizards keeps each window once made, so that its fields keep their contents between
// openings; the free functions make a fresh window per call. ScanWizards also answers the queue
// grids' "Check Connection Status" when its context does not.

#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "app/wizards/wizard_context.h"
#include "dispatch/scan_choice.h"

class QWidget;

namespace tarvolo::app {

class TFrmSelectionThread;
class TMachineAddIPToQueue;
class TMachineAddMachinesToMachineQueue;
class TMachineAlternateCredentials;
class TMachineCheckConnectionStatus;
class TMachineNetworkEnumeration;
class TMachineScanDomainsForMalware;
class TMachineScanSingleHost;

std::optional<dispatch::ScanChoice> run_manual_wizard(WizardContext& context, QWidget* parent,
                                                      WizardMode mode = WizardMode::Normal);
std::optional<dispatch::ScanChoice> run_ip_range_wizard(WizardContext& context, QWidget* parent,
                                                        WizardMode mode = WizardMode::Normal);
std::optional<dispatch::ScanChoice> run_specific_domain_wizard(WizardContext& context, QWidget* parent);
std::optional<dispatch::ScanChoice> run_network_wizard(WizardContext& context, QWidget* parent,
                                                       WizardMode mode = WizardMode::Normal);
// Opens with the local computer's name and domain filled in.
std::optional<dispatch::ScanChoice> run_single_host_wizard(WizardContext& context, QWidget* parent);
void run_alt_credentials(WizardContext& context, QWidget* parent);
// The names picked in the selection window; nullopt when it was not confirmed.
std::optional<std::vector<std::string>> run_signature_selection(WizardContext& context, QWidget* parent);

// What start_scan gets for a choice. "SelectedSignatures" first runs the selection window
// (nullopt when it is not confirmed). "SpecificSignatureUpdate" comes without chosen sets: the
// caller adds them from its update-set window before starting.
std::optional<dispatch::ScanRequest> scan_request_for_choice(dispatch::ScanChoice choice, WizardContext& context,
                                                             QWidget* parent);

class ScanWizards final
{
public:
    // The windows are made on first use as children of `parent`, and deleted with this object.
    ScanWizards(WizardContext context, QWidget* parent);
    ~ScanWizards();
    ScanWizards(const ScanWizards&) = delete;
    ScanWizards& operator=(const ScanWizards&) = delete;

    std::optional<dispatch::ScanChoice> run_manual(WizardMode mode = WizardMode::Normal);
    std::optional<dispatch::ScanChoice> run_ip_range(WizardMode mode = WizardMode::Normal);
    std::optional<dispatch::ScanChoice> run_specific_domain();
    std::optional<dispatch::ScanChoice> run_network(WizardMode mode = WizardMode::Normal);
    std::optional<dispatch::ScanChoice> run_single_host();
    void run_alt_credentials();
    // "Check Connection Status": one window for the program's run, so that one check runs at a
    // time and its options are kept.
    void run_check_connection(QWidget* opener = nullptr);
    std::optional<std::vector<std::string>> select_signatures();
    std::optional<dispatch::ScanRequest> request_for(dispatch::ScanChoice choice);

    WizardContext& context() { return m_context; }

private:
    WizardContext m_context;
    QWidget* m_parent;
    QPointer<TMachineAddMachinesToMachineQueue> m_manual;
    QPointer<TMachineAddIPToQueue> m_ip_range;
    QPointer<TMachineScanDomainsForMalware> m_domain;
    QPointer<TMachineNetworkEnumeration> m_network;
    QPointer<TMachineScanSingleHost> m_single_host;
    QPointer<TMachineAlternateCredentials> m_credentials;
    QPointer<TFrmSelectionThread> m_selection;
    QPointer<TMachineCheckConnectionStatus> m_check;
};

} // namespace tarvolo::app
