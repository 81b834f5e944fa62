#include "cli/settings_file.h"

#include <memory>
#include <ostream>
#include <system_error>
#include <vector>

#include "platform/lab/hive.h"
#include "platform/lab/lab_platform.h"
#include "settings/settings_io.h"

namespace tarvolo::cli {

bool load_settings_file(const std::filesystem::path& file, const settings::SecretBox& box, settings::Options& out,
                        std::ostream& err)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        err << "error: settings file " << file.string() << ": no such file\n";
        return false;
    }
    // Parsed once up front for the sake of its diagnostics: the registry would only say "unreadable".
    platform::lab::Hive parsed("HKEY_CURRENT_USER");
    std::vector<platform::lab::Diagnostic> diags;
    if (!platform::lab::Hive::load(file, parsed, diags)) {
        for (const auto& d : diags) {
            err << "error: " << d.text() << "\n";
        }
        if (diags.empty()) {
            err << "error: settings file " << file.string() << " cannot be read\n";
        }
        return false;
    }
    // A registry of the console user alone: no network, only this file as HKEY_CURRENT_USER.
    platform::lab::LabOptions options;
    options.apply_latency = false;
    options.hkcu_file = file;
    auto model = std::make_shared<platform::lab::LabModel>(file.parent_path(), std::move(options),
                                                           platform::lab::NetworkConfig{});
    platform::lab::LabPlatform registry_only(model);
    settings::Options loaded;
    const settings::LoadReport report = settings::load_options(registry_only.registry(), box, loaded);
    for (const auto& d : report.diagnostics) {
        err << "warning: " << file.string() << ": " << d.value << ": " << d.text << "\n";
    }
    if (!report.product_key_found) {
        err << "warning: " << file.string() << " holds no HKEY_CURRENT_USER\\" << settings::kProductKey
            << "; every option keeps its default\n";
    }
    out = std::move(loaded);
    return true;
}

} // namespace tarvolo::cli
