#pragma once
// The record of a computer's resolved folders: one UNC path per folder slot, read by the path
// variables of scripts ("%win%") and custom queries, plus the computer, domain and user it was
// resolved for. The lists of variable names in the orders that translation tests them.

#include <span>
#include <string>
#include <string_view>

namespace tarvolo::engine {

struct PathVariables
{
    std::string machine;
    std::string domain;
    std::string user_name;
    std::string user_sid;

    std::string root;               // %root%
    std::string windows;            // %win%
    std::string system;             // %winsys%
    std::string program_files;      // %programfiles%
    std::string cookies;            // %cookies%
    std::string user_startup;       // %startupcurr%
    std::string common_startup;     // %startupall%, %commonstartup%
    std::string user_profile;       // %profilecurr%
    std::string all_users_profile;  // %profileall%, %profileallnew%
    std::string temp;               // %temp%
    std::string internet_cache;     // %tempinternetfiles%
    std::string quick_launch;       // %quicklaunch%
    std::string favorites;          // %favorites%
    std::string common_favorites;   // %commonfavorites%
    std::string documents;          // %personal%
    std::string fonts;              // %fonts%
    std::string app_data;           // %appdata%
    std::string local_app_data;     // %localappdata%
    std::string common_app_data;    // %commonappdata%
    std::string history;            // %history%
    std::string program_files_x86;  // %programfilesdirx86%
    std::string common_documents;   // %commondocuments%
    std::string admin_tools;        // %admintools%
    std::string common_admin_tools; // %commonadmintools%
    std::string start_menu;         // %startmenu%
    std::string programs;           // %programs%
    std::string common_programs;    // %commonprograms%
    std::string desktop;            // %desktop%, %desktopdirectory%
    std::string common_desktop;     // %commondesktop%, %commondesktopdirectory%
    std::string pictures;           // %mypictures%
    std::string templates;          // %templates%
    std::string net_hood;           // %nethood%
    std::string print_hood;         // %printhood%

    bool operator==(const PathVariables&) const = default;
};

// The slot a variable name reads ("%win%" -> windows), compared exactly as scripts are (the names
// are lower case); nullptr for a name the record does not know.
const std::string* find_variable(const PathVariables& variables, std::string_view name);
std::string* find_variable(PathVariables& variables, std::string_view name);

// Every variable name of the record (37).
std::span<const std::string_view> path_variable_names();
// The 24 names script translation replaces, in its order.
std::span<const std::string_view> script_variable_names();
// The 35 names query translation tests, in its order.
std::span<const std::string_view> query_variable_names();
// The 38 names the "Variables" window lists for script writers, in its order (three stand twice).
std::span<const std::string_view> listed_variable_names();

} // namespace tarvolo::engine
