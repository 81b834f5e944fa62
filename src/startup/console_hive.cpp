#include "startup/console_hive.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/lab/hive.h"
#include "settings/secret_box.h"

namespace tarvolo::startup {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHiveFileName = "hkcu.reg";
constexpr std::string_view kRootName = "HKEY_CURRENT_USER";

std::string errno_text(int error)
{
    return std::generic_category().message(error);
}

std::string make_private_folder(const fs::path& folder)
{
    std::error_code ec;
    if (folder.empty() || fs::is_directory(folder, ec)) {
        return {};
    }
    fs::create_directories(folder, ec);
    if (ec) {
        return "cannot create the folder " + folder.string() + ": " + ec.message();
    }
    ::chmod(folder.c_str(), S_IRWXU);
    return {};
}

// An empty hive in the registry file format, created owner-only; a file that is there (another
// process made it first) is left alone.
std::string create_empty_hive(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return errno == EEXIST ? std::string() : "cannot create " + file.string() + ": " + errno_text(errno);
    }
    const std::string text = platform::lab::Hive(std::string(kRootName)).to_text();
    const ssize_t written = ::write(fd, text.data(), text.size());
    const bool closed = ::close(fd) == 0;
    if (written != static_cast<ssize_t>(text.size()) || !closed) {
        ::unlink(file.c_str());
        return "cannot write " + file.string();
    }
    return {};
}

} // namespace

fs::path user_config_folder()
{
    return settings::SecretBox::default_key_file().parent_path();
}

fs::path console_hive_file(const fs::path& folder)
{
    return folder / kHiveFileName;
}

std::string prepare_console_hive(const fs::path& file, bool tighten)
{
    if (std::string error = make_private_folder(file.parent_path()); !error.empty()) {
        return error;
    }
    struct stat info
    {};
    if (::stat(file.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            return "cannot use " + file.string() + ": " + errno_text(errno);
        }
        return create_empty_hive(file);
    }
    if (!S_ISREG(info.st_mode)) {
        return file.string() + " is not a file";
    }
    // Settings, and the places of the windows, are the user's own business.
    if (tighten && (info.st_mode & 077) != 0 && info.st_uid == ::getuid()) {
        ::chmod(file.c_str(), S_IRUSR | S_IWUSR);
    }
    return {};
}

std::vector<std::string> hive_file_problems(const fs::path& file)
{
    std::vector<std::string> problems;
    platform::lab::Hive parsed{std::string(kRootName)};
    std::vector<platform::lab::Diagnostic> diags;
    if (!platform::lab::Hive::load(file, parsed, diags)) {
        for (const auto& d : diags) {
            problems.push_back(d.text());
        }
        if (problems.empty()) {
            problems.push_back(file.string() + ": cannot be read");
        }
    }
    return problems;
}

} // namespace tarvolo::startup
