#pragma once
// What the mail tests share: a temporary folder, a recorder of the sender's events, and small
// questions about log lines.

#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mail/mail_event.h"
#include "support/lab_builder.h"

namespace tarvolo::mail::test {

class EventRecorder final
{
public:
    MailEventHandler handler()
    {
        return [this](const MailEvent& event) {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
        };
    }
    std::vector<MailEvent> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const auto& event : events()) {
            out.push_back(event.text);
        }
        return out;
    }
    std::size_t count(MailEventKind kind) const
    {
        const auto all = events();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&](const MailEvent& e) { return e.kind == kind; }));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<MailEvent> m_events;
};

inline bool has_line(const std::vector<std::string>& lines, std::string_view line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline bool any_line_contains(const std::vector<std::string>& lines, std::string_view text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

inline void write_file(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

inline std::string read_bytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MailTest : public ::testing::Test
{
protected:
    const std::filesystem::path& dir() const { return m_dir.path(); }

    testsupport::TempDir m_dir;
};

} // namespace tarvolo::mail::test
