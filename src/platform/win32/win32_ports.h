/*
 * Declares the Windows classes behind each Platform interface; Win32Platform holds one of each and
 * is the way the program reaches them. Most methods return an Error and fill output parameters,
 * and opened registry keys, service managers and WMI sessions come back as unique_ptr objects.
 * Win32Network is the only class with state, the result of its Winsock startup.
 */
#pragma once
// The port's interfaces on the real Windows API, one class per concern. Internal to the
// backend; the program sees them only through Win32Platform.

#include "platform/platform.h"

namespace tarvolo::platform::win32 {

class Win32Registry final : public Registry
{
public:
    // An empty or local machine name yields the predefined root without a remote connection.
    Error connect(std::string_view machine, RootKey root, std::unique_ptr<RegKey>& out) override;
};

class Win32Files final : public FileSystem
{
public:
    Error find(std::string_view pattern, std::vector<FileInfo>& out) override;
    Error stat(std::string_view path, FileInfo& info) override;
    Error set_attributes(std::string_view path, std::uint32_t attributes) override;
    Error open(std::string_view path, std::uint32_t desired_access, std::uint32_t share_mode, Disposition disposition,
               std::unique_ptr<FileHandle>& out) override;
    Error copy_file(std::string_view source, std::string_view target, bool fail_if_exists) override;
    Error move_file(std::string_view source, std::string_view target) override;
    Error delete_file(std::string_view path) override;
    Error create_directory(std::string_view path) override;
    Error remove_directory(std::string_view path) override;
    Error get_version_info(std::string_view path, std::vector<std::uint8_t>& block) override;
    // Returns a value and reports failure through error instead of the return value.
    std::uint32_t verify_trust(std::string_view path, Error& error) override;
};

class Win32Services final : public ServiceManager
{
public:
    // Connects to the service control manager of machine, or of this computer when machine is
    // empty.
    Error open(std::string_view machine, std::unique_ptr<ServiceManagerHandle>& out) override;
};

class Win32Network final : public Network
{
public:
    Win32Network();
    ~Win32Network() override;
    // Copying is deleted because the destructor calls WSACleanup once for each successful
    // WSAStartup, and a copy would call it twice.
    Win32Network(const Win32Network&) = delete;
    Win32Network& operator=(const Win32Network&) = delete;
    Error icmp_echo(Ipv4 address, const std::vector<std::uint8_t>& data, std::uint32_t timeout_ms, EchoReply& reply,
                    std::uint32_t& replies) override;
    Error resolve(std::string_view name, Ipv4& address) override;
    Error reverse_resolve(Ipv4 address, std::string& name) override;
    Error add_connection(std::string_view remote, std::string_view user, const std::optional<std::string>& password,
                         std::uint32_t flags) override;
    Error cancel_connection(std::string_view remote, bool force) override;
    Error browse_domains(std::vector<BrowseDomain>& out) override;
    Error browse_computers(std::string_view domain, std::vector<std::string>& out) override;
    Error local_dns_domain(std::string& out) override;
    Error directory_search(const DirectoryQuery& query, const DirectoryRowSink& on_row) override;

private:
    // True only when the constructor's WSAStartup succeeded.
    bool m_winsock = false;
};

class Win32Security final : public Security
{
public:
    Error lookup_account_name(std::string_view system, std::string_view account, Sid& sid,
                              std::string& referenced_domain, SidUse& use) override;
    Error lookup_account_sid(std::string_view system, const Sid& sid, std::string& name, std::string& domain,
                             SidUse& use) override;
    // An empty computer asks the local policy.
    Error query_primary_domain(std::string_view computer, PrimaryDomainInfo& info) override;
};

class Win32Wmi final : public Wmi
{
public:
    Error connect(std::string_view computer, std::string_view user, const std::optional<std::string>& password,
                  std::unique_ptr<WmiSession>& out) override;
    Error initiate_shutdown(std::string_view computer, std::string_view message, std::uint32_t timeout_s,
                            bool force_apps_closed, bool reboot) override;
};

class Win32Local final : public LocalComputer
{
public:
    // Both names are empty strings when the system call fails.
    std::string computer_name() override;
    std::string user_name() override;
    bool is_64bit() override;
};

} // namespace tarvolo::platform::win32
