/*
 * Downloads one file from the update server with libcurl's easy interface. fetch checks the names,
 * then builds either an HTTP URL below kHttpFolder or, through setup_ftp, an FTP URL and login for
 * the chosen proxy method. It sets protocol, timeout and size limits. write_body writes the body
 * into a fresh .part file while stop_requested polls the connection's stop_token from the progress
 * callback. An FTP transfer cut short is resumed once from the received length; any failure
 * removes the .part file and returns an error text, and success renames it onto the target.
 */
#include "updates/transfer.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

#include <curl/curl.h>

namespace tarvolo::updates {

namespace {

struct CurlFree
{
    // Lets unique_ptr release the easy handle, and below the FILE, on every return path of fetch.
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct FileClose
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void global_init()
{
    // call_once keeps curl_global_init from running twice when fetches start on several threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Parses a decimal port, or gives fallback for empty, non-digit, zero or too large texts: 8080
// gives 8080, while 70000 and 8a give the fallback.
int port_of(std::string_view text, int fallback)
{
    int value = 0;
    // At most five digits keeps value below 100000, so it cannot overflow int.
    if (text.empty() || text.size() > 5) {
        return fallback;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return fallback;
        }
        value = value * 10 + (c - '0');
    }
    return value == 0 || value > 65535 ? fallback : value;
}

std::string escaped(CURL* curl, std::string_view text)
{
    // The percent-encoded buffer belongs to libcurl and is released with curl_free; a null result
    // gives an empty string.
    char* out = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
    std::string result = out ? out : "";
    curl_free(out);
    return result;
}

int stop_requested(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which fetch reports as
    // cancelled; user points at the Connection's stop_token.
    return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

size_t write_body(char* data, size_t size, size_t count, void* user)
{
    // fwrite returns items written, so times size gives bytes; any shortfall makes libcurl stop
    // with a write error.
    return std::fwrite(data, size, count, static_cast<std::FILE*>(user)) * size;
}

// Only the plain names of the server layout go into a URL.
bool safe_name(std::string_view name)
{
    // signatures5.zip.sig passes, while .., a slash or a percent sign fails, so a name cannot
    // leave its folder or change the URL's shape.
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Fills url and user for an FTP transfer and sets the proxy options the method needs; an unusable
// method returns an error text and leaves url unset.
std::string setup_ftp(CURL* curl, const Connection& c, std::string_view name, std::string& url, std::string& user)
{
    std::string host = c.host;
    int port = c.ftp_port;
    user = c.ftp_user;
    const std::string& method = c.proxy_method;
    if (method == "fpcmHttpProxyWithFtp") {
        if (c.proxy_host.empty()) {
            return "the FTP proxy method fpcmHttpProxyWithFtp needs a proxy server";
        }
        curl_easy_setopt(curl, CURLOPT_PROXY, c.proxy_host.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(c.proxy_port == 0 ? 8080 : c.proxy_port));
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        if (!c.proxy_user.empty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, c.proxy_user.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, c.proxy_password.c_str());
        }
    } else if (method == "fpcmUserPass") {
        if (c.proxy_host.empty()) {
            return "the FTP proxy method fpcmUserPass needs a proxy server";
        }
        // The proxy reads the real server from after the @: the account becomes user@host and the
        // connection goes to the proxy, on port 21 when none is set.
        user = c.ftp_user + "@" + c.host;
        host = c.proxy_host;
        port = c.proxy_port == 0 ? 21 : c.proxy_port;
    } else if (method != "fpcmNone" && method != "fpcmTransparent" && !method.empty()) {
        return "the FTP proxy method " + method +
               " is not supported; choose fpcmNone, fpcmTransparent, "
               "fpcmUserPass or fpcmHttpProxyWithFtp";
    }
    url = "ftp://" + host + ":" + std::to_string(port) + "/" + escaped(curl, name);
    if (!c.passive) {
        // With passive off, a dash lets libcurl choose the local address for active mode.
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    }
    return {};
}

} // namespace

Connection connection_from(const settings::SignatureUpdateConnection& s)
{
    Connection c;
    c.host = s.UpdateServer;
    c.http_port = port_of(s.HttpPort, 80);
    c.use_ftp = s.UseFTPProxy;
    c.ftp_user = s.FtpUserName;
    c.ftp_password = s.FtpPassword.reveal();
    // An empty setting means a direct connection.
    c.proxy_method = s.ProxyAccessType.empty() ? "fpcmNone" : s.ProxyAccessType;
    c.proxy_host = s.ProxyServer;
    // 0 when unset; setup_ftp then uses 8080 for the HTTP proxy or 21 for the user@host login.
    // ftp_port keeps its default of 21.
    c.proxy_port = port_of(s.ProxyPort, 0);
    c.proxy_user = s.ProxyUserName;
    c.proxy_password = s.ProxyPassword.reveal();
    c.passive = s.Passive;
    return c;
}

std::string archive_name(std::int64_t number)
{
    return "signatures" + std::to_string(number) + ".zip";
}

std::string fetch(const Connection& c, std::string_view http_subfolder, std::string_view name,
                  const std::filesystem::path& local)
{
    // Both names pass safe_name before any URL is built; the subfolder is used only over HTTP.
    if (!safe_name(name) || (!http_subfolder.empty() && !safe_name(http_subfolder))) {
        return "refused to fetch the file name \"" + std::string(name) + "\"";
    }
    if (c.host.empty()) {
        return "no update server is set (UpdateServer)";
    }
    global_init();
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        return "cannot start a transfer";
    }
    std::string url;
    std::string user;
    if (c.use_ftp) {
        if (auto error = setup_ftp(curl.get(), c, name, url, user); !error.empty()) {
            return error;
        }
        curl_easy_setopt(curl.get(), CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, c.ftp_password.c_str());
    } else {
        url = "http://" + c.host + ":" + std::to_string(c.http_port) + std::string(kHttpFolder);
        if (!http_subfolder.empty()) {
            url += std::string(http_subfolder) + "/";
        }
        url += std::string(name);
        curl_easy_setopt(curl.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
        curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,ftp");
        // An HTTP status of 400 or more becomes a transfer error, so no error page is written as
        // the file.
        curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_PROXY, ""); // the signature connection has no HTTP proxy
    }
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,ftp");
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, c.connect_timeout_seconds);
    // A transfer slower than one byte per second for stall_timeout_seconds fails.
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, c.stall_timeout_seconds);
    // A body larger than max_bytes is refused.
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(c.max_bytes));

    // A fresh temporary file every time: a stale partial download is never continued.
    const std::filesystem::path part = local.string() + ".part";
    std::error_code ec;
    std::filesystem::remove(part, ec);
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(part.c_str(), "wb"));
    if (!file) {
        return "cannot create " + part.string();
    }
    char error_text[CURL_ERROR_SIZE] = {};
    // error_text lives until fetch returns, outlasting both perform calls that may write into it.
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, stop_requested);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &c.stop);
    // libcurl makes no progress calls by default; without this, stop_requested would never run and
    // a stop could not end a transfer.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, file.get());
    CURLcode code = curl_easy_perform(curl.get());
    if (c.use_ftp && code == CURLE_PARTIAL_FILE) {
        // An FTP transfer cut off in the middle continues from what this transfer received.
        std::fflush(file.get());
        // The flush makes file_size count every received byte; that count becomes the resume
        // offset, and the same FILE keeps appending after it.
        const auto have = std::filesystem::file_size(part, ec);
        if (!ec) {
            curl_easy_setopt(curl.get(), CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(have));
            code = curl_easy_perform(curl.get());
        }
    }
    // fflush reports buffered write failures; the file is closed before the rename.
    const bool written = std::fflush(file.get()) == 0;
    file.reset();
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    std::string error;
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        error = "cancelled";
    } else if (code != CURLE_OK) {
        error = std::string(error_text[0] ? error_text : curl_easy_strerror(code));
    } else if (!c.use_ftp && status != 200) {
        error = "the server answered " + std::to_string(status);
    } else if (!written) {
        error = "cannot write " + part.string();
    }
    if (!error.empty()) {
        std::filesystem::remove(part, ec);
        return "cannot fetch " + std::string(name) + " from " + c.host + ": " + error;
    }
    // Renaming only after success means local never holds a partial body.
    std::filesystem::rename(part, local, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        return "cannot move the download into " + local.string();
    }
    return {};
}

} // namespace tarvolo::updates
