#include "cli/regfile_command.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "orv/last_error.h"
#include "orv/regfile_builder.h"
#include "orv/regfile_writer.h"
#include "orv/registry_names.h"
#include "platform/lab/lab_platform.h"

namespace tarvolo::cli {

namespace {

struct RegfileOptions
{
    std::string lab;
    std::string host;
    std::string key;
    std::string file;
    std::string sid;
    std::string value;
    bool has_value = false;
};

// Opens the lab and installs it as the program-wide platform; nullptr (reported) when it fails.
std::shared_ptr<platform::lab::LabPlatform> open_lab(const std::string& dir)
{
    std::vector<platform::lab::Diagnostic> diags;
    auto lab = platform::lab::open_lab(dir, platform::lab::LabOptions{}, diags);
    for (const auto& d : diags) {
        std::cerr << d.text() << "\n";
    }
    if (!lab) {
        std::cerr << "error: the lab in " << dir << " cannot be opened\n";
    }
    return lab;
}

int run_export(const RegfileOptions& options)
{
    const auto slash = options.key.find('\\');
    const auto root = orv::OrvGetRootKeyVal(options.key.substr(0, slash));
    // A root alone ("HKLM") exports the whole root, as Windows' editor does.
    if (!root || (slash != std::string::npos && slash + 1 == options.key.size()) ||
        (slash == std::string::npos && options.has_value)) {
        std::cerr << "error: KEY must be a root, or a root and a path, like HKLM\\SOFTWARE\\Vendor (got \""
                  << options.key << "\")\n";
        return 2;
    }
    const auto lab = open_lab(options.lab);
    if (!lab) {
        return 2;
    }
    const platform::ScopedPlatform installed(lab);
    const std::string path = slash == std::string::npos ? std::string() : options.key.substr(slash + 1);
    const bool ok =
        options.has_value
            ? orv::OrvExportValueToRegFile(options.host, *root, path, options.sid, options.file, options.value)
            : orv::OrvExportToRegFile(options.host, *root, path, true, options.sid, options.file);
    if (!ok) {
        std::cerr << orv::OrvGetLastErrorText() << "\n";
        return 1;
    }
    return 0;
}

int run_import(const RegfileOptions& options)
{
    const auto lab = open_lab(options.lab);
    if (!lab) {
        return 2;
    }
    const platform::ScopedPlatform installed(lab);
    std::vector<std::string> errors;
    const bool ok = orv::OrvImportRegFile(options.host, options.file, errors, options.sid);
    for (const auto& error : errors) {
        std::cerr << error << "\n";
    }
    return ok ? 0 : 1;
}

} // namespace

void add_regfile_command(CLI::App& app, int& exit_code)
{
    auto options = std::make_shared<RegfileOptions>();
    CLI::App* regfile = app.add_subcommand("regfile", "Registration files of a lab host's registry");
    regfile->require_subcommand(1);

    CLI::App* out = regfile->add_subcommand("export", "Write a key (with its sub-keys) or one value to a file");
    out->add_option("--lab", options->lab, "The lab folder")->required();
    out->add_option("--host", options->host, "The computer")->required();
    out->add_option("KEY", options->key, "Root and key path, e.g. HKLM\\SOFTWARE\\Vendor, or a root alone (HKLM)")
        ->required();
    out->add_option("FILE", options->file, "The registration file to write")->required();
    out->add_option("--sid", options->sid, "Read HKEY_CURRENT_USER as HKEY_USERS\\SID");
    CLI::Option* value = out->add_option("--value", options->value, "Export only this value (\"\" is the default)");
    out->callback([options, value, &exit_code] {
        options->has_value = value->count() > 0;
        exit_code = run_export(*options);
    });

    CLI::App* in = regfile->add_subcommand("import", "Apply a registration file to a host's registry");
    in->add_option("--lab", options->lab, "The lab folder")->required();
    in->add_option("--host", options->host, "The computer")->required();
    in->add_option("FILE", options->file, "The registration file to apply")->required();
    in->add_option("--sid", options->sid, "Write HKEY_CURRENT_USER as HKEY_USERS\\SID");
    in->callback([options, &exit_code] { exit_code = run_import(*options); });
}

} // namespace tarvolo::cli
