#include "mail/curl_handles.h"

namespace tarvolo::mail::detail {

CurlGlobal::CurlGlobal() : m_code(curl_global_init(CURL_GLOBAL_DEFAULT)) {}

CurlGlobal::~CurlGlobal()
{
    if (m_code == CURLE_OK) {
        curl_global_cleanup();
    }
}

void EasyDeleter::operator()(CURL* handle) const noexcept
{
    curl_easy_cleanup(handle);
}

void MimeDeleter::operator()(curl_mime* mime) const noexcept
{
    curl_mime_free(mime);
}

void ListDeleter::operator()(curl_slist* list) const noexcept
{
    curl_slist_free_all(list);
}

bool append(StringList& list, const std::string& text)
{
    curl_slist* grown = curl_slist_append(list.get(), text.c_str());
    if (grown == nullptr) {
        return false; // the old list is untouched and still owned
    }
    (void)list.release();
    list.reset(grown);
    return true;
}

} // namespace tarvolo::mail::detail
