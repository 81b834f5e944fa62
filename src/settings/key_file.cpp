#include "settings/key_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/work_file.h"

namespace tarvolo::settings::detail {

namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
std::string octal_mode(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The folder must be the user's and closed to others' changes: whoever can replace the key file
// can read every secret sealed after that. Empty text when it is.
std::string folder_problem(const fs::path& folder)
{
    struct stat info
    {};
    if (::stat(folder.c_str(), &info) != 0) {
        return "cannot check the folder " + folder.string() +
               " of the key file: " + std::generic_category().message(errno);
    }
    if (info.st_uid != ::geteuid()) {
        return "the folder " + folder.string() + " of the key file belongs to another user (uid " +
               std::to_string(info.st_uid) + "); no key is used from it";
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "the folder " + folder.string() + " of the key file can be changed by others (mode " +
               octal_mode(info.st_mode) + "); make it owner-only (chmod 700) before any key is used from it";
    }
    return {};
}

std::string read_key(const fs::path& file, Key& key)
{
    // A planted link is refused rather than followed.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return "cannot read the key file " + file.string() + ": " + std::generic_category().message(errno);
    }
    struct stat info
    {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return "the key file " + file.string() + " is not a plain file; it is not used";
    }
    if (info.st_uid != ::geteuid()) {
        ::close(fd);
        return "the key file " + file.string() + " belongs to another user (uid " + std::to_string(info.st_uid) +
               "); it is not used";
    }
    if ((info.st_mode & 077) != 0) {
        ::close(fd);
        return "the key file " + file.string() + " is open to others (mode " + octal_mode(info.st_mode) +
               "); it is not used: the secrets sealed with it may be known";
    }
    std::vector<std::uint8_t> bytes(key.size() + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != key.size() || static_cast<std::uint64_t>(info.st_size) != key.size()) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        return "the key file " + file.string() + " holds " + std::to_string(info.st_size) + " bytes, not " +
               std::to_string(key.size()) + "; it is left as it is";
    }
    std::copy_n(bytes.begin(), key.size(), key.begin());
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return {};
}

std::string create_key(const fs::path& file)
{
    std::error_code ec;
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) {
            return "cannot create the folder " + folder.string() + ": " + ec.message();
        }
        ::chmod(folder.c_str(), S_IRWXU);
    }
    Key fresh{};
    if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) {
        return "no random bytes for a new key";
    }
    // Written under a private name, then linked into place: the key appears whole or not at
    // all, and of two processes creating it at once the second one reads the first one's key.
    platform::WorkFile work(file, platform::FileAccess::Private);
    work.write(std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size()));
    OPENSSL_cleanse(fresh.data(), fresh.size());
    if (!work.close(true)) {
        return "cannot write the key file " + work.error_text();
    }
    if (::link(work.path().c_str(), file.c_str()) != 0 && errno != EEXIST) {
        return "cannot create the key file " + file.string() + ": " + std::generic_category().message(errno);
    }
    return {};
}

std::string prepare_key(const fs::path& file)
{
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::error_code ec;
    if (fs::exists(folder, ec)) {
        if (std::string problem = folder_problem(folder); !problem.empty()) {
            return problem;
        }
    }
    struct stat info
    {};
    if (::lstat(file.c_str(), &info) != 0 && errno == ENOENT) {
        if (std::string error = create_key(file); !error.empty()) {
            return error;
        }
        return folder_problem(folder);
    }
    return {};
}
#else
std::string read_key(const fs::path& file, Key& key)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return "cannot read the key file " + file.string();
    }
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() != key.size()) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        return "the key file " + file.string() + " holds " + std::to_string(bytes.size()) + " bytes, not " +
               std::to_string(key.size()) + "; it is left as it is";
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(bytes[i]);
    }
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return {};
}

std::string prepare_key(const fs::path& file)
{
    std::error_code ec;
    if (fs::exists(file, ec)) {
        return {};
    }
    fs::create_directories(file.parent_path(), ec);
    Key fresh{};
    if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) {
        return "no random bytes for a new key";
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(fresh.data()), static_cast<std::streamsize>(fresh.size()));
    OPENSSL_cleanse(fresh.data(), fresh.size());
    return out ? std::string{} : "cannot write the key file " + file.string();
}
#endif

} // namespace

std::string load_or_create_key(const fs::path& file, Key& key)
{
    if (std::string error = prepare_key(file); !error.empty()) {
        return error;
    }
    return read_key(file, key);
}

} // namespace tarvolo::settings::detail
