// The one table of options: registry value, kind, default and range of every option.

#include <array>
#include <charconv>
#include <vector>

#include "settings/option_codec.h"
#include "settings/options.h"

namespace tarvolo::settings {

namespace {

// What the store password defaults to. The store cannot encrypt with it; see store/README.md.
constexpr std::string_view kDefaultDatabasePassword = "Tarvolo4-Store";

constexpr std::array<std::string_view, 3> kAttachmentFormats = {"HTML", "EXCEL", "XML"};
constexpr std::array<std::string_view, 5> kStatusBarColors = {"BLACK", "RED", "BLUE", "GREEN", "WHITE"};
constexpr std::array<std::string_view, 4> kGridKindStyles = {"Flat", "Office11", "Standard", "UltraFlat"};
constexpr std::array<std::string_view, 7> kFtpProxyAccessTypes = {
    "fpcmNone", "fpcmHttpProxyWithFtp", "fpcmOpen", "fpcmSite", "fpcmTransparent", "fpcmUserPass", "fpcmUserSite"};
constexpr std::array<std::string_view, 2> kNetworkBackends = {"lab", "posix"};
constexpr std::array<std::string_view, 3> kHttpProxyAccessTypes = {"atPreconfig", "atDirect", "atUseProxy"};

template <auto Member>
auto& field(Options& options)
{
    return options.*Member;
}

template <auto Outer, auto Member>
auto& field(Options& options)
{
    return (options.*Outer).*Member;
}

OptionDescriptor flag(std::string_view subkey, std::string_view name, bool on, FlagField f)
{
    return {subkey, name, OptionKind::Flag, on ? "1" : "0", 0, 1, {}, f};
}

OptionDescriptor integer(std::string_view name, std::string_view value, int minimum, int maximum, IntegerField f)
{
    return {kSettingsSubkey, name, OptionKind::Integer, value, minimum, maximum, {}, f};
}

template <std::size_t N>
OptionDescriptor list(std::string_view name, std::string_view index, const std::array<std::string_view, N>& items,
                      IntegerField f)
{
    return {kSettingsSubkey, name, OptionKind::List, index, 0, static_cast<int>(N) - 1, items, f};
}

OptionDescriptor text(std::string_view subkey, std::string_view name, std::string_view value, TextField f)
{
    return {subkey, name, OptionKind::Text, value, 0, 0, {}, f};
}

template <std::size_t N>
OptionDescriptor choice(std::string_view subkey, std::string_view name, std::string_view value,
                        const std::array<std::string_view, N>& items, TextField f)
{
    return {subkey, name, OptionKind::Text, value, 0, 0, items, f};
}

OptionDescriptor secret(std::string_view subkey, std::string_view name, std::string_view value, SecretField f)
{
    return {subkey, name, OptionKind::Secret, value, 0, 0, {}, f};
}

const std::vector<OptionDescriptor>& table()
{
    static const std::vector<OptionDescriptor> options = {
        flag(kSettingsSubkey, "TermniateFilesInUse", true, &field<&Options::TermniateFilesInUse>),
        flag(kSettingsSubkey, "UseAltCredentials", true, &field<&Options::UseAltCredentials>),
        flag(kSettingsSubkey, "SkipAdminAssureRights", true, &field<&Options::SkipAdminAssureRights>),
        flag(kSettingsSubkey, "StartRegistryService", true, &field<&Options::StartRegistryService>),
        flag(kSettingsSubkey, "EnableWorkDomainCheck", false, &field<&Options::EnableWorkDomainCheck>),
        flag(kSettingsSubkey, "UseOldProgramFilesOn64BitOS", false, &field<&Options::UseOldProgramFilesOn64BitOS>),
        flag(kSettingsSubkey, "WaitServiceStopState", true, &field<&Options::WaitServiceStopState>),
        flag(kSettingsSubkey, "EstablishRemoteConnection", true, &field<&Options::EstablishRemoteConnection>),
        flag(kSettingsSubkey, "DebugMode", true, &field<&Options::DebugMode>),
        flag(kSettingsSubkey, "SkipSynchronizeForQueryLogon", true, &field<&Options::SkipSynchronizeForQueryLogon>),
        flag(kSettingsSubkey, "SkipSynchronizeWhenWritingResults", true,
             &field<&Options::SkipSynchronizeWhenWritingResults>),
        flag(kSettingsSubkey, "QuarantineSignatureMalwareOnRemoval", true,
             &field<&Options::QuarantineSignatureMalwareOnRemoval>),
        flag(kSettingsSubkey, "ScanTRACKWARE", true, &field<&Options::ScanTRACKWARE>),
        flag(kSettingsSubkey, "ScanSPYWARE", true, &field<&Options::ScanSPYWARE>),
        flag(kSettingsSubkey, "ScanDIALER", true, &field<&Options::ScanDIALER>),
        flag(kSettingsSubkey, "ScanWORM", true, &field<&Options::ScanWORM>),
        flag(kSettingsSubkey, "ScanTROJAN", true, &field<&Options::ScanTROJAN>),
        flag(kSettingsSubkey, "ScanVIRUS", true, &field<&Options::ScanVIRUS>),
        flag(kSettingsSubkey, "ScanADWARE", true, &field<&Options::ScanADWARE>),
        flag(kSettingsSubkey, "ExecuteCServiceScanAlongDefault", false,
             &field<&Options::ExecuteCServiceScanAlongDefault>),
        flag(kSettingsSubkey, "ExecuteCRegistryScanAlongDefault", false,
             &field<&Options::ExecuteCRegistryScanAlongDefault>),
        flag(kSettingsSubkey, "ExecuteCFileScanAlongDefault", false, &field<&Options::ExecuteCFileScanAlongDefault>),
        flag(kSettingsSubkey, "AlwaysUseThreadToTerminateJob", true, &field<&Options::AlwaysUseThreadToTerminateJob>),
        flag(kSettingsSubkey, "SkipSynchronizeWhenUsingAltCred", false,
             &field<&Options::SkipSynchronizeWhenUsingAltCred>),
        flag(kSettingsSubkey, "SkipSynchronizeWhenQueryOS", true, &field<&Options::SkipSynchronizeWhenQueryOS>),
        integer("PingResponse", "3", 1, 100, &field<&Options::PingResponse>),
        flag(kSettingsSubkey, "AlwaysPing", false, &field<&Options::AlwaysPing>),
        flag(kSettingsSubkey, "PingUsingSynchronize", false, &field<&Options::PingUsingSynchronize>),
        flag(kSettingsSubkey, "ConnectToADMINShare", false, &field<&Options::ConnectToADMINShare>),
        flag(kSettingsSubkey, "ConnectToHKLMRegistryKey", false, &field<&Options::ConnectToHKLMRegistryKey>),
        flag(kSettingsSubkey, "ScanWow6432NodeRegKey", true, &field<&Options::ScanWow6432NodeRegKey>),
        list("NetworkBackend", "0", kNetworkBackends, &field<&Options::NetworkBackend>),
        flag(kSettingsSubkey, "FileAndRegistryLevelScanning", true, &field<&Options::FileAndRegistryLevelScanning>),
        flag(kSettingsSubkey, "RegistryLevelScanning", false, &field<&Options::RegistryLevelScanning>),
        flag(kSettingsSubkey, "FileLevelScanning", false, &field<&Options::FileLevelScanning>),
        flag(kSettingsSubkey, "ScanCQAlongDefaultScan", true, &field<&Options::ScanCQAlongDefaultScan>),
        flag(kSettingsSubkey, "ClearMainResultGrid", true, &field<&Options::ClearMainResultGrid>),
        flag(kSettingsSubkey, "DisplayExcludedNames", false, &field<&Options::DisplayExcludedNames>),
        flag(kSettingsSubkey, "LogToHistory", true, &field<&Options::LogToHistory>),
        integer("MaxScan", "5", 1, 100, &field<&Options::MaxScan>),
        flag(kSettingsSubkey, "UseWMIExRunProcess", true, &field<&Options::UseWMIExRunProcess>),
        flag(kSettingsSubkey, "UseWMIExTerminateProcess", true, &field<&Options::UseWMIExTerminateProcess>),
        flag(kSettingsSubkey, "WMIExSpecificCredentials", false, &field<&Options::WMIExSpecificCredentials>),
        text(kSettingsSubkey, "WMIExUserName", "", &field<&Options::WMIExUserName>),
        secret(kSettingsSubkey, "WMIExPassword", "", &field<&Options::WMIExPassword>),
        flag(kSettingsSubkey, "ScanMSN", false, &field<&Options::ScanMSN>),
        flag(kSettingsSubkey, "ScanPEERTOPEERAPP", false, &field<&Options::ScanPEERTOPEERAPP>),
        flag(kSettingsSubkey, "ScanPeerToPeer", false, &field<&Options::ScanPeerToPeer>),
        flag(kSettingsSubkey, "ScanRunningProcesses", false, &field<&Options::ScanRunningProcesses>),
        flag(kSettingsSubkey, "ScanStartupCurrentUsers", false, &field<&Options::ScanStartupCurrentUsers>),
        flag(kSettingsSubkey, "ScanStartupAllUsers", false, &field<&Options::ScanStartupAllUsers>),
        flag(kSettingsSubkey, "ScanHKCURunServices", false, &field<&Options::ScanHKCURunServices>),
        flag(kSettingsSubkey, "ScanHKCURunOnce", false, &field<&Options::ScanHKCURunOnce>),
        flag(kSettingsSubkey, "ScanHKCURun", false, &field<&Options::ScanHKCURun>),
        flag(kSettingsSubkey, "ScanHKLMRunServices", false, &field<&Options::ScanHKLMRunServices>),
        flag(kSettingsSubkey, "ScanHKLMRunOnce", false, &field<&Options::ScanHKLMRunOnce>),
        flag(kSettingsSubkey, "ScanHKLMRun", false, &field<&Options::ScanHKLMRun>),
        flag(kSettingsSubkey, "ScanShieldProducts", true, &field<&Options::ScanShieldProducts>),
        flag(kSettingsSubkey, "CheckDublicatesInExistsList", true, &field<&Options::CheckDublicatesInExistsList>),
        flag(kSettingsSubkey, "OnlyDisplayFoundMalware", true, &field<&Options::OnlyDisplayFoundMalware>),
        flag(kSettingsSubkey, "NotShowSkippedThreats", true, &field<&Options::NotShowSkippedThreats>),
        flag(kSettingsSubkey, "ReportDetailStatus", true, &field<&Options::ReportDetailStatus>),
        flag(kSettingsSubkey, "ClearScanStatistics", true, &field<&Options::ClearScanStatistics>),
        flag(kSettingsSubkey, "ClearAllCustomScanning", true, &field<&Options::ClearAllCustomScanning>),
        flag(kSettingsSubkey, "ShowEachScannedThread", true, &field<&Options::ShowEachScannedThread>),
        integer("UpdateScanResult", "93", 0, 10000, &field<&Options::UpdateScanResult>),
        flag(kSettingsSubkey, "SendScanViaEmail", false, &field<&Options::SendScanViaEmail>),
        text(kSettingsSubkey, "RecipientAddress", "", &field<&Options::RecipientAddress>),
        text(kSettingsSubkey, "FromAddress", "", &field<&Options::FromAddress>),
        text(kSettingsSubkey, "MailServer", "", &field<&Options::MailServer>),
        list("AttachmentFormat", "0", kAttachmentFormats, &field<&Options::AttachmentFormat>),
        flag(kSettingsSubkey, "SendEmailBeforeRemoval", false, &field<&Options::SendEmailBeforeRemoval>),
        flag(kSettingsSubkey, "SendEmailAfterRemoval", false, &field<&Options::SendEmailAfterRemoval>),
        flag(kSettingsSubkey, "SendEmailAfterQuarantine", false, &field<&Options::SendEmailAfterQuarantine>),
        flag(kSettingsSubkey, "UseAuthentication", false, &field<&Options::UseAuthentication>),
        text(kSettingsSubkey, "MailUserName", "", &field<&Options::MailUserName>),
        secret(kSettingsSubkey, "MailPassword", "", &field<&Options::MailPassword>),
        integer("MailPort", "25", 1, 65535, &field<&Options::MailPort>),
        flag(kSettingsSubkey, "MailUseTLS", false, &field<&Options::MailUseTLS>),
        flag(kSettingsSubkey, "MailAllowPlainLogin", false, &field<&Options::MailAllowPlainLogin>),
        list("StatusBarColor", "0", kStatusBarColors, &field<&Options::StatusBarColor>),
        flag(kSettingsSubkey, "BoldStatusBarMessage", false, &field<&Options::BoldStatusBarMessage>),
        flag(kSettingsSubkey, "KeepSelGridColorApp", false, &field<&Options::KeepSelGridColorApp>),
        flag(kSettingsSubkey, "KeepGridKindStyleNative", true, &field<&Options::KeepGridKindStyleNative>),
        flag(kSettingsSubkey, "KeepGridOSNative", true, &field<&Options::KeepGridOSNative>),
        list("GridKindStyle", "1", kGridKindStyles, &field<&Options::GridKindStyle>),
        secret(kSettingsSubkey, "DatabasePassword", kDefaultDatabasePassword, &field<&Options::DatabasePassword>),
        text(kFeedbackSubkey, "FeedbackFtpHost", "ftp.brisandel.example", &field<&Options::FeedbackFtpHost>),
        {kFeedbackSubkey,
         "FeedbackFtpPort",
         OptionKind::Integer,
         "21",
         1,
         65535,
         {},
         IntegerField{&field<&Options::FeedbackFtpPort>}},
        text(kFeedbackSubkey, "FeedbackFtpUser", "tarvolo", &field<&Options::FeedbackFtpUser>),
        secret(kFeedbackSubkey, "FeedbackFtpPassword", "", &field<&Options::FeedbackFtpPassword>),
        text(kFeedbackSubkey, "FeedbackSuggestionAddress", "suggestions@brisandel.example",
             &field<&Options::FeedbackSuggestionAddress>),
        text(kFeedbackSubkey, "FeedbackSupportAddress", "support@brisandel.example",
             &field<&Options::FeedbackSupportAddress>),
        text(kSignatureUpdatesSubkey, "HttpPort", "80",
             &field<&Options::SignatureUpdatesSettings, &SignatureUpdateConnection::HttpPort>),
        text(kSignatureUpdatesSubkey, "ProxyServer", "",
             &field<&Options::SignatureUpdatesSettings, &SignatureUpdateConnection::ProxyServer>),
        text(kSignatureUpdatesSubkey, "ProxyPort", "0",
             &field<&Options::SignatureUpdatesSettings, &SignatureUpdateConnection::ProxyPort>),
        text(kSignatureUpdatesSubkey, "ProxyUserName", "",
             &field<&Options::SignatureUpdatesSettings, &SignatureUpdateConnection::ProxyUserName>),
        secret(kSignatureUpdatesSubkey, "ProxyPassword", "",
               &field<&Options::SignatureUpdatesSettings, &SignatureUpdateConnection::ProxyPassword>),
        flag(kSignatureUpdatesSubkey, "Passive", true,
             &field<&Options::SignatureUpdatesSettings, &SignatureUpdateConnection::Passive>),
        flag(kSignatureUpdatesSubkey, "UseFTPProxy", false,
             &field<&Options::SignatureUpdatesSettings, &SignatureUpdateConnection::UseFTPProxy>),
        choice(kSignatureUpdatesSubkey, "ProxyAccessType", "fpcmNone", kFtpProxyAccessTypes,
               &field<&Options::SignatureUpdatesSettings, &SignatureUpdateConnection::ProxyAccessType>),
        text(kSignatureUpdatesSubkey, "UpdateServer", "updates.tarvolo.example",
             &field<&Options::SignatureUpdatesSettings, &SignatureUpdateConnection::UpdateServer>),
        text(kSignatureUpdatesSubkey, "FtpUserName", "tarvolo-updates",
             &field<&Options::SignatureUpdatesSettings, &SignatureUpdateConnection::FtpUserName>),
        secret(kSignatureUpdatesSubkey, "FtpPassword", "Tarvolo4-Updates",
               &field<&Options::SignatureUpdatesSettings, &SignatureUpdateConnection::FtpPassword>),
        secret(kSignatureUpdatesSubkey, "ArchivePassword", "Tarvolo4-Archive",
               &field<&Options::SignatureUpdatesSettings, &SignatureUpdateConnection::ArchivePassword>),
        text(kSignatureUpdatesSubkey, "TrustedUpdateKeys", "",
             &field<&Options::SignatureUpdatesSettings, &SignatureUpdateConnection::TrustedUpdateKeys>),
        text(kLiveUpdateSubkey, "HttpUsername", "",
             &field<&Options::LiveUpdateSettings, &LiveUpdateConnection::HttpUsername>),
        secret(kLiveUpdateSubkey, "HttpPassword", "",
               &field<&Options::LiveUpdateSettings, &LiveUpdateConnection::HttpPassword>),
        choice(kLiveUpdateSubkey, "ProxyAccessType", "atPreconfig", kHttpProxyAccessTypes,
               &field<&Options::LiveUpdateSettings, &LiveUpdateConnection::ProxyAccessType>),
        text(kLiveUpdateSubkey, "ProxyByPass", "127.0.0.1;",
             &field<&Options::LiveUpdateSettings, &LiveUpdateConnection::ProxyByPass>),
        text(kLiveUpdateSubkey, "ProxyPort", "8080",
             &field<&Options::LiveUpdateSettings, &LiveUpdateConnection::ProxyPort>),
        text(kLiveUpdateSubkey, "ProxyServer", "",
             &field<&Options::LiveUpdateSettings, &LiveUpdateConnection::ProxyServer>),
    };
    return options;
}

} // namespace

std::span<const OptionDescriptor> option_table()
{
    return table();
}

const OptionDescriptor* find_option(std::string_view subkey, std::string_view name)
{
    for (const auto& option : table()) {
        if (option.subkey == subkey && option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

Options Options::defaults()
{
    Options options;
    for (const auto& option : option_table()) {
        apply_default(option, options);
    }
    return options;
}

} // namespace tarvolo::settings
