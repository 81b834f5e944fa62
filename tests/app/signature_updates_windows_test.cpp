// The "Signature Updates" page and its windows on a console with two kept sets: viewing a set
// (and a set whose folder is gone), forgetting rows and clearing all, the choice of sets for a
// scan, the connection-settings windows, and a check against a server that does not answer.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "app/definitions_window.h"
#include "app/updates/signature_updates_page.h"
#include "app/updates/update_windows.h"
#include "app_fixture.h"
#include "settings/admin_password.h"
#include "store/definitions.h"
#include "store/store_files.h"
#include "support/server_process.h"
#include "updates/archive.h"
#include "updates/signature.h"

namespace tarvolo::app::test {
namespace {

namespace fs = std::filesystem;

// Saves a picture of the window only when TARVOLO_SCREENSHOTS names a folder, as that folder plus
// "/" plus name plus ".png", so a run without the variable writes no files.
void grab(QWidget& window, const char* name)
{
    if (const char* folder = std::getenv("TARVOLO_SCREENSHOTS"); folder != nullptr) {
        window.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }
}

// Builds one TROJAN definition whose exists and action lists both point at name.exe under
// %programfiles%; for example definition("WORM.FOUR", "Add", "2") is the row the view window later
// shows as WORM.FOUR, TROJAN, Add, 2.
store::Definition definition(const std::string& name, const std::string& kind, const std::string& risk)
{
    store::Definition d;
    d.ThreadName = name;
    d.TypeName = "TROJAN";
    d.UpdateKind = kind;
    d.RiskLevel = risk;
    d.ExistsList = "[EXISTS_FILE]=%programfiles%\\" + name + ".exe";
    d.ActionList = "[FILE_DEL]=%programfiles%\\" + name + ".exe";
    return d;
}

// Fixture: a console with two kept sets, signatures4 holding two definitions and signatures5
// holding one, whose modal windows are shown, pictured and handed to m_on_modal instead of
// blocking the test.
class SignatureUpdatesWindowsTest : public ConsoleTest
{
protected:
    void SetUp() override
    {
        // open_console comes before add_set because add_set writes through m_store, and start
        // comes last so the console begins with both sets already stored.
        open_console();
        add_set(4, {definition("WORM.FOUR", "Add", "2"), definition("WORM.OLD", "Delete", "5")});
        add_set(5, {definition("WORM.FIVE", "Modify", "4")});
        auto context = this->context();
        // The admin password prompt answers "Secret 1" without showing a window; the recount test
        // stores the hash of this same text.
        context.windows.admin_password = [](QWidget*) { return std::optional<std::string>("Secret 1"); };
        // Replaces the blocking modal loop: the window is shown and events are processed so it
        // paints, then it is pictured under its object name and the current m_on_modal drives it.
        // Its result is read after that, so a callback that neither accepts nor rejects leaves
        // whatever result the window already holds.
        context.windows.run_modal = [this](QDialog& window) {
            window.show();
            QApplication::processEvents();
            grab(window, window.objectName().toUtf8().constData());
            if (m_on_modal) {
                m_on_modal(window);
            }
            window.hide();
            return window.result();
        };
        start(std::move(context));
    }

    fs::path home() const { return m_dir.path() / "home"; }

    // Creates SignaturesExtracted/signatures<number> under home, attaches it as a set in a new
    // session and writes each row into its SignatureUpdate definitions. It then appends a
    // SignatureUpdates row of name, relative folder, row count and a date; add_set(4, two rows),
    // for example, lists signatures4 with a count of 2.
    void add_set(int number, const std::vector<store::Definition>& rows)
    {
        const std::string name = "signatures" + std::to_string(number);
        const fs::path relative = fs::path("SignaturesExtracted") / name;
        fs::create_directories(home() / relative);
        auto session = m_store->GetNewSession();
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE((*session)->attach_set(home() / relative, true).ok());
        for (const auto& row : rows) {
            ASSERT_TRUE(store::put_definition(**session, store::DefinitionSet::SignatureUpdate, row).ok());
        }
        ASSERT_TRUE(m_store->session()
                        ->append(store::Table::SignatureUpdates,
                                 {store::Cell(name), store::Cell(relative.string()),
                                  store::Cell(static_cast<std::int64_t>(rows.size())), store::Cell("2026-12-14")})
                        .ok());
    }

