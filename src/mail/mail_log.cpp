#include "mail/mail_log.h"

#include <string>

#include "platform/work_file.h"

namespace tarvolo::mail {

void MailLog::append(std::string line)
{
    Listener listener;
    std::string copy;
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
        listener = m_listener;
        if (listener) {
            copy = m_lines.back();
        }
    }
    if (listener) {
        listener(copy);
    }
}

std::vector<std::string> MailLog::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

std::size_t MailLog::size() const
{
    std::lock_guard lock(m_mutex);
    return m_lines.size();
}

void MailLog::set_listener(Listener listener)
{
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

MailEventHandler MailLog::handler()
{
    return [this](const MailEvent& event) { append(event.text); };
}

bool MailLog::save(const std::filesystem::path& file) const
{
    std::string text;
    for (const auto& line : lines()) {
        text += line + '\n';
    }
    return platform::replace_file(file, text).empty();
}

} // namespace tarvolo::mail
