#include <algorithm>

#include <openssl/evp.h>

#include "platform/digest.h"

namespace tarvolo::platform {

struct Md5::State
{
    struct Free
    {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context;
};

Md5::Md5()
{
    auto state = std::make_unique<State>();
    state->context.reset(EVP_MD_CTX_new());
    if (state->context && EVP_DigestInit_ex(state->context.get(), EVP_md5(), nullptr) == 1) {
        m_state = std::move(state);
    }
}

Md5::~Md5() = default;

bool Md5::update(std::span<const std::uint8_t> data)
{
    return m_state && EVP_DigestUpdate(m_state->context.get(), data.data(), data.size()) == 1;
}

bool Md5::finish(std::array<std::uint8_t, 16>& digest)
{
    unsigned int size = 0;
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    if (!m_state || EVP_DigestFinal_ex(m_state->context.get(), out.data(), &size) != 1 || size != digest.size()) {
        return false;
    }
    std::copy_n(out.begin(), digest.size(), digest.begin());
    return true;
}

} // namespace tarvolo::platform
