/*
 * Turns page captions into PNG file names and takes one picture of the settings window per page
 * into a folder. Each page is selected through TMachineSetting::show_page before the whole window
 * is grabbed. A hidden window is shown only for the grabbing and hidden again afterwards.
 */
#include "app/settings/settings_screens.h"

#include <QApplication>
#include <QPixmap>
#include <system_error>

#include "app/settings/settings_window.h"
#include "platform/text.h"

namespace tarvolo::app {

std::string settings_page_file_name(const std::string& caption)
{
    std::string name = "settings-";
    bool gap = false;
    for (const char c : platform::to_lower(caption)) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!keep) {
            gap = true;
            continue;
        }
        // A run of dropped characters becomes one dash, and no dash is ever added right after the
        // "settings-" prefix. For example, "Email Settings!" gives "settings-email-settings.png",
        // because the trailing "!" only sets gap and no letter follows it.
        if (gap && name.back() != '-') {
            name += '-';
        }
        gap = false;
        name += c;
    }
    return name + ".png";
}

PageGrabs grab_settings_pages(TMachineSetting& window, const std::filesystem::path& folder)
{
    PageGrabs grabs;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        grabs.error = "cannot create " + folder.string() + ": " + ec.message();
        return grabs;
    }
    const bool was_visible = window.isVisible();
    if (!was_visible) {
        window.show();
    }
    for (const QString& caption : window.page_captions()) {
        window.show_page(caption);
        // Runs pending events so the newly selected page is laid out before the window is grabbed.
        QApplication::processEvents();
        const std::filesystem::path file = folder / settings_page_file_name(caption.toStdString());
        if (!window.grab().save(QString::fromStdString(file.string()), "PNG")) {
            grabs.error = "cannot write " + file.string();
            // Stops at the first failed write, and the files written before it stay listed in
            // files.
            break;
        }
        grabs.files.push_back(file);
    }
    if (!was_visible) {
        window.hide();
    }
    return grabs;
}

} // namespace tarvolo::app
