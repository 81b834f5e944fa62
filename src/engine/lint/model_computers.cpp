#include "engine/lint/model_computers.h"

#include <array>
#include <string>

namespace tarvolo::engine::lint {

namespace {

constexpr std::string_view kMachine = "LINT";

PathVariables older_windows()
{
    const std::string c = "\\\\LINT\\C$";
    const std::string profile = c + "\\Documents and Settings\\user";
    const std::string all = c + "\\Documents and Settings\\All Users";
    PathVariables v;
    v.machine = std::string(kMachine);
    v.root = c;
    v.windows = c + "\\WINDOWS";
    v.system = v.windows + "\\system32";
    v.program_files = c + "\\Program Files";
    v.cookies = profile + "\\Cookies";
    v.user_startup = profile + "\\Start Menu\\Programs\\Startup";
    v.common_startup = all + "\\Start Menu\\Programs\\Startup";
    v.user_profile = profile;
    v.all_users_profile = all;
    v.temp = profile + "\\Local Settings\\Temp";
    v.internet_cache = profile + "\\Local Settings\\Temporary Internet Files";
    v.quick_launch = profile + "\\Application Data\\Microsoft\\Internet Explorer\\Quick Launch";
    v.favorites = profile + "\\Favorites";
    v.common_favorites = all + "\\Favorites";
    v.documents = profile + "\\My Documents";
    v.fonts = v.windows + "\\Fonts";
    v.app_data = profile + "\\Application Data";
    v.local_app_data = profile + "\\Local Settings\\Application Data";
    v.common_app_data = all + "\\Application Data";
    v.history = profile + "\\Local Settings\\History";
    v.common_documents = all + "\\Documents";
    v.admin_tools = profile + "\\Start Menu\\Programs\\Administrative Tools";
    v.common_admin_tools = all + "\\Start Menu\\Programs\\Administrative Tools";
    v.start_menu = profile + "\\Start Menu";
    v.programs = profile + "\\Start Menu\\Programs";
    v.common_programs = all + "\\Start Menu\\Programs";
    v.desktop = profile + "\\Desktop";
    v.common_desktop = all + "\\Desktop";
    v.pictures = profile + "\\My Documents\\My Pictures";
    v.templates = profile + "\\Templates";
    v.net_hood = profile + "\\NetHood";
    v.print_hood = profile + "\\PrintHood";
    return v;
}

PathVariables newer_windows()
{
    const std::string c = "\\\\LINT\\C$";
    const std::string profile = c + "\\Users\\user";
    const std::string roaming = profile + "\\AppData\\Roaming";
    const std::string local = profile + "\\AppData\\Local";
    const std::string data = c + "\\ProgramData";
    PathVariables v;
    v.machine = std::string(kMachine);
    v.root = c;
    v.windows = c + "\\Windows";
    v.system = v.windows + "\\System32";
    v.program_files = c + "\\Program Files";
    v.program_files_x86 = c + "\\Program Files (x86)";
    v.cookies = roaming + "\\Microsoft\\Windows\\Cookies";
    v.user_startup = roaming + "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
    v.common_startup = data + "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
    v.user_profile = profile;
    v.all_users_profile = data;
    v.temp = local + "\\Temp";
    v.internet_cache = local + "\\Microsoft\\Windows\\Temporary Internet Files";
    v.quick_launch = roaming + "\\Microsoft\\Internet Explorer\\Quick Launch";
    v.favorites = profile + "\\Favorites";
    v.common_favorites = c + "\\Users\\Public\\Favorites";
    v.documents = profile + "\\Documents";
    v.fonts = v.windows + "\\Fonts";
    v.app_data = roaming;
    v.local_app_data = local;
    v.common_app_data = data;
    v.history = local + "\\Microsoft\\Windows\\History";
    v.common_documents = c + "\\Users\\Public\\Documents";
    v.admin_tools = roaming + "\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools";
    v.common_admin_tools = data + "\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools";
    v.start_menu = roaming + "\\Microsoft\\Windows\\Start Menu";
    v.programs = roaming + "\\Microsoft\\Windows\\Start Menu\\Programs";
    v.common_programs = data + "\\Microsoft\\Windows\\Start Menu\\Programs";
    v.desktop = profile + "\\Desktop";
    v.common_desktop = c + "\\Users\\Public\\Desktop";
    v.pictures = profile + "\\Pictures";
    v.templates = roaming + "\\Microsoft\\Windows\\Templates";
    v.net_hood = roaming + "\\Microsoft\\Windows\\Network Shortcuts";
    v.print_hood = roaming + "\\Microsoft\\Windows\\Printer Shortcuts";
    return v;
}

} // namespace

std::span<const ModelComputer> model_computers()
{
    static const std::array<ModelComputer, 2> computers{{
        {kMachine, older_windows(), false},
        {kMachine, newer_windows(), true},
    }};
    return computers;
}

} // namespace tarvolo::engine::lint
