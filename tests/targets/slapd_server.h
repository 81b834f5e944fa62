#pragma once
// A directory server for tests: slapd on 127.0.0.1 with a free port, its own folder, a
// certificate made for it at start (StartTLS required for every operation) and a tiny
// AD-shaped tree: DC=corp,DC=test with CN=Computers, two OUs, the crossRef that names the
// NetBIOS domain CORP, and as many computer objects as asked. Stopped when the object goes.

#include <filesystem>
#include <string>

#include <sys/types.h>

#include "support/lab_builder.h"

namespace tarvolo::targets::test {

struct DirectoryLayout
{
    int workstations = 0; // OU=Workstations
    int servers = 0;      // OU=Servers
    int computers = 0;    // CN=Computers
};

class SlapdServer
{
public:
    // Reads why it could not start from error() (a test then skips).
    SlapdServer(const DirectoryLayout& layout, int size_limit);
    ~SlapdServer();
    SlapdServer(const SlapdServer&) = delete;
    SlapdServer& operator=(const SlapdServer&) = delete;

    bool running() const { return m_pid > 0; }
    const std::string& error() const { return m_error; }
    std::string uri() const { return "ldap://127.0.0.1:" + std::to_string(m_port); }
    std::filesystem::path ca_file() const { return m_dir.path() / "cert.pem"; }
    // Another self-signed certificate: a client trusting only it must refuse the server.
    std::filesystem::path foreign_ca_file() const { return m_dir.path() / "foreign.pem"; }
    static constexpr const char* kAdminDn = "CN=admin,DC=corp,DC=test";
    static constexpr const char* kAdminPassword = "test-only-secret";

private:
    bool start(const DirectoryLayout& layout, int size_limit);
    testsupport::TempDir m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
    std::string m_error;
};

} // namespace tarvolo::targets::test
