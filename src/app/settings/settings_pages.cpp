/*
 * Builds the settings window's option pages in code as a tab widget of pages, three of which hold
 * tab widgets of their own sub-pages. Every control is named after the option it edits, so
 * option_controls can bind it. Its labels are named after it with Label or Suffix appended, which
 * are the names ControlRules enables and disables. Each page keeps its caption as its window
 * title, which becomes its tab text, and gets an object name from page_object_name. Spin ranges
 * and combo items come from the option table.
 */
#include "app/settings/settings_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <initializer_list>

#include "settings/options.h"

namespace tarvolo::app {

namespace {

// Returns nullptr for a name the option table lacks in the Settings subkey; callers then leave the
// control's range or items as created.
const settings::OptionDescriptor* option_named(const char* name)
{
    return settings::find_option(settings::kSettingsSubkey, name);
}

// The cast assumes a QVBoxLayout. Pages and groups get one from new_page and add_group, and every
// helper below adds to that column.
QVBoxLayout* column_of(QWidget* widget)
{
    return static_cast<QVBoxLayout*>(widget->layout());
}

QLabel* plain_label(const QString& text, QWidget* parent, const QString& name)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // "<domain\user>" is not markup
    label->setObjectName(name);
    return label;
}

// The page has no parent until a tab widget adopts it through addTab, which also takes its window
// title as the tab text.
QWidget* new_page(const QString& caption)
{
    auto* page = new QWidget;
    page->setObjectName(page_object_name(caption));
    page->setWindowTitle(caption); // the tab's text
    // Constructing the layout with the page as parent installs it as the page's layout, which
    // column_of later reads.
    new QVBoxLayout(page);
    return page;
}

// Ends a page: its groups stay at the top.
QWidget* finish(QWidget* page)
{
    // Must come after the page's last group; anything added later lands below the stretch.
    column_of(page)->addStretch(1);
    return page;
}

QGroupBox* add_group(QWidget* page, const QString& title)
{
    auto* group = new QGroupBox(title, page);
    // Reuses page_object_name and drops its four-letter "Page" prefix: " Basic Rules " gives
    // "PageBasicRules", then "GroupBasicRules".
    group->setObjectName(QStringLiteral("Group") + page_object_name(title).mid(4));
    new QVBoxLayout(group);
    column_of(page)->addWidget(group);
    return group;
}

// The object name is the option's value name, which is how option_controls and ControlRules find
// the box. A name the option table lacks gives a box that is never loaded or stored.
QCheckBox* add_check(QWidget* box, const char* name, const QString& caption)
{
    auto* check = new QCheckBox(caption, box);
    check->setObjectName(QString::fromLatin1(name));
    column_of(box)->addWidget(check);
    return check;
}

QRadioButton* add_radio(QWidget* box, const char* name, const QString& caption)
{
    auto* radio = new QRadioButton(caption, box);
    radio->setObjectName(QString::fromLatin1(name));
    column_of(box)->addWidget(radio);
    return radio;
}

// Without a table entry, the spin box keeps QSpinBox's default range of 0 to 99.
QSpinBox* new_spin(QWidget* box, const char* name)
{
    auto* spin = new QSpinBox(box);
    spin->setObjectName(QString::fromLatin1(name));
    if (const auto* option = option_named(name)) {
        spin->setRange(option->minimum, option->maximum);
    }
    return spin;
}

// "before [spin] after" on one line.
QSpinBox* add_spin_row(QWidget* box, const char* name, const QString& before, const QString& after = {})
{
    // The label is named name + "Label" and the optional text after the spin is named name +
    // "Suffix", e.g. "UpdateScanResultLabel" and "UpdateScanResultSuffix". These are the names
    // ControlRules enables together with the spin box.
    auto* row = new QHBoxLayout;
    auto* label = plain_label(before, box, QString::fromLatin1(name) + QStringLiteral("Label"));
    auto* spin = new_spin(box, name);
    label->setBuddy(spin);
    row->addWidget(label);
    row->addWidget(spin);
    if (!after.isEmpty()) {
        row->addWidget(plain_label(after, box, QString::fromLatin1(name) + QStringLiteral("Suffix")));
    }
    row->addStretch(1);
    column_of(box)->addLayout(row);
    return spin;
}

QComboBox* new_combo(QWidget* box, const char* name)
{
    auto* combo = new QComboBox(box);
    combo->setObjectName(QString::fromLatin1(name));
    if (const auto* option = option_named(name)) {
        // Items are added in table order, and the option stores the chosen item's index, so this
        // order gives the stored number its meaning.
        for (const auto item : option->items) {
            combo->addItem(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
        }
    }
    return combo;
}

QLineEdit* new_edit(QWidget* box, const char* name, bool secret)
{
    auto* edit = new QLineEdit(box);
    edit->setObjectName(QString::fromLatin1(name));
    if (secret) {
        // Password echo only hides what is shown; the edit's text is still the plain value.
        edit->setEchoMode(QLineEdit::Password);
    }
    return edit;
}

// A caption in the left column of `form`, the field in the right.
void add_form_row(QFormLayout* form, QWidget* box, const char* name, const QString& caption, QWidget* field)
{
    // The label gets name + "Label", e.g. "MailServerLabel", one of the names ControlRules turns
    // on with the mail switch.
    auto* label = plain_label(caption, box, QString::fromLatin1(name) + QStringLiteral("Label"));
    label->setBuddy(field);
    form->addRow(label, field);
}

// A check box across both columns of `form`.
QCheckBox* add_form_check(QFormLayout* form, QWidget* box, const char* name, const QString& caption)
{
    auto* check = new QCheckBox(caption, box);
    check->setObjectName(QString::fromLatin1(name));
    // addRow with a single widget spans both columns.
    form->addRow(check);
    return check;
}

QFormLayout* add_form(QWidget* box)
{
    auto* form = new QFormLayout;
    // ExpandingFieldsGrow lets every field widen with the form, not only those that grow by
    // default.
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    column_of(box)->addLayout(form);
    return form;
}

QWidget* application_basic_page()
{
    QWidget* page = new_page(QStringLiteral("Application Basic"));
    QGroupBox* rules = add_group(page, QStringLiteral(" Basic Rules "));
    // Object names must match the option table's value names exactly; the captions are only
    // display text.
    add_check(rules, "TermniateFilesInUse",
              QStringLiteral("Always try to terminate files that are in use before remove"));
    add_check(rules, "UseAltCredentials", QStringLiteral("Use alternate credentials"));
    add_check(rules, "SkipAdminAssureRights", QStringLiteral("Skip admin assure privilege check"));
    add_check(rules, "StartRegistryService",
              QStringLiteral("Start Remote Registry service on remote computer if not started"));
    add_check(rules, "EnableWorkDomainCheck",
              QStringLiteral("Enable Workstation / Domain member check on installation"));
    add_check(rules, "UseOldProgramFilesOn64BitOS",
              QStringLiteral("&Always use old Program Files dir on 64. bit operating systems"));
    add_check(rules, "WaitServiceStopState", QStringLiteral("Wait for service to stop before delete on removal"));
    add_check(rules, "EstablishRemoteConnection",
              QStringLiteral("Establish Remote Connection (check access to remote registry)"));
    add_check(rules, "DebugMode", QStringLiteral("Use program in debug mode (more detailed error logging)"));
    add_check(rules, "SkipSynchronizeForQueryLogon",
              QStringLiteral("Skip synchronize when query for user logon at remote host"));
    add_check(rules, "SkipSynchronizeWhenWritingResults",
              QStringLiteral("Skip synchronize when writing scanning results to gui controls"));
    add_check(rules, "QuarantineSignatureMalwareOnRemoval",
              QStringLiteral("Quarantine Malware on Removal (Signature Threats Detected)"));
    return finish(page);
}

QWidget* scanning_threats_page()
{
    QWidget* page = new_page(QStringLiteral("Scanning Threats"));
    QGroupBox* types = add_group(page, QStringLiteral(" Type of threats to scan for "));
    add_check(types, "ScanTRACKWARE", QStringLiteral("TRACKWARE"));
    add_check(types, "ScanSPYWARE", QStringLiteral("SPYWARE"));
    add_check(types, "ScanDIALER", QStringLiteral("DIALER"));
    add_check(types, "ScanWORM", QStringLiteral("WORM"));
    add_check(types, "ScanTROJAN", QStringLiteral("TROJAN"));
    add_check(types, "ScanVIRUS", QStringLiteral("VIRUS"));
    add_check(types, "ScanADWARE", QStringLiteral("ADWARE"));
    return finish(page);
}

QWidget* custom_scanning_page()
{
    QWidget* page = new_page(QStringLiteral("Custom Scanning"));
    QGroupBox* custom = add_group(page, QStringLiteral(" Custom (service/registry/file scanning "));
    add_check(custom, "ExecuteCServiceScanAlongDefault",
              QStringLiteral("Execute custom service scanning along default malware signature scanning"));
    add_check(custom, "ExecuteCRegistryScanAlongDefault",
              QStringLiteral("Execute custom registry scanning along default malware signature scanning"));
    add_check(custom, "ExecuteCFileScanAlongDefault",
              QStringLiteral("Execute custom file scanning along default malware signature scanning"));
    return finish(page);
}

QWidget* other_rules_page()
{
    QWidget* page = new_page(QStringLiteral("Other Rules"));
    QGroupBox* other = add_group(page, QStringLiteral(" Other Rules "));
    add_check(other, "AlwaysUseThreadToTerminateJob",
              QStringLiteral("Terminate scanning jobs inside a thread (recommended)"));
    add_check(other, "SkipSynchronizeWhenUsingAltCred",
              QStringLiteral("Skip synchronize when using alternate credentials"));
    add_check(other, "SkipSynchronizeWhenQueryOS",
              QStringLiteral("Skip synchronize when query for installed operating system"));
    return finish(page);
}

QWidget* remote_settings_page()
{
    QWidget* page = new_page(QStringLiteral("Remote Settings"));
    QGroupBox* ping = add_group(page, QStringLiteral(" Ping Response "));
    add_spin_row(ping, "PingResponse", QStringLiteral("Ping response time in seconds:"));
    // AlwaysPing comes after the ping spin row it governs: ControlRules enables PingResponse and
    // its label only while it is ticked.
    add_check(ping, "AlwaysPing", QStringLiteral("Always try to Ping each computer before scanning"));
    add_check(ping, "PingUsingSynchronize",
              QStringLiteral("Ping each remote computer using synchronize (slow down performance but more secure)"));
    QGroupBox* tests = add_group(page, QStringLiteral(" Connection tests for each remote host "));
    add_check(tests, "ConnectToADMINShare",
              QStringLiteral("Always try to connect to C$ Drive share before perform any program action for each "
                             "remote host"));
    add_check(tests, "ConnectToHKLMRegistryKey",
              QStringLiteral("Always try to connect to HKLM registry key before perform any program action for each "
                             "remote host"));
    QGroupBox* wow = add_group(page, QStringLiteral(" Scanning configuration for 64bit operating systems "));
    add_check(wow, "ScanWow6432NodeRegKey",
              QStringLiteral("Scan Wow6432Node registry key along with \\SOFTWARE on 64. bit operating systems"));
    QGroupBox* finding = add_group(page, QStringLiteral(" Finding computers "));
    QFormLayout* form = add_form(finding);
    // The combo's items come from the option table; the caption says a change takes effect at the
    // next start.
    add_form_row(form, finding, "NetworkBackend",
                 QStringLiteral("Ping, name look-ups and directory searches through (takes effect at the next start)"),
                 new_combo(finding, "NetworkBackend"));
    // NetworkBackendNote is a plain label with no option behind it, so option_controls never
    // touches it.
    column_of(finding)->addWidget(plain_label(
        QStringLiteral("lab: the simulated network. posix: this machine's network; the directory server comes from "
                       "TARVOLO_LDAP_URI."),
        finding, QStringLiteral("NetworkBackendNote")));
    return finish(page);
}

QWidget* scan_type_page()
{
    QWidget* page = new_page(QStringLiteral("Scan Type"));
    QGroupBox* type = add_group(page, QStringLiteral(" Scan type "));
    // Radio buttons of one group box exclude each other: the three flags hold exactly one set.
    add_radio(type, "FileAndRegistryLevelScanning", QStringLiteral("File and Registry level scanning (Both)"));
    add_radio(type, "RegistryLevelScanning", QStringLiteral("Registry level scanning"));
    add_radio(type, "FileLevelScanning", QStringLiteral("File level scanning"));
    // A check box in the same group as the radios, so it does not take part in their mutual
    // exclusion.
    add_check(type, "ScanCQAlongDefaultScan",
              QStringLiteral("&Scan Custom Query signatures along with default scanning"));
    QGroupBox* other = add_group(page, QStringLiteral("Other"));
    add_check(other, "ClearMainResultGrid", QStringLiteral("Always clear Built-in Signatures grid before any scan"));
    add_check(other, "DisplayExcludedNames",
              QStringLiteral("Display Excluded Names in Results tab after scan (slows the scanning)"));
    add_check(other, "LogToHistory", QStringLiteral("Log all operation to History results"));
    return finish(page);
}

QWidget* scan_threads_page()
{
    QWidget* page = new_page(QStringLiteral("Scan Threads"));
    QGroupBox* threads = add_group(page, QStringLiteral(" Scanning Threads "));
    // The spin box takes its range from MaxScan's table entry.
    add_spin_row(threads, "MaxScan", QStringLiteral("Scan:"), QStringLiteral("computers in multi thread"));
    return finish(page);
}

QWidget* processes_rules_page()
{
    QWidget* page = new_page(QStringLiteral("Processes Rules"));
    QGroupBox* rules = add_group(page, QStringLiteral(" Execute and Terminate processes rules "));
    // Ticking either switch enables WMIExSpecificCredentials through ControlRules, and its tick in
    // turn enables the user name and password below.
    add_check(rules, "UseWMIExRunProcess", QStringLiteral("&Use WMIEx for all run process actions"));
    add_check(rules, "UseWMIExTerminateProcess", QStringLiteral("Use WMIEx for all &terminate process actions"));
    add_check(rules, "WMIExSpecificCredentials", QStringLiteral("Use specific credentials for all WMIEx actions"));
    // Label and field are stacked in the group's column, one under the other, rather than placed
    // in a form.
    auto* user = new_edit(rules, "WMIExUserName", false);
    auto* user_label = plain_label(QStringLiteral("Username (Domain = <domain\\user>) - (Workgroup = <user>)"), rules,
                                   QStringLiteral("WMIExUserNameLabel"));
    user_label->setBuddy(user);
    column_of(rules)->addWidget(user_label);
    column_of(rules)->addWidget(user);
    auto* password = new_edit(rules, "WMIExPassword", true);
    auto* password_label = plain_label(QStringLiteral("Password"), rules, QStringLiteral("WMIExPasswordLabel"));
    password_label->setBuddy(password);
    column_of(rules)->addWidget(password_label);
    column_of(rules)->addWidget(password);
    return finish(page);
}

QWidget* additional_scanning_page()
{
    QWidget* page = new_page(QStringLiteral("Additional Scanning"));
    QGroupBox* process = add_group(page, QStringLiteral(" Process and peer to peer "));
    add_check(process, "ScanMSN", QStringLiteral("MSN MESSENGER"));
    // ControlRules keeps these two boxes in the same state, so ticking one ticks the other.
    add_check(process, "ScanPEERTOPEERAPP", QStringLiteral("PEER TO PEER"));
    add_check(process, "ScanPeerToPeer", QStringLiteral("Scan for Peer to Peer (File Sharing) applications"));
    add_check(process, "ScanRunningProcesses", QStringLiteral("Fetch Running Processes from each computer"));
    QGroupBox* startup = add_group(page, QStringLiteral(" Startup Items (Registry / File) "));
    add_check(startup, "ScanStartupCurrentUsers", QStringLiteral("Startup - Current Users"));
    add_check(startup, "ScanStartupAllUsers", QStringLiteral("Startup - All Users"));
    add_check(startup, "ScanHKCURunServices", QStringLiteral("HKEY_CURRENT_USER - RunServices"));
    add_check(startup, "ScanHKCURunOnce", QStringLiteral("HKEY_CURRENT_USER - RunOnce"));
    add_check(startup, "ScanHKCURun", QStringLiteral("HKEY_CURRENT_USER - Run"));
    add_check(startup, "ScanHKLMRunServices", QStringLiteral("HKEY_LOCAL_MACHINE - RunServices"));
    add_check(startup, "ScanHKLMRunOnce", QStringLiteral("HKEY_LOCAL_MACHINE - RunOnce"));
    add_check(startup, "ScanHKLMRun", QStringLiteral("HKEY_LOCAL_MACHINE - Run"));
    return finish(page);
}

QWidget* more_scanning_page()
{
    QWidget* page = new_page(QStringLiteral("More Scanning"));
    // This page has no group box; its check boxes go straight into the page's column.
    add_check(page, "ScanShieldProducts",
              QStringLiteral("Scan for Installed Virus Shield Products using * whildcards search mechanism"));
    add_check(page, "CheckDublicatesInExistsList",
              QStringLiteral("Always check for dublicates when scanning for each file/folder and registry entires"));
    return finish(page);
}

QWidget* view_scan_results_page()
{
    QWidget* page = new_page(QStringLiteral("View Scan Results"));
    QGroupBox* view = add_group(page, QStringLiteral(" View scan results "));
    add_check(view, "OnlyDisplayFoundMalware", QStringLiteral("Only display detected malware threads"));
    add_check(view, "NotShowSkippedThreats", QStringLiteral("Do not show skipped threats"));
    add_check(view, "ReportDetailStatus", QStringLiteral("Report detailed scan results"));
    add_check(view, "ClearScanStatistics", QStringLiteral("Clear all scanning statistics before new scanning occurs"));
    add_check(view, "ClearAllCustomScanning",
              QStringLiteral("Clear all custom scanning results before new scanning occurs (service/registry/file)"));
    QGroupBox* live = add_group(page, QStringLiteral("Display results of each scanned threat"));
    add_check(live, "ShowEachScannedThread",
              QStringLiteral("Show live results on each scanned threat (will slow down performance)"));
    add_spin_row(live, "UpdateScanResult", QStringLiteral("Update results each"),
                 QStringLiteral("threat(s) that has been scanned"));
    return finish(page);
}

QWidget* email_settings_page()
{
    QWidget* page = new_page(QStringLiteral("Email Settings"));
    QGroupBox* mail = add_group(page, QStringLiteral(" Email settings "));
    // Every control below in this group follows this box through ControlRules, and the login
    // fields also follow UseAuthentication.
    add_check(mail, "SendScanViaEmail", QStringLiteral("&Send scan results via Email"));
    QFormLayout* form = add_form(mail);
    add_form_row(form, mail, "RecipientAddress", QStringLiteral("Recipient Address"),
                 new_edit(mail, "RecipientAddress", false));
    add_form_row(form, mail, "FromAddress", QStringLiteral("From Address"), new_edit(mail, "FromAddress", false));
    add_form_row(form, mail, "MailServer", QStringLiteral("Mail Server"), new_edit(mail, "MailServer", false));
    // The port spin box takes its range from the MailPort table entry.
    add_form_row(form, mail, "MailPort", QStringLiteral("Port"), new_spin(mail, "MailPort"));
    add_form_check(form, mail, "MailUseTLS", QStringLiteral("Use TLS (STARTTLS)"));
    add_form_row(form, mail, "AttachmentFormat", QStringLiteral("Attachment Format"),
                 new_combo(mail, "AttachmentFormat"));
    add_form_check(form, mail, "SendEmailBeforeRemoval", QStringLiteral("Send email after scan and before removal"));
    add_form_check(form, mail, "SendEmailAfterRemoval",
                   QStringLiteral("Send email after removal engine has terminate"));
    add_form_check(form, mail, "SendEmailAfterQuarantine", QStringLiteral("Send email after quarantine"));
    add_form_check(form, mail, "UseAuthentication", QStringLiteral("Use Authentication"));
    add_form_row(form, mail, "MailUserName", QStringLiteral("Username"), new_edit(mail, "MailUserName", false));
    add_form_row(form, mail, "MailPassword", QStringLiteral("Password"), new_edit(mail, "MailPassword", true));
    add_form_check(form, mail, "MailAllowPlainLogin",
                   QStringLiteral("Allow login without encryption when the server offers no TLS"));
    // A push button with no option behind it; its object name is among the mail controls
    // ControlRules enables with the mail switch.
    auto* test = new QPushButton(QStringLiteral("Test Email"), mail);
    test->setObjectName(QStringLiteral("TestEmail"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(test);
    column_of(mail)->addLayout(buttons);
    return finish(page);
}

QWidget* application_graphics_page()
{
    QWidget* page = new_page(QStringLiteral("Application Graphics"));
    // The form layout goes straight into the page's column, without a group box.
    QFormLayout* form = add_form(page);
    add_form_row(form, page, "StatusBarColor", QStringLiteral("Status bar message color"),
                 new_combo(page, "StatusBarColor"));
    add_form_check(form, page, "BoldStatusBarMessage", QStringLiteral("Display all messages as bold"));
    add_form_check(form, page, "KeepSelGridColorApp",
                   QStringLiteral("Keep selection color in grids same as the application appearance"));
    add_form_check(form, page, "KeepGridKindStyleNative", QStringLiteral("Keep grids kind style in native"));
    add_form_check(form, page, "KeepGridOSNative", QStringLiteral("Keep grids in operating system native style"));
    add_form_row(form, page, "GridKindStyle", QStringLiteral("Select the grids kind style"),
                 new_combo(page, "GridKindStyle"));
    return finish(page);
}

// Each builder makes one parentless page, and addTab adopts it with its window title as the tab
// text. The tab widget gets its own caption as window title and a page object name, so add_page
// treats it like any single page.
QTabWidget* with_sub_pages(const QString& caption, std::initializer_list<QWidget* (*)()> builders)
{
    auto* pages = new QTabWidget;
    pages->setObjectName(page_object_name(caption));
    pages->setWindowTitle(caption);
    for (auto* build : builders) {
        QWidget* page = build();
        pages->addTab(page, page->windowTitle());
    }
    return pages;
}

void add_page(QTabWidget& pages, QWidget* page)
{
    pages.addTab(page, page->windowTitle());
}

} // namespace

// Keeps only the caption's letters and digits after "Page": "Scan Rules" gives "PageScanRules",
// and " Custom (service/registry/file scanning " gives "PageCustomserviceregistryfilescanning".
// Captions that differ only in spaces or punctuation give the same name.
QString page_object_name(const QString& caption)
{
    QString name = QStringLiteral("Page");
    for (const QChar c : caption) {
        if (c.isLetterOrNumber()) {
            name += c;
        }
    }
    return name;
}

// Walks from the widget up to its window. A QTabWidget keeps its pages in an internal
// QStackedWidget, so a widget whose parent is a stacked widget inside a tab widget is a tab page,
// and that tab is made current. For a check box on Scan Type, this selects Scan Type within Scan
// Rules, then Scan Rules in the outer tabs.
void bring_forward(QWidget& widget)
{
    for (QWidget* child = &widget; child != nullptr; child = child->parentWidget()) {
        // Stacked widgets that are not inside a tab widget are passed over.
        auto* stack = qobject_cast<QStackedWidget*>(child->parentWidget());
        auto* tabs = stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs != nullptr) {
            tabs->setCurrentWidget(child);
        }
    }
}

// Appends five top-level tabs in a fixed order; Basic, Scan Rules and Scan Results hold four, five
// and two sub-pages. Any tabs `pages` already has stay before them.
void build_option_pages(QTabWidget& pages)
{
    add_page(pages, with_sub_pages(QStringLiteral("Basic"), {application_basic_page, scanning_threats_page,
                                                             custom_scanning_page, other_rules_page}));
    add_page(pages, remote_settings_page());
    add_page(pages,
             with_sub_pages(QStringLiteral("Scan Rules"), {scan_type_page, scan_threads_page, processes_rules_page,
                                                           additional_scanning_page, more_scanning_page}));
    add_page(pages, with_sub_pages(QStringLiteral("Scan Results"), {view_scan_results_page, email_settings_page}));
    add_page(pages, application_graphics_page());
}

} // namespace tarvolo::app
