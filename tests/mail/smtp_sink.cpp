/*
 * Runs a loopback SMTP server for tests that records what each client sends. The constructor binds
 * an ephemeral port and starts one thread, which accepts clients one at a time and runs a scripted
 * dialogue for each. Every dialogue ends as a SinkSession appended under the mutex; the condition
 * variable lets test threads wait, up to a 60-second guard, for connections or sessions. A pipe
 * serves as the stop signal: the destructor writes to it, which ends both the accept loop and any
 * blocked read. SinkMode changes the script to stay silent, refuse recipients or drop the
 * connection once DATA starts.
 */
#include "smtp_sink.h"

#include <chrono>
#include <cstring>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/text.h"
#include "settings/base64.h"

namespace tarvolo::mail::test {

namespace {

// How long wait_for_sessions and wait_for_connections wait before giving up and returning false.
constexpr auto kGuard = std::chrono::seconds(60);

// Invalid base64 is recorded as the marker text rather than as empty, so a test can tell it from
// an empty credential.
std::string decode(std::string_view text)
{
    const auto bytes = settings::base64_decode(text);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<not base64>");
}

bool starts_with_command(const std::string& line, std::string_view command)
{
    return platform::istarts_with(line, command);
}

// The address between angle brackets of "MAIL FROM:<a>" or "RCPT TO:<a>".
std::string path_of(const std::string& line)
{
    const auto open = line.find('<');
    const auto close = line.find('>', open);
    return open == std::string::npos || close == std::string::npos ? line : line.substr(open + 1, close - open - 1);
}

// Port 0 asks the kernel to pick a free port, which bound_port then reads back.
sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Returns 0 when getsockname fails.
int bound_port(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

// Reads lines from one connection; ends when the peer closes or the sink stops.
class LineReader final
{
public:
    LineReader(int fd, int wake) : m_fd(fd), m_wake(wake) {}

    // Splits only on CR LF, so a bare LF stays inside the line. When the peer closes or the wake
    // pipe fires, it returns nullopt and any partial line left in the buffer is dropped.
    std::optional<std::string> line()
    {
        for (;;) {
            const auto end = m_buffer.find("\r\n");
            if (end != std::string::npos) {
                std::string out = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 2);
                return out;
            }
            if (!fill()) {
                return std::nullopt;
            }
        }
    }

    // Waits for any bytes at all (buffered ones count).
    bool some_bytes() { return !m_buffer.empty() || fill(); }

private:
    // Blocks with no timeout. A readable wake pipe ends the read even when the client also has
    // data ready, and because the wake byte is never drained, every later poll ends the same way.
    bool fill()
    {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN) != 0) {
            return false;
        }
        char chunk[4096];
        const ssize_t got = recv(m_fd, chunk, sizeof(chunk), 0);
        if (got <= 0) {
            return false;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    int m_fd;
    int m_wake;
    std::string m_buffer;
};

// MSG_NOSIGNAL stops a write to a closed peer from raising SIGPIPE; send errors are ignored, and
// the next read notices the closed socket.
void reply(int fd, std::string_view text)
{
    std::string line(text);
    line += "\r\n";
    (void)send(fd, line.data(), line.size(), MSG_NOSIGNAL);
}

} // namespace

// If the pipe, socket, bind or listen fails, the thread is never started and the port keeps its
// default.
SmtpSink::SmtpSink(SinkMode mode) : m_mode(mode)
{
    if (pipe(m_wake) != 0) {
        return;
    }
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(0);
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_listener, 8) != 0) {
        return;
    }
    m_port = bound_port(m_listener);
    // The thread starts last, once the listener and port are ready.
    m_thread = std::jthread([this] { serve(); });
}

// The wake byte comes first and the join second. Closing the descriptors before the join would
// leave the thread polling closed descriptors.
SmtpSink::~SmtpSink()
{
    if (m_wake[1] >= 0) {
        (void)write(m_wake[1], "x", 1);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    for (int fd : {m_listener, m_wake[0], m_wake[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

bool SmtpSink::wait_for_sessions(std::size_t count) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked before waiting, so counts already reached return true at once.
    return m_changed.wait_for(lock, kGuard, [&] { return m_sessions.size() >= count; });
}

bool SmtpSink::wait_for_connections(std::size_t count) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kGuard, [&] { return m_connections >= count; });
}

std::vector<SinkSession> SmtpSink::sessions() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so callers can read it without holding the lock.
    return m_sessions;
}

std::size_t SmtpSink::connections() const
{
    std::lock_guard lock(m_mutex);
    return m_connections;
}

void SmtpSink::serve()
{
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // Exits on a poll error or when the wake pipe becomes readable.
        if (poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            // Counted before the dialogue starts, so wait_for_connections also works in Silent
            // mode, where no session ends until the client leaves.
            ++m_connections;
        }
        m_changed.notify_all();
        // Clients are served one after another; a second connection waits in the listen backlog
        // until this one ends.
        talk(client);
        close(client);
    }
}

