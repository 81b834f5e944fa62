#pragma once
// A loopback server process started for one test and stopped with it (SIGTERM); it writes the
// port the system picked to a port file, which the constructor waits for.

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tarvolo::testsupport {

class ServerProcess final
{
public:
    ServerProcess(std::vector<std::string> args, const std::filesystem::path& port_file);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    // 0 when the server did not start.
    int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace tarvolo::testsupport
