#include "mail/mail_log.h"

#include <fstream>
#include <system_error>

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
    const std::vector<std::string> snapshot = lines();
    std::filesystem::path temporary = file;
    temporary += ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        for (const auto& line : snapshot) {
            out << line << '\n';
        }
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

} // namespace tarvolo::mail
