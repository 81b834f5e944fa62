// The settings window: captions and defaults of its controls, OK and Cancel, the rules among the
// controls, the test e-mail hook, the reset of remembered message boxes and the page pictures.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "app/settings/settings_pages.h"
#include "app/settings/settings_screens.h"
#include "app/settings/settings_window.h"
#include "app_fixture.h"
#include "settings/app_state.h"
#include "settings/base64.h"
#include "settings/option_codec.h"
#include "settings/secret_box.h"
#include "settings/settings.h"
#include "support/lab_builder.h"

namespace tarvolo::app::test {

namespace {

using AnsweringDialogs = RecordingDialogs;

// A registry that refuses every connection, as one without rights would.
class RefusingRegistry final : public platform::Registry
{
public:
    // Fails at the first step of every registry access, so any read or write through this registry
    // reports AccessDenied.
    platform::Error connect(std::string_view, platform::RootKey, std::unique_ptr<platform::RegKey>&) override
    {
        return platform::err::AccessDenied;
    }
};

// Every option the window can edit, in its stored form (secrets in the clear): two option sets
// compare equal exactly when the window would show them alike.
std::map<std::string, std::string> stored_forms(const settings::Options& options)
{
    // Only options under the settings subkey are collected, and each is keyed by name. A std::map
    // keeps the keys sorted, so the whole set compares in one EXPECT_EQ and any difference prints
    // in a stable order.
    std::map<std::string, std::string> forms;
    settings::Options copy = options;
    for (const auto& option : settings::option_table()) {
        if (option.subkey != settings::kSettingsSubkey) {
            continue;
        }
        // Secret options go through their field accessor on a mutable copy and are revealed as
        // plain text, so two option sets with the same password compare equal. Other kinds use the
        // same text format_stored produces for the registry.
        forms[std::string(option.name)] = option.kind == settings::OptionKind::Secret
                                              ? std::get<settings::SecretField>(option.field)(copy).reveal()
                                              : settings::format_stored(option, options);
    }
    return forms;
}

// What a control shows, as text: "1"/"0" for buttons, the number, the item, the line.
std::string shown(const QWidget* control)
{
    // Checks run from the most specific kind: buttons, then spin boxes, combo boxes and line
    // edits. Any other widget yields a marker text, so a wrong control type fails the comparison
    // instead of passing silently.
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->isChecked() ? "1" : "0";
    }
    if (const auto* spin = qobject_cast<const QSpinBox*>(control)) {
        return std::to_string(spin->value());
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
        return combo->currentText().toStdString();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
        return edit->text().toStdString();
    }
    return "<not a control>";
}

// The caption of a control: a button's own text, else the text of its label.
std::string caption_of(const QWidget& window, const QWidget* control)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text().toStdString();
    }
    // Relies on the window naming each label after its control with "Label" appended; for example,
    // PingResponse is paired with PingResponseLabel. A missing label yields a marker text that no
    // expected caption matches.
    const auto* label = window.findChild<QLabel*>(control->objectName() + QStringLiteral("Label"));
    return label != nullptr ? label->text().toStdString() : "<no label>";
}

} // namespace

class SettingsWindowTest : public ::testing::Test
{
protected:
    // Opens the lab platform, then the secret box from a key file under the temporary config
    // directory, then builds Settings on that box. Each step needs the one before it, which is why
    // box and settings are optionals filled only after their inputs exist.
    void SetUp() override
    {
        m_lab = m_builder.open();
        ASSERT_NE(m_lab, nullptr);
        auto opened = settings::SecretBox::open(m_dir.path() / "config" / "secret.key");
        ASSERT_TRUE(opened.box.has_value()) << opened.error;
        m_box.emplace(*opened.box);
        m_settings.emplace(*m_box);
    }

    // The context has no store. Test mails are recorded whole, while applied records only MaxScan,
    // which is enough to tell whether apply ran and with which value.
    SettingsWindowContext context(platform::Registry* registry)
    {
        SettingsWindowContext context{*m_settings, registry, nullptr, m_dialogs};
        context.send_test_mail = [this](const settings::Options& options) { m_test_mails.push_back(options); };
        context.applied = [this](const settings::Options& options) { m_applied.push_back(options.MaxScan); };
        return context;
    }

    // Created lazily on the lab registry, so tests that need other options or a refusing registry
    // can set them up first or build their own window.
    TMachineSetting& window()
    {
        if (!m_window) {
            m_window = std::make_unique<TMachineSetting>(context(&registry()));
        }
        return *m_window;
    }

    // Several checks only make sense on a shown window: loading on show, visibility of pages and
    // closing on OK or Cancel.
    TMachineSetting& shown_window()
    {
        window().show();
        return window();
    }

