#pragma once
// Ed25519 signatures of update archives. Keys travel as 64 hex digits (the 32 raw key bytes);
// a signature is a detached file of 128 hex digits beside the archive ("signatures5.zip.sig").

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolo::updates {

struct KeyPair
{
    std::string private_hex; // keep secret: the maker's signing key
    std::string public_hex;  // what consoles trust
};

std::optional<KeyPair> generate_key_pair();
// The public half of a private key; nullopt when the text is no key.
std::optional<std::string> public_key_of(std::string_view private_hex);
// The signature of `data` as hex; nullopt when the key is not a key.
std::optional<std::string> sign(std::string_view private_hex, std::span<const unsigned char> data);
// True when `signature_hex` is a signature of `data` by one of `trusted_keys`.
bool verify(std::span<const std::string> trusted_keys, std::span<const unsigned char> data,
            std::string_view signature_hex);

// Keys from a text: separated by ';', ',', white space or line ends; '#' starts a comment up to
// the line's end. Texts that are not 64 hex digits go into `rejected`.
std::vector<std::string> parse_keys(std::string_view text, std::vector<std::string>* rejected = nullptr);

} // namespace tarvolo::updates
