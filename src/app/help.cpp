/*
 * Turns an F1 press into a help page opened through a UrlOpener. HelpKey's event filter catches
 * the key and picks the focused widget. help_topic walks from that widget up the parent chain and
 * takes the first helpKeyword property it finds. Failing that, it takes the topic of any window on
 * the way whose object name is in kWindowTopics, and failing that, kHelpContents. help_url then
 * splits the topic at its first '#' into a page under the help folder and a URL fragment, and
 * set_help_topic writes the same property that help_topic reads.
 */
#include "app/help.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>
#include <array>

namespace tarvolo::app {

namespace {

// Shared by set_help_topic and help_topic; renaming it on one side only makes every control's own
// topic silently ignored.
constexpr char kKeywordProperty[] = "helpKeyword";

// Lookup is by exact, case-sensitive object name and the first match wins, so several windows may
// share one page. The size in the template argument must keep up with the entries, since more
// initializers than it fails to compile.
constexpr std::array<WindowTopic, 60> kWindowTopics = {{
    {"TMainForm", "main-window.html"},
    {"TMachineSetting", "settings.html"},
    {"TMachineAddEditShieldProductsScanCriteria", "settings.html#shield-products"},
    {"TMachineAlternateCredentials", "alternate-credentials.html"},
    {"TMachineAlternateCredentialsAdd", "alternate-credentials.html#add"},
    {"TMachineAddMachinesToMachineQueue", "scan-wizards.html#manual"},
    {"TMachineAddIPToQueue", "scan-wizards.html#ip-range"},
    {"TMachineScanDomainsForMalware", "scan-wizards.html#domain"},
    {"TMachineScanSingleHost", "scan-wizards.html#single-host"},
    {"TMachineNetworkEnumeration", "scan-wizards.html#automatic"},
    {"TMachineFetchLocationsWait", "scan-wizards.html#domain"},
    {"TMachineCheckConnectionStatus", "scan-wizards.html#connection-check"},
    {"TMachineConnectionStatus", "scan-wizards.html#connection-check"},
    {"TFrmSelectionThread", "scan-wizards.html#selected-signatures"},
    {"TMachineDetailedInfo", "results.html#details"},
    {"TMachineDetailedInfoCustomQuery", "results.html#details"},
    {"TMachineDisplayDetectedInfections", "current-detections.html"},
    {"TMachineSendMailLogFrm", "result-mail.html"},
    {"TFrmVariables", "script-variables.html"},
    {"TFrmCustomDialogMsg", "messages.html"},
    {"TFrmCustomDialogMsgYesNo", "messages.html"},
    {"TMachineReportFalsePositive", "feedback.html#false-positive"},
    {"TParticipateViaFTP", "feedback.html#participate"},
    {"TMachineReportContentNewFeature", "feedback.html#suggestion"},
    {"TMachineReportContentReportAProblem", "feedback.html#problem"},
    {"TMachineCommandLine", "command-line.html"},
    {"TMachineRestoreFromQuarantine", "removal-scripts.html#restore"},
    {"TMachineHistory", "results.html#history"},
    {"TMachineCommandLineInfo", "command-line.html#schedule"},
    {"TMachineLoadSaveMachineQueue", "command-line.html#queues"},
    {"TMachineStatisticsDetails", "results.html#statistics"},
    {"TMachineExcludedMalware", "results.html#exclusions"},
    {"TMachineFailedPC", "results.html#failed"},
    {"TMachineFailedTasks", "results.html#failed"},
    {"TMachineSignatureUpdateSettings", "signature-updates.html#connection"},
    {"TMachineLiveUpdate", "signature-updates.html#live-update"},
    {"TMachineDefinitionsFromSignatureUpdate", "signature-updates.html#view"},
    {"TMachineScanFromSignatureUpdates", "signature-updates.html#scan"},
    {"TMachineCustomDatabaseThreads", "custom-signatures.html"},
    {"TMachineCustomDatabaseAddActions", "custom-signatures.html#actions"},
    {"TMachineCustomDatabaseAddFileExist", "custom-signatures.html#forms"},
    {"TMachineCustomDatabaseAddFileVersionExist", "custom-signatures.html#forms"},
    {"TMachineCustomDatabaseAddFileMD5Exist", "custom-signatures.html#forms"},
    {"TMachineCustomDatabaseAddDirectoryExist", "custom-signatures.html#forms"},
    {"TMachineCustomDatabaseAddRegistryKeyExist", "custom-signatures.html#forms"},
    {"TMachineCustomDatabaseAddRegistryValueExist", "custom-signatures.html#forms"},
    {"TMachineCustomDatabaseAddRegistryValuDataExist", "custom-signatures.html#forms"},
    {"TMachineCustomDatabaseAddAppInUninstallExist", "custom-signatures.html#forms"},
    {"TMachineCustomScanning", "custom-scanning.html"},
    {"TMachineCustomScanningAddEditService", "custom-scanning.html#rules"},
    {"TMachineCustomScanningAddEditRegistry", "custom-scanning.html#rules"},
    {"TMachineCustomScanningAddEditFile", "custom-scanning.html#rules"},
    {"TMachineDatabaseNotice", "database.html#notice"},
    {"TMachineRepairTables", "database.html#repair"},
    {"TMachineEmptyTables", "database.html#repair"},
    {"TMachineRunSQLQuery", "database.html#search"},
    {"TMachineThreadsDatabaseForm", "database.html#definitions"},
    {"TMachineThreadAddModify", "database.html#definition"},
    {"TMachineThreadsDatabaseFormSignatureUpdate", "signature-updates.html#set-editor"},
    {"TMachineThreadAddModifySignatureUpdate", "signature-updates.html#set-editor"},
}};

QString window_topic(const QWidget* window)
{
    // Converted to UTF-8 once so each entry compares as a byte string against the table's
    // string_views. No match returns an empty string, which help_topic treats as "keep walking".
    const QByteArray name = window->objectName().toUtf8();
    for (const auto& entry : kWindowTopics) {
        if (std::string_view(name.constData(), static_cast<std::size_t>(name.size())) == entry.window) {
            return QString::fromUtf8(entry.topic.data(), static_cast<qsizetype>(entry.topic.size()));
        }
    }
    return {};
}

} // namespace

void DesktopUrlOpener::open(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

std::span<const WindowTopic> window_topics()
{
    return kWindowTopics;
}

QString help_topic(const QWidget* focus)
{
    // A null focus skips the loop and gives the contents. The walk does not stop at a window
    // without a topic: it goes on to that window's parent widget, so a dialog missing from the
    // table falls back to its parent window's topic.
    for (const QWidget* widget = focus; widget != nullptr; widget = widget->parentWidget()) {
        const QString keyword = widget->property(kKeywordProperty).toString();
        if (!keyword.isEmpty()) {
            return keyword;
        }
        // Only windows are looked up by name; a child widget whose object name happens to match
        // the table is not.
        if (widget->isWindow()) {
            const QString topic = window_topic(widget);
            if (!topic.isEmpty()) {
                return topic;
            }
        }
    }
    return QString::fromUtf8(kHelpContents.data(), static_cast<qsizetype>(kHelpContents.size()));
}

// For example "settings.html#shield-products" gives the file settings.html in the help folder with
// fragment "shield-products", and "index.html" gives just the file. Only the first '#' splits.
QUrl help_url(const std::filesystem::path& help_folder, const QString& topic)
{
    const qsizetype hash = topic.indexOf(QLatin1Char('#'));
    const QString page = hash < 0 ? topic : topic.left(hash);
    QUrl url = QUrl::fromLocalFile(QString::fromStdString((help_folder / page.toStdString()).string()));
    if (hash >= 0) {
        url.setFragment(topic.mid(hash + 1));
    }
    return url;
}

void set_help_topic(QWidget* widget, std::string_view topic)
{
    widget->setProperty(kKeywordProperty, QString::fromUtf8(topic.data(), static_cast<qsizetype>(topic.size())));
}

// The opener is held by reference and must outlive this object.
HelpKey::HelpKey(std::filesystem::path help_folder, UrlOpener& opener, QObject* parent)
    : QObject(parent), m_folder(std::move(help_folder)), m_opener(opener)
{}

void HelpKey::open_for(const QWidget* focus)
{
    m_opener.open(help_url(m_folder, help_topic(focus)));
}

bool HelpKey::eventFilter(QObject* watched, QEvent* event)
{
    // F1 is consumed (true) so nothing else handles it; every other event goes on to the base
    // filter unchanged.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        // A key reaches its window first, then the focused widget: either way the focused control
        // decides.
        const QWidget* focus = qobject_cast<const QWidget*>(watched);
        // A receiver that is not a widget falls back to the application's focus widget; if that is
        // null too, the contents open.
        if (focus == nullptr) {
            focus = QApplication::focusWidget();
        }
        open_for(focus);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarvolo::app
