#pragma once
// The definitions administration password: kept only as a salted PBKDF2 hash in the console's
// registry (Software\Tarvolo 4\Settings, value AdminPasswordHash), set by "tarvolo-cli db
// set-admin-password". It is no built-in constant and shares nothing with any archive password.

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace tarvolo::settings {

// "pbkdf2-sha256$<iterations>$<salt, Base64>$<hash, Base64>" with a fresh random salt.
std::string hash_admin_password(std::string_view password);
// Whether the typed text is the password of the stored hash (exact, case respected); false for a
// malformed hash.
bool verify_admin_password(std::string_view stored_hash, std::string_view typed);

// The stored hash; nullopt when none is set (administration stays locked) or on a registry error.
std::optional<std::string> ReadAdminPasswordHash(platform::Registry& registry);
bool WriteAdminPasswordHash(platform::Registry& registry, std::string_view hash);

} // namespace tarvolo::settings
