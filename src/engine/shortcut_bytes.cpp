#include "engine/shortcut_bytes.h"

#include "platform/text.h"

namespace tarvolo::engine::shortcut_detail {

std::optional<std::uint16_t> read_u16(Bytes bytes, std::size_t at)
{
    if (at > bytes.size() || bytes.size() - at < 2) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::optional<std::uint32_t> read_u32(Bytes bytes, std::size_t at)
{
    const auto low = read_u16(bytes, at);
    const auto high = read_u16(bytes, at + 2);
    if (!low || !high) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*low) | (static_cast<std::uint32_t>(*high) << 16);
}

std::optional<Bytes> read_span(Bytes bytes, std::size_t at, std::size_t count)
{
    if (at > bytes.size() || bytes.size() - at < count) {
        return std::nullopt;
    }
    return bytes.subspan(at, count);
}

std::optional<TerminatedString> read_ansi_z(Bytes bytes, std::size_t at)
{
    for (std::size_t end = at; end < bytes.size(); ++end) {
        if (bytes[end] == 0) {
            return TerminatedString{decode_ansi(bytes.subspan(at, end - at)), end + 1};
        }
    }
    return std::nullopt;
}

std::optional<TerminatedString> read_utf16_z(Bytes bytes, std::size_t at)
{
    for (std::size_t end = at; end < bytes.size() && bytes.size() - end >= 2; end += 2) {
        if (bytes[end] == 0 && bytes[end + 1] == 0) {
            return TerminatedString{decode_utf16(bytes.subspan(at, end - at)), end + 2};
        }
    }
    return std::nullopt;
}

std::string decode_ansi(Bytes bytes)
{
    return platform::cp1252_to_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string decode_utf16(Bytes bytes)
{
    return platform::utf16le_to_utf8(bytes.data(), bytes.size());
}

} // namespace tarvolo::engine::shortcut_detail
