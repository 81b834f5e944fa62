#include "cli/settings_command.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "cli/exit_codes.h"
#include "cli/text_table.h"
#include "settings/option_edit.h"
#include "settings/settings_io.h"

namespace tarvolo::cli {

namespace {

struct SettingsArgs
{
    std::string name;
    std::string value;
    std::string from_env;
    bool all = false;
};

int open(const ProgramContext& context, CommandSession& session, bool writes)
{
    return context.open_session(session, {.store = false, .create_settings = writes});
}

const settings::OptionDescriptor* named(const std::string& name)
{
    std::string error;
    const settings::OptionDescriptor* option = settings::find_option_named(name, error);
    if (option == nullptr) {
        std::cerr << "error: " << error << "\n";
    }
    return option;
}

int run_list(ProgramContext& context)
{
    CommandSession session;
    if (const int code = open(context, session, false); code != kExitDone) {
        return code;
    }
    const settings::Options options = session.settings().snapshot();
    TextTable table({"Option", "Value", "Kind", "Default"}, 70);
    for (const auto& option : settings::option_table()) {
        const std::string default_text = option.kind == settings::OptionKind::Secret
                                             ? std::string(option.default_text.empty() ? "" : "(built in)")
                                             : std::string(option.default_text);
        table.add({settings::option_path(option), settings::shown_value(option, options), settings::kind_text(option),
                   default_text});
    }
    table.print(std::cout);
    return kExitDone;
}

int run_get(ProgramContext& context, const SettingsArgs& args)
{
    const settings::OptionDescriptor* option = named(args.name);
    if (option == nullptr) {
        return kExitUsage;
    }
    CommandSession session;
    if (const int code = open(context, session, false); code != kExitDone) {
        return code;
    }
    std::cout << settings::shown_value(*option, session.settings().snapshot()) << "\n";
    return kExitDone;
}

// The secret from the named variable, else the first line of standard input.
std::optional<settings::Secret> read_secret(const SettingsArgs& args)
{
    if (!args.from_env.empty()) {
        const char* value = std::getenv(args.from_env.c_str());
        if (value == nullptr) {
            std::cerr << "error: the environment variable " << args.from_env << " is not set\n";
            return std::nullopt;
        }
        return settings::Secret(value);
    }
    std::string line;
    if (!std::getline(std::cin, line) && line.empty()) {
        std::cerr << "error: no secret on standard input\n";
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return settings::Secret(std::move(line));
}

int save(CommandSession& session, const settings::Options& options, const settings::OptionEdit& edit)
{
    session.settings().replace(options);
    for (const settings::OptionDescriptor* option : edit.changed) {
        const settings::SaveReport report =
            settings::save_option(session.registry(), session.settings().secret_box(), options, *option);
        if (!report.ok()) {
            std::cerr << "error: " << report.failed_value << " cannot be written to "
                      << session.setup.hive_file.string() << " (error " << report.error << ")\n";
            return kExitUnavailable;
        }
    }
    for (const settings::OptionDescriptor* option : edit.changed) {
        std::cout << settings::option_path(*option) << " = " << settings::shown_value(*option, options) << "\n";
    }
    return kExitDone;
}

int run_set(ProgramContext& context, const SettingsArgs& args, bool value_given)
{
    const settings::OptionDescriptor* option = named(args.name);
    if (option == nullptr) {
        return kExitUsage;
    }
    const bool secret = option->kind == settings::OptionKind::Secret;
    if (secret && value_given) {
        std::cerr << "error: " << settings::option_path(*option)
                  << " is a secret and is never taken from the command line (other users see it there): give it on "
                     "standard input, or name an environment variable with --from-env\n";
        return kExitUsage;
    }
    if (!secret && !value_given) {
        std::cerr << "error: give the value of " << settings::option_path(*option) << "\n";
        return kExitUsage;
    }
    if (!secret && !args.from_env.empty()) {
        std::cerr << "error: --from-env is for secrets only\n";
        return kExitUsage;
    }
    CommandSession session;
    if (const int code = open(context, session, true); code != kExitDone) {
        return code;
    }
    settings::Options options = session.settings().snapshot();
    settings::OptionEdit edit;
    if (secret) {
        auto value = read_secret(args);
        if (!value) {
            return kExitUsage;
        }
        edit = settings::set_option_secret(*option, std::move(*value), options);
    } else {
        edit = settings::set_option_text(*option, args.value, options);
    }
    if (!edit.ok()) {
        std::cerr << "error: " << edit.error << "\n";
        return kExitUsage;
    }
    return save(session, options, edit);
}

int run_reset(ProgramContext& context, const SettingsArgs& args)
{
    const settings::OptionDescriptor* option = named(args.name);
    if (option == nullptr) {
        return kExitUsage;
    }
    CommandSession session;
    if (const int code = open(context, session, true); code != kExitDone) {
        return code;
    }
    settings::Options options = session.settings().snapshot();
    const settings::OptionEdit edit = settings::reset_option(*option, options);
    if (!edit.ok()) {
        std::cerr << "error: " << edit.error << "\n";
        return kExitUsage;
    }
    return save(session, options, edit);
}

} // namespace

void add_settings_command(CLI::App& app, ProgramContext& context)
{
    auto args = std::make_shared<SettingsArgs>();
    CLI::App* command = app.add_subcommand(
        "settings", "the stored options (the console's settings window): list, get, set or reset one");
    command->require_subcommand(1);
    command->footer("The options live in the console user's registry (see --settings). Exit codes: 0 done; 1 an "
                    "unknown option or a value it does not take; 2 the registry cannot be used.");

    CLI::App* list = command->add_subcommand("list", "every option with its value, kind and default");
    list->callback([&context] { context.exit_code = run_list(context); });

    CLI::App* get = command->add_subcommand("get", "the value of one option (a secret shows masked)");
    get->add_option("name", args->name, "the option: MaxScan, or Settings\\MaxScan")->required();
    get->callback([&context, args] { context.exit_code = run_get(context, *args); });

    CLI::App* set = command->add_subcommand("set", "store a value; a secret is read from standard input");
    set->add_option("name", args->name, "the option: MaxScan, or Settings\\MaxScan")->required();
    CLI::Option* value = set->add_option("value", args->value, "the value (not for a secret)");
    set->add_option("--from-env", args->from_env, "a secret: read it from this environment variable");
    set->callback([&context, args, value] { context.exit_code = run_set(context, *args, value->count() > 0); });

    CLI::App* reset = command->add_subcommand("reset", "put one option back to its default");
    reset->add_option("name", args->name, "the option: MaxScan, or Settings\\MaxScan")->required();
    reset->callback([&context, args] { context.exit_code = run_reset(context, *args); });
}

} // namespace tarvolo::cli
