/*
 * Tests the single-instance guard, the hand-over of a start from a second copy to the running one,
 * and parts of the live results list. A SingleInstance with a given name and folder is held by the
 * copy that acquires it, and another copy cannot acquire it until the holder is destroyed.
 * hand_over runs on a separate thread while the main thread processes Qt events, because the
 * running copy answers on its event loop. The LiveResults tests cover percent text clamped to 0 to
 * 100 and how set_line fills and refreshes a row.
 */
#include <QCoreApplication>
#include <QString>
#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "app/live_results.h"
#include "app/single_instance.h"
#include "support/lab_builder.h"

namespace tarvolo::app::test {

namespace {

// A name of this test process alone, so that a console running on the machine is not disturbed.
QString instance_name()
{
    // The process id in the name keeps separate test processes apart.
    return QStringLiteral("TarvoloTest%1").arg(QCoreApplication::applicationPid());
}

} // namespace

TEST(SingleInstance, SecondCopyIsRefusedUntilTheFirstEnds)
{
    testsupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    {
        SingleInstance first(instance_name(), folder);
        ASSERT_TRUE(first.acquire());
        SingleInstance second(instance_name(), folder);
        EXPECT_FALSE(second.acquire());
    }
    SingleInstance after(instance_name(), folder);
    EXPECT_TRUE(after.acquire());
}

// A second copy hands its start to the running one, which answers it on its event loop; without
// a handler it refuses, and with no running copy nobody answers.
TEST(SingleInstance, AStartIsHandedToTheRunningCopyWhichAnswersIt)
{
    // Each case sets whether a first copy runs and has a handler, and what reply the second copy
    // should get.
    struct Case
    {
        const char* name;
        bool running;
        bool handler;
        bool answered;
        bool accepted;
        const char* text;
    };
    const Case cases[] = {
        {"taken", true, true, true, true, "the scan of NIGHT started"},
        {"no handler", true, false, true, false, "the running copy takes no starts"},
        {"nobody runs", false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const QString folder = QString::fromStdString(dir.path().string());
        std::optional<SingleInstance> first;
        HandOver seen;
        if (c.running) {
            first.emplace(instance_name(), folder);
            ASSERT_TRUE(first->try_acquire()) << c.name;
            if (c.handler) {
                // Records the request and replies answered, accepted, with the text the "taken"
                // case expects.
                first->set_handler([&](const HandOver& request) {
                    seen = request;
                    return HandOverReply{true, true, QStringLiteral("the scan of NIGHT started")};
                });
            }
        }
        // The home path holds a space; the handler case checks that arguments and home arrive
        // exactly as sent.
        HandOver request{
            {QStringLiteral("/SCANONLY"), QStringLiteral("/NIGHT")}, QStringLiteral("/home dir"), QStringLiteral("")};
        HandOverReply reply;
        std::atomic<bool> done = false;
        // hand_over waits up to 10000 for an answer, so it runs on its own thread while this
        // thread keeps processing events until done; otherwise no event loop would turn to deliver
        // the running copy's answer.
        std::thread second([&] {
            const SingleInstance other(instance_name(), folder);
            reply = other.hand_over(request, 10000);
            done = true;
        });
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        second.join();
        EXPECT_EQ(reply.answered, c.answered) << c.name << ": " << reply.text.toStdString();
        EXPECT_EQ(reply.accepted, c.accepted) << c.name;
        // The text is compared only when a copy answered; with nobody running it is not checked.
        if (c.answered) {
            EXPECT_EQ(reply.text.toStdString(), c.text) << c.name;
        }
        if (c.handler) {
            EXPECT_EQ(seen.arguments, request.arguments);
            EXPECT_EQ(seen.home, request.home);
        }
    }
}

TEST(LiveResults, PercentTextIsClamped)
{
    const struct
    {
        int percent;
        const char* text;
    } cases[] = {{0, "0%"}, {42, "42%"}, {100, "100%"}, {-5, "0%"}, {250, "100%"}};
    for (const auto& c : cases) {
        EXPECT_EQ(percent_text(c.percent).toStdString(), c.text) << c.percent;
    }
}

TEST(LiveResults, LinesFillTheirRowsAndShowTheErrorIcon)
{
    LiveResultsList list;
    dispatch::LiveLineState line{"CORP", "PC7", "Connecting", 1, 35, true, 3};
    list.set_line(2, line);
    ASSERT_EQ(list.topLevelItemCount(), 3);
    const auto* item = list.topLevelItem(2);
    EXPECT_EQ(item->text(ColDomain).toStdString(), "CORP");
    EXPECT_EQ(item->text(ColMachine).toStdString(), "PC7");
    EXPECT_EQ(item->text(ColStatus).toStdString(), "35%");
    EXPECT_EQ(item->text(ColDescription).toStdString(), "Connecting");
    EXPECT_EQ(item->data(ColDomain, Qt::UserRole).toInt(), 1);
    line.percent = 100;
    line.icon = 0;
    // The same index updates that row in place: still three rows, status "100%", and UserRole data
    // 0.
    list.set_line(2, line);
    EXPECT_EQ(list.topLevelItemCount(), 3);
    EXPECT_EQ(item->text(ColStatus).toStdString(), "100%");
    EXPECT_EQ(item->data(ColDomain, Qt::UserRole).toInt(), 0);
}

} // namespace tarvolo::app::test
