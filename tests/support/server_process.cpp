#include "support/server_process.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tarvolo::testsupport {

ServerProcess::ServerProcess(std::vector<std::string> args, const std::filesystem::path& port_file)
{
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
        return;
    }
    for (int i = 0; i < 400 && m_port == 0; ++i) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1; // it ended: no server
            return;
        }
        std::ifstream in(port_file);
        in >> m_port;
        if (m_port == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
}

ServerProcess::~ServerProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

} // namespace tarvolo::testsupport
