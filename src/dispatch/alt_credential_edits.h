#pragma once
// The rules of the alternate-credentials windows over the store's AltCredentials rows: the three
// required fields, one credential per domain or workgroup (compared without case, as the store
// keeps them), an edit that stays in its row, deleting one row and emptying the list. Passwords
// go through the SecretBox; nothing here holds them in the clear longer than the call.

#include <string>
#include <string_view>

#include "settings/secret_box.h"
#include "store/alt_credentials.h"
#include "store/session.h"

namespace tarvolo::dispatch {

enum class CredentialField
{
    None,
    Domain,
    UserName,
    Password,
};

// The required field that is empty and comes last in the order domain, user name, password;
// None when all three are filled.
CredentialField last_missing_field(const store::AltCredential& credential);

enum class CredentialOutcome
{
    Done,
    MissingField, // a required field is empty; nothing was written
    DomainExists, // another row has this domain; nothing was written
    NotFound,     // the row to edit or delete is gone
    WriteFailed,  // the store refused; nothing was written
};

struct CredentialResult
{
    CredentialOutcome outcome = CredentialOutcome::Done;
    std::string message; // the store's reason for WriteFailed
    bool ok() const { return outcome == CredentialOutcome::Done; }
};

// Appends a credential for a domain that has none yet.
CredentialResult add_alt_credential(store::Session& session, const settings::SecretBox& box,
                                    const store::AltCredential& credential);
// Writes the four fields into the row of `current_domain`, which keeps its place in the list. A
// new domain that another row already has is refused: the store keeps one row per domain, so
// writing it would silently drop that other row.
CredentialResult edit_alt_credential(store::Session& session, const settings::SecretBox& box,
                                     std::string_view current_domain, const store::AltCredential& credential);
// Deletes the row of this domain (the exact spelling first, else one that differs only in case).
CredentialResult delete_alt_credential(store::Session& session, std::string_view domain);

} // namespace tarvolo::dispatch
