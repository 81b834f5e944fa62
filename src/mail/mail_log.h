#pragma once
// The mail log: the lines of every sending since the program started, in order. Any thread may
// append (a sending runs beside the window); the log window reads the lines and is told of each
// new one through one listener, which it must marshal onto its own thread.

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "mail/mail_event.h"

namespace tarvolo::mail {

class MailLog final
{
public:
    using Listener = std::function<void(const std::string& line)>;

    void append(std::string line);
    std::vector<std::string> lines() const;
    std::size_t size() const;

    // Replaces the listener; an empty one removes it. It is called after the line is stored,
    // outside the log's lock, on the appending thread.
    void set_listener(Listener listener);

    // What a sending reports, appended here; usable while this log lives.
    MailEventHandler handler();

    // Writes every line (LF line ends) to `file`, replacing it only once written in full. False
    // when the file could not be written; the log window ignores that.
    bool save(const std::filesystem::path& file) const;

private:
    mutable std::mutex m_mutex; // guards both members
    std::vector<std::string> m_lines;
    Listener m_listener;
};

} // namespace tarvolo::mail
