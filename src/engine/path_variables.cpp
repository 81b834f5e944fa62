#include "engine/path_variables.h"

#include <array>

namespace tarvolo::engine {

namespace {

using Slot = std::string PathVariables::*;

struct NamedSlot
{
    std::string_view name;
    Slot slot;
};

constexpr std::array<NamedSlot, 37> Slots{{
    {"%root%", &PathVariables::root},
    {"%win%", &PathVariables::windows},
    {"%winsys%", &PathVariables::system},
    {"%programfiles%", &PathVariables::program_files},
    {"%cookies%", &PathVariables::cookies},
    {"%startupcurr%", &PathVariables::user_startup},
    {"%startupall%", &PathVariables::common_startup},
    {"%commonstartup%", &PathVariables::common_startup},
    {"%profilecurr%", &PathVariables::user_profile},
    {"%profileall%", &PathVariables::all_users_profile},
    {"%profileallnew%", &PathVariables::all_users_profile},
    {"%temp%", &PathVariables::temp},
    {"%tempinternetfiles%", &PathVariables::internet_cache},
    {"%quicklaunch%", &PathVariables::quick_launch},
    {"%favorites%", &PathVariables::favorites},
    {"%commonfavorites%", &PathVariables::common_favorites},
    {"%personal%", &PathVariables::documents},
    {"%fonts%", &PathVariables::fonts},
    {"%appdata%", &PathVariables::app_data},
    {"%localappdata%", &PathVariables::local_app_data},
    {"%commonappdata%", &PathVariables::common_app_data},
    {"%history%", &PathVariables::history},
    {"%programfilesdirx86%", &PathVariables::program_files_x86},
    {"%commondocuments%", &PathVariables::common_documents},
    {"%admintools%", &PathVariables::admin_tools},
    {"%commonadmintools%", &PathVariables::common_admin_tools},
    {"%startmenu%", &PathVariables::start_menu},
    {"%programs%", &PathVariables::programs},
    {"%commonprograms%", &PathVariables::common_programs},
    {"%desktop%", &PathVariables::desktop},
    {"%desktopdirectory%", &PathVariables::desktop},
    {"%commondesktop%", &PathVariables::common_desktop},
    {"%commondesktopdirectory%", &PathVariables::common_desktop},
    {"%mypictures%", &PathVariables::pictures},
    {"%templates%", &PathVariables::templates},
    {"%nethood%", &PathVariables::net_hood},
    {"%printhood%", &PathVariables::print_hood},
}};

constexpr auto AllNames = [] {
    std::array<std::string_view, Slots.size()> names{};
    for (std::size_t i = 0; i < Slots.size(); ++i) {
        names[i] = Slots[i].name;
    }
    return names;
}();

constexpr std::array<std::string_view, 24> ScriptNames{
    "%root%",
    "%win%",
    "%winsys%",
    "%programfiles%",
    "%cookies%",
    "%startupcurr%",
    "%startupall%",
    "%profilecurr%",
    "%profileall%",
    "%profileallnew%",
    "%programs%",
    "%desktop%",
    "%startmenu%",
    "%appdata%",
    "%localappdata%",
    "%favorites%",
    "%commonappdata%",
    "%commondesktop%",
    "%commonprograms%",
    "%commonstartup%",
    "%commonfavorites%",
    "%temp%",
    "%tempinternetfiles%",
    "%quicklaunch%",
};

constexpr std::array<std::string_view, 35> QueryNames{
    "%root%",
    "%win%",
    "%winsys%",
    "%programfiles%",
    "%cookies%",
    "%startupcurr%",
    "%startupall%",
    "%profilecurr%",
    "%profileall%",
    "%profileallnew%",
    "%favorites%",
    "%commonfavorites%",
    "%personal%",
    "%fonts%",
    "%appdata%",
    "%localappdata%",
    "%commonappdata%",
    "%history%",
    "%programfilesdirx86%",
    "%commondocuments%",
    "%admintools%",
    "%commonadmintools%",
    "%startmenu%",
    "%programs%",
    "%commonprograms%",
    "%desktopdirectory%",
    "%commondesktopdirectory%",
    "%commonstartup%",
    "%mypictures%",
    "%templates%",
    "%nethood%",
    "%printhood%",
    "%temp%",
    "%tempinternetfiles%",
    "%quicklaunch%",
};

// As the "Variables" window lists them for script writers (three stand twice).
constexpr std::array<std::string_view, 38> ListedNames{
    "%root%",
    "%win%",
    "%winsys%",
    "%programfiles%",
    "%programfilesdirx86%",
    "%cookies%",
    "%startupcurr%",
    "%startupall%",
    "%profilecurr%",
    "%profileall%",
    "%profileallnew%",
    "%programs%",
    "%desktop%",
    "%startmenu%",
    "%appdata%",
    "%localappdata%",
    "%commonappdata%",
    "%localappdata%",
    "%cookies%",
    "%history%",
    "%admintools%",
    "%favorites%",
    "%commondocuments%",
    "%commonappdata%",
    "%commondesktop%",
    "%commonprograms%",
    "%commonstartup%",
    "%commonfavorites%",
    "%commonadmintools%",
    "%fonts%",
    "%temp%",
    "%tempinternetfiles%",
    "%personal%",
    "%quicklaunch%",
    "%mypictures%",
    "%templates%",
    "%nethood%",
    "%printhood%",
};

const NamedSlot* find_slot(std::string_view name)
{
    for (const NamedSlot& entry : Slots) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

const std::string* find_variable(const PathVariables& variables, std::string_view name)
{
    const NamedSlot* entry = find_slot(name);
    return entry ? &(variables.*(entry->slot)) : nullptr;
}

std::string* find_variable(PathVariables& variables, std::string_view name)
{
    const NamedSlot* entry = find_slot(name);
    return entry ? &(variables.*(entry->slot)) : nullptr;
}

std::span<const std::string_view> path_variable_names()
{
    return AllNames;
}

std::span<const std::string_view> script_variable_names()
{
    return ScriptNames;
}

std::span<const std::string_view> query_variable_names()
{
    return QueryNames;
}

std::span<const std::string_view> listed_variable_names()
{
    return ListedNames;
}

} // namespace tarvolo::engine
