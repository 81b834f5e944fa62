#pragma once
// Owners of libcurl's objects for the mail module: the library's global state for as long as a
// sending runs, an easy handle, a MIME tree and a string list. Each frees what it holds.

#include <memory>
#include <string>

#include <curl/curl.h>

namespace tarvolo::mail::detail {

// curl_global_init / curl_global_cleanup; this libcurl counts them and is safe to call from any
// thread, so every sending holds one.
class CurlGlobal final
{
public:
    CurlGlobal();
    ~CurlGlobal();
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;

    bool ok() const { return m_code == CURLE_OK; }
    CURLcode code() const { return m_code; }

private:
    CURLcode m_code;
};

struct EasyDeleter
{
    void operator()(CURL* handle) const noexcept;
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct MimeDeleter
{
    void operator()(curl_mime* mime) const noexcept;
};
using MimeHandle = std::unique_ptr<curl_mime, MimeDeleter>;

struct ListDeleter
{
    void operator()(curl_slist* list) const noexcept;
};
using StringList = std::unique_ptr<curl_slist, ListDeleter>;

// Appends a copy of `text`; false when libcurl could not.
bool append(StringList& list, const std::string& text);

} // namespace tarvolo::mail::detail
