#pragma once
// File port: Win32 file calls over paths of three kinds, all with Windows semantics
// (names compared without case, attributes, sharing rules):
//   "\\NAME\C$\dir\file"  a remote computer's administrative share;
//   "C:\dir\file"          a drive of the console computer itself;
//   anything else          a native path of the machine the program runs on
//                          (program folder, store, quarantine).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/error.h"

namespace tarvolo::platform {

namespace attr {
inline constexpr std::uint32_t ReadOnly = 0x01;
inline constexpr std::uint32_t Hidden = 0x02;
inline constexpr std::uint32_t System = 0x04;
inline constexpr std::uint32_t VolumeLabel = 0x08; // never set; kept for search masks
inline constexpr std::uint32_t Directory = 0x10;
inline constexpr std::uint32_t Archive = 0x20;
inline constexpr std::uint32_t Normal = 0x80;
inline constexpr std::uint32_t Invalid = 0xFFFFFFFFu;
} // namespace attr

// 100-nanosecond intervals since 1601-01-01 UTC (FILETIME).
using FileTime = std::uint64_t;
FileTime filetime_from_unix_ns(std::int64_t ns);
std::int64_t unix_ns_from_filetime(FileTime ft);

struct FileInfo
{
    std::string name; // the stored name (letter case as on disk)
    std::uint32_t attributes = attr::Normal;
    std::uint64_t size = 0;
    FileTime creation = 0;
    FileTime last_access = 0;
    FileTime last_write = 0;
    // The short (8.3) name a search also matches, where the volume keeps one; empty otherwise.
    std::string short_name;
};

namespace access {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t Read = 0x80000000u;  // GENERIC_READ
inline constexpr std::uint32_t Write = 0x40000000u; // GENERIC_WRITE
} // namespace access
namespace share {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t Read = 1;
inline constexpr std::uint32_t Write = 2;
inline constexpr std::uint32_t Delete = 4;
} // namespace share
enum class Disposition
{
    CreateNew = 1,
    CreateAlways = 2,
    OpenExisting = 3,
    OpenAlways = 4,
    TruncateExisting = 5,
};

class FileHandle
{
public:
    virtual ~FileHandle() = default;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    // Reads up to buffer.size() bytes at the current position; 0 bytes read at the end.
    virtual Error read(std::span<std::uint8_t> buffer, std::size_t& read) = 0;
    virtual Error write(std::span<const std::uint8_t> data) = 0;
    virtual Error size(std::uint64_t& size) = 0;

protected:
    FileHandle() = default;
};

class FileSystem
{
public:
    virtual ~FileSystem() = default;

    // FindFirstFile/FindNextFile: entries of the folder of `pattern` whose names match its last
    // part ("*" and "?"; "*.*" matches every name). "." and ".." are listed for folders below a
    // drive's root, as Windows does. FileNotFound when nothing matches, PathNotFound when the
    // folder does not exist.
    virtual Error find(std::string_view pattern, std::vector<FileInfo>& out) = 0;
    // GetFileAttributesEx; FileNotFound / PathNotFound when absent.
    virtual Error stat(std::string_view path, FileInfo& info) = 0;
    virtual Error set_attributes(std::string_view path, std::uint32_t attributes) = 0;
    // CreateFile: SharingViolation when another holder (a running program, a loaded hive)
    // has the file open and the requested access or sharing conflicts with it.
    virtual Error open(std::string_view path, std::uint32_t desired_access, std::uint32_t share_mode,
                       Disposition disposition, std::unique_ptr<FileHandle>& out) = 0;
    virtual Error copy_file(std::string_view source, std::string_view target, bool fail_if_exists) = 0;
    virtual Error move_file(std::string_view source, std::string_view target) = 0;
    virtual Error delete_file(std::string_view path) = 0;
    virtual Error create_directory(std::string_view path) = 0;
    // DirNotEmpty when the folder holds entries.
    virtual Error remove_directory(std::string_view path) = 0;
    // GetFileVersionInfo: the raw VS_VERSIONINFO block of the file's version resource
    // (parse it with platform/version_resource.h). ResourceTypeNotFound-like failures give
    // InvalidData; a missing file FileNotFound.
    virtual Error get_version_info(std::string_view path, std::vector<std::uint8_t>& block) = 0;
    // WinVerifyTrust on the file: 0 when trusted, else the trust HRESULT
    // (0x800B0100 TRUST_E_NOSIGNATURE, 0x80096010 TRUST_E_BAD_DIGEST, ...).
    // FileNotFound (as an Error) is returned through `error` when the file does not exist.
    virtual std::uint32_t verify_trust(std::string_view path, Error& error) = 0;
};

// Helpers over any FileSystem.
Error read_whole_file(FileSystem& fs, std::string_view path, std::vector<std::uint8_t>& data);
Error write_whole_file(FileSystem& fs, std::string_view path, std::span<const std::uint8_t> data);

} // namespace tarvolo::platform
