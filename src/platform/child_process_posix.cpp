// POSIX side of child_process.h: fork and exec with three pipes, read and written through poll
// so that neither side waits on a full pipe.

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/child_process.h"

namespace tarvolo::platform {

namespace {

class Pipe final
{
public:
    Pipe() { m_ok = ::pipe2(m_fds.data(), O_CLOEXEC) == 0; }
    ~Pipe()
    {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool ok() const { return m_ok; }
    int read_end() const { return m_fds[0]; }
    int write_end() const { return m_fds[1]; }
    void close_read() { close_one(0); }
    void close_write() { close_one(1); }

private:
    void close_one(int which)
    {
        if (m_fds[which] >= 0) {
            ::close(m_fds[which]);
            m_fds[which] = -1;
        }
    }

    std::array<int, 2> m_fds{-1, -1};
    bool m_ok = false;
};

} // namespace

ChildRun run_child(const std::vector<std::string>& arguments, std::string_view input)
{
    ChildRun run;
    if (arguments.empty()) {
        run.output_error = "no program to run";
        return run;
    }
    Pipe in;
    Pipe out;
    Pipe err;
    if (!in.ok() || !out.ok() || !err.ok()) {
        run.output_error = std::string("cannot make pipes: ") + std::strerror(errno);
        return run;
    }
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        run.output_error = std::string("cannot start ") + arguments[0] + ": " + std::strerror(errno);
        return run;
    }
    if (pid == 0) {
        ::dup2(in.read_end(), STDIN_FILENO);
        ::dup2(out.write_end(), STDOUT_FILENO);
        ::dup2(err.write_end(), STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        const std::string message = "cannot run " + arguments[0] + ": " + std::strerror(errno) + "\n";
        (void)!::write(STDERR_FILENO, message.data(), message.size());
        ::_exit(127);
    }
    run.started = true;
    in.close_read();
    out.close_write();
    err.close_write();
    // A child that stops reading early must not end this process.
    struct sigaction ignore
    {};
    struct sigaction previous
    {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);

    std::size_t written = 0;
    if (input.empty()) {
        in.close_write();
    }
    std::array<char, 4096> buffer{};
    for (;;) {
        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        if (out.read_end() >= 0) {
            fds[count++] = {out.read_end(), POLLIN, 0};
        }
        if (err.read_end() >= 0) {
            fds[count++] = {err.read_end(), POLLIN, 0};
        }
        if (in.write_end() >= 0) {
            fds[count++] = {in.write_end(), POLLOUT, 0};
        }
        if (count == 0) {
            break;
        }
        if (::poll(fds.data(), count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == in.write_end()) {
                const ssize_t n = ::write(in.write_end(), input.data() + written, input.size() - written);
                if (n > 0) {
                    written += static_cast<std::size_t>(n);
                }
                if (n < 0 || written == input.size()) {
                    in.close_write();
                }
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                (fds[i].fd == out.read_end() ? run.output : run.output_error)
                    .append(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd == out.read_end() ? out.close_read() : err.close_read();
            }
        }
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace tarvolo::platform
