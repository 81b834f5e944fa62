#pragma once
// What the scan wizards and their companion windows work with: the store, the settings, the
// message dialogs, and seams for name look-ups, the domain search (browse list and directory), ping, the import file
// dialog and the main window's reactions. Empty seams use the port and the real dialogs; tests answer them. The main
// window fills one context and keeps it for as long as its windows live.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/message_dialog.h"
#include "dispatch/domain_fetch.h"
#include "dispatch/machine_queue.h"
#include "settings/settings.h"
#include "store/threads_database.h"

class QWidget;

namespace tarvolo::app {

// "NORMAL" shows a queue window's "Scan Now" button; "CMDLINE" hides it, so that the window only
// fills the queue.
enum class WizardMode
{
    Normal,
    CmdLine,
};

struct WizardContext
{
    store::TThreadsDatabaseDM& store;
    settings::Settings& settings;
    DialogPresenter& dialogs;
    dispatch::ForwardResolver forward{};
    dispatch::ReverseResolver reverse{};
    std::shared_ptr<dispatch::DomainSource> domains{};
    dispatch::Pinger ping{};
    // The import page's file dialog; nullopt when cancelled.
    std::function<std::optional<std::filesystem::path>(QWidget* parent)> choose_import_file{};
    // After a window changed the queue: the main window refreshes its controls and results pager.
    std::function<void()> queue_changed{};
    // "Check Connection Status" of the queue grids; without it the item stays disabled.
    std::function<void(QWidget* parent)> check_connection{};
};

// The seams with the port's defaults in place of empty ones.
dispatch::ForwardResolver forward_resolver(const WizardContext& context);
dispatch::ReverseResolver reverse_resolver(const WizardContext& context);
dispatch::Pinger pinger(const WizardContext& context);
std::shared_ptr<dispatch::DomainSource> domain_source(const WizardContext& context);
std::optional<std::filesystem::path> choose_import_file(const WizardContext& context, QWidget* parent);
void notify_queue_changed(const WizardContext& context);

} // namespace tarvolo::app
