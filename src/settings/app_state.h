#pragma once
// Small program states kept beside the options below HKEY_CURRENT_USER\Software\Tarvolo 4:
// the clean-exit flag (ApplicationClosedOK), whether the database notice shows
// (ShowDatabaseNotice), and the remembered answers of suppressible message boxes ("Dialogs").
// All values are 32-bit numbers. Registry failures never throw; each function says what a
// failure means.

#include <string_view>

#include "platform/registry.h"

namespace tarvolo::settings {

// Reads and resets the clean-exit flag: true on a first run (no value) and after a clean exit
// (the value was 1); either way it is set to 0 now that the program runs. False when the key
// cannot be opened, for any other value and on any registry error: the last run did not end
// cleanly.
bool WasApplicationClosedOK(platform::Registry& registry);
// Sets the clean-exit flag to 1, creating the key. False on a registry error.
bool WriteApplicationExitState(platform::Registry& registry);

// Whether the database notice shows at start: creates the Settings key, writes 1 when the value
// is missing, and answers whether it is non-zero. Any registry error answers false.
bool ShowDatabaseNotice(platform::Registry& registry);
// Written when the notice closes: 0 when "do not show again" was ticked, else 1.
bool SetShowDatabaseNotice(platform::Registry& registry, bool show);
// Deletes ShowDatabaseNotice so the notice shows again; false on a registry error.
bool ResetDatabaseNoticeState(platform::Registry& registry);

// A suppressible box shows unless its title's value under "Dialogs" is 0; errors show it.
bool DialogIsShown(platform::Registry& registry, std::string_view title);
// Closing a box with a button: 0 when "do not show again" was ticked, else 1. Errors ignored.
void RememberDialogChoice(platform::Registry& registry, std::string_view title, bool do_not_show_again);
// Deletes the "Dialogs" subkey and ShowDatabaseNotice: every box and the notice show again.
// True when both are gone afterwards.
bool ResetDialogsState(platform::Registry& registry);

} // namespace tarvolo::settings