    // Reloads before returning, so the grid reflects what the store holds at that moment rather
    // than what it held when the page was built.
    SignatureUpdatesPage& page()
    {
        auto& page = m_form->updates_page();
        page.reload();
        return page;
    }

    // Set by each test to act on a modal window; while empty, a window is only shown, pictured and
    // hidden.
    std::function<void(QDialog&)> m_on_modal;
};

TEST_F(SignatureUpdatesWindowsTest, ViewUpdateShowsTheSetAndAMissingSetSaysSo)
{
    auto& sets = page();
    m_form->pager().setCurrentWidget(&sets);
    grab(*m_form, "SignatureUpdatesPage");
    // Row 0 is signatures4 and row 1 is signatures5, as the delete test confirms.
    ASSERT_EQ(sets.grid().rowCount(), 2);
    EXPECT_TRUE(sets.view_button().isEnabled());

    std::vector<std::vector<std::string>> shown;
    // Copies the first four columns of every row into shown. shown is cleared at each opening, so
    // a later empty window leaves it empty.
    m_on_modal = [&](QDialog& window) {
        auto* view = qobject_cast<TMachineDefinitionsFromSignatureUpdate*>(&window);
        ASSERT_NE(view, nullptr);
        // rfind from position 0 only matches at the start, so this checks that the title begins
        // with "Malware Definitions".
        EXPECT_EQ(view->windowTitle().toStdString().rfind("Malware Definitions", 0), 0u);
        shown.clear();
        for (int row = 0; row < view->grid().rowCount(); ++row) {
            std::vector<std::string> cells;
            for (int column = 0; column < 4; ++column) {
                cells.push_back(view->grid().item(row, column)->text().toStdString());
            }
            shown.push_back(cells);
        }
    };
    sets.grid().setCurrentCell(0, 0);
    sets.btnViewUpdateSignUpdateClick();
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{{"WORM.FOUR", "TROJAN", "Add", "2"},
                                                            {"WORM.OLD", "TROJAN", "Delete", "5"}}));
    EXPECT_FALSE(m_dialogs.was_asked("Signature Data"));

    // With its folder gone, the signatures5 row points at nothing, and viewing it raises the
    // "Signature Data" question.
    fs::remove_all(home() / "SignaturesExtracted" / "signatures5");
    sets.grid().setCurrentCell(1, 0);
    sets.btnViewUpdateSignUpdateClick();
    EXPECT_TRUE(m_dialogs.was_asked("Signature Data"));
    EXPECT_TRUE(shown.empty()); // the window still opens, with nothing in it
}

TEST_F(SignatureUpdatesWindowsTest, DeleteForgetsRowsAndClearAllRemovesTheSets)
{
    auto& sets = page();
    sets.grid().selectRow(0);
    // Only one No is queued, so this first delete leaves both rows in place.
    m_dialogs.answers = {YesNo::No};
    sets.mmnSignatureUpdatesDeleteClick();
    EXPECT_EQ(sets.grid().rowCount(), 2);

    sets.grid().selectRow(0);
    sets.mmnSignatureUpdatesDeleteClick(); // answered Yes
    ASSERT_EQ(sets.grid().rowCount(), 1);
    EXPECT_EQ(sets.grid().item(0, 0)->text(), "signatures5");
    EXPECT_TRUE(fs::exists(home() / "SignaturesExtracted" / "signatures4")); // only the row goes

    // Clear all goes further than delete: it removes every row and the whole SignaturesExtracted
    // folder, and with no rows left the view button is disabled. The expected question text ends
    // in "\r".
    sets.mmnSignatureUpdatesClearAllClick();
    EXPECT_EQ(m_dialogs.find("Clear Items")->text, "Do you want to clear all items?\r");
    EXPECT_EQ(sets.grid().rowCount(), 0);
    EXPECT_FALSE(fs::exists(home() / "SignaturesExtracted"));
    EXPECT_FALSE(sets.view_button().isEnabled());
}

