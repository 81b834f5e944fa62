/*
 * Specializes the named-queue window for command-line items: the detail stored with each item is
 * the text of a scan method, picked in a combo box listing every entry of cmdline::kScanMethods,
 * and the list gains "Generate CmdLine". generate reads the focused item back from the store,
 * parses its method and hands the lines built by lines_for to TMachineCommandLineInfo, shown
 * modally. The first two lines start the console itself; the cron and systemd entries start the
 * separate command-line tool, or explain that the tool is missing when the places hold none.
 */
#include "app/queues/cmdline_window.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/queues/cmdline_info_window.h"
#include "store/named_queues.h"

namespace tarvolo::app {

namespace {

// Everything the base window shows for this kind: captions, status texts, dialog texts and the
// list columns, which line up with the name, detail and path the base list fills into each row.
NamedQueueTexts texts()
{
    NamedQueueTexts t;
    t.kind = cmdline::QueueKind::CmdLineItem;
    t.object_name = QStringLiteral("TMachineCommandLine");
    t.title = QStringLiteral("Command Line Creation");
    t.banner_line = QStringLiteral("Create a scanning command line that can be used to execute when application runs.");
    t.list_header = QStringLiteral("Available command line items ...");
    t.editor_header = QStringLiteral("Command line configuration ...");
    t.add_caption = QStringLiteral("Add New");
    t.save_caption = QStringLiteral("Add CmdLine");
    t.list_empty = "No command line actions items available in database, click 'Add New' button";
    t.list_full = "Command line actions items are available";
    t.table_failed = "Failed to add command line data to table\r";
    t.error_caption = "Command Line Database";
    t.columns = {{"Name", "Name", true}, {"Scan Method", "ScanMethod", true}, {"Path", "Path", true}};
    return t;
}

// Converts using the view's length, so the text needs no terminating null.
QString qt(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

TMachineCommandLine::TMachineCommandLine(NamedQueueWindowContext context, SchedulePlaces places, QWidget* parent)
    : TNamedQueueWindow(std::move(context), texts(), parent), m_places(std::move(places))
{
    auto* generate = new QPushButton(tr("Generate CmdLine"), this);
    generate->setObjectName(QStringLiteral("GenerateButton"));
    connect(generate, &QPushButton::clicked, this, &TMachineCommandLine::generate);
    // Added through the base so it sits with the row buttons and is disabled whenever the list is
    // empty.
    add_list_button(generate);

    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("ScanMethodField"));
    for (const cmdline::ScanMethod method : cmdline::kScanMethods) {
        m_method->addItem(qt(cmdline::scan_method_text(method)));
    }
    m_editor_fields->addWidget(new QLabel(tr("Scan Method"), this));
    m_editor_fields->addWidget(m_method);
    auto* note = new QLabel(message_label_text("This specific command line item will be executed on all available\r\n"
                                               "computers now in the machine queue..."),
                            this);
    note->setObjectName(QStringLiteral("EditorNote"));
    m_editor_fields->addWidget(note);
}

QWidget* TMachineCommandLine::detail_widget()
{
    return m_method;
}

std::string TMachineCommandLine::detail() const
{
    return m_method->currentText().toStdString();
}

void TMachineCommandLine::set_detail(const std::string& text)
{
    // Stored text that names no known method falls back to the built-in one, so the combo is set
    // to a method rather than keeping the previous item's choice.
    const auto method = cmdline::scan_method_from_text(text).value_or(cmdline::ScanMethod::BuiltIn);
    m_method->setCurrentText(qt(cmdline::scan_method_text(method)));
}

void TMachineCommandLine::clear_detail()
{
    // Index 0 is the first method of kScanMethods, the default for a new item.
    m_method->setCurrentIndex(0);
}

void TMachineCommandLine::add_list_menu_items(QMenu& menu)
{
    // Disabled on an empty list, where generate would find no current name anyway.
    menu.addAction(tr("Generate CmdLine"), this, &TMachineCommandLine::generate)
        ->setEnabled(list()->topLevelItemCount() > 0);
}

std::vector<std::pair<QString, cmdline::SchedulerText>> TMachineCommandLine::lines_for(const std::string& name,
                                                                                       cmdline::ScanMethod method) const
{
    std::vector<std::pair<QString, cmdline::SchedulerText>> lines;
    // The console line is written twice: once as the console's own command line, once in the Task
    // Scheduler format's text for the same command.
    const cmdline::ScheduledCommand console = cmdline::console_command(m_places.console, name, method);
    lines.emplace_back(tr("Task Scheduler (this console's command line)"), cmdline::task_run_text(console));
    const cmdline::ScheduleEntry console_entry{name, console, {}};
    lines.emplace_back(qt(cmdline::scheduler_format(cmdline::Scheduler::TaskScheduler).caption),
                       cmdline::scheduler_format(cmdline::Scheduler::TaskScheduler).write(console_entry));
    for (const cmdline::Scheduler scheduler : {cmdline::Scheduler::Cron, cmdline::Scheduler::Systemd}) {
        const auto& format = cmdline::scheduler_format(scheduler);
        // Without the tool, the scheduler still appears in the choice, with an entry holding the
        // message that the tool is missing.
        if (!m_places.cli) {
            lines.emplace_back(qt(format.caption),
                               cmdline::SchedulerText{"tarvolo-cli, which cron and systemd start, is not installed "
                                                      "beside this console",
                                                      {},
                                                      {}});
            continue;
        }
        // cron and systemd start the command-line tool: it scans and ends with an exit code.
        const cmdline::ScheduleEntry entry{
            name, cmdline::cli_command(*m_places.cli, name, "", m_places.config_home), {}};
        lines.emplace_back(qt(format.caption), format.write(entry));
    }
    return lines;
}

void TMachineCommandLine::generate()
{
    // Returns silently when nothing is focused, there is no session, the lookup fails or no row
    // has that name.
    const std::string name = current_name();
    store::Session* session = m_context.store.session();
    if (name.empty() || session == nullptr) {
        return;
    }
    const auto row = store::find_named_queue(*session, store::Table::CmdLineActions, name);
    if (!row.ok() || !*row) {
        return;
    }
    // The method comes from the stored row, not from the combo, which belongs to the editor page
    // and may still hold another item's value; an unknown text falls back to the built-in method.
    const auto method = cmdline::scan_method_from_text((*row)->detail).value_or(cmdline::ScanMethod::BuiltIn);
    // Modal; the dialog lives on the stack and is gone once exec returns.
    TMachineCommandLineInfo info(lines_for((*row)->name, method), this);
    info.exec();
}

} // namespace tarvolo::app
