#pragma once
// MD5 of data fed in pieces, from the system's own crypto library (OpenSSL on Linux, the
// Windows CNG provider on Windows).

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace tarvolo::platform {

class Md5 final
{
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    // False when the library could not start a digest; update and finish then fail too.
    bool ok() const { return m_state != nullptr; }
    bool update(std::span<const std::uint8_t> data);
    bool finish(std::array<std::uint8_t, 16>& digest);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tarvolo::platform
