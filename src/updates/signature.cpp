/*
 * Handles Ed25519 update signatures through OpenSSL, with keys carried as 64 hex digits and
 * signatures as 128. Private keys are rebuilt from hex for each sign or public_key_of call. verify
 * decodes the signature once and tries each listed public key in turn until one accepts the data.
 * parse_keys turns free-form key-list text into valid hex keys, optionally collecting the words it
 * rejects.
 */
#include "updates/signature.h"

#include <memory>

#include <openssl/evp.h>

namespace tarvolo::updates {

namespace {

struct PkeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdFree
{
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct PctxFree
{
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Raw Ed25519 key and signature sizes in bytes.
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

// Lowercase, two digits per byte, high nibble first; e.g. a byte of 0xAB gives "ab".
std::string to_hex(std::span<const unsigned char> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Trailing newlines, CRs and spaces are stripped, leading ones are not; the length must be exactly
// twice `bytes`, and either letter case is accepted.
std::optional<std::vector<unsigned char>> from_hex(std::string_view text, std::size_t bytes)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    if (text.size() != bytes * 2) {
        return std::nullopt;
    }
    std::vector<unsigned char> out(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        const int hi = hex_value(text[2 * i]);
        const int lo = hex_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return out;
}

// Gives null for text that is not 64 hex digits.
Pkey private_key(std::string_view private_hex)
{
    const auto raw = from_hex(private_hex, kKeyBytes);
    if (!raw) {
        return nullptr;
    }
    return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
}

std::optional<std::string> raw_public(EVP_PKEY* key)
{
    unsigned char raw[kKeyBytes];
    std::size_t length = sizeof(raw);
    // A length other than 32 is treated as failure.
    if (EVP_PKEY_get_raw_public_key(key, raw, &length) != 1 || length != kKeyBytes) {
        return std::nullopt;
    }
    return to_hex(raw);
}

} // namespace

std::optional<KeyPair> generate_key_pair()
{
    std::unique_ptr<EVP_PKEY_CTX, PctxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* made = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &made) != 1) {
        return std::nullopt;
    }
    Pkey key(made);
    unsigned char raw[kKeyBytes];
    std::size_t length = sizeof(raw);
    if (EVP_PKEY_get_raw_private_key(key.get(), raw, &length) != 1 || length != kKeyBytes) {
        return std::nullopt;
    }
    auto public_hex = raw_public(key.get());
    if (!public_hex) {
        return std::nullopt;
    }
    KeyPair out{to_hex(raw), *public_hex};
    // Wipes the raw private bytes left on the stack; the hex copy in out is what the caller
    // receives.
    OPENSSL_cleanse(raw, sizeof(raw));
    return out;
}

std::optional<std::string> public_key_of(std::string_view private_hex)
{
    const Pkey key = private_key(private_hex);
    return key ? raw_public(key.get()) : std::nullopt;
}

std::optional<std::string> sign(std::string_view private_hex, std::span<const unsigned char> data)
{
    const Pkey key = private_key(private_hex);
    std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
    // Ed25519 takes no digest and signs in one shot, hence the null digest here and the single
    // EVP_DigestSign call below.
    if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return std::nullopt;
    }
    unsigned char signature[kSignatureBytes];
    std::size_t length = sizeof(signature);
    if (EVP_DigestSign(ctx.get(), signature, &length, data.data(), data.size()) != 1 || length != kSignatureBytes) {
        return std::nullopt;
    }
    return to_hex(signature);
}

bool verify(std::span<const std::string> trusted_keys, std::span<const unsigned char> data,
            std::string_view signature_hex)
{
    // A malformed signature is refused before any key is tried.
    const auto signature = from_hex(signature_hex, kSignatureBytes);
    if (!signature) {
        return false;
    }
    // Malformed or unusable keys are skipped; the first key that verifies wins, and an empty list
    // gives false.
    for (const auto& key_hex : trusted_keys) {
        const auto raw = from_hex(key_hex, kKeyBytes);
        if (!raw) {
            continue;
        }
        Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
        std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
        if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
            continue;
        }
        if (EVP_DigestVerify(ctx.get(), signature->data(), signature->size(), data.data(), data.size()) == 1) {
            return true;
        }
    }
    return false;
}

// Words are split at ; , space, tab, CR and newline, and # starts a comment that runs to the end
// of the line. Valid keys are kept as written, including duplicates; e.g. "abc, # note" puts "abc"
// into rejected when it is given.
std::vector<std::string> parse_keys(std::string_view text, std::vector<std::string>* rejected)
{
    std::vector<std::string> keys;
    std::string word;
    bool comment = false;
    auto flush = [&] {
        if (word.empty()) {
            return;
        }
        if (from_hex(word, kKeyBytes)) {
            keys.push_back(word);
        } else if (rejected) {
            rejected->push_back(word);
        }
        word.clear();
    };
    for (const char c : text) {
        if (c == '\n') {
            comment = false;
            flush();
        } else if (comment) {
            continue;
        } else if (c == '#') {
            flush();
            comment = true;
        } else if (c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\r') {
            flush();
        } else {
            word += c;
        }
    }
    flush();
    return keys;
}

} // namespace tarvolo::updates
