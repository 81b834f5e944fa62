// The digest through CNG: the Windows build carries no crypto library of its own.

#include <algorithm>

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include "platform/digest.h"

namespace tarvolo::platform {

struct Md5::State
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State()
    {
        if (hash != nullptr) {
            BCryptDestroyHash(hash);
        }
        if (algorithm != nullptr) {
            BCryptCloseAlgorithmProvider(algorithm, 0);
        }
    }
};

Md5::Md5()
{
    auto state = std::make_unique<State>();
    if (BCryptOpenAlgorithmProvider(&state->algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0) >= 0 &&
        BCryptCreateHash(state->algorithm, &state->hash, nullptr, 0, nullptr, 0, 0) >= 0) {
        m_state = std::move(state);
    }
}

Md5::~Md5() = default;

bool Md5::update(std::span<const std::uint8_t> data)
{
    // CNG takes at most 4 GiB per call.
    while (m_state && !data.empty()) {
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(data.size(), 1u << 30));
        if (BCryptHashData(m_state->hash, const_cast<PUCHAR>(data.data()), chunk, 0) < 0) {
            return false;
        }
        data = data.subspan(chunk);
    }
    return m_state != nullptr;
}

bool Md5::finish(std::array<std::uint8_t, 16>& digest)
{
    return m_state && BCryptFinishHash(m_state->hash, digest.data(), static_cast<ULONG>(digest.size()), 0) >= 0;
}

} // namespace tarvolo::platform
