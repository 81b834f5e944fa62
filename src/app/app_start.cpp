#include "app/app_start.h"

#include "startup/program_store.h"
#include "startup/setup.h"

namespace tarvolo::app {

MessageRequest failed_to_open_database_message()
{
    return {"Failed to open one or more databases\rPlease contact your Tarvolo administrator for help.\r\r"
            "Reference Code: 1869",
            "Failed To Open Database", IconKind::Error, 5, false};
}

MessageRequest failed_to_read_settings_message()
{
    return {startup::failed_to_read_settings_text(), "Failed To Read Settings", IconKind::Error, 3, false};
}

std::unique_ptr<store::TThreadsDatabaseDM> open_store(const std::filesystem::path& folder, DialogPresenter& dialogs,
                                                      const settings::Secret& password)
{
    startup::ProgramStore opened = startup::open_program_store(folder, password);
    if (!opened.opened) {
        dialogs.message(failed_to_open_database_message());
    }
    return std::move(opened.store);
}

} // namespace tarvolo::app
