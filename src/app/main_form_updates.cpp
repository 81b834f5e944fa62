// The main window's side of signature and program updates: the "Signature Updates" page, the
// "&Download Updates" menu, the two connection-settings windows and the program-version check.

#include <QMenu>
#include <QTabWidget>

#include "app/help.h"
#include "app/main_form.h"
#include "app/updates/signature_updates_page.h"
#include "app/updates/update_windows.h"
#include "dispatch/status_texts.h"
#include "engine/script_lint.h"
#include "settings/settings_io.h"
#include "startup/program_paths.h"
#include "updates/app_update.h"

namespace tarvolo::app {

namespace {

// With no built-in definitions path the result is an empty path. That empty path is then what the
// updates page and the trusted-key lookup receive.
std::filesystem::path data_folder()
{
    const auto builtin = startup::builtin_definitions(); // <data>/definitions/builtin.json
    return builtin.empty() ? std::filesystem::path{} : builtin.parent_path().parent_path();
}

} // namespace

// The page reaches the form only through its context callbacks: one asks whether the network clean
// thread is active, one opens the signature connection settings. LockControls is called with false
// when an update starts and with true when it ends. The status bar is cleared at the end.
void TMainForm::build_updates_page()
{
    SignatureUpdatesContext context{m_context.store,
                                    m_context.settings,
                                    *m_dialogs,
                                    data_folder(),
                                    [this] { return GetNetworkCleanThreadActive(); },
                                    [this] { signature_connection_settings(); },
                                    m_context.windows.run_modal};
    m_updates = new SignatureUpdatesPage(std::move(context), m_pager);
    m_pager->addTab(m_updates, tr("Signature Updates"));
    set_help_topic(m_updates, "signature-updates.html");
    connect(m_updates, &SignatureUpdatesPage::update_started, this, [this] { LockControls(false); });
    connect(m_updates, &SignatureUpdatesPage::status_text, this,
            [this](const QString& text) { set_main_status(text.toStdString()); });
    connect(m_updates, &SignatureUpdatesPage::update_ended, this, [this] {
        set_main_status({});
        write_start_texts(); // the new counts of signatures and definitions
        LockControls(true);
    });
}

// Each action gets a fixed object name, so it can be found by name whatever its translated text
// is.
void TMainForm::build_updates_menu(QMenu& menu)
{
    menu.addAction(tr("&Download Latest Malware Signatures"), this, &TMainForm::check_signature_updates)
        ->setObjectName(QStringLiteral("mmnDownloadSignatures"));
    menu.addAction(tr("Connection Settings for &Signature Updates"), this, &TMainForm::signature_connection_settings)
        ->setObjectName(QStringLiteral("mmnSignatureConnection"));
    menu.addSeparator();
    menu.addAction(tr("&Check For Application Updates - Current Version 4.10.35.110"), this,
                   &TMainForm::check_application_updates)
        ->setObjectName(QStringLiteral("mmnCheckApplicationUpdates"));
    menu.addAction(tr("Connection Settings for &Application Updates"), this,
                   &TMainForm::application_connection_settings)
        ->setObjectName(QStringLiteral("mmnApplicationConnection"));
}

// Does nothing while the network clean thread is active. Otherwise the updates tab is brought to
// the front before the check starts, so its progress is in view.
void TMainForm::check_signature_updates()
{
    if (GetNetworkCleanThreadActive()) {
        return;
    }
    m_pager->setCurrentWidget(m_updates);
    m_updates->check_updates();
}

namespace {

// Writes the options; the message names the key that could not be written.
void save_options(settings::Settings& settings, platform::Registry* registry, DialogPresenter& dialogs,
                  std::string_view subkey)
{
    // With no registry, nothing is saved and no message appears. A failed save shows the full key
    // path under HKEY_CURRENT_USER, ending in the given subkey.
    if (registry == nullptr) {
        return;
    }
    if (!settings.save(*registry).ok()) {
        dialogs.message(
            {"Error writing to Registry\r\rHKEY_CURRENT_USER\\Software\\Tarvolo 4\\" + std::string(subkey) + "\r",
             "Error Writing To Registry", IconKind::Error, 4, false});
    }
}

} // namespace

// The window edits a copy taken from the settings snapshot, so cancelling changes nothing.
// Accepted values go into the settings first and are saved after, so the save writes the new
// values.
void TMainForm::signature_connection_settings()
{
    TMachineSignatureUpdateSettings window(m_context.settings.snapshot().SignatureUpdatesSettings, *m_dialogs, this);
    if (run_modal(window) != QDialog::Accepted) {
        return;
    }
    const auto values = window.values();
    m_context.settings.update([&](settings::Options& options) { options.SignatureUpdatesSettings = values; });
    save_options(m_context.settings, m_context.registry, *m_dialogs, settings::kSignatureUpdatesSubkey);
}

// Same steps as the signature settings, for LiveUpdateSettings and their own subkey. This window
// is given no dialog presenter.
void TMainForm::application_connection_settings()
{
    TMachineLiveUpdate window(m_context.settings.snapshot().LiveUpdateSettings, this);
    if (run_modal(window) != QDialog::Accepted) {
        return;
    }
    const auto values = window.values();
    m_context.settings.update([&](settings::Options& options) { options.LiveUpdateSettings = values; });
    save_options(m_context.settings, m_context.registry, *m_dialogs, settings::kLiveUpdateSubkey);
}

// Builds the update context from the program folder, a connection made from the stored options,
// and the trusted keys of the data folder. Exactly one of three boxes follows. A non-empty error
// comes first; then "no update" when the release is not newer; otherwise the newer version and
// where to get it.
void TMainForm::check_application_updates()
{
    // Only the question is asked: nothing is downloaded or run.
    const auto options = m_context.settings.snapshot();
    updates::UpdateContext context;
    context.program_folder = m_context.program_folder;
    context.connection = updates::connection_from(options.SignatureUpdatesSettings);
    context.trusted_keys = updates::trusted_keys(data_folder(), options);
    const auto outcome = updates::check_application_update(context);
    if (!outcome.error.empty()) {
        m_dialogs->message({"Live Update Server - Unreachable\r\rFailed to connect to Live Update server\rplease try "
                            "again later.\r" +
                                outcome.error + "\r",
                            "Live Update Server Unreachable", IconKind::Error, 5, false});
    } else if (!outcome.newer) {
        m_dialogs->message({"No Update Available.\r\rCurrently you are using the latest\rversion of the the program.\r",
                            "No Update Available", IconKind::Information, 5, false});
    } else {
        m_dialogs->message({"A newer version of Tarvolo is available: " + outcome.release.version +
                                "\r\rGet it from:\r" + outcome.release.where + "\r",
                            "Live Update", IconKind::Information, 5, false});
    }
}

} // namespace tarvolo::app
