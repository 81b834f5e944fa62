/*
 * Builds each wizard and companion window in its own block, so each is destroyed before the next
 * is made, and saves a PNG of each through grab. A failure to create the folder stops before any
 * window is built. A picture that fails only adds to failures, and the remaining windows are still
 * tried. Some windows are filled first: domains fetched, the network searched, the local computer
 * named, threats filtered and ticked.
 */
#include "app/wizards/wizard_snapshots.h"

#include <QApplication>
#include <QPixmap>
#include <QTableWidget>
#include <QWidget>
#include <chrono>
#include <system_error>

#include "app/network/connection_check_window.h"
#include "app/network/connection_options_window.h"
#include "app/network/enumeration_tree.h"
#include "app/network/network_enumeration_window.h"
#include "app/wizards/alt_credentials_edit.h"
#include "app/wizards/alt_credentials_window.h"
#include "app/wizards/domain_wizard.h"
#include "app/wizards/ip_range_wizard.h"
#include "app/wizards/manual_wizard.h"
#include "app/wizards/selection_window.h"
#include "app/wizards/single_host_wizard.h"

namespace tarvolo::app {

namespace {

void grab(QWidget& window, const std::filesystem::path& folder, SnapshotResult& result)
{
    // The file is named after the object name each window sets for itself, for example
    // "TMachineScanSingleHost.png".
    const std::filesystem::path file = folder / (window.objectName().toStdString() + ".png");
    // Polishing applies the style before sizing, so the size and the picture use the styled fonts
    // and metrics.
    window.ensurePolished();
    if (!window.testAttribute(Qt::WA_Resized)) {
        window.adjustSize(); // a window without a size of its own gets the one its contents ask for
    }
    // grab renders the widget into a pixmap without showing it on screen.
    const QPixmap picture = window.grab();
    if (picture.isNull() || !picture.save(QString::fromStdString(file.string()), "PNG")) {
        result.failures.push_back(file.string() + ": the picture could not be written");
        return;
    }
    result.written.push_back(file);
}

} // namespace

SnapshotResult grab_wizard_windows(WizardContext& context, const std::filesystem::path& folder)
{
    SnapshotResult result;
    std::error_code ec;
    // The error_code overload reports a failure instead of throwing; a folder that already exists
    // is not an error.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        result.failures.push_back(folder.string() + ": " + ec.message());
        return result;
    }
    {
        TMachineAddMachinesToMachineQueue window(context);
        window.resize(900, 640);
        grab(window, folder, result);
    }
    {
        TMachineAddIPToQueue window(context);
        window.resize(900, 560);
        grab(window, folder, result);
    }
    {
        TMachineScanDomainsForMalware window(context);
        window.refetch_domains();
        grab(window, folder, result);
    }
    {
        TMachineNetworkEnumeration window(context);
        window.prepare_opening();
        // With nothing found yet and nothing queued, one search fills the tree for the picture.
        if (window.tree()->computers() == 0 && window.grid()->rows() == 0) {
            window.scan_network_now();
            // Waits at most 60 seconds, processing events in slices of up to 20 ms so that the
            // search's results reach the tree.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (window.scanning() && std::chrono::steady_clock::now() < end) {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            if (window.scanning()) {
                // On timeout the search is cancelled and events are processed until it stops, so
                // the window is never destroyed while still scanning.
                window.cancel_scan();
                while (window.scanning()) {
                    QApplication::processEvents(QEventLoop::AllEvents, 20);
                }
            }
        }
        // Expanded so the picture shows every level of the tree.
        window.tree()->expandAll();
        grab(window, folder, result);
    }
    {
        TMachineCheckConnectionStatus window(context, {});
        grab(window, folder, result);
    }
    {
        TMachineConnectionStatus window(ConnectionCheckChoice{}, {});
        grab(window, folder, result);
    }
    {
        TMachineScanSingleHost window(context);
        window.set_local_computer();
        grab(window, folder, result);
    }
    {
        TMachineAlternateCredentials window(context);
        grab(window, folder, result);
    }
    {
        TMachineAlternateCredentialsAdd window(context);
        grab(window, folder, result);
    }
    {
        TFrmSelectionThread window(context);
        // Narrowed to one kind, two of them ticked.
        window.set_filter(QStringLiteral("trojan"));
        int ticked = 0;
        for (int row = 0; row < window.rows() && ticked < 2; ++row) {
            if (!window.grid()->isRowHidden(row)) {
                // setCheckState fires itemChanged, so the window records the names and enables
                // "Scan Selected" as a real tick would.
                window.grid()->item(row, 0)->setCheckState(Qt::Checked);
                ++ticked;
            }
        }
        grab(window, folder, result);
    }
    return result;
}

} // namespace tarvolo::app
