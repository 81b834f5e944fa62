/*
 * Builds the IP-range wizard: From, To and domain fields with two options, above the queue grid
 * that TQueueWizardWindow supplies. add_computers trims and parses the range and turns each
 * address into a deferred queue entry. It then hands them to append_to_queue with the empty-first
 * flag and status texts. The Add button is enabled only while all three fields hold text, and
 * set_inputs_enabled locks the input block and grid during the append.
 */
#include "app/wizards/ip_range_wizard.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <variant>

#include "app/wizards/upper_case.h"
#include "dispatch/ip_range.h"
#include "platform/text.h"

namespace tarvolo::app {

namespace {

// Status line set whenever a range is refused, for empty fields and parse errors alike.
constexpr const char* kInvalidStatus = "Not a valid ip-range";

} // namespace

TMachineAddIPToQueue::TMachineAddIPToQueue(WizardContext& context, QWidget* parent)
    : TQueueWizardWindow(context, QStringLiteral("TMachineAddIPToQueue"), tr("Scan Computer(s) from IP-Range"), parent)
{
    m_inputs = new QWidget(this);
    m_inputs->setObjectName(QStringLiteral("RangeInputs"));
    m_from = new QLineEdit(m_inputs);
    m_from->setObjectName(QStringLiteral("IpFrom"));
    m_to = new QLineEdit(m_inputs);
    m_to->setObjectName(QStringLiteral("IpTo"));
    m_domain = new QLineEdit(m_inputs);
    m_domain->setObjectName(QStringLiteral("IpDomain"));
    // The domain is shown in upper case as it is typed.
    force_upper_case(m_domain);
    m_resolve = new QCheckBox(tr("Resolve IP-Address (takes extra time)"), m_inputs);
    m_resolve->setObjectName(QStringLiteral("IpResolve"));
    m_empty = new QCheckBox(tr("&Empty Machine Queue before Add"), m_inputs);
    m_empty->setObjectName(QStringLiteral("IpEmptyFirst"));
    m_add = new QPushButton(tr("Add Computers"), m_inputs);
    m_add->setObjectName(QStringLiteral("IpAdd"));
    auto* note = new QLabel(
        tr("In case the program fail to resolve ip to host name\nthe program will add the ip-address instead."),
        m_inputs);
    note->setObjectName(QStringLiteral("ResolveNote"));

    // Any edit to the three fields re-evaluates the Add button.
    for (QLineEdit* edit : {m_from, m_to, m_domain}) {
        connect(edit, &QLineEdit::textChanged, this, &TMachineAddIPToQueue::update_add_button);
    }
    connect(m_add, &QPushButton::clicked, this, &TMachineAddIPToQueue::add_computers);

    auto* form = new QFormLayout;
    form->addRow(tr("IP From: *"), m_from);
    form->addRow(tr("IP To: *"), m_to);
    form->addRow(tr("Domain/Workgroup *"), m_domain);
    auto* options = new QHBoxLayout;
    options->addWidget(m_resolve);
    options->addWidget(m_empty);
    options->addStretch(1);
    options->addWidget(m_add);
    auto* layout = new QVBoxLayout(m_inputs);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addLayout(options);

    body()->addWidget(m_inputs);
    body()->addWidget(grid(), 1);
    update_add_button();
    refresh_scan_state();
}

void TMachineAddIPToQueue::update_add_button()
{
    // Only emptiness is tested, so whitespace enables the button. add_computers then trims From
    // and To and refuses them if nothing is left.
    m_add->setEnabled(!m_from->text().isEmpty() && !m_to->text().isEmpty() && !m_domain->text().isEmpty());
}

void TMachineAddIPToQueue::set_inputs_enabled(bool enabled)
{
    m_inputs->setEnabled(enabled);
    grid()->setEnabled(enabled);
    // Re-enabling still leaves scanning off while the grid has no rows.
    scan_now()->setEnabled(enabled && grid()->rows() > 0);
}

void TMachineAddIPToQueue::refuse_range(const std::string& reason)
{
    set_status(kInvalidStatus);
    std::string text = "Not a valid Range!\r";
    // Example: reason "bad" gives "Not a valid Range!\r\rbad\r" with 4 lines; an empty reason
    // gives the first line alone with 2.
    int lines = 2;
    if (!reason.empty()) {
        text += "\r" + reason + "\r";
        lines = 4;
    }
    m_context.dialogs.message({text, "Invalid Range", IconKind::Error, lines, false});
}

void TMachineAddIPToQueue::add_computers()
{
    const std::string from = platform::trim(m_from->text().toStdString());
    const std::string to = platform::trim(m_to->text().toStdString());
    // An empty bound is refused without a reason, before the parser runs.
    if (from.empty() || to.empty()) {
        refuse_range({});
        return;
    }
    const auto parsed = dispatch::parse_ip_range(from, to);
    // The parse yields either an IpRange or a message string, and the message becomes the shown
    // reason.
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        refuse_range(*problem);
        return;
    }
    const dispatch::IpRange range = std::get<dispatch::IpRange>(parsed);
    const std::string domain = m_domain->text().toStdString(); // an empty one becomes "DOMAIN"
    const bool resolving = m_resolve->isChecked();
    // Without resolving, an empty resolver is handed to every entry.
    const dispatch::ReverseResolver reverse = resolving ? reverse_resolver(m_context) : dispatch::ReverseResolver{};
    std::vector<PendingEntry> pending;
    // One pending entry per address. Each lambda holds domain, address and resolver by value, so
    // it can build its entry whenever append_to_queue calls it.
    pending.reserve(static_cast<std::size_t>(range.size()));
    for (const platform::Ipv4 address : range.addresses()) {
        // A progress text such as "Resolve IP: " plus the address is set only when resolving.
        const std::string progress = resolving ? "Resolve IP: " + platform::ipv4_to_text(address) : std::string();
        pending.push_back(
            {0, progress, [domain, address, reverse] { return dispatch::range_entry(domain, address, reverse); }});
    }
    // The queue is emptied first only when the checkbox is ticked.
    append_to_queue({m_empty->isChecked(),
                     "Adding ip-addresses, please be patient",
                     "Failed to add computers, or not all where added",
                     "the range",
                     {}},
                    pending);
}

} // namespace tarvolo::app
