#include "cli/item_commands.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "cli/exit_codes.h"
#include "cli/kept_queue_texts.h"
#include "cli/text_table.h"
#include "cmdline/item_names.h"
#include "cmdline/queue_edits.h"
#include "cmdline/schedule_install.h"
#include "cmdline/scheduler_lines.h"
#include "startup/console_hive.h"
#include "startup/program_paths.h"
#include "store/machine_queue_files.h"

namespace tarvolo::cli {

namespace {

namespace fs = std::filesystem;
using cmdline::QueueKind;

struct ItemArgs
{
    std::string name;
    std::string method = "builtin";
    std::optional<std::string> rename;
    std::optional<std::string> new_method;
    bool take_queue = false;
    bool cron = false;
    bool systemd = false;
    bool schtasks = false;
    std::string at = "02:00";
    bool install = false;
};

cmdline::ScanMethod method_of(const std::string& word)
{
    return word == "custom" ? cmdline::ScanMethod::Custom : cmdline::ScanMethod::BuiltIn;
}

int open(const ProgramContext& context, CommandSession& session)
{
    return context.open_session(session, {});
}

// The item's row; nullopt (reported, `code` set) when there is none.
std::optional<store::NamedQueueRow> find_item(CommandSession& session, const std::string& typed, int& code)
{
    const std::string name = cmdline::stored_name(typed);
    const auto row = store::find_named_queue(*session.dm->session(), store::Table::CmdLineActions, name);
    if (!row.ok()) {
        std::cerr << "error: " << row.status().message() << "\n";
        code = kExitUnavailable;
        return std::nullopt;
    }
    if (!*row) {
        std::cerr << "error: no command-line item is named " << name << " (see \"item list\")\n";
        code = kExitUsage;
        return std::nullopt;
    }
    return **row;
}

// Where this program and its files are, as a scheduler must be told.
cmdline::ProgramPlace program_place(const ProgramContext& context)
{
    cmdline::ProgramPlace place;
    place.program = startup::real_path(startup::executable_file());
    place.home = startup::real_path(context.home());
    if (const auto lab = context.lab_dir()) {
        place.lab = startup::real_path(*lab);
    }
    return place;
}

int run_add(ProgramContext& context, const ItemArgs& args)
{
    CommandSession session;
    if (const int code = open(context, session); code != kExitDone) {
        return code;
    }
    const cmdline::QueueSave request{QueueKind::CmdLineItem, std::nullopt, args.name,
                                     std::string(cmdline::scan_method_text(method_of(args.method)))};
    const cmdline::SaveOutcome outcome = cmdline::save_queue(*session.dm->session(), context.home(), request);
    if (!outcome.ok()) {
        return report_refusal(outcome, QueueKind::CmdLineItem);
    }
    std::cout << "command-line item " << outcome.name << " added (" << request.detail << ")\n";
    return kExitDone;
}

int run_edit(ProgramContext& context, const ItemArgs& args)
{
    CommandSession session;
    if (const int code = open(context, session); code != kExitDone) {
        return code;
    }
    int code = kExitDone;
    const auto item = find_item(session, args.name, code);
    if (!item) {
        return code;
    }
    std::optional<std::string> method;
    if (args.new_method) {
        method = std::string(cmdline::scan_method_text(method_of(*args.new_method)));
    }
    store::Session& store = *session.dm->session();
    cmdline::SaveOutcome outcome;
    if (args.take_queue) {
        const cmdline::QueueSave request{QueueKind::CmdLineItem, item->name, args.rename.value_or(item->name),
                                         method.value_or(item->detail)};
        outcome = cmdline::save_queue(store, context.home(), request);
    } else {
        outcome = cmdline::change_queue(store, context.home(), QueueKind::CmdLineItem, item->name, args.rename, method);
    }
    if (!outcome.ok()) {
        return report_refusal(outcome, QueueKind::CmdLineItem);
    }
    if (!outcome.warning.empty()) {
        std::cerr << "warning: " << outcome.warning << "\n";
    }
    std::cout << "command-line item " << outcome.name << " changed\n";
    return kExitDone;
}

int run_list(ProgramContext& context)
{
    CommandSession session;
    if (const int code = open(context, session); code != kExitDone) {
        return code;
    }
    const auto rows = store::read_named_queues(*session.dm->session(), store::Table::CmdLineActions);
    if (!rows.ok()) {
        std::cerr << "error: " << rows.status().message() << "\n";
        return kExitUnavailable;
    }
    TextTable table({"Name", "Scan Method", "Path"});
    for (const auto& row : *rows) {
        table.add({row.name, row.detail, row.path});
    }
    table.print(std::cout);
    std::cout << rows->size() << " command-line item(s)\n";
    return kExitDone;
}

int run_show(ProgramContext& context, const ItemArgs& args)
{
    CommandSession session;
    if (const int code = open(context, session); code != kExitDone) {
        return code;
    }
    int code = kExitDone;
    const auto item = find_item(session, args.name, code);
    if (!item) {
        return code;
    }
    std::cout << "Name:        " << item->name << "\n"
              << "Scan Method: " << item->detail << "\n"
              << "Path:        " << item->path << "\n";
    const auto method = cmdline::scan_method_from_text(item->detail).value_or(cmdline::ScanMethod::BuiltIn);
    if (const fs::path console_program = startup::companion_program("tarvolo"); !console_program.empty()) {
        cmdline::ProgramPlace place = program_place(context);
        place.program = console_program.string();
        if (const auto line = cmdline::task_run_text(cmdline::console_command(place, item->name, method)); line.ok()) {
            std::cout << "Console:     " << line.text << "\n";
        }
    }
    const auto rows =
        store::read_saved_machine_queue(cmdline::parent_folder(context.home(), QueueKind::CmdLineItem) / item->name);
    if (!rows.ok()) {
        std::cerr << "warning: " << rows.status().message() << "\n";
        return kExitDone;
    }
    TextTable table({"State", "Domain", "Machine", "IP Address"});
    for (const auto& row : *rows) {
        table.add({row[1].to_text(), row[2].to_text(), row[3].to_text(), row[4].to_text()});
    }
    table.print(std::cout);
    std::cout << rows->size() << " computer(s) in the item's queue\n";
    return kExitDone;
}

int run_delete(ProgramContext& context, const ItemArgs& args)
{
    CommandSession session;
    if (const int code = open(context, session); code != kExitDone) {
        return code;
    }
    const std::string name = cmdline::stored_name(args.name);
    const cmdline::DeleteOutcome outcome =
        cmdline::delete_queue(*session.dm->session(), context.home(), QueueKind::CmdLineItem, name);
    if (!outcome.found) {
        std::cerr << "error: " << (outcome.problem.empty() ? "no command-line item is named " + name : outcome.problem)
                  << "\n";
        return outcome.problem.empty() ? kExitUsage : kExitUnavailable;
    }
    if (!outcome.problem.empty()) {
        std::cerr << "warning: " << outcome.problem << "\n";
    }
    std::cout << "command-line item " << name << " deleted\n";
    return kExitDone;
}

int run_schedule(ProgramContext& context, const ItemArgs& args)
{
    const auto at = cmdline::parse_schedule_time(args.at);
    if (!at) {
        std::cerr << "error: --at takes a time of day as HH:MM (24 hours), not \"" << args.at << "\"\n";
        return kExitUsage;
    }
    if (args.install && args.schtasks) {
        std::cerr << "error: --install puts cron and systemd lines in place; run the schtasks command on Windows\n";
        return kExitUsage;
    }
    CommandSession session;
    if (const int code = open(context, session); code != kExitDone) {
        return code;
    }
    int code = kExitDone;
    const auto item = find_item(session, args.name, code);
    if (!item) {
        return code;
    }
    const cmdline::ProgramPlace place = program_place(context);
    const std::string settings =
        context.settings_option.empty() ? std::string() : startup::real_path(context.settings_option);
    // The scheduler's run reads the same options and key as this one.
    const std::string config_home =
        args.schtasks ? std::string() : startup::real_path(startup::user_config_folder().parent_path());
    const cmdline::ScheduleEntry entry{item->name, cmdline::cli_command(place, item->name, settings, config_home), *at};
    const cmdline::Scheduler scheduler = args.cron      ? cmdline::Scheduler::Cron
                                         : args.systemd ? cmdline::Scheduler::Systemd
                                                        : cmdline::Scheduler::TaskScheduler;
    const cmdline::SchedulerText text = cmdline::scheduler_format(scheduler).write(entry);
    if (!text.ok()) {
        std::cerr << "error: no " << cmdline::scheduler_format(scheduler).name << " line can be written: " << text.error
                  << "\n";
        return kExitUsage;
    }
    if (!args.install) {
        std::cout << text.text << (text.text.ends_with('\n') ? "" : "\n");
        return kExitDone;
    }
    const cmdline::InstallResult installed =
        scheduler == cmdline::Scheduler::Cron
            ? cmdline::install_crontab_entry(cmdline::cron_marker(item->name, place.home), text.text)
            : cmdline::install_systemd_units(cmdline::systemd_user_folder(), text.files);
    for (const auto& note : installed.notes) {
        std::cout << note << "\n";
    }
    if (!installed.ok()) {
        std::cerr << "error: " << installed.error << "\n";
        return kExitUnavailable;
    }
    return kExitDone;
}

CLI::App* item_command(CLI::App* items, const char* name, const char* description, ItemArgs& args)
{
    CLI::App* command = items->add_subcommand(name, description);
    command->add_option("NAME", args.name, "the item (blanks become \"-\"; letters, digits, _ and -)")->required();
    return command;
}

} // namespace

void add_item_commands(CLI::App& app, ProgramContext& context)
{
    CLI::App* items = app.add_subcommand("item", "command-line items: a saved machine queue with a scan method, "
                                                 "for unattended runs (\"Command Line Actions\")");
    items->require_subcommand(1);
    const auto methods = CLI::IsMember({"builtin", "custom"});

    auto add_args = std::make_shared<ItemArgs>();
    CLI::App* add = item_command(items, "add", "keep the machine queue as a new item", *add_args);
    add->add_option("--method", add_args->method, "builtin: every built-in definition; custom: the custom ones")
        ->check(methods)
        ->capture_default_str();
    add->callback([&context, add_args] { context.exit_code = run_add(context, *add_args); });

    auto edit_args = std::make_shared<ItemArgs>();
    CLI::App* edit =
        item_command(items, "edit", "rename an item, change its method or give it the machine queue", *edit_args);
    edit->add_option("--rename", edit_args->rename, "the new name (its folder moves with it)");
    edit->add_option("--method", edit_args->new_method, "builtin or custom")->check(methods);
    edit->add_flag("--queue", edit_args->take_queue, "keep the machine queue as it stands now as the item's queue");
    edit->callback([&context, edit_args] { context.exit_code = run_edit(context, *edit_args); });

    items->add_subcommand("list", "list the items")->callback([&context] { context.exit_code = run_list(context); });

    auto show_args = std::make_shared<ItemArgs>();
    item_command(items, "show", "show an item and the computers of its queue", *show_args)
        ->callback([&context, show_args] { context.exit_code = run_show(context, *show_args); });

    auto delete_args = std::make_shared<ItemArgs>();
    item_command(items, "delete", "delete an item and its queue folder", *delete_args)
        ->callback([&context, delete_args] { context.exit_code = run_delete(context, *delete_args); });

    auto schedule_args = std::make_shared<ItemArgs>();
    CLI::App* schedule = item_command(
        items, "schedule", "print (or install) the line that makes a scheduler run the item daily", *schedule_args);
    CLI::Option* cron = schedule->add_flag("--cron", schedule_args->cron, "a crontab entry");
    CLI::Option* systemd = schedule->add_flag("--systemd", schedule_args->systemd, "a systemd user timer and service");
    CLI::Option* schtasks =
        schedule->add_flag("--schtasks", schedule_args->schtasks, "a schtasks command for the Windows task scheduler");
    cron->excludes(systemd, schtasks);
    systemd->excludes(schtasks);
    schedule->add_option("--at", schedule_args->at, "the time of day, HH:MM")->capture_default_str();
    schedule->add_flag("--install", schedule_args->install,
                       "install it: the user's crontab entry, or the unit files in ~/.config/systemd/user");
    schedule->callback([&context, schedule_args, cron, systemd, schtasks] {
        if (cron->count() + systemd->count() + schtasks->count() == 0) {
            std::cerr << "error: name the scheduler: --cron, --systemd or --schtasks\n";
            context.exit_code = kExitUsage;
            return;
        }
        context.exit_code = run_schedule(context, *schedule_args);
    });
}

} // namespace tarvolo::cli
