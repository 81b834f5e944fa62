#pragma once
// The per-user key file of SecretBox: created once with owner-only permissions, and used only while
// it and its folder are the user's own: a key file (or folder) of another user, one others may
// read or write, or a link in its place is refused with the reason.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tarvolo::settings::detail {

using Key = std::array<std::uint8_t, 32>;

// Reads the key, or creates the file with a fresh random key when it does not exist. Two
// processes that create it at once end with the same key. Empty text on success, else why not.
std::string load_or_create_key(const std::filesystem::path& file, Key& key);

} // namespace tarvolo::settings::detail
