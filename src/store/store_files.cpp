#include "store/store_files.h"

#include <fstream>
#include <system_error>

#include "platform/work_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvolo::store {

namespace fs = std::filesystem;

fs::path data_folder_of(const fs::path& program_folder)
{
    return program_folder / kDataFolderName;
}

StoreStatus ensure_private_folder(const fs::path& folder)
{
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        return {};
    }
    fs::create_directories(folder, ec);
    if (ec) {
        return {StoreErrc::Io, "cannot create the folder " + folder.string() + ": " + ec.message()};
    }
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    return {};
}

StoreStatus ensure_private_file(const fs::path& file)
{
    std::error_code ec;
    if (fs::exists(file, ec)) {
        return {};
    }
#ifndef _WIN32
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST) {
            return {};
        }
        return {StoreErrc::Io, "cannot create " + file.string() + ": " + std::generic_category().message(errno)};
    }
    ::close(fd);
#else
    std::ofstream out(file, std::ios::binary);
    if (!out) {
        return {StoreErrc::Io, "cannot create " + file.string()};
    }
#endif
    return {};
}

StoreStatus write_private_file(const fs::path& file, std::string_view text)
{
    if (const std::string error = platform::replace_file(file, text, platform::FileAccess::Private, true);
        !error.empty()) {
        return {StoreErrc::Io, "cannot write " + error};
    }
    return {};
}

} // namespace tarvolo::store
