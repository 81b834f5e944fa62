/*
 * Asks for one domain and one host, both forced to upper case, and overrides on_scan_choice so
 * that a scan choice first validates the host, optionally pings it, and replaces the machine queue
 * with that single host. Any failure shows an error message and returns without calling
 * record_choice, so the window stays open and no choice is kept. On success, record_choice stores
 * the choice and closes the window.
 */
#include "app/wizards/single_host_wizard.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/wizards/upper_case.h"
#include "dispatch/queue_sources.h"
#include "orv/network.h"
#include "platform/text.h"

namespace tarvolo::app {

TMachineScanSingleHost::TMachineScanSingleHost(WizardContext& context, QWidget* parent)
    : TWizardWindow(context, QStringLiteral("TMachineScanSingleHost"), tr("Scan Single Host"), parent)
{
    m_domain = new QLineEdit(this);
    m_domain->setObjectName(QStringLiteral("SingleDomain"));
    force_upper_case(m_domain);
    m_host = new QLineEdit(this);
    m_host->setObjectName(QStringLiteral("SingleHost"));
    force_upper_case(m_host);
    auto* form = new QFormLayout;
    form->addRow(tr("Domain/Workgroup"), m_domain);
    form->addRow(tr("Host/IP-Address"), m_host);
    body()->addLayout(form);
    body()->addStretch(1);
    resize(460, 220);
}

void TMachineScanSingleHost::set_target(const std::string& domain, const std::string& host)
{
    m_domain->setText(QString::fromStdString(domain));
    m_host->setText(QString::fromStdString(host));
}

void TMachineScanSingleHost::set_local_computer()
{
    // The results of both lookups are discarded; the fields receive whatever the two calls left in
    // these strings.
    std::string host;
    std::string domain;
    (void)orv::OrvGetLocalComputerName(host);
    (void)orv::OrvGetDomainName("", domain); // a workgroup member still names its workgroup
    set_target(domain, host);
}

void TMachineScanSingleHost::on_scan_choice(dispatch::ScanChoice choice)
{
    const std::string domain = m_domain->text().toStdString();
    // Only the host is trimmed; the domain is passed as typed.
    const std::string host = platform::trim(m_host->text().toStdString());
    // An engaged result is the reason the name is refused; it is shown, and the window stays open.
    if (const auto problem = dispatch::computer_name_problem(host)) {
        m_context.dialogs.message(
            {"Not a valid host name or address:\r" + *problem + "\r", "Invalid Host", IconKind::Error, 3, false});
        return;
    }
    const settings::Options options = m_context.settings.snapshot();
    if (options.AlwaysPing) {
        // PingResponse is taken as seconds: a setting of 3 gives 3000 ms, both for the pinger and
        // for the failure message.
        const auto timeout_ms = static_cast<std::uint32_t>(options.PingResponse) * 1000U;
        if (!pinger(m_context)(host, timeout_ms)) {
            m_context.dialogs.message({"Failed to ping \"" + host + "\" under " + std::to_string(timeout_ms) + "ms\r",
                                       "Failed To Ping", IconKind::Error, 2, false});
            return;
        }
    }
    // UmeScanSingleMachine: the host alone in the queue. A queue that cannot take it keeps the
    // window open: a scan of whatever the queue held before would be a surprise.
    store::StoreStatus status{store::StoreErrc::NotOpen, "the program database is not open"};
    if (store::Session* session = m_context.store.session()) {
        // The queue is emptied before the append so that the host ends up alone in it.
        status = m_context.store.EmptyTable(store::Table::MachineQueue);
        if (status.ok()) {
            const dispatch::QueueEntry entry = dispatch::single_host_entry(domain, host, forward_resolver(m_context));
            const store::BatchOutcome outcome = dispatch::append_machine_queue(*session, std::span(&entry, 1));
            // A batch can succeed overall and still reject its one entry; the rejection's status
            // is taken so that the failure is reported.
            status =
                outcome.status.ok() && !outcome.rejected.empty() ? outcome.rejected.front().status : outcome.status;
        }
        // Called whenever a session exists, even after a failure, because the queue may already
        // have been emptied.
        notify_queue_changed(m_context);
    }
    if (!status.ok()) {
        m_context.dialogs.message({"The computer could not be put in the machine queue:\r" + status.message() + "\r",
                                   "Machine Queue", IconKind::Error, 3, false});
        return;
    }
    record_choice(choice);
}

} // namespace tarvolo::app
