#pragma once
// TMachineSetting: the "Settings" window. It shows every option of the Settings subkey on its
// pages (each control named after its option), keeps the shield-product rules on the page
// "Shield Products", sends the test e-mail through a hook, and offers the reset of the
// remembered message-box answers. "OK" puts the options into the program's Settings at once and
// writes them to the registry; "Cancel" (or Escape) puts the controls back as they were shown.
// Made once; each showing loads the current options again.

#include <QDialog>
#include <QStringList>
#include <functional>

#include "app/message_dialog.h"
#include "platform/registry.h"
#include "settings/options.h"
#include "settings/settings.h"
#include "store/threads_database.h"

class QPushButton;
class QTabWidget;

namespace tarvolo::app {

class ControlRules;
class ShieldProductsPage;

struct SettingsWindowContext
{
    settings::Settings& settings;
    // HKEY_CURRENT_USER of the console's user; nullptr: OK changes the options of this run only.
    platform::Registry* registry = nullptr;
    // Holds the shield-product rules; nullptr: the page "Shield Products" stays empty.
    store::TThreadsDatabaseDM* store = nullptr;
    DialogPresenter& dialogs;
    // "Test Email": sends one test message with the options as the window shows them.
    std::function<void(const settings::Options&)> send_test_mail{};
    // After OK wrote the options (the main window takes MaxScan and the grids' look from them).
    std::function<void(const settings::Options&)> applied{};
    // After each change of the shield-product rules.
    std::function<void()> shield_rules_changed{};
};

class TMachineSetting final : public QDialog
{
    Q_OBJECT

public:
    explicit TMachineSetting(SettingsWindowContext context, QWidget* parent = nullptr);

    // Fills every control from `options` and remembers them for "Cancel"; OK is disabled until
    // something changes.
    void load_from(const settings::Options& options);
    // The current options with every value the window edits taken from its controls.
    settings::Options options_from_controls() const;

    // Selects a page or sub-page by its caption ("Email Settings"); false when there is none.
    bool show_page(const QString& caption);
    // The caption of every page that has no sub-pages, in the order of the tabs.
    QStringList page_captions() const;

    // "&Reset Dialogs State": asks, and on "Yes" lets every remembered message box and the
    // database notice show again. False when declined or the registry refused.
    bool reset_dialogs_state();
    // "Test Email".
    void send_test_email();

    // "OK".
    void accept() override;
    // "Cancel", Escape and closing.
    void reject() override;
    // Every closing: the next opening starts on the first page again.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build_window();
    void watch_changes();
    void mark_changed();
    void focus_control(const char* name);

    SettingsWindowContext m_context;
    settings::Options m_remembered;
    QTabWidget* m_pages = nullptr;
    ShieldProductsPage* m_shield = nullptr;
    ControlRules* m_rules = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_loading = false;
};

} // namespace tarvolo::app
