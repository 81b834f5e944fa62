#pragma once
// The loopback FTP server of the feedback tests (ftp_server.py): started per test with its own
// root folder and account, stopped at destruction.

#include <filesystem>
#include <optional>
#include <string>

#include <sys/types.h>

namespace tarvolo::feedback::test {

class FtpServer final
{
public:
    FtpServer(const std::filesystem::path& root, const std::string& user, const std::string& password,
              std::optional<long> quota = std::nullopt);
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    // 0 when the server did not start.
    int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace tarvolo::feedback::test
