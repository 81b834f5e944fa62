#pragma once
// Pictures of the settings window for the documentation: one PNG per page (every sub-page on its
// own), each taken with that page brought forward and named after it
// ("settings-email-settings.png").

#include <filesystem>
#include <string>
#include <vector>

namespace tarvolo::app {

class TMachineSetting;

struct PageGrabs
{
    std::vector<std::filesystem::path> files; // written, in page order
    std::string error;                        // the first failure; the pages before it are written
    bool ok() const { return error.empty(); }
};

// Creates `folder` when missing. Shows the window while it takes the pictures when it was hidden.
PageGrabs grab_settings_pages(TMachineSetting& window, const std::filesystem::path& folder);

// "settings-" + the caption in lower case, words joined by "-", + ".png".
std::string settings_page_file_name(const std::string& caption);

} // namespace tarvolo::app