    // A missing control is recorded as a failure, and the null pointer is still returned, so
    // callers can guard with ASSERT_NE.
    template <class Control = QWidget>
    Control* control(const char* name)
    {
        auto* found = window().findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // A disabled button fails the test instead of being clicked. These ASSERTs return only from
    // this helper, not from the test.
    void click(const char* name)
    {
        auto* button = control<QPushButton>(name);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    }

    platform::Registry& registry() { return m_lab->registry(); }

    // Software\Tarvolo 4\Settings\<name> as stored, or nullopt when it is not there.
    std::optional<std::string> stored(std::string_view name)
    {
        // The value is read in three steps: connect to the current-user root, open the settings
        // key read-only, then query the value. Any failing step gives nullopt, so a value never
        // written and a refused read look the same.
        std::unique_ptr<platform::RegKey> root;
        std::unique_ptr<platform::RegKey> key;
        platform::RegValue value;
        if (registry().connect("", platform::RootKey::CurrentUser, root) != platform::err::Success ||
            root->open("Software\\Tarvolo 4\\Settings", platform::reg::KeyRead, key) != platform::err::Success ||
            key->query_value(name, value) != platform::err::Success) {
            return std::nullopt;
        }
        return platform::reg_text(value);
    }

    // Reads the lab's current-user hive file whole, in binary, so tests can search it for text
    // that must never be stored, such as plain passwords.
    std::string hive_text() const
    {
        std::ifstream in(m_builder.dir() / "console-hkcu.reg", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Returns the first recorded request with that caption, or null when none was raised.
    const MessageRequest* asked(const std::string& caption) const
    {
        for (const auto& request : m_dialogs.asked) {
            if (request.caption == caption) {
                return &request;
            }
        }
        return nullptr;
    }

    testsupport::TempDir m_dir;
    // Initialised from m_dir, which works only because m_dir is declared above it and members are
    // built in declaration order.
    testsupport::LabBuilder m_builder{m_dir.path() / "lab"};
    std::shared_ptr<platform::lab::LabPlatform> m_lab;
    std::optional<settings::SecretBox> m_box;
    std::optional<settings::Settings> m_settings;
    AnsweringDialogs m_dialogs;
    std::vector<settings::Options> m_test_mails;
    std::vector<int> m_applied;
    // Declared last, so it is destroyed first, before the settings, the box and the lab it was
    // built on.
    std::unique_ptr<TMachineSetting> m_window;
};

// --- Captions and defaults ---------------------------------------------------------------

struct ControlCase
{
    const char* name;
    const char* caption;
    const char* shown; // what a fresh user profile shows
};

class FreshProfileControls : public SettingsWindowTest, public ::testing::WithParamInterface<ControlCase>
{};

// Each control's caption is its own text for buttons and its label's text otherwise. Its shown
// value is "1" or "0", a number, the current combo item or the line text, as the fresh profile
// sets it.
TEST_P(FreshProfileControls, ShowTheirCaptionAndDefault)
{
    const ControlCase& c = GetParam();
    const QWidget* found = control(c.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(caption_of(window(), found), c.caption);
    EXPECT_EQ(shown(found), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Defaults, FreshProfileControls,
    ::testing::Values(
        ControlCase{"TermniateFilesInUse", "Always try to terminate files that are in use before remove", "1"},
        ControlCase{"EnableWorkDomainCheck", "Enable Workstation / Domain member check on installation", "0"},
        ControlCase{"UseOldProgramFilesOn64BitOS", "&Always use old Program Files dir on 64. bit operating systems",
                    "0"},
        ControlCase{"ScanADWARE", "ADWARE", "1"},
        ControlCase{"FileAndRegistryLevelScanning", "File and Registry level scanning (Both)", "1"},
        ControlCase{"FileLevelScanning", "File level scanning", "0"},
        ControlCase{"ScanCQAlongDefaultScan", "&Scan Custom Query signatures along with default scanning", "1"},
        ControlCase{"AlwaysPing", "Always try to Ping each computer before scanning", "0"},
        ControlCase{"PingResponse", "Ping response time in seconds:", "3"}, ControlCase{"MaxScan", "Scan:", "5"},
        ControlCase{"UseWMIExTerminateProcess", "Use WMIEx for all &terminate process actions", "1"},
        ControlCase{"WMIExUserName", "Username (Domain = <domain\\user>) - (Workgroup = <user>)", ""},
        ControlCase{"WMIExPassword", "Password", ""},
        ControlCase{"ScanRunningProcesses", "Fetch Running Processes from each computer", "0"},
        ControlCase{"ScanHKLMRunOnce", "HKEY_LOCAL_MACHINE - RunOnce", "0"},
        ControlCase{"ScanShieldProducts",
                    "Scan for Installed Virus Shield Products using * whildcards search mechanism", "1"},
        ControlCase{"ShowEachScannedThread", "Show live results on each scanned threat (will slow down performance)",
                    "1"},
        ControlCase{"UpdateScanResult", "Update results each", "93"},
        ControlCase{"SendScanViaEmail", "&Send scan results via Email", "0"},
        ControlCase{"RecipientAddress", "Recipient Address", ""}, ControlCase{"MailPort", "Port", "25"},
        ControlCase{"MailUseTLS", "Use TLS (STARTTLS)", "0"},
        ControlCase{"AttachmentFormat", "Attachment Format", "HTML"}, ControlCase{"MailPassword", "Password", ""},
        ControlCase{"StatusBarColor", "Status bar message color", "BLACK"},
        ControlCase{"KeepGridOSNative", "Keep grids in operating system native style", "1"},
        ControlCase{"GridKindStyle", "Select the grids kind style", "Office11"}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

// Every option under the settings subkey except DatabasePassword must have a control with the
// option's name and the widget type of its kind. Flags map to buttons, integers to spin boxes,
// lists to combo boxes, and text and secrets to line edits. A kind the switch does not handle
// leaves found null and fails.
TEST_F(SettingsWindowTest, EveryOptionOfTheWindowHasAControlNamedAfterIt)
{
    for (const auto& option : settings::option_table()) {
        if (option.subkey != settings::kSettingsSubkey || option.name == "DatabasePassword") {
            continue;
        }
        // Built from data and size because a string_view need not end in a terminating zero.
        const QString name = QString::fromUtf8(option.name.data(), static_cast<qsizetype>(option.name.size()));
        const QObject* found = nullptr;
        switch (option.kind) {
        case settings::OptionKind::Flag:
            found = window().findChild<QAbstractButton*>(name);
            break;
        case settings::OptionKind::Integer:
            found = window().findChild<QSpinBox*>(name);
            break;
        case settings::OptionKind::List:
            found = window().findChild<QComboBox*>(name);
            break;
        case settings::OptionKind::Text:
        case settings::OptionKind::Secret:
            found = window().findChild<QLineEdit*>(name);
            break;
        }
        EXPECT_NE(found, nullptr) << option.name << " has no control of its kind";
    }
    // The store password is the program's own, never typed here.
    EXPECT_EQ(window().findChild<QWidget*>(QStringLiteral("DatabasePassword")), nullptr);
}

// The window lists 14 page captions, grouped under 6 top-level tabs. Group titles are matched with
// their exact spacing, but only for presence, not for order or count.
TEST_F(SettingsWindowTest, PagesAndGroupsCarryTheirCaptions)
{
    EXPECT_EQ(window().windowTitle(), "Settings");
    const QStringList pages = {"Application Basic",    "Scanning Threats", "Custom Scanning",   "Other Rules",
                               "Remote Settings",      "Scan Type",        "Scan Threads",      "Processes Rules",
                               "Additional Scanning",  "More Scanning",    "View Scan Results", "Email Settings",
                               "Application Graphics", "Shield Products"};
    EXPECT_EQ(window().page_captions(), pages);
    const auto* top = control<QTabWidget>("SettingsPages");
    ASSERT_NE(top, nullptr);
    QStringList tops;
    for (int i = 0; i < top->count(); ++i) {
        tops << top->tabText(i);
    }
    EXPECT_EQ(tops, QStringList({"Basic", "Remote Settings", "Scan Rules", "Scan Results", "Application Graphics",
                                 "Shield Products"}));

    QStringList groups;
    for (const auto* group : window().findChildren<QGroupBox*>()) {
        groups << group->title();
    }
    for (const char* title :
         {" Basic Rules ", " Type of threats to scan for ", " Custom (service/registry/file scanning ", " Other Rules ",
          " Ping Response ", " Connection tests for each remote host ",
          " Scanning configuration for 64bit operating systems ", " Scan type ", "Other", " Scanning Threads ",
          " Execute and Terminate processes rules ", " Process and peer to peer ", " Startup Items (Registry / File) ",
          " View scan results ", "Display results of each scanned threat", " Email settings ",
          " Shield products scanning mask criteria "}) {
        EXPECT_TRUE(groups.contains(QString::fromLatin1(title))) << '"' << title << '"';
    }
    EXPECT_EQ(control<QLabel>("MaxScanSuffix")->text(), "computers in multi thread");
    EXPECT_EQ(control<QLabel>("UpdateScanResultSuffix")->text(), "threat(s) that has been scanned");
    EXPECT_EQ(control<QPushButton>("TestEmail")->text(), "Test Email");
}

// Items are expected in index order, because the stored value of a list option is its index; for
// example, GridKindStyle 3 is shown as "UltraFlat".
struct ListCase
{
    const char* name;
    QStringList items;
};

class ListControls : public SettingsWindowTest, public ::testing::WithParamInterface<ListCase>
{};

TEST_P(ListControls, OfferTheirItemsInStoredOrder)
{
    const auto* combo = control<QComboBox>(GetParam().name);
    ASSERT_NE(combo, nullptr);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    EXPECT_EQ(items, GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(Items, ListControls,
                         ::testing::Values(ListCase{"AttachmentFormat", {"HTML", "EXCEL", "XML"}},
                                           ListCase{"StatusBarColor", {"BLACK", "RED", "BLUE", "GREEN", "WHITE"}},
                                           ListCase{"GridKindStyle", {"Flat", "Office11", "Standard", "UltraFlat"}},
                                           ListCase{"NetworkBackend", {"lab", "posix"}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RangeCase
{
    const char* name;
    int minimum;
    int maximum;
};

class NumberControls : public SettingsWindowTest, public ::testing::WithParamInterface<RangeCase>
{};

// Checks the spin box's bounds, then sets one above the maximum. QSpinBox clamps the value to its
// maximum; for example, MaxScan set to 101 reads back 100.
TEST_P(NumberControls, KeepToTheirRange)
{
    auto* spin = control<QSpinBox>(GetParam().name);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), GetParam().minimum);
    EXPECT_EQ(spin->maximum(), GetParam().maximum);
    spin->setValue(GetParam().maximum + 1);
    EXPECT_EQ(spin->value(), GetParam().maximum);
}

// A stored 0 for the update interval shows as it is; OK then refuses it.
INSTANTIATE_TEST_SUITE_P(Ranges, NumberControls,
                         ::testing::Values(RangeCase{"PingResponse", 1, 100}, RangeCase{"MaxScan", 1, 100},
                                           RangeCase{"UpdateScanResult", 0, 10000}, RangeCase{"MailPort", 1, 65535}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- OK and Cancel ---------------------------------------------------------------------

TEST_F(SettingsWindowTest, OkWritesEveryKindOfControlAndANewWindowShowsIt)
{
    // One control of each kind is changed. Ticking the RegistryLevelScanning radio clears
    // FileAndRegistryLevelScanning, as the snapshot shows. OK closes with Accepted, raises no
    // dialog and calls applied exactly once, with MaxScan 12.
    TMachineSetting& w = shown_window();
    EXPECT_FALSE(control<QPushButton>("OKButton")->isEnabled()) << "nothing changed yet";
    control<QAbstractButton>("TermniateFilesInUse")->setChecked(false);
    control<QAbstractButton>("RegistryLevelScanning")->setChecked(true);
    control<QSpinBox>("MaxScan")->setValue(12);
    control<QSpinBox>("MailPort")->setValue(587);
    control<QComboBox>("GridKindStyle")->setCurrentIndex(3);
    control<QLineEdit>("RecipientAddress")->setText(QStringLiteral("admin@example.test"));
    control<QLineEdit>("MailPassword")->setText(QStringLiteral("Mail-Pass-1"));
    click("OKButton");

    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(m_dialogs.asked.empty());
    EXPECT_EQ(m_applied, std::vector<int>{12});

    const settings::Options now = m_settings->snapshot();
    EXPECT_FALSE(now.TermniateFilesInUse);
    EXPECT_FALSE(now.FileAndRegistryLevelScanning);
    EXPECT_TRUE(now.RegistryLevelScanning);
    EXPECT_FALSE(now.FileLevelScanning);
    EXPECT_EQ(now.MaxScan, 12);
    EXPECT_EQ(now.MailPort, 587);
    EXPECT_EQ(now.GridKindStyle, 3);
    EXPECT_EQ(now.RecipientAddress, "admin@example.test");
    EXPECT_EQ(now.MailPassword.reveal(), "Mail-Pass-1");

    // Flags are stored as "0" or "1", numbers as decimal text, and a list as its index: "3" for
    // UltraFlat.
    EXPECT_EQ(stored("TermniateFilesInUse"), "0");
    EXPECT_EQ(stored("FileAndRegistryLevelScanning"), "0");
    EXPECT_EQ(stored("RegistryLevelScanning"), "1");
    EXPECT_EQ(stored("MaxScan"), "12");
    EXPECT_EQ(stored("MailPort"), "587");
    EXPECT_EQ(stored("GridKindStyle"), "3");
    EXPECT_EQ(stored("RecipientAddress"), "admin@example.test");
    ASSERT_TRUE(stored("MailPassword").has_value());
    // The mail password is present in the registry only in sealed form, never as typed.
    EXPECT_TRUE(settings::SecretBox::is_sealed(*stored("MailPassword")));

    // A second Settings on the same box reads the registry back, so the sealed password opens
    // again. A new window shows the same values, with the combo index displayed as its item text.
    settings::Settings next_run(*m_box);
    next_run.load(registry());
    TMachineSetting again(SettingsWindowContext{next_run, &registry(), nullptr, m_dialogs});
    EXPECT_EQ(stored_forms(again.options_from_controls()), stored_forms(now));
    EXPECT_EQ(shown(again.findChild<QComboBox*>(QStringLiteral("GridKindStyle"))), "UltraFlat");
    EXPECT_EQ(shown(again.findChild<QLineEdit*>(QStringLiteral("MailPassword"))), "Mail-Pass-1");
}

// Ten changes across every control kind, with the page moved to Email Settings, so Cancel must
// restore each control and the next opening must return to the first page.
TEST_F(SettingsWindowTest, CancelAfterTenChangesPutsEveryOneBackAndWritesNothing)
{
    TMachineSetting& w = shown_window();
    const auto before = stored_forms(m_settings->snapshot());
    control<QAbstractButton>("UseAltCredentials")->setChecked(false);
    control<QAbstractButton>("ScanWORM")->setChecked(false);
    control<QAbstractButton>("FileLevelScanning")->setChecked(true);
    control<QAbstractButton>("AlwaysPing")->setChecked(true);
    control<QSpinBox>("PingResponse")->setValue(40);
    control<QSpinBox>("UpdateScanResult")->setValue(7);
    control<QComboBox>("StatusBarColor")->setCurrentIndex(2);
    control<QLineEdit>("MailServer")->setText(QStringLiteral("smtp.example.test"));
    control<QLineEdit>("WMIExPassword")->setText(QStringLiteral("wmi-secret"));
    control<QAbstractButton>("ScanPeerToPeer")->setChecked(true);
    EXPECT_TRUE(control<QPushButton>("OKButton")->isEnabled());
    // Makes sure the changes actually differ from the starting options; otherwise the restore
    // checks below would pass trivially.
    ASSERT_NE(stored_forms(w.options_from_controls()), before);
    w.show_page(QStringLiteral("Email Settings"));

    click("CancelButton");

    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(stored_forms(m_settings->snapshot()), before);
    EXPECT_EQ(stored_forms(w.options_from_controls()), before) << "the controls are back as they were shown";
    // A fresh lab has no MaxScan value, so any write of it would make the value present.
    EXPECT_FALSE(stored("MaxScan").has_value()) << "nothing was written";
    EXPECT_EQ(hive_text().find("wmi-secret"), std::string::npos);

    w.show();
    EXPECT_EQ(stored_forms(w.options_from_controls()), before);
    EXPECT_FALSE(control<QPushButton>("OKButton")->isEnabled());
    EXPECT_TRUE(control("PageApplicationBasic")->isVisible()) << "each opening starts on the first page";
}

// The window exists before the options change and picks them up only when shown. StatusBarColor 4
// is the fifth item, "WHITE".
TEST_F(SettingsWindowTest, EachShowingLoadsTheCurrentOptions)
{
    TMachineSetting& w = window();
    m_settings->update([](settings::Options& o) {
        o.MaxScan = 33;
        o.StatusBarColor = 4;
    });
    w.show();
    EXPECT_EQ(shown(control("MaxScan")), "33");
    EXPECT_EQ(shown(control("StatusBarColor")), "WHITE");
}

// Both password fields hide their text. After OK, the hive file must contain neither password in
// plain text nor in Base64, while the in-memory options still reveal the plain WMI password.
TEST_F(SettingsWindowTest, PasswordsAreHiddenFieldsAndNeverStoredInTheClear)
{
    shown_window();
    for (const char* name : {"WMIExPassword", "MailPassword"}) {
        EXPECT_EQ(control<QLineEdit>(name)->echoMode(), QLineEdit::Password) << name;
    }
    control<QAbstractButton>("WMIExSpecificCredentials")->setChecked(true);
    control<QLineEdit>("WMIExUserName")->setText(QStringLiteral("CORP\\scanner"));
    control<QLineEdit>("WMIExPassword")->setText(QStringLiteral("Wmi-Plain-77"));
    control<QLineEdit>("MailPassword")->setText(QStringLiteral("Mail-Plain-88"));
    click("OKButton");
    ASSERT_EQ(stored("WMIExUserName"), "CORP\\scanner");

    const std::string hive = hive_text();
    for (const char* plain : {"Wmi-Plain-77", "Mail-Plain-88"}) {
        EXPECT_EQ(hive.find(plain), std::string::npos) << plain;
        EXPECT_EQ(hive.find(settings::base64_encode(std::string_view(plain))), std::string::npos)
            << plain << " as Base64";
    }
    EXPECT_EQ(m_settings->snapshot().WMIExPassword.reveal(), "Wmi-Plain-77");
}

// A stored 0 is displayed unchanged. OK writes it anyway but warns, keeps the window open and
// brings the View Scan Results page forward. The Basic page is shown first, so that move can be
// observed. With 50 entered, OK closes and stores "50".
TEST_F(SettingsWindowTest, UpdateIntervalZeroIsWrittenButKeepsTheWindowOpen)
{
    m_settings->update([](settings::Options& o) { o.UpdateScanResult = 0; });
    TMachineSetting& w = shown_window();
    EXPECT_EQ(shown(control("UpdateScanResult")), "0");
    w.show_page(QStringLiteral("Basic"));
    w.accept();

    ASSERT_EQ(m_dialogs.asked.size(), 1u);
    EXPECT_EQ(m_dialogs.asked[0].caption, "Update Results");
    EXPECT_EQ(m_dialogs.asked[0].text, "Update Scan Result\r\rThe update scan results value cannot be set to 0\r"
                                       "please update it above 0 to continue.\r");
    EXPECT_EQ(m_dialogs.asked[0].icon, IconKind::Warning);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(control("PageViewScanResults")->isVisible()) << "the field's page is brought forward";
    EXPECT_EQ(stored("UpdateScanResult"), "0");

    control<QSpinBox>("UpdateScanResult")->setValue(50);
    w.accept();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(stored("UpdateScanResult"), "50");
}

// A user name without a password triggers the "Fields Empty" warning and brings Processes Rules
// forward. The options are still written, but applied is not called, because the window stays
// open.
TEST_F(SettingsWindowTest, SpecificWmiCredentialsWithoutAPasswordWarnAndKeepTheWindowOpen)
{
    m_settings->update([](settings::Options& o) {
        o.WMIExSpecificCredentials = true;
        o.WMIExUserName = "scanner";
    });
    TMachineSetting& w = shown_window();
    w.accept();

    const MessageRequest* warning = asked("Fields Empty");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text, "Username/Password fields are empty!\r\rThank you.");
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(control("PageProcessesRules")->isVisible());
    EXPECT_EQ(stored("WMIExSpecificCredentials"), "1") << "the options are written all the same";
    EXPECT_TRUE(m_applied.empty());
}

// The refusing registry makes the write fail. An error naming the settings key is shown, yet the
// window closes and the in-memory settings keep MaxScan 9.
TEST_F(SettingsWindowTest, ARegistryThatRefusesTheWriteIsReportedAndTheOptionsStillHold)
{
    RefusingRegistry refusing;
    TMachineSetting w(context(&refusing));
    w.show();
    w.findChild<QSpinBox*>(QStringLiteral("MaxScan"))->setValue(9);
    w.accept();

    const MessageRequest* error = asked("Error Writing To Registry");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text, "Error writing to Registry\rHKEY_CURRENT_USER\\Software\\Tarvolo 4\\Settings\\\r");
    EXPECT_EQ(error->icon, IconKind::Error);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(m_settings->snapshot().MaxScan, 9);
}

// --- Rules among the controls -------------------------------------------------------------

struct DependentCase
{
    // A case names the switches ticked first, the driver switch, and the controls that must follow
    // the driver's state.
    const char* label;
    std::vector<const char*> first_ticked; // switches ticked before the driver is tried
    const char* driver;
    std::vector<const char*> dependents;
};

class DependentControls : public SettingsWindowTest, public ::testing::WithParamInterface<DependentCase>
{};

TEST_P(DependentControls, AreEnabledOnlyWhileTheirSwitchIsTicked)
{
    const DependentCase& c = GetParam();
    shown_window();
    for (const char* name : c.first_ticked) {
        control<QAbstractButton>(name)->setChecked(true);
    }
    auto* driver = control<QAbstractButton>(c.driver);
    ASSERT_NE(driver, nullptr);
    // Going off, on and off again checks that dependents follow the switch in both directions, not
    // just from their initial state.
    for (const bool on : {false, true, false}) {
        driver->setChecked(on);
        for (const char* name : c.dependents) {
            const QWidget* dependent = control(name);
            ASSERT_NE(dependent, nullptr);
            EXPECT_EQ(dependent->isEnabled(), on) << name << " with " << c.driver << (on ? " on" : " off");
        }
    }
}

// For the mail case, UseAuthentication is ticked first, so the login fields depend only on
// SendScanViaEmail here. The MailLogin case ticks SendScanViaEmail first, because the login fields
// need both switches.
INSTANTIATE_TEST_SUITE_P(
    Rules, DependentControls,
    ::testing::Values(
        DependentCase{"Ping", {}, "AlwaysPing", {"PingResponse", "PingResponseLabel"}},
        DependentCase{"LiveResults", {}, "ShowEachScannedThread", {"UpdateScanResult", "UpdateScanResultSuffix"}},
        DependentCase{"Mail",
                      {"UseAuthentication"},
                      "SendScanViaEmail",
                      {"RecipientAddress", "FromAddress", "MailServer", "MailPort", "MailUseTLS", "AttachmentFormat",
                       "TestEmail", "SendEmailBeforeRemoval", "SendEmailAfterRemoval", "SendEmailAfterQuarantine",
                       "UseAuthentication", "MailUserName", "MailPassword"}},
        DependentCase{"MailLogin", {"SendScanViaEmail"}, "UseAuthentication", {"MailUserName", "MailPassword"}},
        DependentCase{"WmiLogin", {}, "WMIExSpecificCredentials", {"WMIExUserName", "WMIExPassword"}}),
    [](const auto& info) { return std::string(info.param.label); });

// WMIExSpecificCredentials is enabled while either WMI switch is ticked. The run switch is cleared
// first, so the terminate switch alone decides the result.
TEST_F(SettingsWindowTest, WmiCredentialsSwitchNeedsOneOfTheWmiSwitches)
{
    shown_window();
    auto* run = control<QAbstractButton>("UseWMIExRunProcess");
    auto* terminate = control<QAbstractButton>("UseWMIExTerminateProcess");
    const QWidget* specific = control("WMIExSpecificCredentials");
    run->setChecked(false);
    terminate->setChecked(true);
    EXPECT_TRUE(specific->isEnabled());
    terminate->setChecked(false);
    EXPECT_FALSE(specific->isEnabled());
}

// The two peer-to-peer switches are linked both ways: ticking either one ticks the other, and
// clearing either one clears the other. Re-ticking sharing at the end leaves both true in the
// options read back.
TEST_F(SettingsWindowTest, PeerToPeerSwitchesAlwaysAgree)
{
    TMachineSetting& w = shown_window();
    auto* app = control<QAbstractButton>("ScanPEERTOPEERAPP");
    auto* sharing = control<QAbstractButton>("ScanPeerToPeer");
    app->setChecked(true);
    EXPECT_TRUE(sharing->isChecked());
    sharing->setChecked(false);
    EXPECT_FALSE(app->isChecked());
    sharing->setChecked(true);
    const settings::Options options = w.options_from_controls();
    EXPECT_TRUE(options.ScanPEERTOPEERAPP);
    EXPECT_TRUE(options.ScanPeerToPeer);
}

// A stored tick with both fields empty is shown as stored. Only a user edit that leaves both the
// user and password fields empty clears the switch; one non-empty field keeps it ticked.
TEST_F(SettingsWindowTest, EmptyingBothWmiFieldsClearsTheirSwitchButLoadingDoesNot)
{
    m_settings->update([](settings::Options& o) { o.WMIExSpecificCredentials = true; });
    shown_window();
    auto* specific = control<QAbstractButton>("WMIExSpecificCredentials");
    EXPECT_TRUE(specific->isChecked()) << "stored with empty fields, shown as stored";

    auto* user = control<QLineEdit>("WMIExUserName");
    auto* password = control<QLineEdit>("WMIExPassword");
    user->setText(QStringLiteral("u"));
    password->setText(QStringLiteral("p"));
    user->clear();
    EXPECT_TRUE(specific->isChecked()) << "one field still holds text";
    password->clear();
    EXPECT_FALSE(specific->isChecked());
}

struct ScanTypeCase
{
    bool both;
    bool registry;
    bool file;
    const char* shown; // the one radio button that is set
};

class ScanTypeRadios : public SettingsWindowTest, public ::testing::WithParamInterface<ScanTypeCase>
{};

// Exactly one radio is shown whatever combination is stored. From the cases, FileAndRegistry wins,
// then Registry, then File, and none stored falls back to FileAndRegistry; for example, registry
// and file both stored shows Registry.
TEST_P(ScanTypeRadios, HoldExactlyOneScanType)
{
    const ScanTypeCase& c = GetParam();
    m_settings->update([&](settings::Options& o) {
        o.FileAndRegistryLevelScanning = c.both;
        o.RegistryLevelScanning = c.registry;
        o.FileLevelScanning = c.file;
    });
    TMachineSetting& w = shown_window();
    for (const char* name : {"FileAndRegistryLevelScanning", "RegistryLevelScanning", "FileLevelScanning"}) {
        EXPECT_EQ(shown(control(name)), std::string(name) == c.shown ? "1" : "0") << name;
    }
    const settings::Options options = w.options_from_controls();
    // The bools promote to int when added, so the sum is the count of set options.
    EXPECT_EQ(options.FileAndRegistryLevelScanning + options.RegistryLevelScanning + options.FileLevelScanning, 1);
}

INSTANTIATE_TEST_SUITE_P(Stored, ScanTypeRadios,
                         ::testing::Values(ScanTypeCase{true, false, false, "FileAndRegistryLevelScanning"},
                                           ScanTypeCase{false, true, false, "RegistryLevelScanning"},
                                           ScanTypeCase{false, false, true, "FileLevelScanning"},
                                           ScanTypeCase{false, true, true, "RegistryLevelScanning"},
                                           ScanTypeCase{false, false, false, "FileAndRegistryLevelScanning"},
                                           ScanTypeCase{true, true, true, "FileAndRegistryLevelScanning"}));

// --- Test e-mail, dialog states, pages ------------------------------------------------------

TEST_F(SettingsWindowTest, TestEmailWithoutRecipientWarnsAndSendsNothing)
{
    // With no recipient, Test Email warns, sends nothing and brings Email Settings forward. The
    // Basic page is shown first, so that move is observable.
    TMachineSetting& w = shown_window();
    control<QAbstractButton>("SendScanViaEmail")->setChecked(true);
    w.show_page(QStringLiteral("Basic"));
    click("TestEmail");
    EXPECT_TRUE(m_test_mails.empty());
    const MessageRequest* warning = asked("Recipient Address");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text, "Recipient Address not filled out!\r");
    EXPECT_TRUE(control("PageEmailSettings")->isVisible());
}

// The test mail carries the values as currently shown, including the typed password, but nothing
// is saved: the stored recipient stays empty.
TEST_F(SettingsWindowTest, TestEmailSendsWithTheOptionsAsShownWithoutSavingThem)
{
    shown_window();
    control<QAbstractButton>("SendScanViaEmail")->setChecked(true);
    control<QAbstractButton>("UseAuthentication")->setChecked(true);
    control<QLineEdit>("RecipientAddress")->setText(QStringLiteral("ops@example.test"));
    control<QLineEdit>("MailServer")->setText(QStringLiteral("127.0.0.1"));
    control<QSpinBox>("MailPort")->setValue(2525);
    control<QLineEdit>("MailPassword")->setText(QStringLiteral("pw"));
    click("TestEmail");
    ASSERT_EQ(m_test_mails.size(), 1u);
    EXPECT_EQ(m_test_mails[0].RecipientAddress, "ops@example.test");
    EXPECT_EQ(m_test_mails[0].MailServer, "127.0.0.1");
    EXPECT_EQ(m_test_mails[0].MailPort, 2525);
    EXPECT_EQ(m_test_mails[0].MailPassword.reveal(), "pw");
    EXPECT_TRUE(m_dialogs.asked.empty());
    EXPECT_TRUE(m_settings->snapshot().RecipientAddress.empty());
}

struct ResetCase
{
    YesNo answer;
    bool reset;
};

class ResetDialogs : public SettingsWindowTest, public ::testing::WithParamInterface<ResetCase>
{};

// Two dialog choices are remembered and the database notice is switched off. After Yes, both
// dialogs and the notice are shown again and the call returns true; after No, all stay as they
// were and it returns false. The question itself cannot be suppressed.
TEST_P(ResetDialogs, AsksAndOnYesForgetsEveryRememberedAnswer)
{
    settings::RememberDialogChoice(registry(), "Delete Selected Item", true);
    settings::RememberDialogChoice(registry(), "Clear All", true);
    ASSERT_TRUE(settings::SetShowDatabaseNotice(registry(), false));
    ASSERT_FALSE(settings::DialogIsShown(registry(), "Clear All"));
    m_dialogs.answers.push_back(GetParam().answer);

    EXPECT_EQ(window().reset_dialogs_state(), GetParam().reset);

    ASSERT_EQ(m_dialogs.asked.size(), 1u);
    EXPECT_EQ(m_dialogs.asked[0].caption, "Reset Dialogs State");
    EXPECT_EQ(m_dialogs.asked[0].text, "Are you sure you want to reset all dialogs state?\r");
    EXPECT_FALSE(m_dialogs.asked[0].suppressible);
    for (const char* title : {"Delete Selected Item", "Clear All"}) {
        EXPECT_EQ(settings::DialogIsShown(registry(), title), GetParam().reset) << title;
    }
    EXPECT_EQ(settings::ShowDatabaseNotice(registry()), GetParam().reset);
}

INSTANTIATE_TEST_SUITE_P(Answers, ResetDialogs,
                         ::testing::Values(ResetCase{YesNo::Yes, true}, ResetCase{YesNo::No, false}));

// Each page caption and the three top-level tab captions bring a page forward, found through
// page_object_name. An unknown caption returns false.
TEST_F(SettingsWindowTest, EveryPageCanBeBroughtForwardByItsCaption)
{
    TMachineSetting& w = shown_window();
    QStringList captions = w.page_captions();
    captions << "Basic"
             << "Scan Rules"
             << "Scan Results";
    for (const QString& caption : captions) {
        ASSERT_TRUE(w.show_page(caption)) << caption.toStdString();
        const QWidget* page = control(page_object_name(caption).toLatin1().constData());
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible()) << caption.toStdString();
    }
    EXPECT_FALSE(w.show_page(QStringLiteral("No Such Page")));
}

// The window is never shown, yet one readable image more than 400 pixels wide is written per page
// caption, in caption order, and the window ends hidden again.
TEST_F(SettingsWindowTest, GrabsOnePictureOfEveryPage)
{
    TMachineSetting& w = window();
    const PageGrabs grabs = grab_settings_pages(w, m_dir.path() / "screens");
    ASSERT_TRUE(grabs.ok()) << grabs.error;
    ASSERT_EQ(grabs.files.size(), static_cast<std::size_t>(w.page_captions().size()));
    EXPECT_EQ(grabs.files.front().filename(), "settings-application-basic.png");
    EXPECT_EQ(grabs.files.back().filename(), "settings-shield-products.png");
    for (const auto& file : grabs.files) {
        const QImage image(QString::fromStdString(file.string()));
        EXPECT_FALSE(image.isNull()) << file;
        EXPECT_GT(image.width(), 400) << file;
    }
    EXPECT_FALSE(w.isVisible()) << "a hidden window is hidden again";
}

// The name is "settings-" plus the caption in lower case with words joined by hyphens, plus
// ".png". Surrounding spaces and the slash leave no extra hyphens, so " Scan / Type " gives
// "settings-scan-type.png".
TEST(SettingsPageFileName, IsTheCaptionInLowerCaseJoinedByHyphens)
{
    EXPECT_EQ(settings_page_file_name("Email Settings"), "settings-email-settings.png");
    EXPECT_EQ(settings_page_file_name("Remote Settings"), "settings-remote-settings.png");
    EXPECT_EQ(settings_page_file_name(" Scan / Type "), "settings-scan-type.png");
}

} // namespace tarvolo::app::test
