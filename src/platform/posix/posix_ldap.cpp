// The directory over LDAP: one connection per search, protected by StartTLS (or LDAPS) before
// anything is sent; a simple bind only inside TLS; a paged subtree search whose base, filter and
// attributes are parameters of the search call.

#include <memory>
#include <vector>

#include <ldap.h>

#include "platform/posix/posix_network.h"

namespace tarvolo::platform::posix {

namespace {

// Per-operation limits in seconds: connecting to the server, and each page of the search.
constexpr int kNetworkTimeoutS = 10;
constexpr int kSearchTimeoutS = 180;

// Deleters for unique_ptr, each calling the library's own release function for that kind of
// object.
struct Unbind
{
    void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
struct FreeMessage
{
    void operator()(LDAPMessage* m) const { ldap_msgfree(m); }
};
struct FreeControls
{
    void operator()(LDAPControl** c) const { ldap_controls_free(c); }
};
struct FreeControl
{
    void operator()(LDAPControl* c) const { ldap_control_free(c); }
};
struct FreeValues
{
    void operator()(berval** v) const { ldap_value_free_len(v); }
};

// Maps library result codes to platform errors: an unreachable server becomes BadNetPath, bad
// credentials LogonFailure, any authorization refusal AccessDenied, and codes not listed
// UnexpectedNetworkError.
Error error_of(int rc)
{
    switch (rc) {
    case LDAP_SUCCESS:
        return err::Success;
    case LDAP_SERVER_DOWN:
    case LDAP_CONNECT_ERROR:
        return err::BadNetPath;
    case LDAP_TIMEOUT:
    case LDAP_TIMELIMIT_EXCEEDED:
        return err::Timeout;
    case LDAP_INVALID_CREDENTIALS:
        return err::LogonFailure;
    case LDAP_INSUFFICIENT_ACCESS:
    case LDAP_CONFIDENTIALITY_REQUIRED:
    case LDAP_STRONG_AUTH_REQUIRED:
    case LDAP_INAPPROPRIATE_AUTH:
        return err::AccessDenied;
    case LDAP_NO_SUCH_OBJECT:
        return err::FileNotFound;
    case LDAP_FILTER_ERROR:
    case LDAP_PARAM_ERROR:
        return err::InvalidParameter;
    case LDAP_NO_MEMORY:
        return err::NotEnoughMemory;
    default:
        return err::UnexpectedNetworkError;
    }
}

Error connect(const DirectoryServer& server, std::unique_ptr<LDAP, Unbind>& out)
{
    const bool ldaps = server.uri.rfind("ldaps://", 0) == 0;
    if (!ldaps && server.uri.rfind("ldap://", 0) != 0) {
        return err::InvalidParameter;
    }
    LDAP* raw = nullptr;
    if (const int rc = ldap_initialize(&raw, server.uri.c_str()); rc != LDAP_SUCCESS) {
        return error_of(rc);
    }
    // Owned from here, so every later return unbinds it.
    out.reset(raw);
    LDAP* ld = out.get();
    const int version = LDAP_VERSION3;
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    // Referrals are not chased, so only the configured server is contacted.
    ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    timeval network_timeout{kNetworkTimeoutS, 0};
    ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &network_timeout);
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    // Demand: the handshake fails unless the server certificate verifies.
    ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
    if (!server.ca_file.empty()) {
        ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, server.ca_file.c_str());
    }
    const int new_context = 0;
    // Builds the handle's TLS context from the options set above; 0 asks for a client context.
    ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &new_context);
    const bool tls = ldaps || server.start_tls;
    if (!ldaps && server.start_tls) {
        if (const int rc = ldap_start_tls_s(ld, nullptr, nullptr); rc != LDAP_SUCCESS) {
            // The certificate does not verify, or the server offers no TLS: nothing is sent in clear.
            return rc == LDAP_SERVER_DOWN || rc == LDAP_TIMEOUT ? err::BadNetPath : err::AccessDenied;
        }
    }
    // An empty bind_dn leaves the connection anonymous: no bind is sent.
    if (!server.bind_dn.empty()) {
        if (!tls) {
            return err::AccessDenied; // a password never travels in clear text
        }
        // The berval points into the password string without copying and is only read during the
        // bind.
        berval password{static_cast<ber_len_t>(server.password.size()), const_cast<char*>(server.password.data())};
        if (const int rc =
                ldap_sasl_bind_s(ld, server.bind_dn.c_str(), LDAP_SASL_SIMPLE, &password, nullptr, nullptr, nullptr);
            rc != LDAP_SUCCESS) {
            return error_of(rc);
        }
    }
    return err::Success;
}

} // namespace

