// tarvolo-lab: makes, changes and inspects lab networks, the simulated Windows networks the
// program scans on Linux. Every command works on a lab folder (--lab DIR or TARVOLO_LAB), prints
// one clear line and exits non-zero when anything is wrong.

#include <chrono>
#include <iostream>

#include <CLI/CLI.hpp>

#include "labtool/definition_rows.h"
#include "labtool/file_commands.h"
#include "labtool/generator.h"
#include "labtool/host_commands.h"
#include "labtool/host_import.h"
#include "labtool/lab_session.h"
#include "labtool/process_commands.h"
#include "labtool/reg_commands.h"
#include "labtool/service_commands.h"
#include "labtool/user_commands.h"

namespace {

using namespace tarvolo::labtool;

// Printed before every error line and passed to CLI11 as the program name, so usage and error text
// carry the same name.
constexpr const char* kTool = "tarvolo-lab";

// Maps a command's Status to the exit code. A failed status prints one "tarvolo-lab: error:
// MESSAGE" line to stderr and gives 1. Success prints nothing here and gives 0, so any normal
// output comes from the command itself.
int report(const Status& status)
{
    if (!status) {
        std::cerr << kTool << ": error: " << status.message() << "\n";
        return 1;
    }
    return 0;
}

// The generate options exactly as parsed, copied into GenerateOptions by run_generate. Seed 1 and
// plant share 0.2 apply when the options are left out. `hosts` starts at 0, but --hosts is
// required, so parsing fails before a 0 could reach the generator.
struct GenerateArgs
{
    std::string out;
    std::size_t hosts = 0;
    std::uint64_t seed = 1;
    std::string plant;
    double plant_share = 0.2;
    bool no_latency = false;
};

// Builds GenerateOptions from the parsed arguments, inverting --no-latency into `latency`.
// Definition rows are loaded only when --plant is given. The generation is timed, and a summary is
// printed: host count, folder, seed, elapsed ms, console and domain. The planting summary follows
// only when rows were loaded.
int run_generate(const GenerateArgs& args)
{
    GenerateOptions options;
    options.out = args.out;
    options.hosts = args.hosts;
    options.seed = args.seed;
    options.plant_share = args.plant_share;
    options.latency = !args.no_latency;
    if (!args.plant.empty()) {
        std::vector<tarvolo::platform::lab::Diagnostic> diags;
        // On a failed load only the first diagnostic is shown, keeping the one-line rule. With no
        // diagnostic at all, the message falls back to "FILE: cannot be read".
        if (!load_definition_rows(args.plant, options.definitions, diags)) {
            return report(Status::failure(diags.empty() ? args.plant + ": cannot be read" : diags.front().text()));
        }
        options.definitions_source = args.plant;
    }
    // A steady clock, so the reported milliseconds cannot jump when the wall clock is changed
    // during generation.
    const auto start = std::chrono::steady_clock::now();
    const auto result = generate(options);
    if (!result.status) {
        return report(result.status);
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::cout << "Generated " << result.hosts << " hosts in " << args.out << " (seed " << args.seed << ", " << ms
              << " ms); console " << result.console << ", domain " << result.domain << "\n";
    // Hosts that demand credentials are named, at most ten of them. For example, 13 such hosts
    // print the count 13, ten names and a trailing " ...". The password itself is never printed.
    if (!result.credentials.empty()) {
        std::cout << result.credentials.size() << " hosts want alternate credentials (the demo password is not "
                  << "shown):";
        constexpr std::size_t kShown = 10;
        for (std::size_t i = 0; i < result.credentials.size() && i < kShown; ++i) {
            std::cout << " " << result.credentials[i].host;
        }
        std::cout << (result.credentials.size() > kShown ? " ...\n" : "\n");
    }
    // Checked on the loaded rows rather than on --plant, so a plant file that holds no rows prints
    // no planting lines.
    if (!options.definitions.empty()) {
        std::cout << "Planted " << result.planted.size() << " threats (see planted.json)\n";
        for (const auto& s : result.skipped) {
            std::cout << "Not planted: " << s.threat << ": " << s.reason << "\n";
        }
    }
    return 0;
}

// Runs `command` on the lab of `dir`.
template <typename Command>
int with_lab(const std::string& dir, Command&& command)
{
    // The session lives only for this call. If opening fails, its status is reported and the
    // command never runs; otherwise the command's own status decides the exit code.
    std::unique_ptr<LabSession> session;
    if (auto s = LabSession::open(dir, session); !s) {
        return report(s);
    }
    return report(command(*session));
}

// Adds the options that reg add, delete and query share, all bound to the one RegRequest.
// Windows-style options let reg.exe spellings such as /v, /ve and /reg:64 work, and ignore_case
// accepts /V as well. /t and /d are added only when `data_options` is set, which only reg add
// does.
void reg_options(CLI::App& sub, RegRequest& r, bool data_options)
{
    sub.allow_windows_style_options();
    sub.add_option("key", r.key, "key, e.g. HKLM\\SOFTWARE\\X, HKU\\S-1-5-..., HKCR\\..., \\\\HOST\\HKLM\\...")
        ->required();
    sub.add_option("--host", r.host, "host whose registry to use");
    sub.add_option("-v,--v", r.value, "value name (/v NAME)")->ignore_case();
    sub.add_flag("--ve", r.default_value, "the default value (/ve)")->ignore_case();
    sub.add_option("--reg", r.view, "registry view of a 64-bit host: 32 or 64 (as /reg:32, /reg:64)")->ignore_case();
    sub.add_option("--connect", r.connect, "USER:PASSWORD for a host that demands credentials");
    if (data_options) {
        sub.add_option("-t,--t", r.type, "value type (/t REG_SZ ...)")->ignore_case();
        sub.add_option("-d,--d", r.data, "data (/d DATA)")->ignore_case();
    }
}

} // namespace

// Declares the whole command tree, parses it, and answers an incomplete command in one line. It
// then runs the first parsed command found in a fixed order, so at most one handler runs per
// invocation.
int main(int argc, char** argv)
{
    CLI::App app{"Makes, changes and inspects lab networks (simulated Windows networks)", kTool};
    // Lets a subcommand pass options it does not know up to its parent, so --lab is accepted after
    // a command as well as before it.
    app.fallthrough();
    std::string lab_dir;
    // When --lab is absent, TARVOLO_LAB fills it. Without either, an empty folder name reaches
    // LabSession::open, which decides the error.
    app.add_option("--lab", lab_dir, "lab folder")->envname("TARVOLO_LAB");

    // generate
    GenerateArgs generate_args;
    // Generate writes a new lab to --out and does not use --lab.
    auto* generate_cmd = app.add_subcommand("generate", "generate a network of hosts");
    generate_cmd->add_option("--out", generate_args.out, "folder to write the lab to")->required();
    generate_cmd->add_option("--hosts", generate_args.hosts, "number of hosts, the console included")->required();
    generate_cmd->add_option("--seed", generate_args.seed, "seed; the same seed gives the same lab");
    generate_cmd->add_option("--plant", generate_args.plant, "JSON list of definition rows to plant");
    generate_cmd->add_option("--plant-share", generate_args.plant_share, "share of hosts that get threats (0..1)");
    generate_cmd->add_flag("--no-latency", generate_args.no_latency, "every round trip costs nothing");

    // host
    auto* host_cmd = app.add_subcommand("host", "add, import, change, show or list hosts");
    // Each command binds its options to its own variables. Some are shared between commands:
    // host_name for set and show, file_host and remote_path for every file command. This works
    // because only one handler reads them.
    NewHost new_host;
    auto* host_add = host_cmd->add_subcommand("add", "add a host with a fresh Windows");
    host_add->add_option("name", new_host.name, "computer name")->required();
    host_add->add_option("--domain", new_host.domain, "domain or workgroup (its own name: stand-alone)");
    host_add->add_option("--os", new_host.os, "xp, 2003, vista, 2008, 7, 2008r2, 8, 2012, 8.1, 2012r2, 10, 2019, 11");
    host_add->add_option("--bits", new_host.bits, "32 or 64");
    host_add->add_option("--address", new_host.address, "IPv4 address");
    std::string host_name;
    HostChanges changes;
    auto* host_set = host_cmd->add_subcommand("set", "change how a host behaves");
    host_set->add_option("name", host_name, "host")->required();
    host_set->add_option("--online", changes.online, "true|false");
    host_set->add_option("--ping", changes.ping, "true|false");
    host_set->add_option("--remote-registry", changes.remote_registry, "true|false");
    host_set->add_option("--admin-share", changes.admin_share, "ok|denied|absent");
    host_set->add_option("--access", changes.access, "granted|denied|credentials");
    host_set->add_option("--credentials", changes.credentials, "USER:PASSWORD the host accepts");
    host_set->add_option("--rtt", changes.rtt, "round trip in ms, or default");
    host_set->add_option("--timeout", changes.timeout, "time-out in ms, or default");
    host_set->add_option("--fault", changes.fault, "refuse|timeout|none");
    host_set->add_option("--drop-after", changes.drop_after, "drop off after N operations (0: never)");
    // Per its help text, this changes only what host.json describes; the version values in the
    // host's registry hive stay as they are.
    host_set->add_option("--os", changes.os,
                         "the Windows host.json describes (as host add --os; the hive keeps its own)");
    host_set->add_option("--bits", changes.bits, "32 or 64 (a 64-bit xp is XP x64, 5.2 build 3790)");
    auto* host_show = host_cmd->add_subcommand("show", "show a host's configuration");
    host_show->add_option("name", host_name, "host")->required();
    auto* host_list = host_cmd->add_subcommand("list", "list the hosts");
    // The import request: the computer name, the copied drive, the exported HKLM file and any
    // number of SID=FILE user hives.
    HostImport import_request;
    auto* host_import =
        host_cmd->add_subcommand("import", "make a host from a real machine's exported hives and drive");
    host_import->add_option("name", import_request.host.name, "computer name")->required();
    host_import->add_option("--drive", import_request.drive, "a copy of the machine's C: drive")->required();
    host_import->add_option("--hklm", import_request.hklm, "its HKEY_LOCAL_MACHINE exported by regedit")->required();
    host_import->add_option("--hku", import_request.hku,
                            "SID=FILE.reg: a user's hive (HKEY_USERS\\SID or HKEY_CURRENT_USER), repeatable");
    host_import->add_option("--domain", import_request.host.domain, "domain or workgroup (its own name: stand-alone)");
    host_import->add_option("--address", import_request.host.address, "IPv4 address");

    // file
    auto* file_cmd = app.add_subcommand("file", "put, remove or list files and make folders through the admin share");
    std::string file_host, local_file, remote_path, connect;
    bool recursive = false;
    auto* file_put = file_cmd->add_subcommand("put", "copy a local file (or with --recursive a folder tree) to a host");
    file_put->add_option("host", file_host, "host")->required();
    file_put->add_option("localfile", local_file, "file (or folder) of this machine")->required();
    file_put->add_option("remotepath", remote_path, "path on the host, like C:\\x\\y.dll")->required();
    file_put->add_flag("-r,--recursive", recursive, "copy a folder and everything below it (links are left out)");
    auto* file_mkdir = file_cmd->add_subcommand("mkdir", "make a folder (and the folders above it)");
    file_mkdir->add_option("host", file_host, "host")->required();
    file_mkdir->add_option("path", remote_path, "path on the host")->required();
    auto* file_rm = file_cmd->add_subcommand("rm", "delete a file or an empty folder");
    file_rm->add_option("host", file_host, "host")->required();
    file_rm->add_option("path", remote_path, "path on the host")->required();
    auto* file_ls = file_cmd->add_subcommand("ls", "list a folder or a wildcard pattern");
    file_ls->add_option("host", file_host, "host")->required();
    file_ls->add_option("path", remote_path, "path on the host")->required();
    // Every file command gets its own --connect option, but all of them fill the same `connect`
    // string, which is handed to connect_as before the file operation.
    for (auto* sub : {file_put, file_rm, file_ls, file_mkdir}) {
        sub->add_option("--connect", connect, "USER:PASSWORD for a host that demands credentials");
    }

    // reg
    auto* reg_cmd = app.add_subcommand("reg", "registry commands like reg.exe, on a host");
    // One RegRequest serves all three reg commands. The same `force` field means "overwrite" for
    // add and "no confirmation" for delete.
    RegRequest reg_request;
    auto* reg_add_cmd = reg_cmd->add_subcommand("add", "add a key or a value");
    reg_options(*reg_add_cmd, reg_request, true);
    reg_add_cmd->add_flag("-f,--f", reg_request.force, "overwrite an existing value (/f)")->ignore_case();
    auto* reg_delete_cmd = reg_cmd->add_subcommand("delete", "delete a key tree or values");
    reg_options(*reg_delete_cmd, reg_request, false);
    reg_delete_cmd->add_flag("--va", reg_request.all_values, "all values of the key (/va)")->ignore_case();
    reg_delete_cmd->add_flag("-f,--f", reg_request.force, "no confirmation (/f)")->ignore_case();
    auto* reg_query_cmd = reg_cmd->add_subcommand("query", "show a key");
    reg_options(*reg_query_cmd, reg_request, false);
    reg_query_cmd->add_flag("-s,--s", reg_request.recursive, "all sub-keys (/s)")->ignore_case();

    // service
    auto* service_cmd = app.add_subcommand("service", "add or show services");
    NewService new_service;
    auto* service_add = service_cmd->add_subcommand("add", "add a service to a host");
    service_add->add_option("host", new_service.host, "host")->required();
    service_add->add_option("name", new_service.name, "service name")->required();
    service_add->add_option("--binary", new_service.binary, "command line of its program")->required();
    service_add->add_option("--display", new_service.display, "display name");
    service_add->add_option("--start", new_service.start, "auto|demand|disabled");
    service_add->add_option("--state", new_service.state, "running|stopped");
    service_add->add_option("--stop-ms", new_service.stop_ms, "how long a stop takes");
    service_add->add_option("--depends", new_service.depends, "services it depends on, A,B");
    std::string service_host, service_name;
    auto* service_show = service_cmd->add_subcommand("show", "show one service or all of a host");
    service_show->add_option("host", service_host, "host")->required();
    service_show->add_option("name", service_name, "service");

    // process
    auto* process_cmd = app.add_subcommand("process", "start, end or list processes");
    NewProcess new_process;
    auto* process_add = process_cmd->add_subcommand("add", "start a process on a host");
    process_add->add_option("host", new_process.host, "host")->required();
    process_add->add_option("name", new_process.name, "process name, like app.exe")->required();
    process_add->add_option("--path", new_process.path, "its image, like C:\\x\\app.exe")->required();
    process_add->add_option("--user", new_process.user, "owner, USER or DOMAIN\\USER (default SYSTEM)");
    process_add->add_option("--refuse", new_process.refuse, "Terminate result instead of ending");
    std::string process_host, process_which;
    auto* process_list = process_cmd->add_subcommand("list", "list a host's processes");
    process_list->add_option("host", process_host, "host")->required();
    auto* process_rm = process_cmd->add_subcommand("rm", "end a process on a host");
    process_rm->add_option("host", process_host, "host")->required();
    process_rm->add_option("process", process_which, "its pid, or a name (every process of that name)")->required();

    // user
    auto* user_cmd = app.add_subcommand("user", "log users on and off");
    std::string user_host, user_name, user_domain, user_sid;
    auto* user_logon = user_cmd->add_subcommand("logon", "log a user on");
    user_logon->add_option("host", user_host, "host")->required();
    user_logon->add_option("user", user_name, "user name")->required();
    user_logon->add_option("--domain", user_domain, "domain of the account (default: the host's)");
    user_logon->add_option("--sid", user_sid, "the account's SID (S-1-5-21-...); its profile and hive are reused");
    auto* user_logoff = user_cmd->add_subcommand("logoff", "log the user off");
    user_logoff->add_option("host", user_host, "host")->required();

    // CLI11 signals --help with a ParseError whose exit code is 0, and app.exit prints the help
    // text for it. Every other parse error becomes one error line ending in "(see --help)" and
    // exits with CLI11's own code.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return app.exit(e); // --help
        }
        std::cerr << kTool << ": error: " << e.what() << " (see --help)\n";
        return e.get_exit_code();
    }

    // A command group without its command, or no command at all, is answered in one line too.
    if (app.get_subcommands().empty()) {
        return report(Status::failure("no command given (see --help)"));
    }
    // A group counts as incomplete when it was parsed with no child parsed. get_subcommands({})
    // with an empty filter lists every defined child, which names the choices: "reg" alone gives
    // "\"reg\" needs a command: add, delete, query". Generate is absent from the list because it
    // has no children.
    for (auto* group : {host_cmd, file_cmd, reg_cmd, service_cmd, process_cmd, user_cmd}) {
        if (group->parsed() && group->get_subcommands().empty()) {
            std::string names;
            for (const auto* sub : group->get_subcommands({})) {
                names += (names.empty() ? "" : ", ") + sub->get_name();
            }
            return report(Status::failure("\"" + group->get_name() + "\" needs a command: " + names));
        }
    }

    auto& out = std::cout;
    // Checked first because it opens no lab session; every command after it goes through with_lab.
    if (generate_cmd->parsed()) {
        return run_generate(generate_args);
    }
    if (host_add->parsed()) {
        return with_lab(lab_dir, [&](LabSession& s) { return add_host(s, new_host, out); });
    }
    if (host_set->parsed()) {
        return with_lab(lab_dir, [&](LabSession& s) { return set_host(s, host_name, changes, out); });
    }
    if (host_show->parsed()) {
        return with_lab(lab_dir, [&](LabSession& s) { return show_host(s, host_name, out); });
    }
    if (host_import->parsed()) {
        return with_lab(lab_dir, [&](LabSession& s) { return import_host(s, import_request, out); });
    }
    if (host_list->parsed()) {
        return with_lab(lab_dir, [&](LabSession& s) { return list_hosts(s, out); });
    }
    // The credentials from --connect are set up first, and a failure there stops the command
    // before any file is touched. Listing is the fallback at the end because it is the only file
    // command left once put, mkdir and rm are ruled out.
    if (file_put->parsed() || file_rm->parsed() || file_ls->parsed() || file_mkdir->parsed()) {
        return with_lab(lab_dir, [&](LabSession& s) {
            if (auto status = connect_as(s, file_host, connect); !status) {
                return status;
            }
            if (file_put->parsed()) {
                return put_file(s, file_host, local_file, remote_path, out, recursive);
            }
            if (file_mkdir->parsed()) {
                return make_folder(s, file_host, remote_path, out);
            }
            if (file_rm->parsed()) {
                return remove_file(s, file_host, remote_path, out);
            }
            return list_files(s, file_host, remote_path, out);
        });
    }
    if (reg_add_cmd->parsed()) {
        return with_lab(lab_dir, [&](LabSession& s) { return reg_add(s, reg_request, out); });
    }
    if (reg_delete_cmd->parsed()) {
        return with_lab(lab_dir, [&](LabSession& s) { return reg_delete(s, reg_request, out); });
    }
    if (reg_query_cmd->parsed()) {
        return with_lab(lab_dir, [&](LabSession& s) { return reg_query(s, reg_request, out); });
    }
    if (service_add->parsed()) {
        return with_lab(lab_dir, [&](LabSession& s) { return add_service(s, new_service, out); });
    }
    if (service_show->parsed()) {
        return with_lab(lab_dir, [&](LabSession& s) { return show_services(s, service_host, service_name, out); });
    }
    if (process_add->parsed()) {
        return with_lab(lab_dir, [&](LabSession& s) { return add_process(s, new_process, out); });
    }
    if (process_rm->parsed()) {
        return with_lab(lab_dir, [&](LabSession& s) { return remove_process(s, process_host, process_which, out); });
    }
    if (process_list->parsed()) {
        return with_lab(lab_dir, [&](LabSession& s) { return list_processes(s, process_host, out); });
    }
    if (user_logon->parsed()) {
        return with_lab(lab_dir,
                        [&](LabSession& s) { return logon(s, user_host, user_name, user_domain, out, user_sid); });
    }
    if (user_logoff->parsed()) {
        return with_lab(lab_dir, [&](LabSession& s) { return logoff(s, user_host, out); });
    }
    // Reached only when a command was parsed but none of the checks above matched it; it is
    // reported like a missing command.
    return report(Status::failure("no command given"));
}