TEST_F(SignatureUpdatesWindowsTest, EditingAViewedSetRecountsItsRow)
{
    // Stores the hash of "Secret 1", matching what the fixture's password prompt returns.
    ASSERT_TRUE(settings::WriteAdminPasswordHash(m_lab->registry(), settings::hash_admin_password("Secret 1")));
    auto& sets = page();
    // Viewing signatures4 first makes it the set the definition tables point at; the view window
    // itself is left untouched.
    m_on_modal = [](QDialog&) {};
    sets.grid().setCurrentCell(0, 0);
    sets.btnViewUpdateSignUpdateClick(); // views signatures4 (two definitions)

    bool edited = false;
    // Acts only on the editor window; any other window that the administration path opens passes
    // through. One added row makes signatures4 hold three definitions, so its count in column 2
    // goes from 2 to 3.
    m_on_modal = [&](QDialog& window) {
        if (qobject_cast<TMachineThreadsDatabaseFormSignatureUpdate*>(&window) == nullptr) {
            return;
        }
        // What the editor's Add does: a row in the set the tables point at.
        edited = store::put_definition(*m_store->session(), store::DefinitionSet::SignatureUpdate,
                                       definition("WORM.NEW", "Add", "3"))
                     .ok();
    };
    m_form->open_set_administration();
    ASSERT_TRUE(edited);
    EXPECT_FALSE(m_dialogs.was_asked("Signature Data"));
    ASSERT_EQ(sets.grid().rowCount(), 2);
    EXPECT_EQ(sets.grid().item(0, 2)->text(), "3");
    EXPECT_EQ(sets.grid().item(1, 2)->text(), "1"); // the other set keeps its count
}

TEST_F(SignatureUpdatesWindowsTest, TheScanTakesOnlyTheCheckedSets)
{
    auto& sets = page();
    // Checks the second list item, signatures5, which enables Scan. The choice then returns that
    // set's name and its full folder under home.
    m_on_modal = [](QDialog& window) {
        auto* choice = qobject_cast<TMachineScanFromSignatureUpdates*>(&window);
        ASSERT_NE(choice, nullptr);
        EXPECT_FALSE(choice->scan_button().isEnabled()); // nothing checked yet
        choice->list().topLevelItem(1)->setCheckState(0, Qt::Checked);
        EXPECT_TRUE(choice->scan_button().isEnabled());
        choice->scan_button().click();
    };
    const auto chosen = sets.choose_sets_for_scan();
    ASSERT_TRUE(chosen.has_value());
    ASSERT_EQ(chosen->size(), 1u);
    EXPECT_EQ(chosen->front().name, "signatures5");
    EXPECT_EQ(chosen->front().folder, home() / "SignaturesExtracted" / "signatures5");

    // Closing the window without "&Scan Selected" chooses nothing.
    m_on_modal = [](QDialog& window) { window.reject(); };
    EXPECT_FALSE(sets.choose_sets_for_scan().has_value());

    // A checked set whose folder is gone stops the scan with a message.
    fs::remove_all(home() / "SignaturesExtracted" / "signatures4");
    m_on_modal = [](QDialog& window) {
        auto* choice = qobject_cast<TMachineScanFromSignatureUpdates*>(&window);
        // Checks both sets, so the set whose folder was removed is among them; the choice gives no
        // value, and the message names the gap.
        choice->set_all_checked(true);
        choice->scan_button().click();
    };
    EXPECT_FALSE(sets.choose_sets_for_scan().has_value());
    EXPECT_NE(m_dialogs.find("Signature Updates")->text.find("missing"), std::string::npos);
}

