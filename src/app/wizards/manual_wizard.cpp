/*
 * Builds the manual-input wizard with two tabs above the shared queue grid. One tab takes a typed
 * domain and names; the other imports names from a .txt or .csv file into an editable box. Each
 * Add button turns its box into one deferred queue entry per name and passes them, with the lines
 * that could not be read, to append_to_queue. load_import_file sets m_import_format, which
 * add_imported_computers uses to parse the box again, so the box is read with the format of the
 * last loaded file. update_add_buttons keeps each Add button enabled only while its own domain and
 * names hold text.
 */
#include "app/wizards/manual_wizard.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/wizards/upper_case.h"
#include "dispatch/queue_sources.h"
#include "platform/text.h"

namespace tarvolo::app {

namespace {

// Both Add paths pass this as the status while entries are appended and the next one for a failed
// append.
constexpr const char* kCommaStatus = "Removing comma character, please be patient";
constexpr const char* kFailedStatus = "Failed to add computers, or not all computers where added";

std::string text_of(const QLineEdit* edit)
{
    return edit->text().toStdString();
}

QCheckBox* check_box(const QString& caption, const QString& name, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

// A list line as the "Computers *" box holds it (CSV lines keep their fields).
std::string box_line(const dispatch::ImportedName& name, dispatch::ImportFormat format)
{
    if (format == dispatch::ImportFormat::Text || (name.domain.empty() && name.ip.empty())) {
        return name.name;
    }
    std::string line = name.name + "," + name.domain;
    if (!name.ip.empty()) {
        line += "," + name.ip;
    }
    return line;
}

} // namespace

TMachineAddMachinesToMachineQueue::TMachineAddMachinesToMachineQueue(WizardContext& context, QWidget* parent)
    : TQueueWizardWindow(context, QStringLiteral("TMachineAddMachinesToMachineQueue"),
                         tr("Scan Computer(s) from Manually Input"), parent)
{
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("Pages"));
    m_pages->addTab(build_manual_page(), tr("Manually Input Hosts"));
    m_pages->addTab(build_import_page(), tr("Import Hosts From File"));
    // The tabs and the grid split the height two to three.
    body()->addWidget(m_pages, 2);
    body()->addWidget(grid(), 3);
    // Both Add buttons start disabled, as all boxes are empty.
    update_add_buttons();
    refresh_scan_state();
}

QWidget* TMachineAddMachinesToMachineQueue::build_manual_page()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("ManualPage"));
    m_manual_domain = new QLineEdit(page);
    m_manual_domain->setObjectName(QStringLiteral("ManualDomain"));
    force_upper_case(m_manual_domain);
    m_manual_names = new QPlainTextEdit(page);
    m_manual_names->setObjectName(QStringLiteral("ManualNames"));
    // Typed names are shown in upper case, like the domain.
    force_upper_case(m_manual_names);
    m_manual_resolve = check_box(tr("Resolve IP-Address (takes extra time)"), QStringLiteral("ManualResolve"), page);
    m_manual_empty = check_box(tr("&Empty Machine Queue before Add"), QStringLiteral("ManualEmptyFirst"), page);
    m_manual_add = new QPushButton(tr("Add Computers"), page);
    m_manual_add->setObjectName(QStringLiteral("ManualAdd"));

    connect(m_manual_domain, &QLineEdit::textChanged, this, &TMachineAddMachinesToMachineQueue::update_add_buttons);
    connect(m_manual_names, &QPlainTextEdit::textChanged, this, &TMachineAddMachinesToMachineQueue::update_add_buttons);
    connect(m_manual_add, &QPushButton::clicked, this, &TMachineAddMachinesToMachineQueue::add_typed_computers);

    auto* form = new QFormLayout;
    form->addRow(tr("Domain/Workgroup *"), m_manual_domain);
    form->addRow(tr("Enter names for the new Computers(s) *"), m_manual_names);
    auto* options = new QHBoxLayout;
    options->addWidget(m_manual_resolve);
    options->addWidget(m_manual_empty);
    options->addStretch(1);
    options->addWidget(m_manual_add);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form, 1);
    layout->addLayout(options);
    return page;
}

