/*
 * Runs the Python FTP script of the tests as a child process, for one test, and stops it when the
 * object is destroyed. The child's standard output is redirected into a pipe, and the constructor
 * reads its first line, expected as "PORT n", to learn the listening port. Any failure on the way
 * leaves m_pid at -1 or m_port at 0, which the tests see through port().
 */
#include "ftp_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvolo::feedback::test {

FtpServer::FtpServer(const std::filesystem::path& root, const std::string& user, const std::string& password,
                     std::optional<long> quota)
{
    const char* python = std::getenv("TARVOLO_FTP_PYTHON");
    const char* source = std::getenv("TARVOLO_SOURCE_DIR");
    // Both environment variables are needed. Without either one, nothing is started and port()
    // stays 0.
    if (python == nullptr || source == nullptr) {
        return;
    }
    const std::string script = std::string(source) + "/tests/feedback/ftp_server.py";
    std::vector<std::string> args = {python, script, root.string(), user, password};
    if (quota) {
        args.push_back("--quota");
        args.push_back(std::to_string(*quota));
    }
    // The argv entries point into the strings of args, so args must outlive the spawn call. The
    // list must end with a null pointer.
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the write end of the pipe. The read end is closed in the child,
    // so only the parent reads from it.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // posix_spawn, unlike posix_spawnp, does not search PATH, so the variable must hold a path to
    // the interpreter.
    const int spawned = posix_spawn(&m_pid, python, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent closed its write end above. Once the child exits or closes its stdout, the read
    // therefore sees end of file instead of blocking forever.
    if (spawned != 0) {
        m_pid = -1;
        ::close(out[0]);
        return;
    }
    FILE* stream = ::fdopen(out[0], "r");
    char line[128] = {};
    // Only the first line is read. If it does not match "PORT %d", m_port keeps its value of 0.
    if (stream != nullptr && std::fgets(line, sizeof line, stream) != nullptr) {
        std::sscanf(line, "PORT %d", &m_port);
    }
    if (stream != nullptr) {
        std::fclose(stream);
    }
}

FtpServer::~FtpServer()
{
    // Only a child that was started is signalled. waitpid reaps it, so no zombie process is left
    // behind.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

} // namespace tarvolo::feedback::test
