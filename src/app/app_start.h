#pragma once
// What the console shows while it starts: the store of the program folder with its "Failed To
// Open Database" message, and the "Failed To Read Settings" message. The folders, the lab, the
// console user's registry and the options come from startup/ as tarvolo-cli gets them.

#include <filesystem>
#include <memory>

#include "app/message_dialog.h"
#include "settings/options.h"
#include "store/threads_database.h"

namespace tarvolo::app {

// Opens the store of `folder` (see startup/program_store.h). When opening fails the message
// dialog says so; the store object exists either way.
std::unique_ptr<store::TThreadsDatabaseDM>
open_store(const std::filesystem::path& folder, DialogPresenter& dialogs,
           const settings::Secret& password = settings::Options::defaults().DatabasePassword);

// The "Failed To Open Database" message.
MessageRequest failed_to_open_database_message();
// The "Failed To Read Settings" message: stored values that could not be used.
MessageRequest failed_to_read_settings_message();

} // namespace tarvolo::app