TEST_F(SignatureUpdatesWindowsTest, ConnectionSettingsAreWrittenOnOkOnly)
{
    // Ticking UseFTPProxy enables the FTP fields. Server, access type and HTTP port are then set
    // and accepted, and all four appear in the settings snapshot afterwards.
    m_on_modal = [](QDialog& window) {
        auto* settings = qobject_cast<TMachineSignatureUpdateSettings*>(&window);
        ASSERT_NE(settings, nullptr);
        auto* use_ftp = settings->findChild<QCheckBox*>("UseFTPProxy");
        auto* server = settings->findChild<QLineEdit*>("ProxyServer");
        EXPECT_FALSE(server->isEnabled()); // the FTP fields wait for the check box
        use_ftp->setChecked(true);
        EXPECT_TRUE(server->isEnabled());
        server->setText("proxy.lan");
        settings->findChild<QComboBox*>("ProxyAccessType")->setCurrentText("fpcmUserPass");
        settings->findChild<QLineEdit*>("HttpPort")->setText("8081");
        settings->accept();
    };
    m_form->signature_connection_settings();
    auto options = m_settings->snapshot().SignatureUpdatesSettings;
    EXPECT_TRUE(options.UseFTPProxy);
    EXPECT_EQ(options.ProxyServer, "proxy.lan");
    EXPECT_EQ(options.ProxyAccessType, "fpcmUserPass");
    EXPECT_EQ(options.HttpPort, "8081");

    // "Reset to Default" fills the defaults in; "Cancel" writes nothing.
    m_on_modal = [](QDialog& window) {
        auto* settings = qobject_cast<TMachineSignatureUpdateSettings*>(&window);
        // The reset changes only the window's values; the rejected window leaves the stored port
        // at 8081, as checked below.
        settings->reset_to_default();
        EXPECT_EQ(settings->values().HttpPort, "80");
        EXPECT_FALSE(settings->values().UseFTPProxy);
        settings->reject();
    };
    m_form->signature_connection_settings();
    // Still "8081" although the reset had shown "80", so nothing from the cancelled window was
    // written.
    EXPECT_EQ(m_settings->snapshot().SignatureUpdatesSettings.HttpPort, "8081");

    // The application connection window writes LiveUpdateSettings, not SignatureUpdatesSettings.
    m_on_modal = [](QDialog& window) {
        auto* live = qobject_cast<TMachineLiveUpdate*>(&window);
        ASSERT_NE(live, nullptr);
        live->findChild<QLineEdit*>("ProxyPort")->clear();
        live->findChild<QComboBox*>("ProxyAccessType")->setCurrentText("atUseProxy");
        live->accept();
    };
    m_form->application_connection_settings();
    EXPECT_EQ(m_settings->snapshot().LiveUpdateSettings.ProxyPort, "8080"); // empty means the usual port
    EXPECT_EQ(m_settings->snapshot().LiveUpdateSettings.ProxyAccessType, "atUseProxy");
}

// A server that refuses the connection: the question to open the settings, and the window usable
// again afterwards.
TEST_F(SignatureUpdatesWindowsTest, AFailedCheckOffersTheConnectionSettings)
{
    // Points the check at loopback, so the failure is a refused connection without any network.
    m_settings->update([](settings::Options& o) {
        o.SignatureUpdatesSettings.UpdateServer = "127.0.0.1";
        o.SignatureUpdatesSettings.HttpPort = "1"; // nothing listens there
    });
    // The No declines opening the connection settings, so the console stays on the updates page.
    m_dialogs.answers = {YesNo::No};
    auto& sets = page();
    m_form->check_signature_updates();
    // The check runs in the background, hence the wait for its question; once it is asked, the run
    // has ended and Check is usable again.
    ASSERT_TRUE(wait_until([&] { return m_dialogs.was_asked("Failed To Download Signatures"); }));
    EXPECT_FALSE(sets.update_running());
    EXPECT_TRUE(sets.check_button().isEnabled());
    EXPECT_EQ(m_form->pager().currentWidget(), &sets);
}

