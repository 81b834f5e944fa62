// The mail log: lines in order from any thread, the window's listener, and saving to a file.

#include <thread>

#include <gtest/gtest.h>

#include "mail/mail_log.h"
#include "mail_fixture.h"

namespace tarvolo::mail::test {
namespace {

using MailLogTest = MailTest;

TEST_F(MailLogTest, KeepsLinesInOrderAndTellsTheListenerOfEach)
{
    MailLog log;
    std::vector<std::string> heard;
    log.append("before the listener");
    log.set_listener([&](const std::string& line) {
        heard.push_back(line);
        EXPECT_EQ(log.lines().back(), line) << "the line is stored before the listener hears of it";
    });
    log.handler()(MailEvent{MailEventKind::ServerLine, "220 ready"});
    log.append(std::string(kSentText));
    log.set_listener({});
    log.append("after the listener");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"before the listener", "220 ready", std::string(kSentText),
                                                     "after the listener"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"220 ready", std::string(kSentText)}));
}

TEST_F(MailLogTest, LinesFromSeveralThreadsAreAllKept)
{
    MailLog log;
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i) {
                    log.append(std::to_string(t) + ":" + std::to_string(i));
                }
            });
        }
    }
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t) {
        int next = 0;
        for (const auto& line : lines) {
            if (line.rfind(std::to_string(t) + ":", 0) == 0) {
                EXPECT_EQ(line, std::to_string(t) + ":" + std::to_string(next));
                ++next;
            }
        }
        EXPECT_EQ(next, kLines);
    }
}

TEST_F(MailLogTest, SavesEveryLineReplacingAnOlderFile)
{
    MailLog log;
    for (const char* line :
         {"", "Started : 12/13/26 15:51:17", "", "220 sink.test ESMTP ready", "Sending Mail Successfull!"}) {
        log.append(line);
    }
    const auto file = dir() / "mail.txt";
    write_file(file, "an older and much longer log that must not survive in part\n\n\n\n\n\n\n\n\n\n\n\n\n\n");
    ASSERT_TRUE(log.save(file));
    EXPECT_EQ(read_bytes(file),
              "\nStarted : 12/13/26 15:51:17\n\n220 sink.test ESMTP ready\nSending Mail Successfull!\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir()), std::filesystem::directory_iterator()), 1)
        << "no partial file is left beside it";
}

TEST_F(MailLogTest, SavingWhereNoFileCanBeWrittenAnswersFalse)
{
    MailLog log;
    log.append("line");
    EXPECT_FALSE(log.save(dir() / "no such folder" / "mail.txt"));
    const auto folder = dir() / "folder";
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(log.save(folder)) << "a folder is not replaced";
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::exists(dir() / "folder.partial"));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"line"});
}

} // namespace
} // namespace tarvolo::mail::test
