/*
 * Uploads one local file to an FTP account through a single libcurl easy handle. upload_file
 * checks the GUID name and the host, opens the file, builds the URL with upload_url, and sets
 * every option through one guard that stops at the first failing setopt. It then performs the
 * transfer, with read_file feeding libcurl straight from the open FILE. Each failure becomes an
 * UploadResult text, and the try block turns any exception into one as well.
 */
#include "feedback/ftp_upload.h"

#include <array>
#include <cstdio>
#include <memory>

#include <curl/curl.h>

#include "feedback/guid.h"
#include "mail/curl_handles.h"
#include "platform/text.h"

namespace tarvolo::feedback {

namespace {

// Deleter for the unique_ptr that owns the input file; unique_ptr calls it only for a non-null
// pointer, so a failed fopen is never closed.
struct FileCloser
{
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// libcurl read callback: libcurl passes a size of 1, so the item count fread returns is the byte
// count, and 0 at end of file ends the upload.
std::size_t read_file(char* buffer, std::size_t size, std::size_t count, void* user)
{
    return std::fread(buffer, size, count, static_cast<std::FILE*>(user));
}

// "ftp://host:port/%2Ftarvolo/name": the folder is taken from the server's root, not from the
// account's home folder; an IPv6 literal gets its brackets.
std::string upload_url(const FtpAccount& account, std::string_view folder, const std::string& name)
{
    std::string host = account.host;
    if (host.find(':') != std::string::npos && host.front() != '[') {
        host = "[" + host + "]";
    }
    std::string path(folder);
    if (!path.empty() && path.front() == '/') {
        path = "%2F" + path.substr(1);
    }
    return "ftp://" + host + ":" + std::to_string(account.port) + "/" + path + "/" + name;
}

} // namespace

FtpAccount feedback_account(const settings::Options& options)
{
    FtpAccount account;
    // Trimmed so stray spaces from the settings stay out of the URL; a host left empty is refused
    // later by upload_file.
    account.host = platform::trim(options.FeedbackFtpHost);
    account.port = options.FeedbackFtpPort;
    account.user = options.FeedbackFtpUser;
    account.password = options.FeedbackFtpPassword;
    return account;
}

UploadResult upload_file(const FtpAccount& account, std::string_view folder, const std::string& guid,
                         std::string_view extension, const std::filesystem::path& file)
{
    try {
        if (!is_guid_text(guid)) {
            return {false, "no upload name could be made"};
        }
        if (account.host.empty()) {
            return {false, "no FTP server is set"};
        }
        std::unique_ptr<std::FILE, FileCloser> input(std::fopen(file.c_str(), "rb"));
        if (!input) {
            return {false, "cannot read " + file.string()};
        }
        const mail::detail::CurlGlobal global;
        if (!global.ok()) {
            return {false, "the transfer library cannot start"};
        }
        mail::detail::EasyHandle easy(curl_easy_init());
        if (!easy) {
            return {false, "the transfer library cannot start"};
        }
        CURL* h = easy.get();
        std::array<char, CURL_ERROR_SIZE> error_text{};
        const std::string url = upload_url(account, folder, guid + std::string(extension));
        CURLcode set = CURLE_OK;
        // Keeps the first setopt error and skips every later option, so the result names the
        // option that failed first.
        const auto opt = [&](CURLoption option, auto value) {
            if (set == CURLE_OK) {
                set = curl_easy_setopt(h, option, value);
            }
        };
        opt(CURLOPT_ERRORBUFFER, error_text.data());
        opt(CURLOPT_URL, url.c_str());
        opt(CURLOPT_PROTOCOLS_STR, "ftp");
        // An empty proxy text makes libcurl use no proxy at all, not even one set in the
        // environment.
        opt(CURLOPT_PROXY, "");
        opt(CURLOPT_UPLOAD, 1L);
        opt(CURLOPT_READFUNCTION, &read_file);
        opt(CURLOPT_READDATA, input.get());
        opt(CURLOPT_USERNAME, account.user.c_str());
        opt(CURLOPT_PASSWORD, account.password.reveal().c_str());
        if (!account.passive) {
            // "-": the address of the control connection, so the server connects back to us.
            opt(CURLOPT_FTPPORT, "-");
        }
        opt(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(account.connect_timeout.count()));
        opt(CURLOPT_TIMEOUT_MS, static_cast<long>(account.total_timeout.count()));
        opt(CURLOPT_NOSIGNAL, 1L);
        if (set != CURLE_OK) {
            return {false, curl_easy_strerror(set)};
        }
        const CURLcode code = curl_easy_perform(h);
        if (code != CURLE_OK) {
            // The error buffer holds libcurl's more detailed text when it filled one; otherwise
            // the generic text for the code is used.
            return {false, error_text[0] != '\0' ? std::string(error_text.data()) : curl_easy_strerror(code)};
        }
        return {true, {}};
    } catch (...) {
        return {false, "the upload failed"};
    }
}

} // namespace tarvolo::feedback
