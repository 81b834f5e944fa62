#include "settings/admin_password.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "settings/base64.h"
#include "settings/options.h"
#include "settings/settings_io.h"

namespace tarvolo::settings {

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::string_view kValueName = "AdminPasswordHash";
constexpr int kIterations = 200000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

std::optional<std::vector<std::uint8_t>> derive(std::string_view password, std::span<const std::uint8_t> salt,
                                                int iterations)
{
    std::vector<std::uint8_t> out(kHashBytes);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()),
                          out.data()) != 1) {
        return std::nullopt;
    }
    return out;
}

std::unique_ptr<platform::RegKey> settings_key(platform::Registry& registry, bool create)
{
    platform::Error error = platform::err::Success;
    auto root = open_current_user(registry, error);
    if (!root) {
        return nullptr;
    }
    std::unique_ptr<platform::RegKey> key;
    const std::string path = std::string(kProductKey) + "\\" + std::string(kSettingsSubkey);
    const auto sam = platform::reg::KeyRead | platform::reg::KeyWrite;
    error = create ? root->create(path, sam, key) : root->open(path, sam, key);
    return error == platform::err::Success ? std::move(key) : nullptr;
}

} // namespace

std::string hash_admin_password(std::string_view password)
{
    std::array<std::uint8_t, kSaltBytes> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
        return {};
    }
    const auto hash = derive(password, salt, kIterations);
    if (!hash) {
        return {};
    }
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + base64_encode(salt) + "$" +
           base64_encode(*hash);
}

bool verify_admin_password(std::string_view stored, std::string_view typed)
{
    std::array<std::string_view, 4> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t end = i + 1 < parts.size() ? stored.find('$') : stored.size();
        if (end == std::string_view::npos) {
            return false;
        }
        parts[i] = stored.substr(0, end);
        stored.remove_prefix(std::min(stored.size(), end + 1));
    }
    int iterations = 0;
    const auto [rest, ec] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    if (parts[0] != kScheme || ec != std::errc{} || rest != parts[1].data() + parts[1].size() || iterations < 1) {
        return false;
    }
    const auto salt = base64_decode(parts[2]);
    const auto expected = base64_decode(parts[3]);
    if (!salt || !expected || expected->size() != kHashBytes) {
        return false;
    }
    const auto got = derive(typed, *salt, iterations);
    return got && CRYPTO_memcmp(got->data(), expected->data(), kHashBytes) == 0;
}

std::optional<std::string> ReadAdminPasswordHash(platform::Registry& registry)
{
    auto key = settings_key(registry, false);
    if (!key) {
        return std::nullopt;
    }
    platform::RegValue value;
    if (key->query_value(kValueName, value) != platform::err::Success) {
        return std::nullopt;
    }
    std::string text = platform::reg_text(value);
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

bool WriteAdminPasswordHash(platform::Registry& registry, std::string_view hash)
{
    auto key = settings_key(registry, true);
    return key && key->set_value(kValueName, platform::reg::Sz, platform::reg_sz(hash)) == platform::err::Success;
}

} // namespace tarvolo::settings
