// The file port on the wide file API: local drives, UNC paths of administrative shares and the
// program's own folders are all plain Windows paths here.

#include <algorithm>

// The system headers depend on their order: windows.h (after winsock2.h) comes first.
// clang-format off
#include <windows.h>
#include <softpub.h>
#include <wintrust.h>
// clang-format on

#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_ports.h"
#include "platform/win32/win32_text.h"

namespace tarvolo::platform::win32 {

namespace {

FileTime filetime(const FILETIME& ft)
{
    return (static_cast<FileTime>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FileInfo info_from(const WIN32_FIND_DATAW& data)
{
    FileInfo info;
    info.name = narrow_z(data.cFileName);
    info.attributes = data.dwFileAttributes;
    info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.creation = filetime(data.ftCreationTime);
    info.last_access = filetime(data.ftLastAccessTime);
    info.last_write = filetime(data.ftLastWriteTime);
    info.short_name = narrow_z(data.cAlternateFileName);
    return info;
}

struct FindTraits
{
    using Handle = HANDLE;
    static Handle none() { return INVALID_HANDLE_VALUE; }
    static void close(Handle handle) { FindClose(handle); }
};
using FindHandle = Owned<FindTraits>;

class Win32FileHandle final : public FileHandle
{
public:
    explicit Win32FileHandle(HANDLE handle) : m_handle(handle) {}
    ~Win32FileHandle() override { CloseHandle(m_handle); }

    Error read(std::span<std::uint8_t> buffer, std::size_t& read) override
    {
        read = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
        DWORD got = 0;
        if (!ReadFile(m_handle, buffer.data(), want, &got, nullptr)) {
            return last_error();
        }
        read = got;
        return err::Success;
    }

    Error write(std::span<const std::uint8_t> data) override
    {
        while (!data.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
            DWORD written = 0;
            if (!WriteFile(m_handle, data.data(), chunk, &written, nullptr)) {
                return last_error();
            }
            data = data.subspan(written);
        }
        return err::Success;
    }

    Error size(std::uint64_t& size) override
    {
        LARGE_INTEGER value{};
        if (!GetFileSizeEx(m_handle, &value)) {
            return last_error();
        }
        size = static_cast<std::uint64_t>(value.QuadPart);
        return err::Success;
    }

private:
    HANDLE m_handle;
};

bool has_wildcard(std::string_view path)
{
    return path.find_first_of("*?") != std::string_view::npos;
}

} // namespace

Error Win32Files::find(std::string_view pattern, std::vector<FileInfo>& out)
{
    out.clear();
    WIN32_FIND_DATAW data{};
    const FindHandle handle(
        FindFirstFileExW(wide(pattern).c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0));
    if (handle.get() == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    do {
        out.push_back(info_from(data));
    } while (FindNextFileW(handle.get(), &data));
    const Error e = last_error();
    return e == err::NoMoreFiles ? err::Success : e;
}

Error Win32Files::stat(std::string_view path, FileInfo& info)
{
    info = {};
    const std::wstring wpath = wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wpath.c_str(), GetFileExInfoStandard, &data)) {
        return last_error();
    }
    info.attributes = data.dwFileAttributes;
    info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.creation = filetime(data.ftCreationTime);
    info.last_access = filetime(data.ftLastAccessTime);
    info.last_write = filetime(data.ftLastWriteTime);
    // The stored letter case of the name comes from the folder's listing; a root has none.
    WIN32_FIND_DATAW found{};
    if (!has_wildcard(path)) {
        const FindHandle handle(FindFirstFileW(wpath.c_str(), &found));
        if (handle.get() != INVALID_HANDLE_VALUE) {
            info.name = narrow_z(found.cFileName);
        }
    }
    return err::Success;
}

Error Win32Files::set_attributes(std::string_view path, std::uint32_t attributes)
{
    return SetFileAttributesW(wide(path).c_str(), attributes) ? err::Success : last_error();
}

Error Win32Files::open(std::string_view path, std::uint32_t desired_access, std::uint32_t share_mode,
                       Disposition disposition, std::unique_ptr<FileHandle>& out)
{
    out.reset();
    const HANDLE handle = CreateFileW(wide(path).c_str(), desired_access, share_mode, nullptr,
                                      static_cast<DWORD>(disposition), FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    out = std::make_unique<Win32FileHandle>(handle);
    return err::Success;
}

Error Win32Files::copy_file(std::string_view source, std::string_view target, bool fail_if_exists)
{
    return CopyFileW(wide(source).c_str(), wide(target).c_str(), fail_if_exists) ? err::Success : last_error();
}

Error Win32Files::move_file(std::string_view source, std::string_view target)
{
    return MoveFileExW(wide(source).c_str(), wide(target).c_str(), MOVEFILE_COPY_ALLOWED) ? err::Success : last_error();
}

Error Win32Files::delete_file(std::string_view path)
{
    return DeleteFileW(wide(path).c_str()) ? err::Success : last_error();
}

Error Win32Files::create_directory(std::string_view path)
{
    return CreateDirectoryW(wide(path).c_str(), nullptr) ? err::Success : last_error();
}

Error Win32Files::remove_directory(std::string_view path)
{
    return RemoveDirectoryW(wide(path).c_str()) ? err::Success : last_error();
}

Error Win32Files::get_version_info(std::string_view path, std::vector<std::uint8_t>& block)
{
    block.clear();
    const std::wstring wpath = wide(path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(wpath.c_str(), &ignored);
    if (size == 0) {
        const Error e = last_error();
        // A file without a version resource, or no image at all, is the port's InvalidData.
        return e == err::FileNotFound || e == err::PathNotFound || e == err::AccessDenied ||
                       e == err::SharingViolation || e == err::BadNetPath || e == err::BadNetName
                   ? e
                   : err::InvalidData;
    }
    std::vector<std::uint8_t> data(size);
    if (!GetFileVersionInfoW(wpath.c_str(), 0, size, data.data())) {
        return last_error();
    }
    // The API appends room of its own after the block; the block says its own length.
    const std::size_t length = data.size() >= 2 ? (data[0] | (data[1] << 8)) : 0;
    if (length < 6 || length > data.size()) {
        return err::InvalidData;
    }
    data.resize(length);
    block = std::move(data);
    return err::Success;
}

std::uint32_t Win32Files::verify_trust(std::string_view path, Error& error)
{
    error = err::Success;
    const std::wstring wpath = wide(path);
    if (GetFileAttributesW(wpath.c_str()) == INVALID_FILE_ATTRIBUTES) {
        error = last_error();
        return 0x800B0100u; // TRUST_E_NOSIGNATURE: nothing there to trust
    }
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = wpath.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return static_cast<std::uint32_t>(status);
}

} // namespace tarvolo::platform::win32
