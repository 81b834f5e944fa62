#include "labtool/lab_writer.h"

#include <algorithm>
#include <fstream>

#include "platform/registry.h"
#include "platform/text.h"
#include "platform/version_resource.h"
#include "platform/work_file.h"

namespace tarvolo::labtool {

using platform::lab::Hive;
using platform::lab::HostConfig;
using platform::lab::NetworkConfig;
using platform::lab::OsConfig;
using platform::lab::ServiceConfigEntry;

namespace {

constexpr const char* kCurrentVersionNt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kMachineShellFolders = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::string join(const std::string& a, const std::string& b)
{
    return a + "\\" + b;
}

std::vector<std::uint8_t> program_file(const std::string& name, const std::string& company, const std::string& version)
{
    platform::VersionSpec spec;
    spec.major = 6;
    spec.minor = 1;
    spec.build = 7601;
    spec.revision = 17514;
    spec.strings = {{"CompanyName", company},   {"FileDescription", name},  {"FileVersion", version},
                    {"InternalName", name},     {"OriginalFilename", name}, {"ProductName", "Operating System"},
                    {"ProductVersion", version}};
    return platform::build_pe_with_version(spec);
}

} // namespace

HostSpec::HostSpec(HostConfig c) : config(std::move(c)), hklm(std::make_unique<Hive>("HKEY_LOCAL_MACHINE")) {}

bool HostSpec::uses_users_folder() const
{
    const auto dot = config.os.version.find('.');
    const int major = std::atoi(config.os.version.substr(0, dot).c_str());
    return major >= 6;
}

std::string HostSpec::windows_dir() const
{
    return uses_users_folder() ? "C:\\Windows" : "C:\\WINDOWS";
}

std::string HostSpec::profiles_dir() const
{
    return uses_users_folder() ? "C:\\Users" : "C:\\Documents and Settings";
}

Hive& HostSpec::user_hive(const std::string& sid)
{
    auto& hive = user_hives[sid];
    if (!hive) {
        hive = std::make_unique<Hive>("HKEY_USERS\\" + sid);
    }
    return *hive;
}

void HostSpec::add_file(const std::string& local_path, std::string_view content)
{
    files[local_path] = std::vector<std::uint8_t>(content.begin(), content.end());
}

void HostSpec::add_file(const std::string& local_path, std::vector<std::uint8_t> bytes)
{
    files[local_path] = std::move(bytes);
}

void HostSpec::add_folder(const std::string& local_path)
{
    folders.push_back(local_path);
}

void HostSpec::add_uninstall_entry(const std::string& key, const std::string& display_name, const std::string& version,
                                   bool wow64)
{
    const std::string root = wow64 && is_64bit()
                                 ? "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
                                 : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    const std::string path = join(root, key);
    hklm->set_string(path, "DisplayName", display_name);
    if (!version.empty()) {
        hklm->set_string(path, "DisplayVersion", version);
    }
}

void HostSpec::add_service(ServiceConfigEntry service, const std::string& description)
{
    const std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + service.name;
    hklm->set_string(key, "DisplayName", service.display_name);
    hklm->set_string(key, "ImagePath", service.binary_path, platform::reg::ExpandSz);
    hklm->set_dword(key, "Start", service.start_type);
    hklm->set_dword(key, "Type", service.type);
    hklm->set_dword(key, "ErrorControl", service.error_control);
    if (!description.empty()) {
        hklm->set_string(key, "Description", description);
    }
    services.push_back(std::move(service));
}

void HostSpec::add_process(const std::string& name, const std::string& path, const std::string& user,
                           const std::string& domain)
{
    std::uint32_t pid = 4;
    for (const auto& p : processes) {
        pid = std::max(pid, p.pid + 4);
    }
    processes.push_back({pid, name, path, user, domain, 0});
}

OsConfig os_for_version(const std::string& version, int bits, bool server)
{
    OsConfig os;
    os.version = version;
    os.bits = bits;
    os.major = 0;
    os.csd.clear();
    if (version == "5.0") {
        os.product = "Microsoft Windows 2000";
        os.build = "2195";
        os.csd = "Service Pack 4";
    } else if (version == "5.1") {
        os.product = "Microsoft Windows XP";
        os.build = "2600";
        os.csd = "Service Pack 3";
    } else if (version == "5.2") {
        os.product = server ? "Microsoft Windows Server 2003" : "Microsoft Windows XP Professional x64 Edition";
        os.build = "3790";
        os.csd = "Service Pack 2";
    } else if (version == "6.0") {
        os.product = server ? "Windows Server (R) 2008 Standard" : "Windows Vista (TM) Business";
        os.build = "6002";
        os.csd = "Service Pack 2";
    } else if (version == "6.1") {
        os.product = server ? "Windows Server 2008 R2 Standard" : "Windows 7 Professional";
        os.build = "7601";
        os.csd = "Service Pack 1";
    } else if (version == "6.2") {
        os.product = server ? "Windows Server 2012 Standard" : "Windows 8 Pro";
        os.build = "9200";
    } else if (version == "6.3") {
        os.product = server ? "Windows Server 2012 R2 Standard" : "Windows 8.1 Pro";
        os.build = "9600";
    } else if (version == "10.0" || version == "10") {
        os.version = "6.3";
        os.major = 10;
        os.product = server ? "Windows Server 2019 Standard" : "Windows 10 Pro";
        os.build = server ? "17763" : "19045";
    } else if (version == "11") {
        os.version = "6.3";
        os.major = 10;
        os.product = "Windows 11 Pro";
        os.build = "22631";
    } else {
        os.product = "Windows";
        os.build = "0";
    }
    return os;
}

void populate_windows(HostSpec& spec, std::uint32_t rid_base)
{
    Hive& hklm = *spec.hklm;
    const OsConfig& os = spec.config.os;
    const bool modern = spec.uses_users_folder();
    const std::string win = spec.windows_dir();
    const std::string sys = win + (modern ? "\\System32" : "\\system32");

    hklm.set_string(kCurrentVersionNt, "ProductName", os.product);
    hklm.set_string(kCurrentVersionNt, "CurrentVersion", os.version);
    hklm.set_string(kCurrentVersionNt, "CurrentBuildNumber", os.build);
    hklm.set_string(kCurrentVersionNt, "CurrentBuild", os.build);
    if (!os.csd.empty()) {
        hklm.set_string(kCurrentVersionNt, "CSDVersion", os.csd);
    }
    if (os.major >= 10) {
        hklm.set_dword(kCurrentVersionNt, "CurrentMajorVersionNumber", static_cast<std::uint32_t>(os.major));
        hklm.set_dword(kCurrentVersionNt, "CurrentMinorVersionNumber", 0);
    }
    hklm.set_string(kCurrentVersionNt, "SystemRoot", win);
    hklm.set_string(kCurrentVersionNt, "RegisteredOwner", "Administrator");
    hklm.ensure(join(kCurrentVersionNt, "ProfileList"));
    const std::string winlogon = join(kCurrentVersionNt, "Winlogon");
    hklm.set_string(winlogon, "Shell", "explorer.exe");
    hklm.set_string(winlogon, "Userinit", sys + "\\userinit.exe,");

    hklm.set_string(kCurrentVersion, "ProgramFilesDir", "C:\\Program Files");
    hklm.set_string(kCurrentVersion, "CommonFilesDir", "C:\\Program Files\\Common Files");
    if (spec.is_64bit()) {
        hklm.set_string(kCurrentVersion, "ProgramFilesDir (x86)", "C:\\Program Files (x86)");
        hklm.set_string("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                        "C:\\Program Files (x86)");
        hklm.ensure("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
        hklm.ensure("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run");
        spec.add_folder("C:\\Program Files (x86)");
        spec.add_folder(win + "\\SysWOW64");
    }
    hklm.ensure(join(kCurrentVersion, "Uninstall"));
    hklm.ensure(join(kCurrentVersion, "Run"));
    hklm.ensure(join(kCurrentVersion, "RunOnce"));
    hklm.ensure("SOFTWARE\\Classes\\.txt");
    hklm.set_string("SOFTWARE\\Classes\\.txt", "", "txtfile");
    hklm.set_string("SOFTWARE\\Microsoft\\SchedulingAgent", "TasksFolder", win + "\\Tasks");

    const std::string all_users = modern ? "C:\\ProgramData" : "C:\\Documents and Settings\\All Users";
    const std::string public_dir = modern ? "C:\\Users\\Public" : "C:\\Documents and Settings\\All Users";
    const std::string common_menu =
        modern ? all_users + "\\Microsoft\\Windows\\Start Menu" : all_users + "\\Start Menu";
    const std::string common_data = modern ? all_users : all_users + "\\Application Data";
    const std::vector<std::pair<std::string, std::string>> common = {
        {"Common Start Menu", common_menu},
        {"Common Programs", common_menu + "\\Programs"},
        {"Common Startup", common_menu + "\\Programs\\Startup"},
        {"Common Desktop", public_dir + (modern ? "\\Desktop" : "\\Desktop")},
        {"Common AppData", common_data},
        {"Common Favorites", modern ? public_dir + "\\Favorites" : all_users + "\\Favorites"},
        {"Common Templates", modern ? all_users + "\\Microsoft\\Windows\\Templates" : all_users + "\\Templates"},
        {"Common Documents", modern ? public_dir + "\\Documents" : all_users + "\\Documents"},
        {"Common Administrative Tools", common_menu + "\\Programs\\Administrative Tools"},
    };
    for (const auto& [name, path] : common) {
        hklm.set_string(kMachineShellFolders, name, path);
        spec.add_folder(path);
    }

    const std::string environment = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    hklm.set_string(environment, "windir", "%SystemRoot%", platform::reg::ExpandSz);
    hklm.set_string(environment, "ComSpec", "%SystemRoot%\\system32\\cmd.exe", platform::reg::ExpandSz);
    hklm.set_string(environment, "OS", "Windows_NT");
    hklm.set_string(environment, "TEMP", "%SystemRoot%\\TEMP", platform::reg::ExpandSz);
    hklm.set_string(environment, "PROCESSOR_ARCHITECTURE", spec.is_64bit() ? "AMD64" : "x86");
    hklm.set_string("SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", "ComputerName", spec.config.name);

    spec.add_folder(win + "\\Temp");
    spec.add_folder(win + "\\Fonts");
    spec.add_folder(win + "\\Tasks");
    spec.add_folder("C:\\Program Files\\Common Files");
    spec.add_folder(spec.profiles_dir());
    spec.add_file(win + "\\explorer.exe", program_file("explorer.exe", "Microsoft Corporation", os.build));
    spec.add_file(sys + "\\svchost.exe", program_file("svchost.exe", "Microsoft Corporation", os.build));
    spec.add_file(sys + "\\services.exe", program_file("services.exe", "Microsoft Corporation", os.build));
    spec.add_file(sys + "\\cmd.exe", program_file("cmd.exe", "Microsoft Corporation", os.build));
    spec.add_file(sys + "\\drivers\\etc\\hosts", "127.0.0.1       localhost\r\n");
    spec.config.signed_files[win + "\\explorer.exe"] = "trusted";
    spec.config.signed_files[sys + "\\svchost.exe"] = "trusted";

    // EventLog's program file tells the library where the system folder is.
    ServiceConfigEntry eventlog;
    eventlog.name = "EventLog";
    eventlog.display_name = modern ? "Windows Event Log" : "Event Log";
    eventlog.binary_path = modern ? sys + "\\svchost.exe -k LocalServiceNetworkRestricted" : sys + "\\services.exe";
    eventlog.type = modern ? 0x20 : 0x20;
    eventlog.start_type = 2;
    eventlog.state = "running";
    spec.add_service(eventlog, "Logs events and event logs.");
    ServiceConfigEntry remote_registry;
    remote_registry.name = "RemoteRegistry";
    remote_registry.display_name = "Remote Registry";
    remote_registry.binary_path = sys + "\\svchost.exe -k " + (modern ? "localService" : "regsvc");
    remote_registry.type = 0x20;
    remote_registry.start_type = 2;
    remote_registry.state = spec.config.remote_registry ? "running" : "stopped";
    spec.add_service(remote_registry, "Enables remote users to modify registry settings on this computer.");

    spec.add_process("System", "", "SYSTEM", "NT AUTHORITY");
    spec.add_process("services.exe", sys + "\\services.exe", "SYSTEM", "NT AUTHORITY");
    spec.add_process("svchost.exe", sys + "\\svchost.exe", "SYSTEM", "NT AUTHORITY");

    const std::string machine_sid = "S-1-5-21-" + std::to_string(1000000 + rid_base) + "-" +
                                    std::to_string(2000000 + rid_base) + "-" + std::to_string(3000000 + rid_base);
    spec.config.accounts.push_back({"Administrator", machine_sid + "-500", "user"});
    spec.config.accounts.push_back({"Guest", machine_sid + "-501", "user"});
    spec.config.accounts.push_back({"Administrators", "S-1-5-32-544", "group"});
    spec.config.accounts.push_back({"Users", "S-1-5-32-545", "group"});
}

std::string logon_user(HostSpec& spec, NetworkConfig& network, const std::string& user, const std::string& domain,
                       std::uint32_t rid, const std::string& given_sid)
{
    // A domain account's SID comes from the domain; a local one from the machine's accounts.
    platform::lab::DomainConfig* dom = nullptr;
    for (auto& d : network.domains) {
        if (d.is_domain && platform::iequals(d.name, domain)) {
            dom = &d;
        }
    }
    std::string sid = given_sid;
    auto& accounts = dom != nullptr ? dom->accounts : spec.config.accounts;
    if (!sid.empty()) {
        const bool known = std::any_of(accounts.begin(), accounts.end(), [&](const platform::lab::AccountConfig& a) {
            return platform::iequals(a.sid, sid);
        });
        if (!known) {
            accounts.push_back({user, sid, "user"});
        }
    } else if (dom != nullptr) {
        for (const auto& a : dom->accounts) {
            if (platform::iequals(a.name, user)) {
                sid = a.sid;
            }
        }
        if (sid.empty()) {
            sid = dom->sid + "-" + std::to_string(rid);
            dom->accounts.push_back({user, sid, "user"});
        }
    } else {
        std::string machine_prefix = "S-1-5-21-1-2-3";
        for (const auto& a : spec.config.accounts) {
            if (platform::iequals(a.name, user)) {
                sid = a.sid;
            }
            if (platform::iequals(a.name, "Administrator") && a.sid.size() > 4) {
                machine_prefix = a.sid.substr(0, a.sid.rfind('-'));
            }
        }
        if (sid.empty()) {
            sid = machine_prefix + "-" + std::to_string(rid);
            spec.config.accounts.push_back({user, sid, "user"});
        }
    }

    const bool modern = spec.uses_users_folder();
    std::string profile = spec.profiles_dir() + "\\" + user;
    const std::string stored_profile =
        std::string("%SystemDrive%") + (modern ? "\\Users\\" : "\\Documents and Settings\\") + user;
    Hive& hklm = *spec.hklm;
    const std::string profile_key = std::string(kCurrentVersionNt) + "\\ProfileList\\" + sid;
    const platform::lab::HiveKey* known = hklm.find(profile_key);
    const platform::lab::HiveValue* image = known != nullptr ? known->find_value("ProfileImagePath") : nullptr;
    if (image != nullptr && (image->type == platform::reg::Sz || image->type == platform::reg::ExpandSz)) {
        // A profile the machine already has (an imported one) is the user's: kept, folder and all.
        std::string path = platform::utf16le_to_utf8(image->data.data(), image->data.size());
        path = path.substr(0, path.find('\0'));
        profile = platform::ireplace_all(path, "%SystemDrive%", "C:");
    } else {
        hklm.set_string(profile_key, "ProfileImagePath", stored_profile, platform::reg::ExpandSz);
        hklm.set_dword(profile_key, "Flags", 0);
    }
    const std::string winlogon = std::string(kCurrentVersionNt) + "\\Winlogon";
    hklm.set_string(winlogon, "DefaultUserName", user);
    hklm.set_string(winlogon, "DefaultDomainName", domain);
    if (modern) {
        const std::string logon_ui = std::string(kCurrentVersion) + "\\Authentication\\LogonUI";
        hklm.set_string(logon_ui, "LastLoggedOnSAMUser", domain + "\\" + user);
        hklm.set_string(logon_ui, "LastLoggedOnUser", domain + "\\" + user);
    }

    Hive& hive = spec.user_hive(sid);
    const std::string roaming = modern ? profile + "\\AppData\\Roaming" : profile + "\\Application Data";
    const std::string local = modern ? profile + "\\AppData\\Local" : profile + "\\Local Settings\\Application Data";
    const std::string menu = modern ? roaming + "\\Microsoft\\Windows\\Start Menu" : profile + "\\Start Menu";
    const std::vector<std::pair<std::string, std::string>> folders = {
        {"AppData", roaming},
        {"Local AppData", local},
        {"Desktop", profile + "\\Desktop"},
        {"Personal", modern ? profile + "\\Documents" : profile + "\\My Documents"},
        {"Favorites", profile + "\\Favorites"},
        {"Start Menu", menu},
        {"Programs", menu + "\\Programs"},
        {"Startup", menu + "\\Programs\\Startup"},
        {"Administrative Tools", menu + "\\Programs\\Administrative Tools"},
        {"Recent", modern ? roaming + "\\Microsoft\\Windows\\Recent" : profile + "\\Recent"},
        {"SendTo", modern ? roaming + "\\Microsoft\\Windows\\SendTo" : profile + "\\SendTo"},
        {"NetHood", modern ? roaming + "\\Microsoft\\Windows\\Network Shortcuts" : profile + "\\NetHood"},
        {"PrintHood", modern ? roaming + "\\Microsoft\\Windows\\Printer Shortcuts" : profile + "\\PrintHood"},
        {"Templates", modern ? roaming + "\\Microsoft\\Windows\\Templates" : profile + "\\Templates"},
        {"Cookies", modern ? roaming + "\\Microsoft\\Windows\\Cookies" : profile + "\\Cookies"},
        {"History", modern ? local + "\\Microsoft\\Windows\\History" : profile + "\\Local Settings\\History"},
        {"Cache", modern ? local + "\\Microsoft\\Windows\\Temporary Internet Files"
                         : profile + "\\Local Settings\\Temporary Internet Files"},
        {"My Pictures", modern ? profile + "\\Pictures" : profile + "\\My Documents\\My Pictures"},
    };
    for (const auto& [name, path] : folders) {
        hive.set_string(kShellFolders, name, path);
        spec.add_folder(path);
    }
    hive.ensure("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    hive.ensure("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
    hive.ensure("Software\\Microsoft\\OLE");
    hive.set_string("Software\\Microsoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups", "Quick Launch",
                    roaming + "\\Microsoft\\Internet Explorer\\Quick Launch");
    hive.set_string("Environment", "TEMP",
                    modern ? "%USERPROFILE%\\AppData\\Local\\Temp" : "%USERPROFILE%\\Local Settings\\Temp",
                    platform::reg::ExpandSz);
    spec.add_folder(modern ? local + "\\Temp" : profile + "\\Local Settings\\Temp");
    spec.add_folder(roaming + "\\Microsoft\\Internet Explorer\\Quick Launch");
    spec.add_file(profile + "\\NTUSER.DAT", std::string(4096, '\0'));
    spec.attributes[profile + "\\NTUSER.DAT"] = 0x02 | 0x20; // hidden, archive

    spec.config.logged_on = platform::lab::UserRef{user, domain, sid};
    spec.add_process("explorer.exe", spec.windows_dir() + "\\explorer.exe", user, domain);
    return sid;
}

void logoff_user(HostSpec& spec)
{
    if (!spec.config.logged_on) {
        return;
    }
    const platform::lab::UserRef user = *spec.config.logged_on;
    if (const auto it = spec.user_hives.find(user.sid); it != spec.user_hives.end()) {
        spec.unloaded_hives[user.sid] = std::move(it->second);
        spec.user_hives.erase(it);
    }
    std::erase_if(spec.processes, [&user](const platform::lab::ProcessConfigEntry& p) {
        return platform::iequals(p.user, user.user) && platform::iequals(p.domain, user.domain);
    });
    spec.config.logged_on.reset();
}

std::filesystem::path drive_path(const std::filesystem::path& host_dir, const std::string& local_path)
{
    namespace fs = std::filesystem;
    if (local_path.size() < 2 || local_path[1] != ':') {
        return {};
    }
    fs::path out = host_dir / "drives" / std::string(1, static_cast<char>(std::toupper(local_path[0])));
    std::string rest = local_path.substr(2);
    std::size_t start = 0;
    bool on_disk = true; // `out` exists: an existing name of another letter case is taken
    while (start <= rest.size()) {
        const auto end = rest.find('\\', start);
        std::string part = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty() && part != "." && part != "..") {
            std::error_code ec;
            if (on_disk && !fs::exists(out / part, ec)) {
                for (fs::directory_iterator it(out, ec), stop; !ec && it != stop; it.increment(ec)) {
                    const std::string name = it->path().filename().string();
                    if (platform::iequals(name, part)) {
                        part = name; // Windows names ignore case: "C:\Users" is the existing "users"
                        break;
                    }
                }
            }
            out /= part;
            on_disk = on_disk && fs::exists(out, ec);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

platform::Error write_host(const std::filesystem::path& lab_dir, const HostSpec& spec)
{
    namespace fs = std::filesystem;
    using platform::Error;
    namespace err = platform::err;
    const fs::path dir = lab_dir / "hosts" / platform::to_upper(spec.config.name);
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "registry" / "users", ec);
    fs::create_directories(dir / "drives" / "C", ec);
    if (ec) {
        return err::CantWrite;
    }
    if (Error e = platform::lab::save_host_config(dir / "host.json", spec.config); e != err::Success) {
        return e;
    }
    if (Error e = spec.hklm->save(dir / "registry" / "HKLM.reg"); e != err::Success) {
        return e;
    }
    for (const auto& [sid, hive] : spec.user_hives) {
        if (Error e = hive->save(dir / "registry" / "users" / (sid + ".reg")); e != err::Success) {
            return e;
        }
    }
    if (!spec.unloaded_hives.empty()) {
        fs::create_directories(dir / "registry" / "unloaded", ec);
        for (const auto& [sid, hive] : spec.unloaded_hives) {
            if (Error e = hive->save(dir / "registry" / "unloaded" / (sid + ".reg")); e != err::Success) {
                return e;
            }
        }
    }
    for (const auto& folder : spec.folders) {
        const auto real = drive_path(dir, folder);
        if (!real.empty()) {
            fs::create_directories(real, ec);
        }
    }
    for (const auto& [path, bytes] : spec.files) {
        const auto real = drive_path(dir, path);
        if (real.empty()) {
            continue;
        }
        fs::create_directories(real.parent_path(), ec);
        // Replaced, never written through: a link in the lab's drive must not carry it elsewhere.
        if (!platform::replace_file(real, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
                 .empty()) {
            return err::CantWrite;
        }
    }
    if (!spec.services.empty()) {
        if (Error e = platform::lab::save_services(dir / "services.json", spec.services); e != err::Success) {
            return e;
        }
    }
    if (!spec.processes.empty()) {
        if (Error e = platform::lab::save_processes(dir / "processes.json", spec.processes); e != err::Success) {
            return e;
        }
    }
    if (!spec.attributes.empty()) {
        std::map<std::string, std::uint32_t> lowered;
        for (const auto& [path, bits] : spec.attributes) {
            lowered[platform::to_lower(path)] = bits;
        }
        if (Error e = platform::lab::save_attributes(dir / "attributes.json", lowered); e != err::Success) {
            return e;
        }
    }
    return err::Success;
}

platform::Error write_network(const std::filesystem::path& lab_dir, const NetworkConfig& network)
{
    std::error_code ec;
    std::filesystem::create_directories(lab_dir / "hosts", ec);
    return platform::lab::save_network_config(lab_dir / "network.json", network);
}

} // namespace tarvolo::labtool