void SmtpSink::talk(int client)
{
    SinkSession session;
    LineReader reader(client, m_wake[0]);
    // Records the session however the dialogue ends, whether by QUIT, by the peer closing, or by
    // the wake pipe.
    const auto finish = [&] {
        {
            std::lock_guard lock(m_mutex);
            m_sessions.push_back(session);
        }
        m_changed.notify_all();
    };
    if (m_mode == SinkMode::Silent) {
        // Silent mode sends no greeting and answers nothing, only reading until the peer closes or
        // the sink stops.
        while (reader.line()) {
        }
        finish();
        return;
    }
    reply(client, "220 sink.test ESMTP ready");
    while (auto line = reader.line()) {
        const std::string& command = *line;
        if (starts_with_command(command, "EHLO")) {
            // Skips "EHLO " (five characters) to keep the client's name.
            session.ehlo = command.size() > 5 ? command.substr(5) : std::string();
            reply(client, "250-sink.test greets " + session.ehlo);
            // Offers AUTH PLAIN and LOGIN but no STARTTLS, so clients can only log in over a plain
            // connection.
            reply(client, "250-AUTH PLAIN LOGIN");
            reply(client, "250 SIZE 10485760");
        } else if (starts_with_command(command, "HELO")) {
            reply(client, "250 sink.test");
        } else if (starts_with_command(command, "AUTH PLAIN")) {
            session.auth_mechanism = "PLAIN";
            // "AUTH PLAIN " is 11 characters; anything after it is the initial response. Without
            // one, the sink sends an empty 334 challenge and reads the response from the next
            // line.
            std::string response = command.size() > 11 ? command.substr(11) : std::string();
            if (response.empty()) {
                reply(client, "334 ");
                response = reader.line().value_or("");
            }
            const std::string decoded = decode(response); // authzid \0 user \0 password
            const auto first = decoded.find('\0');
            // The decoded text is authzid, NUL, user, NUL, password; the user and password are
            // kept only when both NULs are found.
            const auto second = decoded.find('\0', first == std::string::npos ? 0 : first + 1);
            if (first != std::string::npos && second != std::string::npos) {
                session.auth_user = decoded.substr(first + 1, second - first - 1);
                session.auth_password = decoded.substr(second + 1);
            }
            // Any credentials are accepted; the sink only records them.
            reply(client, "235 2.7.0 Authentication successful");
        } else if (starts_with_command(command, "AUTH LOGIN")) {
            session.auth_mechanism = "LOGIN";
            // LOGIN takes the user from the command or from a challenge reply, then always reads
            // the password from a second line.
            std::string user = command.size() > 11 ? command.substr(11) : std::string();
            if (user.empty()) {
                reply(client, "334 VXNlcm5hbWU6");
                user = reader.line().value_or("");
            }
            session.auth_user = decode(user);
            reply(client, "334 UGFzc3dvcmQ6");
            session.auth_password = decode(reader.line().value_or(""));
            reply(client, "235 2.7.0 Authentication successful");
        } else if (starts_with_command(command, "MAIL FROM:")) {
            session.mail_from = path_of(command);
            reply(client, "250 2.1.0 Ok");
        } else if (starts_with_command(command, "RCPT TO:")) {
            // RefuseRecipient rejects every RCPT with a 550 reply naming the address and records
            // no recipient, so the session's recipients stay empty.
            if (m_mode == SinkMode::RefuseRecipient) {
                reply(client, "550 5.1.1 <" + path_of(command) + ">: Recipient address rejected");
            } else {
                session.recipients.push_back(path_of(command));
                reply(client, "250 2.1.5 Ok");
            }
        } else if (starts_with_command(command, "DATA")) {
            reply(client, "354 End data with <CR><LF>.<CR><LF>");
            // DropInData waits for the first bytes of the message, then leaves the dialogue, so
            // the connection closes with no data recorded.
            if (m_mode == SinkMode::DropInData) {
                (void)reader.some_bytes();
                break;
            }
            while (auto data = reader.line()) {
                // A line holding only a dot ends the message; if the peer closes first, the loop
                // ends and whatever was read is kept.
                if (*data == ".") {
                    break;
                }
                // Removes dot-stuffing: a line starting with two dots loses the first one, and
                // lines are stored with CR LF restored.
                session.data += (data->rfind("..", 0) == 0 ? data->substr(1) : *data) + "\r\n";
            }
            reply(client, "250 2.0.0 Ok: queued as 42");
        } else if (starts_with_command(command, "RSET") || starts_with_command(command, "NOOP")) {
            reply(client, "250 2.0.0 Ok");
        } else if (starts_with_command(command, "QUIT")) {
            session.quit = true;
            reply(client, "221 2.0.0 Bye");
            break;
        } else {
            // Any other command, STARTTLS included, gets a 502 reply.
            reply(client, "502 5.5.2 Error: command not recognized");
        }
    }
    finish();
}

// Binds to a kernel-chosen port without listening and then closes it, so a connect to the returned
// port finds no listener. The result is 0 if the socket or bind fails.
int closed_port()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(0);
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        port = bound_port(fd);
    }
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

} // namespace tarvolo::mail::test
