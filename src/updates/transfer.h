#pragma once
// One file from the update server, over HTTP or (with "UseFTPProxy" on) FTP, through libcurl.
// A transfer succeeds only with a complete body: HTTP must answer 200 (redirects are followed,
// to HTTP or FTP only), a body shorter than announced fails, and the file is written under a
// temporary name that is renamed into place at the end, so a failed transfer leaves nothing
// that a later step could take for a good file.
//
// FTP proxy methods: "fpcmNone" and "fpcmTransparent" connect straight to the server (a
// transparent proxy needs nothing from the client); "fpcmHttpProxyWithFtp" sends the FTP URL to
// an HTTP proxy; "fpcmUserPass" logs in at the proxy as "user@host" with the account's password.
// "fpcmOpen", "fpcmSite" and "fpcmUserSite" need proxy commands libcurl cannot send and are refused with a
// clear message.

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

#include "settings/options.h"

namespace tarvolo::updates {

struct Connection
{
    std::string host;
    int http_port = 80;
    bool use_ftp = false;
    int ftp_port = 21;
    std::string ftp_user;
    std::string ftp_password;
    std::string proxy_method = "fpcmNone";
    std::string proxy_host;
    int proxy_port = 0;
    std::string proxy_user;
    std::string proxy_password;
    bool passive = true;
    long connect_timeout_seconds = 20;
    long stall_timeout_seconds = 60; // a transfer that moves no byte for this long fails
    std::uint64_t max_bytes = 256u * 1024u * 1024u;
    std::stop_token stop; // a stop request ends a transfer at its next progress call
};

Connection connection_from(const settings::SignatureUpdateConnection& settings);

// The server paths of the version file and of update N.
inline constexpr std::string_view kHttpFolder = "/autoupdate/tarvolo/v3/";
inline constexpr std::string_view kVersionFileName = "signaturedb.txt";
std::string archive_name(std::int64_t number); // "signatures5.zip"

// Fetches `name` (below kHttpFolder over HTTP, `http_subfolder` between them; in the login folder
// over FTP) into `local`. An error text, empty on success.
std::string fetch(const Connection& connection, std::string_view http_subfolder, std::string_view name,
                  const std::filesystem::path& local);

} // namespace tarvolo::updates
