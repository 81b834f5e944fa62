// Loading and saving the options through the console user's registry.

#include <gtest/gtest.h>

#include "settings/base64.h"
#include "settings/option_codec.h"
#include "settings/settings.h"
#include "settings_fixture.h"

namespace tarvolo::settings::test {
namespace {

// Every option in its stored form (secrets in the clear), for comparing whole option sets.
std::vector<std::string> stored_forms(const Options& options)
{
    std::vector<std::string> out;
    for (const auto& option : option_table()) {
        const std::string value = option.kind == OptionKind::Secret
                                      ? std::get<SecretField>(option.field)(const_cast<Options&>(options)).reveal()
                                      : format_stored(option, options);
        out.push_back(std::string(option.subkey) + "\\" + std::string(option.name) + "=" + value);
    }
    return out;
}

TEST_F(SettingsTest, AFreshProfileGetsTheDefaults)
{
    Options options;
    const LoadReport report = load_options(registry(), box(), options);
    EXPECT_FALSE(report.product_key_found);
    EXPECT_TRUE(report.diagnostics.empty());
    EXPECT_EQ(options.MaxScan, 5);
    EXPECT_EQ(options.PingResponse, 3);
    EXPECT_FALSE(options.AlwaysPing);
    EXPECT_TRUE(options.ShowEachScannedThread);
    EXPECT_EQ(options.UpdateScanResult, 93);
    EXPECT_TRUE(options.FileAndRegistryLevelScanning);
    EXPECT_FALSE(options.RegistryLevelScanning);
    EXPECT_FALSE(options.FileLevelScanning);
    for (bool Options::*type : {&Options::ScanTRACKWARE, &Options::ScanSPYWARE, &Options::ScanDIALER,
                                &Options::ScanWORM, &Options::ScanTROJAN, &Options::ScanVIRUS, &Options::ScanADWARE}) {
        EXPECT_TRUE(options.*type);
    }
    EXPECT_TRUE(options.ScanShieldProducts);
    for (bool Options::*inventory :
         {&Options::ScanRunningProcesses, &Options::ScanStartupCurrentUsers, &Options::ScanStartupAllUsers,
          &Options::ScanHKCURunServices, &Options::ScanHKCURunOnce, &Options::ScanHKCURun,
          &Options::ScanHKLMRunServices, &Options::ScanHKLMRunOnce, &Options::ScanHKLMRun}) {
        EXPECT_FALSE(options.*inventory);
    }
    EXPECT_FALSE(options.SendScanViaEmail);
    EXPECT_EQ(options.MailPort, 25);
    EXPECT_FALSE(options.MailUseTLS);
    EXPECT_EQ(options.SignatureUpdatesSettings.HttpPort, "80");
    EXPECT_EQ(options.SignatureUpdatesSettings.ProxyAccessType, "fpcmNone");
    EXPECT_EQ(options.LiveUpdateSettings.ProxyByPass, "127.0.0.1;");
    EXPECT_EQ(options.LiveUpdateSettings.ProxyPort, "8080");
    EXPECT_FALSE(options.DatabasePassword.empty());
}

TEST_F(SettingsTest, EveryOptionRoundTrips)
{
    Options changed = Options::defaults();
    changed.MaxScan = 42;
    changed.PingResponse = 100;
    changed.AlwaysPing = true;
    changed.ScanADWARE = false;
    changed.UpdateScanResult = 0;
    changed.AttachmentFormat = 2;
    changed.GridKindStyle = 3;
    changed.RecipientAddress = "admin@example.test";
    changed.WMIExUserName = "CORP\\svc";
    changed.WMIExPassword = Secret("wmi secret");
    changed.MailPassword = Secret("mail secret");
    changed.MailPort = 587;
    changed.MailUseTLS = true;
    changed.DatabasePassword = Secret("store secret");
    changed.SignatureUpdatesSettings.ProxyPassword = Secret("proxy secret");
    changed.SignatureUpdatesSettings.ProxyAccessType = "fpcmUserSite";
    changed.SignatureUpdatesSettings.Passive = false;
    changed.LiveUpdateSettings.HttpPassword = Secret("http secret");
    changed.LiveUpdateSettings.ProxyAccessType = "atUseProxy";
    changed.LiveUpdateSettings.ProxyServer = "proxy.example.test";

    Settings settings(box());
    settings.replace(changed);
    ASSERT_TRUE(settings.save(registry()).ok());

    Settings reloaded(box());
    const LoadReport report = reloaded.load(registry());
    EXPECT_TRUE(report.product_key_found);
    EXPECT_TRUE(report.diagnostics.empty());
    EXPECT_EQ(stored_forms(reloaded.snapshot()), stored_forms(changed));
}

TEST_F(SettingsTest, EveryValueIsStoredAsText)
{
    ASSERT_TRUE(save_options(registry(), box(), Options::defaults()).ok());
    for (const auto& option : option_table()) {
        platform::RegValue value;
        ASSERT_EQ(subkey(option.subkey)->query_value(option.name, value), platform::err::Success) << option.name;
        EXPECT_EQ(value.type, platform::reg::Sz) << option.name;
    }
    platform::RegValue max_scan;
    ASSERT_EQ(subkey("Settings")->query_value("MaxScan", max_scan), platform::err::Success);
    EXPECT_EQ(platform::reg_text(max_scan), "5");
}

TEST_F(SettingsTest, SecretsAreNeverInTheHiveFileInTheClear)
{
    Options options = Options::defaults();
    options.WMIExPassword = Secret("WmiPlain-1");
    options.MailPassword = Secret("MailPlain-2");
    options.DatabasePassword = Secret("StorePlain-3");
    options.SignatureUpdatesSettings.ProxyPassword = Secret("ProxyPlain-4");
    options.LiveUpdateSettings.HttpPassword = Secret("HttpPlain-5");
    ASSERT_TRUE(save_options(registry(), box(), options).ok());
    const std::string hive = hive_text();
    ASSERT_NE(hive.find("MaxScan"), std::string::npos) << "the options are in this file";
    for (const char* plain : {"WmiPlain-1", "MailPlain-2", "StorePlain-3", "ProxyPlain-4", "HttpPlain-5"}) {
        EXPECT_EQ(hive.find(plain), std::string::npos) << plain;
        EXPECT_EQ(hive.find(base64_encode(std::string_view(plain))), std::string::npos) << plain << " as Base64";
    }
    EXPECT_NE(hive.find("enc1:"), std::string::npos);
}

TEST_F(SettingsTest, OldBase64PasswordsStillReadAndAreSealedOnTheNextSave)
{
    set_text("Settings", "MailPassword", base64_encode(std::string_view("hunter2")));
    set_text("SignatureUpdatesSettings", "ProxyPassword", base64_encode(std::string_view("pr0xy")));
    Settings settings(box());
    const LoadReport report = settings.load(registry());
    EXPECT_EQ(report.old_form_secrets, 2);
    EXPECT_EQ(settings.snapshot().MailPassword.reveal(), "hunter2");
    EXPECT_EQ(settings.snapshot().SignatureUpdatesSettings.ProxyPassword.reveal(), "pr0xy");
    ASSERT_TRUE(settings.save(registry()).ok());
    EXPECT_EQ(hive_text().find(base64_encode(std::string_view("hunter2"))), std::string::npos);
    Settings again(box());
    EXPECT_EQ(again.load(registry()).old_form_secrets, 0);
    EXPECT_EQ(again.snapshot().MailPassword.reveal(), "hunter2");
}

TEST_F(SettingsTest, ASealedValueUnderAnotherUsersKeyGivesTheDefaultAndSaysSo)
{
    auto other = SecretBox::open(m_dir.path() / "other.key");
    ASSERT_TRUE(other.box.has_value());
    set_text("Settings", "MailPassword", other.box->seal(Secret("x"), "Settings\\MailPassword"));
    Options options;
    const LoadReport report = load_options(registry(), box(), options);
    EXPECT_TRUE(options.MailPassword.empty());
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].value, "Settings\\MailPassword");
}