QWidget* TMachineAddMachinesToMachineQueue::build_import_page()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("ImportPage"));
    m_import_file = new QLineEdit(page);
    m_import_file->setObjectName(QStringLiteral("ImportFile"));
    // Read-only, so the path changes only through load_import_file.
    m_import_file->setReadOnly(true);
    m_import_browse = new QToolButton(page);
    m_import_browse->setObjectName(QStringLiteral("ImportBrowse"));
    m_import_browse->setText(QStringLiteral("..."));
    m_import_domain = new QLineEdit(page);
    m_import_domain->setObjectName(QStringLiteral("ImportDomain"));
    force_upper_case(m_import_domain);
    m_import_names = new QPlainTextEdit(page);
    m_import_names->setObjectName(QStringLiteral("ImportNames"));
    force_upper_case(m_import_names);
    m_import_resolve = check_box(tr("Resolve IP-Address (takes extra time)"), QStringLiteral("ImportResolve"), page);
    m_import_empty = check_box(tr("&Empty Machine Queue before Add"), QStringLiteral("ImportEmptyFirst"), page);
    m_import_add = new QPushButton(tr("Add Computers"), page);
    m_import_add->setObjectName(QStringLiteral("ImportAdd"));

    connect(m_import_browse, &QToolButton::clicked, this, &TMachineAddMachinesToMachineQueue::browse_import_file);
    connect(m_import_domain, &QLineEdit::textChanged, this, &TMachineAddMachinesToMachineQueue::update_add_buttons);
    connect(m_import_names, &QPlainTextEdit::textChanged, this, &TMachineAddMachinesToMachineQueue::update_add_buttons);
    connect(m_import_add, &QPushButton::clicked, this, &TMachineAddMachinesToMachineQueue::add_imported_computers);

    auto* file_row = new QHBoxLayout;
    file_row->addWidget(m_import_file, 1);
    file_row->addWidget(m_import_browse);
    auto* form = new QFormLayout;
    form->addRow(tr("Imported File (.txt and .csv supported) *"), file_row);
    form->addRow(tr("Domain/Workgroup *"), m_import_domain);
    form->addRow(tr("Computers *"), m_import_names);
    auto* options = new QHBoxLayout;
    options->addWidget(m_import_resolve);
    options->addWidget(m_import_empty);
    options->addStretch(1);
    options->addWidget(m_import_add);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form, 1);
    layout->addLayout(options);
    return page;
}

void TMachineAddMachinesToMachineQueue::update_add_buttons()
{
    // Each page's button depends only on its own fields. The import file path is not tested here;
    // add_imported_computers refuses when it is empty.
    m_manual_add->setEnabled(!m_manual_domain->text().isEmpty() && !m_manual_names->toPlainText().isEmpty());
    m_import_add->setEnabled(!m_import_domain->text().isEmpty() && !m_import_names->toPlainText().isEmpty());
}

void TMachineAddMachinesToMachineQueue::set_inputs_enabled(bool enabled)
{
    m_pages->setEnabled(enabled);
    grid()->setEnabled(enabled);
    // Re-enabling leaves scanning off while the grid is empty.
    scan_now()->setEnabled(enabled && grid()->rows() > 0);
}

void TMachineAddMachinesToMachineQueue::browse_import_file()
{
    // Nothing is loaded when no file comes back from the chooser.
    if (const auto file = choose_import_file(m_context, this)) {
        load_import_file(*file);
    }
}

