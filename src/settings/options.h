#pragma once
// Every option of the program as a typed field, and the one table that says, per option, where
// it lives below "Software\Tarvolo 4", its kind, its default and its range. Loading, saving and
// the defaults are all driven by that table; adding an option is a field plus a table row.

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "settings/secret.h"

namespace tarvolo::settings {

inline constexpr std::string_view kProductKey = "Software\\Tarvolo 4";
inline constexpr std::string_view kSettingsSubkey = "Settings";
inline constexpr std::string_view kDialogsSubkey = "Dialogs";
inline constexpr std::string_view kSignatureUpdatesSubkey = "SignatureUpdatesSettings";
inline constexpr std::string_view kLiveUpdateSubkey = "LiveUpdateSettings";
inline constexpr std::string_view kFeedbackSubkey = "Feedback";

// Connection of the signature update download ("SignatureUpdatesSettings").
struct SignatureUpdateConnection
{
    std::string HttpPort;
    std::string ProxyServer;
    std::string ProxyPort;
    std::string ProxyUserName;
    Secret ProxyPassword;
    bool Passive = true;
    bool UseFTPProxy = false;
    std::string ProxyAccessType;
    // The update server, its FTP account and the archive password: fixed in every copy of old
    // consoles, settings here so that an administrator can run their own server.
    std::string UpdateServer;
    std::string FtpUserName;
    Secret FtpPassword;
    Secret ArchivePassword;
    // Public keys (64 hex digits each, separated by ';') whose signatures on update archives are
    // trusted besides those of the data folder's update-keys.txt.
    std::string TrustedUpdateKeys;
};

// Connection of the program-update check ("LiveUpdateSettings").
struct LiveUpdateConnection
{
    std::string HttpUsername;
    Secret HttpPassword;
    std::string ProxyAccessType;
    std::string ProxyByPass;
    std::string ProxyPort;
    std::string ProxyServer;
};

// Field names are the registry value names (their spelling included). Default-constructed
// fields are blank; Options::defaults() is the set a fresh user profile starts with.
struct Options
{
    static Options defaults();

