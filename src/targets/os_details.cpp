/*
 * Reads a computer's Windows version details over a remote registry connection and names its
 * family. read_os_details connects to the LocalMachine root, opens the CurrentVersion key, reads
 * each value as text through text_value, builds the shown version and passes version, major, build
 * and product to os_family. The logged-on user is looked up separately, and only when fetch_user
 * is set.
 */
#include "targets/os_details.h"

#include <charconv>
#include <memory>

#include "orv/logged_on_user.h"
#include "orv/registry_access.h"
#include "platform/text.h"

namespace tarvolo::targets {

namespace {

constexpr std::string_view kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// from_chars stops at the first non-digit and leaves the value untouched on failure, so empty text
// gives 0 and "7601.1" gives 7601.
unsigned number(std::string_view text)
{
    unsigned value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A missing value gives empty text, and a DWORD is rendered in decimal, so a major version of 10
// becomes "10".
std::string text_value(platform::RegKey& key, std::string_view name)
{
    platform::RegValue value;
    if (key.query_value(name, value) != platform::err::Success) {
        return {};
    }
    if (value.type == platform::reg::Dword) {
        return std::to_string(platform::reg_dword_value(value));
    }
    return platform::reg_text(value);
}

} // namespace

std::string os_family(std::string_view version, unsigned major, std::string_view build, std::string_view product)
{
    // Client and server are told apart by the product name alone, ignoring case.
    const bool server = platform::to_lower(product).find("server") != std::string::npos;
    const unsigned build_number = number(build);
    // The DWORD major version decides before CurrentVersion is looked at; e.g. major 10, build
    // 22631 and a client product give "Windows 11", and build 19045 gives "Windows 10".
    if (major >= 10 || version == "10.0") {
        if (server) {
            // Build thresholds are tried from the highest down; e.g. a server at build 20348
            // misses 26100 and gets "Windows Server 2022".
            if (build_number >= 26100) {
                return "Windows Server 2025";
            }
            if (build_number >= 20348) {
                return "Windows Server 2022";
            }
            if (build_number >= 17763) {
                return "Windows Server 2019";
            }
            return "Windows Server 2016";
        }
        return build_number >= 22000 ? "Windows 11" : "Windows 10";
    }
    if (version == "6.3") {
        return server ? "Windows Server 2012 R2" : "Windows 8.1";
    }
    if (version == "6.2") {
        return server ? "Windows Server 2012" : "Windows 8";
    }
    if (version == "6.1") {
        return server ? "Windows Server 2008 R2" : "Windows 7";
    }
    if (version == "6.0") {
        return server ? "Windows Server 2008" : "Windows Vista";
    }
    if (version == "5.2") {
        return "Windows 2003";
    }
    if (version == "5.1") {
        return "Windows XP";
    }
    if (version == "5.0") {
        return "Windows 2000";
    }
    if (version == "4.0") {
        return "Windows NT4";
    }
    return "Unknown";
}

bool read_os_details(std::string_view machine, bool fetch_user, OsDetails& out)
{
    std::unique_ptr<platform::RegKey> root;
    if (orv::OrvRegConnectRegistry(machine, platform::RootKey::LocalMachine, root) != platform::err::Success || !root) {
        return false;
    }
    std::unique_ptr<platform::RegKey> key;
    if (root->open(kCurrentVersion, platform::reg::KeyRead, key) != platform::err::Success || !key) {
        return false;
    }
    const std::string version = text_value(*key, "CurrentVersion");
    const std::string major = text_value(*key, "CurrentMajorVersionNumber");
    const std::string minor = text_value(*key, "CurrentMinorVersionNumber");
    out.build = text_value(*key, "CurrentBuildNumber");
    out.product_name = text_value(*key, "ProductName");
    out.service_pack = text_value(*key, "CSDVersion");
    // With the DWORD major present the shown version is major.minor, else CurrentVersion; e.g. 10
    // and 0 with build 19045 give "10.0.19045", while a system without them gives "6.1.7601".
    const std::string shown_version = major.empty() ? version : major + "." + (minor.empty() ? "0" : minor);
    out.version_build = shown_version + "." + out.build;
    out.family = os_family(version, number(major), out.build, out.product_name);
    out.bits = orv::OrvIsX64OS(*root) ? "64 bit" : "32 bit";
    if (fetch_user) {
        std::string user;
        std::string domain;
        std::string sid;
        if (orv::OrvGetLoggedOnUserInfo(machine, user, domain, sid) && !user.empty()) {
            out.user = domain.empty() ? user : domain + "\\" + user;
        }
    }
    // Missing values only leave fields empty; only the connection and the key opening make this
    // fail.
    return true;
}

} // namespace tarvolo::targets