bool TMachineAddMachinesToMachineQueue::load_import_file(const std::filesystem::path& file)
{
    const dispatch::ImportList list = dispatch::read_import_file(file);
    // A failed read shows the error and keeps the previous path, box text and format.
    if (!list.ok()) {
        m_context.dialogs.message({list.error + "\r", "Import Failed", IconKind::Error, 2, false});
        return false;
    }
    // The format follows the extension alone, compared case-insensitively: ".csv" or ".CSV" means
    // CSV, anything else text.
    m_import_format = platform::iequals(file.extension().string(), ".csv") ? dispatch::ImportFormat::Csv
                                                                           : dispatch::ImportFormat::Text;
    QStringList lines;
    for (const auto& name : list.names) {
        lines.append(QString::fromStdString(box_line(name, m_import_format)));
    }
    m_import_file->setText(QString::fromStdString(file.string()));
    // One name per line. setPlainText raises textChanged, so the Add button updates too.
    m_import_names->setPlainText(lines.join(QLatin1Char('\n')));
    if (!list.problems.empty()) {
        // Example: 3 problems give a line count of 5, and 25 give 12, because at most 10 problems
        // are counted before adding 2.
        const int shown = static_cast<int>(std::min<std::size_t>(list.problems.size(), 10)) + 2;
        m_context.dialogs.message({dispatch::left_out_text(list.problems, file.filename().string()), "Lines Left Out",
                                   IconKind::Warning, shown, false});
    }
    return true;
}

void TMachineAddMachinesToMachineQueue::add_typed_computers()
{
    const std::string domain = text_of(m_manual_domain);
    const std::string box = m_manual_names->toPlainText().toStdString();
    // Nothing is trimmed here, so a domain of spaces passes this check.
    if (domain.empty() || box.empty()) {
        report_missing_fields();
        return;
    }
    // The split yields names with their line numbers and a problems list, which is handed on to
    // append_to_queue.
    const dispatch::TypedLines lines = dispatch::split_typed_lines(box);
    const bool resolving = m_manual_resolve->isChecked();
    const dispatch::ForwardResolver resolve = resolving ? forward_resolver(m_context) : dispatch::ForwardResolver{};
    std::vector<PendingEntry> pending;
    for (const auto& line : lines.names) {
        const std::string progress = resolving ? "Resolve IP: " + platform::to_upper(line.text) : std::string();
        // Captures domain, name text and resolver by value; when typed_entry gives no entry, a
        // default QueueEntry is returned in its place.
        pending.push_back({line.line, progress, [domain, text = line.text, resolve] {
                               return dispatch::typed_entry(domain, text, resolve).value_or(dispatch::QueueEntry{});
                           }});
    }
    append_to_queue({m_manual_empty->isChecked(), kCommaStatus, kFailedStatus, "the names box", lines.problems},
                    pending);
}

void TMachineAddMachinesToMachineQueue::add_imported_computers()
{
    const std::string domain = text_of(m_import_domain);
    const std::string box = m_import_names->toPlainText().toStdString();
    // The import also needs a loaded file, since the format in use comes from it.
    if (domain.empty() || box.empty() || m_import_file->text().isEmpty()) {
        report_missing_fields();
        return;
    }
    // The box is parsed again with the last loaded format, so any edits made to it count.
    const dispatch::ImportList list = dispatch::parse_import_text(box, m_import_format);
    const bool resolving = m_import_resolve->isChecked();
    const dispatch::ForwardResolver resolve = resolving ? forward_resolver(m_context) : dispatch::ForwardResolver{};
    std::vector<PendingEntry> pending;
    for (const auto& name : list.names) {
        const std::string progress = resolving ? "Resolve IP: " + platform::to_upper(name.name) : std::string();
        pending.push_back({name.line, progress, [domain, name, resolve] {
                               // A domain given on the line itself overrides the one in the Domain
                               // field.
                               return dispatch::imported_entry(name.domain.empty() ? domain : name.domain, name.name,
                                                               name.ip, resolve);
                           }});
    }
    // Problems found while parsing the box are passed on, named as coming from the Computers box.
    append_to_queue({m_import_empty->isChecked(), kCommaStatus, kFailedStatus, "the Computers box", list.problems},
                    pending);
}

} // namespace tarvolo::app
