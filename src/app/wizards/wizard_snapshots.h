#pragma once
// Pictures of the scan wizard windows (and their companion windows) as PNG files, for checking
// captions and grids by eye and for the documentation. The windows are made afresh, filled with
// what the store and the network offer, and grabbed without being shown.

#include <filesystem>
#include <string>
#include <vector>

#include "app/wizards/wizard_context.h"

namespace tarvolo::app {

struct SnapshotResult
{
    std::vector<std::filesystem::path> written;
    std::vector<std::string> failures; // "<file>: why"
};

// One "<class name>.png" per window in `folder` (created when missing).
SnapshotResult grab_wizard_windows(WizardContext& context, const std::filesystem::path& folder);

} // namespace tarvolo::app