    // Basic rules
    bool TermniateFilesInUse = false;
    bool UseAltCredentials = false;
    bool SkipAdminAssureRights = false;
    bool StartRegistryService = false;
    bool EnableWorkDomainCheck = false;
    bool UseOldProgramFilesOn64BitOS = false;
    bool WaitServiceStopState = false;
    bool EstablishRemoteConnection = false;
    bool DebugMode = false;
    bool SkipSynchronizeForQueryLogon = false;
    bool SkipSynchronizeWhenWritingResults = false;
    bool QuarantineSignatureMalwareOnRemoval = false;
    // Types of threats to scan for
    bool ScanTRACKWARE = false;
    bool ScanSPYWARE = false;
    bool ScanDIALER = false;
    bool ScanWORM = false;
    bool ScanTROJAN = false;
    bool ScanVIRUS = false;
    bool ScanADWARE = false;
    // Custom scanning
    bool ExecuteCServiceScanAlongDefault = false;
    bool ExecuteCRegistryScanAlongDefault = false;
    bool ExecuteCFileScanAlongDefault = false;
    // Other rules
    bool AlwaysUseThreadToTerminateJob = false;
    bool SkipSynchronizeWhenUsingAltCred = false;
    bool SkipSynchronizeWhenQueryOS = false;
    // Remote settings
    int PingResponse = 0;
    bool AlwaysPing = false;
    bool PingUsingSynchronize = false;
    bool ConnectToADMINShare = false;
    bool ConnectToHKLMRegistryKey = false;
    bool ScanWow6432NodeRegKey = false;
    // Who answers ping, name look-ups and directory searches: 0 the lab, 1 this machine's network
    // (a command line's --network overrides it).
    int NetworkBackend = 0;
    // Scan rules (the three scan types: exactly one is set by the settings window)
    bool FileAndRegistryLevelScanning = false;
    bool RegistryLevelScanning = false;
    bool FileLevelScanning = false;
    bool ScanCQAlongDefaultScan = false;
    bool ClearMainResultGrid = false;
    bool DisplayExcludedNames = false;
    bool LogToHistory = false;
    int MaxScan = 0;
    // Processes rules
    bool UseWMIExRunProcess = false;
    bool UseWMIExTerminateProcess = false;
    bool WMIExSpecificCredentials = false;
    std::string WMIExUserName;
    Secret WMIExPassword;
    // Additional scanning ("MSN MESSENGER" and "PEER TO PEER" are also threat-type flags)
    bool ScanMSN = false;
    bool ScanPEERTOPEERAPP = false;
    bool ScanPeerToPeer = false;
    bool ScanRunningProcesses = false;
    bool ScanStartupCurrentUsers = false;
    bool ScanStartupAllUsers = false;
    bool ScanHKCURunServices = false;
    bool ScanHKCURunOnce = false;
    bool ScanHKCURun = false;
    bool ScanHKLMRunServices = false;
    bool ScanHKLMRunOnce = false;
    bool ScanHKLMRun = false;
    bool ScanShieldProducts = false;
    bool CheckDublicatesInExistsList = false;
    // Scan results
    bool OnlyDisplayFoundMalware = false;
    bool NotShowSkippedThreats = false;
    bool ReportDetailStatus = false;
    bool ClearScanStatistics = false;
    bool ClearAllCustomScanning = false;
    bool ShowEachScannedThread = false;
    int UpdateScanResult = 0;
    // E-mail
    bool SendScanViaEmail = false;
    std::string RecipientAddress;
    std::string FromAddress;
    std::string MailServer;
    int AttachmentFormat = 0;
    bool SendEmailBeforeRemoval = false;
    bool SendEmailAfterRemoval = false;
    bool SendEmailAfterQuarantine = false;
    bool UseAuthentication = false;
    std::string MailUserName;
    Secret MailPassword;
    int MailPort = 0;        // 465 means implicit TLS
    bool MailUseTLS = false; // STARTTLS required
    // A login is sent in the clear when the server offers no TLS (off: such a mail is not sent).
    bool MailAllowPlainLogin = false;
    // Application graphics
    int StatusBarColor = 0;
    bool BoldStatusBarMessage = false;
    bool KeepSelGridColorApp = false;
    bool KeepGridKindStyleNative = false;
    bool KeepGridOSNative = false;
    int GridKindStyle = 0;
    // The password handed to the store when it opens.
    Secret DatabasePassword;
    // Where feedback goes: the maker's FTP account for reports and its mail addresses.
    std::string FeedbackFtpHost;
    int FeedbackFtpPort = 21;
    std::string FeedbackFtpUser;
    Secret FeedbackFtpPassword;
    std::string FeedbackSuggestionAddress;
    std::string FeedbackSupportAddress;

    SignatureUpdateConnection SignatureUpdatesSettings;
    LiveUpdateConnection LiveUpdateSettings;
};

enum class OptionKind
{
    Flag,    // "1" / "0"; any non-zero number reads as true
    Integer, // decimal text within [minimum, maximum]
    List,    // 0-based index of one of `items`, as decimal text
    Text,    // as typed; when `items` is not empty, one of them
    Secret,  // sealed by SecretBox; older values are plain Base64
};

using FlagField = bool& (*)(Options&);
using IntegerField = int& (*)(Options&);
using TextField = std::string& (*)(Options&);
using SecretField = Secret& (*)(Options&);
using OptionField = std::variant<FlagField, IntegerField, TextField, SecretField>;

struct OptionDescriptor
{
    std::string_view subkey; // below kProductKey
    std::string_view name;   // registry value name
    OptionKind kind = OptionKind::Flag;
    std::string_view default_text; // in the stored form (secrets: the clear text)
    int minimum = 0;
    int maximum = 0;
    std::span<const std::string_view> items;
    OptionField field;
};

// The one table, in the order of the settings pages.
std::span<const OptionDescriptor> option_table();
const OptionDescriptor* find_option(std::string_view subkey, std::string_view name);

} // namespace tarvolo::settings
