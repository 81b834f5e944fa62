#include "store/store_messages.h"

namespace tarvolo::store {

namespace {

constexpr std::string_view kSupportLine = "Please contact Tarvolo support at support@tarvolo.example";

std::string with_trailing_separator(const std::filesystem::path& folder)
{
    std::string text = folder.string();
    if (text.empty() || (text.back() != '/' && text.back() != '\\')) {
        text += static_cast<char>(std::filesystem::path::preferred_separator);
    }
    return text;
}

} // namespace

std::string tables_locked_text(const std::filesystem::path& program_folder, bool extra_blank_line)
{
    std::string text = "Tables are locked!\r\rPlease check your Antivirus program is not\rlocking Tarvolo tables in "
                       "folder\r\r";
    text += with_trailing_separator(program_folder) + "DATA";
    text += "\r\r";
    text += "Best way is to exclude this folder to be scanned\r";
    text += "by your antivirus program and then restart app.\r";
    if (extra_blank_line) {
        text += "\r";
    }
    text += "Locking tables prevents tables from clear successfully.\r\r";
    text += "Do you want to continue?";
    return text;
}

std::string tables_locked_notice(const std::filesystem::path& program_folder)
{
    std::string text = tables_locked_text(program_folder);
    const std::size_t question = text.rfind("\r\r");
    return text.substr(0, question) + "\r";
}

std::string failed_to_open_database_text()
{
    return "Failed to open one or more databases\r" + std::string(kSupportLine) + "\r\rReference Code: 1869";
}

} // namespace tarvolo::store