Error ldap_directory_search(const DirectoryServer& server, const DirectoryQuery& query, const DirectoryRowSink& on_row)
{
    std::unique_ptr<LDAP, Unbind> ld;
    if (const Error e = connect(server, ld); e != err::Success) {
        return e;
    }
    // Null-terminated array of pointers into query.attributes, which must stay alive for the whole
    // search.
    std::vector<char*> attributes;
    for (const std::string& attribute : query.attributes) {
        attributes.push_back(const_cast<char*>(attribute.c_str()));
    }
    attributes.push_back(nullptr);
    // The first page request carries this empty cookie; later requests carry the server's cookie
    // kept from the previous page.
    berval cookie{0, nullptr};
    std::unique_ptr<berval, void (*)(berval*)> kept_cookie(nullptr, [](berval* b) { ber_bvfree(b); });
    timeval search_timeout{kSearchTimeoutS, 0};
    for (;;) {
        if (current_stop_token().stop_requested()) {
            return err::OperationAborted;
        }
        LDAPControl* page_raw = nullptr;
        // The page control is marked critical (the 1), so a server that cannot page fails the
        // search instead of ignoring the control.
        if (const int rc = ldap_create_page_control(ld.get(), static_cast<ber_int_t>(query.page_size),
                                                    kept_cookie ? kept_cookie.get() : &cookie, 1, &page_raw);
            rc != LDAP_SUCCESS) {
            return error_of(rc);
        }
        const std::unique_ptr<LDAPControl, FreeControl> page(page_raw);
        LDAPControl* controls[] = {page.get(), nullptr};
        LDAPMessage* result_raw = nullptr;
        const int rc = ldap_search_ext_s(ld.get(), query.base.c_str(), LDAP_SCOPE_SUBTREE, query.filter.c_str(),
                                         attributes.data(), 0, controls, nullptr, &search_timeout, 0, &result_raw);
        // Wrapped before the result code is checked, because a failed search may still return a
        // message that must be freed.
        const std::unique_ptr<LDAPMessage, FreeMessage> result(result_raw);
        if (rc != LDAP_SUCCESS) {
            return error_of(rc);
        }
        for (LDAPMessage* entry = ldap_first_entry(ld.get(), result.get()); entry != nullptr;
             entry = ldap_next_entry(ld.get(), entry)) {
            // Each row holds the entry's DN and, for each requested attribute present, only its
            // first value; an absent attribute leaves no key.
            DirectoryRow row;
            if (char* dn = ldap_get_dn(ld.get(), entry)) {
                row["distinguishedName"] = dn;
                ldap_memfree(dn);
            }
            for (const std::string& attribute : query.attributes) {
                const std::unique_ptr<berval*, FreeValues> values(
                    ldap_get_values_len(ld.get(), entry, attribute.c_str()));
                if (values && values.get()[0] != nullptr) {
                    row[attribute] = std::string(values.get()[0]->bv_val, values.get()[0]->bv_len);
                }
            }
            // The sink returning false stops the whole search, including pages not yet requested.
            if (!on_row(row)) {
                return err::Cancelled;
            }
        }
        int result_code = LDAP_SUCCESS;
        LDAPControl** returned_raw = nullptr;
        // The final 0 leaves freeing the message to `result`.
        if (ldap_parse_result(ld.get(), result.get(), &result_code, nullptr, nullptr, nullptr, &returned_raw, 0) !=
            LDAP_SUCCESS) {
            return err::UnexpectedNetworkError;
        }
        const std::unique_ptr<LDAPControl*, FreeControls> returned(returned_raw);
        if (result_code != LDAP_SUCCESS) {
            return error_of(result_code);
        }
        // No page response control means there are no further pages.
        LDAPControl* response =
            returned ? ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, returned.get(), nullptr) : nullptr;
        if (response == nullptr) {
            return err::Success; // the server answered everything in one go
        }
        ber_int_t estimate = 0;
        berval next{0, nullptr};
        if (ldap_parse_pageresponse_control(ld.get(), response, &estimate, &next) != LDAP_SUCCESS) {
            return err::UnexpectedNetworkError;
        }
        // An empty cookie marks the last page.
        if (next.bv_len == 0) {
            ber_memfree(next.bv_val);
            return err::Success;
        }
        // The cookie is copied before its buffer is freed; the copy replaces the previous one and
        // is released on any return.
        kept_cookie.reset(ber_bvdup(&next));
        ber_memfree(next.bv_val);
    }
}

} // namespace tarvolo::platform::posix
