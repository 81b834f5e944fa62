#include "engine/file_md5.h"

#include <array>
#include <cstdint>
#include <memory>

#include "platform/digest.h"
#include "platform/platform.h"

namespace tarvolo::engine {

namespace {

constexpr std::size_t kBlockSize = 8192;

} // namespace

platform::Error file_md5_hex(std::string_view path, std::string& hex)
{
    hex.clear();
    std::unique_ptr<platform::FileHandle> file;
    // Other holders may keep the file open for writing (a running program, a log): reading must
    // not need them to let go.
    if (const platform::Error e = platform::current().files().open(
            path, platform::access::Read, platform::share::Read | platform::share::Write | platform::share::Delete,
            platform::Disposition::OpenExisting, file);
        e != platform::err::Success) {
        return e;
    }
    platform::Md5 md5;
    if (!md5.ok()) {
        return platform::err::NotEnoughMemory;
    }
    std::array<std::uint8_t, kBlockSize> block{};
    for (;;) {
        std::size_t read = 0;
        if (const platform::Error e = file->read(block, read); e != platform::err::Success) {
            return e;
        }
        if (read == 0) {
            break;
        }
        if (!md5.update(std::span(block.data(), read))) {
            return platform::err::InvalidFunction;
        }
    }
    std::array<std::uint8_t, 16> digest{};
    if (!md5.finish(digest)) {
        return platform::err::InvalidFunction;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < digest.size(); ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0F]);
    }
    return platform::err::Success;
}

} // namespace tarvolo::engine