struct Malformed
{
    const char* name;
    const char* subkey;
    const char* value;
    const char* stored;
    std::string (*read)(const Options&);
    const char* expected;
    bool diagnosed;
};

std::string max_scan(const Options& o)
{
    return std::to_string(o.MaxScan);
}
std::string ping_response(const Options& o)
{
    return std::to_string(o.PingResponse);
}
std::string update_scan_result(const Options& o)
{
    return std::to_string(o.UpdateScanResult);
}
std::string always_ping(const Options& o)
{
    return o.AlwaysPing ? "1" : "0";
}
std::string attachment_format(const Options& o)
{
    return std::to_string(o.AttachmentFormat);
}
std::string mail_port(const Options& o)
{
    return std::to_string(o.MailPort);
}
std::string ftp_proxy_access(const Options& o)
{
    return o.SignatureUpdatesSettings.ProxyAccessType;
}

const Malformed kMalformed[] = {
    {"NotANumber", "Settings", "MaxScan", "five", max_scan, "5", true},
    {"BelowRange", "Settings", "MaxScan", "0", max_scan, "5", true},
    {"AboveRange", "Settings", "MaxScan", "101", max_scan, "5", true},
    {"InRange", "Settings", "MaxScan", "12", max_scan, "12", false},
    {"LeadingBlank", "Settings", "PingResponse", " 7", ping_response, "3", true},
    {"Empty", "Settings", "PingResponse", "", ping_response, "3", true},
    {"UpdateIntervalZeroLoads", "Settings", "UpdateScanResult", "0", update_scan_result, "0", false},
    {"FlagAnyNonZeroIsOn", "Settings", "AlwaysPing", "7", always_ping, "1", false},
    {"FlagNegativeIsOn", "Settings", "AlwaysPing", "-1", always_ping, "1", false},
    {"FlagWord", "Settings", "AlwaysPing", "yes", always_ping, "0", true},
    {"ListIndexTooLarge", "Settings", "AttachmentFormat", "3", attachment_format, "0", true},
    {"ListIndex", "Settings", "AttachmentFormat", "2", attachment_format, "2", false},
    {"MailPortZero", "Settings", "MailPort", "0", mail_port, "25", true},
    {"MailPortAboveRange", "Settings", "MailPort", "65536", mail_port, "25", true},
    {"MailPortSubmission", "Settings", "MailPort", "587", mail_port, "587", false},
    {"UnknownChoice", "SignatureUpdatesSettings", "ProxyAccessType", "fpcmBogus", ftp_proxy_access, "fpcmNone", true},
    {"KnownChoice", "SignatureUpdatesSettings", "ProxyAccessType", "fpcmSite", ftp_proxy_access, "fpcmSite", false},
};