// A whole run from the page against a loopback update server: the question, the live list, the
// progress over two updates and the new counts; the window is usable again afterwards.
TEST_F(SignatureUpdatesWindowsTest, CheckUpdatesNowMergesFromTheServer)
{
    // A fresh key pair signs each archive below; its public half goes into TrustedUpdateKeys, so
    // the console accepts those signatures.
    const auto keys = updates::generate_key_pair();
    ASSERT_TRUE(keys.has_value());
    // The server tree serves signatures1.zip and signatures2.zip, each with a .sig file beside it,
    // under autoupdate/tarvolo/v3/signatures.
    const fs::path server_files = m_dir.path() / "server" / "autoupdate" / "tarvolo" / "v3";
    fs::create_directories(server_files / "signatures");
    // The archives use the console's own archive password, so the console can open what it
    // downloads.
    const std::string password = m_settings->snapshot().SignatureUpdatesSettings.ArchivePassword.reveal();
    for (int number : {1, 2}) {
        const std::string name = "WORM.RUN" + std::to_string(number);
        const nlohmann::json rows = nlohmann::json::array({{{"ThreadName", name},
                                                            {"TypeName", "TROJAN"},
                                                            {"RiskLevel", "3"},
                                                            {"ExistsList", "[EXISTS_FILE]=%programfiles%\\run.exe"},
                                                            {"ActionList", "[FILE_DEL]=%programfiles%\\run.exe"},
                                                            {"UpdateKind", "Add"}}});
        const fs::path archive = server_files / "signatures" / ("signatures" + std::to_string(number) + ".zip");
        // An empty string from write_update_archive means the archive was written.
        ASSERT_EQ(updates::write_update_archive(archive, rows.dump(), password), "");
        // Reads the finished archive back and signs exactly those bytes; the result goes into
        // archive name plus ".sig".
        std::ifstream in(archive, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(archive.string() + ".sig") << *updates::sign(
            keys->private_hex, std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    }
    // signaturedb.txt announces 2 updates, which the question text reports as "You are missing 2
    // signature updates".
    std::ofstream(server_files / "signaturedb.txt") << "#SignatureDB: 2\r\n#Message: Two new worms\r\n";
    // Runs the update-server script from TARVOLO_SOURCE_DIR under python3, serving the server
    // folder and writing its listening port into the port file; the test stops if port() reports
    // 0.
    testsupport::ServerProcess server(
        {"python3", std::string(std::getenv("TARVOLO_SOURCE_DIR")) + "/scripts/update-server",
         (m_dir.path() / "server").string(), "--port-file", (m_dir.path() / "port").string()},
        m_dir.path() / "port");
    ASSERT_NE(server.port(), 0);
    m_settings->update([&](settings::Options& o) {
        o.SignatureUpdatesSettings.UpdateServer = "127.0.0.1";
        o.SignatureUpdatesSettings.HttpPort = std::to_string(server.port());
        o.SignatureUpdatesSettings.TrustedUpdateKeys = keys->public_hex;
    });
    auto& sets = page();
    m_form->check_signature_updates();
    ASSERT_TRUE(wait_until([&] { return m_dialogs.was_asked("Signature Update"); }));
    EXPECT_NE(m_dialogs.find("Signature Update")->text.find("You are missing 2 signature updates"), std::string::npos);
    // The question comes first, then the wait for the merge run to finish.
    ASSERT_TRUE(wait_until([&] { return !sets.update_running(); }));
    grab(*m_form, "SignatureUpdatesRun");
    // The last message must not mention "stopped"; on failure its text is printed.
    EXPECT_EQ(m_dialogs.asked.back().text.find("stopped"), std::string::npos) << m_dialogs.asked.back().text;
    EXPECT_EQ(sets.grid().rowCount(), 4); // the two sets of the fixture and the two merged
    EXPECT_EQ(sets.live_list().rowCount(), 2);
    EXPECT_TRUE(sets.check_button().isEnabled());
    // WORM.RUN2, from the second archive, is found among the BuiltIn definitions after the merge.
    EXPECT_TRUE(store::find_definition(*m_store->session(), store::DefinitionSet::BuiltIn, "WORM.RUN2").ok());
}

} // namespace
} // namespace tarvolo::app::test
