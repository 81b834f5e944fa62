#pragma once
// The uploads of feedback files to the maker's FTP server (libcurl): log in, change to the
// report folder, store the file under a GUID name, log out. Nothing throws; the password goes to
// the server only and never into a result text.

#include <chrono>
#include <filesystem>
#include <string>

#include "settings/options.h"
#include "settings/secret.h"

namespace tarvolo::feedback {

struct FtpAccount
{
    std::string host;
    int port = 21;
    std::string user;
    settings::Secret password;
    // Off: the server connects back for the data (active mode, the PORT command).
    bool passive = false;
    std::chrono::milliseconds connect_timeout{15000};
    std::chrono::milliseconds total_timeout{120000};
};

// The maker's account as the feedback settings give it.
FtpAccount feedback_account(const settings::Options& options);

// The folders on the server: false-positive reports and participation files.
inline constexpr std::string_view kFalsePositiveFolder = "/tarvolo";
inline constexpr std::string_view kParticipationFolder = "/tarvolo4";

struct UploadResult
{
    bool ok = false;
    std::string error; // why it failed; empty on success
};

// Stores `file` as `folder` + "/" + `guid` + `extension` (".txt", ".xml"). A `guid` that is not
// a GUID in registry form is refused before anything connects, so one report can never
// overwrite another under a shared name.
UploadResult upload_file(const FtpAccount& account, std::string_view folder, const std::string& guid,
                         std::string_view extension, const std::filesystem::path& file);

} // namespace tarvolo::feedback
