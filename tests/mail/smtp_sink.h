#pragma once
// A tiny SMTP server for the mail tests, on 127.0.0.1 and a port the system picks. It speaks
// EHLO (offering AUTH PLAIN LOGIN), AUTH, MAIL, RCPT, DATA, RSET, NOOP and QUIT, records what
// each connection sent, and can misbehave on purpose: refuse the recipient, drop the connection
// in the middle of DATA, or stay silent after accepting.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvolo::mail::test {

enum class SinkMode
{
    Accept,
    RefuseRecipient, // 550 to every RCPT
    DropInData,      // closes the connection once the first bytes of the message arrived
    Silent,          // accepts connections and never answers
};

struct SinkSession
{
    std::string ehlo;
    std::string auth_mechanism; // empty: no AUTH
    std::string auth_user;
    std::string auth_password;
    std::string mail_from;
    std::vector<std::string> recipients;
    std::string data; // the message as received, dot-stuffing undone; empty without DATA
    bool quit = false;
};

class SmtpSink final
{
public:
    explicit SmtpSink(SinkMode mode = SinkMode::Accept);
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    int port() const { return m_port; }
    // Waits (a generous bound, as a guard against a hang) until `count` connections ended.
    bool wait_for_sessions(std::size_t count) const;
    // Waits the same way until `count` connections were accepted.
    bool wait_for_connections(std::size_t count) const;
    std::vector<SinkSession> sessions() const;
    std::size_t connections() const;

private:
    void serve();
    void talk(int client);

    SinkMode m_mode;
    int m_listener = -1;
    int m_wake[2] = {-1, -1}; // a pipe that ends the server's waits
    int m_port = 0;
    mutable std::mutex m_mutex; // guards the members below
    mutable std::condition_variable m_changed;
    std::vector<SinkSession> m_sessions;
    std::size_t m_connections = 0;
    std::jthread m_thread;
};

// A port on 127.0.0.1 where nothing listens.
int closed_port();

} // namespace tarvolo::mail::test
