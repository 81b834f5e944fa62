#include "engine/script_templates.h"

#include <array>
#include <vector>

namespace tarvolo::engine {

namespace {

constexpr std::array<std::string_view, 4> Roots = {"HKCU", "HKLM", "HKCR", "HKUS"};

void four(std::vector<std::string>& out, std::string_view before, std::string_view after)
{
    for (const std::string_view root : Roots) {
        out.push_back(std::string(before) + std::string(root) + std::string(after));
    }
}

std::vector<std::string> removal_templates(bool with_registry_lists)
{
    std::vector<std::string> out{
        R"([FILE_DEL]=%winsys%\<<file name>>)",
        R"([DIR_DEL]=%winsys%\<<folder name>>)",
        R"([TEXT_DEL]=<<C:\Text.txt>>[VALUE]=<<*virus*>>)",
        R"([REP_TXT_IN_FILE]=%root%\<<File.ini>>[SOURCE]=<<Virus.exe>>[DESTINATION]=<<Explorer.exe>>)",
        R"([KILL_PROCESS]=<<Notepad.exe>>)",
    };
    four(out, "[", R"(_KEY]=\Software\<<key>>)");
    four(out, "[", R"(_KEY_VALUE]=\Software\Microsoft\Windows\CurrentVersion\Run[VALUE]=<<value name>>)");
    four(out, "[", R"(_ADD-I_VALUE]=\Software\<<AAA>>[VALUE]=<<Virus_Data_File_Location>>[DATA]=<<10000>>)");
    four(out, "[", R"(_ADD-S_VALUE]=\Software\<<AAA>>[VALUE]=<<Virus_Data_File_Location>>[DATA]=<<VBS.Gaggle.D>>)");
    four(out, "[",
         R"(_ADD-EXPAND_VALUE]=\Software\Microsoft\Windows\CurrentVersion\Run[VALUE]=<<Virus_Data_File_Location>>)"
         R"([DATA]=<<VBS.Gaggle.D>>)");
    four(out, "[", R"(_ADD-KEY]=\Software\<<key>>)");
    four(out, "[",
         R"(_REGVALUEWITHREGDATA_DEL]=\Software\Microsoft\Windows\CurrentVersion\Run[VALUE]=<<Nero>>)"
         R"([DATA]=<<*%win%\system32\nero.exe*>>)");
    if (with_registry_lists) {
        out.emplace_back("[REGISTRY_HKCU]");
        out.emplace_back("[REGISTRY_HKLM]");
    }
    out.emplace_back("[REBOOT]=<<60>>[VALUE]=<<We will now reboot your computer in 60. seconds>>");
    out.emplace_back("[SHUTDOWN]=<<60>>[VALUE]=<<We will now shutdown your computer in 60. seconds>>");
    out.emplace_back("[DEL_SERVICE]=<<ServiceName>>");
    return out;
}

std::vector<std::string> detection_list()
{
    std::vector<std::string> out{
        R"([EXISTS_FILE]=%winsys%\<<file name>>)",
        R"([EXISTS_DIR]=%winsys%\<<folder name>>)",
    };
    four(out, "[EXISTS_REGKEY_", R"(]=\Software\<<key>>)");
    four(out, "[EXISTS_REGKEYVALUE_", R"(]=\Software\Microsoft\Windows\CurrentVersion\Run[VALUE]=<<value name>>)");
    four(out, "[EXISTS_REGSTRINGDATA_",
         R"(]=\Software\Microsoft\Windows\CurrentVersion\Run[VALUE]=<<Virus>>[DATA]=<<VBS.Gaggle.D>>)");
    four(out, "[EXISTS_REGVALUEWITHREGDATA_",
         R"(]=\Software\Microsoft\Windows\CurrentVersion\Run[VALUE]=<<Nero>>[DATA]=<<*%win%\system32\nero.exe*>>)");
    out.emplace_back(R"([FILE_VERSION]=%win%\<<Notepad.exe>>[VALUE]=<<5.1.2600.2180>>)");
    out.emplace_back("[APP_IN_UNINSTALL]=<<Program Name>>[VALUE]=<<4.00.000>>");
    out.emplace_back(R"([EXISTS_MD5_FILE]=%winsys%\<<file name>>[VALUE]=<<MD5 digest>>)");
    return out;
}

} // namespace

std::optional<std::string_view> find_placeholder(std::string_view line)
{
    const std::size_t open = line.find(PlaceholderOpen);
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t close = line.find(PlaceholderClose, open + PlaceholderOpen.size());
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return line.substr(open, close + PlaceholderClose.size() - open);
}

std::span<const std::string> custom_removal_templates()
{
    static const std::vector<std::string> list = removal_templates(false);
    return list;
}

std::span<const std::string> definition_removal_templates()
{
    static const std::vector<std::string> list = removal_templates(true);
    return list;
}

std::span<const std::string> detection_templates()
{
    static const std::vector<std::string> list = detection_list();
    return list;
}

std::string append_template_line(std::string_view script, std::string_view line)
{
    std::string out(script);
    if (!out.empty() && !out.ends_with("\r\n")) {
        out += "\r\n";
    }
    out += line;
    return out;
}

} // namespace tarvolo::engine
