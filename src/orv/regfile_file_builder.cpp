// The file side of the builder: lines are gathered and written in large pieces, as UTF-16LE
// after a byte-order mark.

#include "orv/last_error.h"
#include "orv/regfile_builder.h"
#include "platform/platform.h"
#include "platform/regfile_syntax.h"

namespace tarvolo::orv {

namespace {

constexpr std::size_t kFlushSize = 64 * 1024;

} // namespace

TRegIOFileBuilder::TRegIOFileBuilder(std::string machine) : TBaseRegFileBuilder(std::move(machine)) {}

TRegIOFileBuilder::~TRegIOFileBuilder()
{
    Close();
}

bool TRegIOFileBuilder::SetFileName(std::string_view file_name)
{
    Close();
    m_write_error = platform::err::Success;
    m_mark_written = false;
    const platform::Error e = platform::current().files().open(
        file_name, platform::access::Write, platform::share::Read, platform::Disposition::CreateAlways, m_file);
    if (e != platform::err::Success) {
        m_file.reset();
        OrvSetLastSystemError(e);
        return false;
    }
    return true;
}

void TRegIOFileBuilder::WriteLine(std::string_view line)
{
    if (!CanWrite()) {
        return;
    }
    m_buffer.append(line).append("\r\n");
    if (m_buffer.size() >= kFlushSize) {
        Flush();
    }
}

void TRegIOFileBuilder::Flush()
{
    if (m_file && !m_buffer.empty() && m_write_error == platform::err::Success) {
        // Whole lines only reach here: no character is split between two pieces.
        auto bytes = platform::regfile::encode_utf16le_with_mark(m_buffer);
        const std::size_t skip = m_mark_written ? 2 : 0;
        m_mark_written = true;
        m_write_error = m_file->write(std::span<const std::uint8_t>(bytes.data() + skip, bytes.size() - skip));
    }
    m_buffer.clear();
}

bool TRegIOFileBuilder::Close()
{
    Flush();
    m_file.reset();
    return m_write_error == platform::err::Success;
}

} // namespace tarvolo::orv
