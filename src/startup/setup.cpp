#include "startup/setup.h"

#include <system_error>

#include "settings/secret_box.h"
#include "startup/console_hive.h"

namespace tarvolo::startup {

FrontEndSetup set_up(const SetupOptions& options)
{
    FrontEndSetup setup;
    setup.hive_file = options.hive_file.empty() ? console_hive_file() : options.hive_file;
    std::error_code ec;
    if (!options.create_hive && !std::filesystem::is_regular_file(setup.hive_file, ec)) {
        setup.error = "settings file " + setup.hive_file.string() + ": no such file";
        return setup;
    }
    if (const std::string error = prepare_console_hive(setup.hive_file, options.private_hive); !error.empty()) {
        setup.error = error;
        return setup;
    }
    auto box = settings::SecretBox::open(options.key_file.empty() ? settings::SecretBox::default_key_file()
                                                                  : options.key_file);
    if (!box.box) {
        setup.error = "the key for the program's secrets cannot be used: " + box.error;
        return setup;
    }

    platform::lab::LabOptions lab_options;
    lab_options.apply_latency = options.apply_latency;
    lab_options.external_check_ms = options.external_check_ms;
    lab_options.hkcu_file = setup.hive_file;
    if (options.lab) {
        std::vector<platform::lab::Diagnostic> diags;
        setup.platform = platform::lab::open_lab(*options.lab, lab_options, diags);
        for (const auto& d : diags) {
            setup.warnings.push_back(d.text());
        }
        if (!setup.platform) {
            setup.lab_error = "the lab in " + options.lab->string() + " cannot be opened";
        }
        setup.with_lab = setup.platform != nullptr;
    }
    if (!setup.platform) {
        // No network at all: the console user's registry is all this platform knows.
        auto model = std::make_shared<platform::lab::LabModel>(setup.hive_file.parent_path(), std::move(lab_options),
                                                               platform::lab::NetworkConfig{});
        setup.platform = std::make_shared<platform::lab::LabPlatform>(std::move(model));
    }

    setup.settings = std::make_unique<settings::Settings>(*box.box);
    setup.settings_report = setup.settings->load(setup.platform->registry());
    if (!setup.settings_report.product_key_found) {
        for (auto& problem : hive_file_problems(setup.hive_file)) {
            setup.warnings.push_back(std::move(problem));
        }
    }
    return setup;
}

std::string failed_to_read_settings_text()
{
    return "Unable to read settings from Registry\rHKEY_CURRENT_USER\\Software\\Tarvolo 4\\Settings\\\r";
}

bool settings_load_failed(const settings::LoadReport& report)
{
    return !report.diagnostics.empty();
}

} // namespace tarvolo::startup