class MalformedTest : public SettingsTest, public ::testing::WithParamInterface<Malformed>
{};

TEST_P(MalformedTest, ValueLoadsAsExpected)
{
    const Malformed& c = GetParam();
    set_text(c.subkey, c.value, c.stored);
    Options options;
    const LoadReport report = load_options(registry(), box(), options);
    EXPECT_EQ(c.read(options), c.expected);
    EXPECT_EQ(report.diagnostics.size(), c.diagnosed ? 1u : 0u);
    if (c.diagnosed && !report.diagnostics.empty()) {
        EXPECT_EQ(report.diagnostics[0].value, std::string(c.subkey) + "\\" + c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, MalformedTest, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, AValueOfTheWrongTypeGivesItsDefaultAndTheRestStillLoad)
{
    ASSERT_EQ(subkey("Settings")->set_value("MaxScan", platform::reg::Dword, platform::reg_dword(9)),
              platform::err::Success);
    set_text("Settings", "UpdateScanResult", "50");
    set_text("LiveUpdateSettings", "ProxyServer", "proxy.example.test");
    Options options;
    const LoadReport report = load_options(registry(), box(), options);
    EXPECT_EQ(options.MaxScan, 5);
    EXPECT_EQ(options.UpdateScanResult, 50);
    EXPECT_EQ(options.LiveUpdateSettings.ProxyServer, "proxy.example.test");
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].value, "Settings\\MaxScan");
    EXPECT_NE(report.diagnostics[0].text.find("REG_SZ"), std::string::npos);
}

TEST_F(SettingsTest, DiagnosticsNeverQuoteASecret)
{
    set_text("Settings", "WMIExPassword", "enc1:!!!not-base64-TopSecret");
    Options options;
    const LoadReport report = load_options(registry(), box(), options);
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].text.find("TopSecret"), std::string::npos);
}

TEST_F(SettingsTest, SnapshotsAreIndependentCopies)
{
    Settings settings(box());
    const Options before = settings.snapshot();
    settings.update([](Options& o) { o.MaxScan = 77; });
    EXPECT_EQ(before.MaxScan, 5);
    EXPECT_EQ(settings.snapshot().MaxScan, 77);
}

} // namespace
} // namespace tarvolo::settings::test
