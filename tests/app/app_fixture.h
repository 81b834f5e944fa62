#pragma once
// Test support for the console's windows: dialogs and file questions answered from queues, a
// wait that keeps the event loop running, and a fixture with a tiny lab, settings and a store.

#include <QApplication>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_start.h"
#include "app/file_chooser.h"
#include "app/main_form.h"
#include "app/message_dialog.h"
#include "dispatch/machine_queue.h"
#include "settings/settings.h"
#include "startup/console_hive.h"
#include "startup/setup.h"
#include "support/lab_builder.h"

namespace tarvolo::app::test {

// Answers the dialogs from a queue (Yes when empty) and keeps what was asked.
class RecordingDialogs final : public DialogPresenter
{
public:
    bool message(const MessageRequest& request) override
    {
        asked.push_back(request);
        return true;
    }
    YesNo yes_no(const MessageRequest& request) override
    {
        asked.push_back(request);
        if (answers.empty()) {
            return YesNo::Yes;
        }
        const YesNo answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool was_asked(const std::string& caption) const { return find(caption) != nullptr; }
    // The last request with this caption; nullptr when there is none.
    const MessageRequest* find(const std::string& caption) const
    {
        for (auto it = asked.rbegin(); it != asked.rend(); ++it) {
            if (it->caption == caption) {
                return &*it;
            }
        }
        return nullptr;
    }
    // The captions asked, in order.
    std::vector<std::string> captions() const
    {
        std::vector<std::string> out;
        for (const auto& request : asked) {
            out.push_back(request.caption);
        }
        return out;
    }

    std::vector<MessageRequest> asked;
    std::deque<YesNo> answers;
};

// Answers save questions with the queued paths (cancel when empty).
class RecordingFiles final : public FileChooser
{
public:
    std::optional<std::filesystem::path> save_file(std::string_view, std::string_view filter, std::string_view) override
    {
        filters.emplace_back(filter);
        if (answers.empty()) {
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::filesystem::path> open_file(std::string_view title, std::string_view filter,
                                                   std::string_view extension) override
    {
        return save_file(title, filter, extension);
    }
    std::deque<std::filesystem::path> answers;
    std::vector<std::string> filters;
};

// Waits while events run until `done` holds; false after `limit`.
template <class Done>
bool wait_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The console's start as the program makes it (startup/): the lab of `builder`, the console
// user's hive and key file in `config`, the options loaded from the hive.
inline startup::FrontEndSetup set_up_console(testsupport::LabBuilder& builder, const std::filesystem::path& config,
                                             bool latency = false)
{
    builder.write();
    startup::SetupOptions options;
    options.lab = builder.dir();
    options.hive_file = startup::console_hive_file(config);
    options.key_file = config / "secret.key";
    options.apply_latency = latency;
    options.external_check_ms = 0;
    return startup::set_up(options);
}

class ConsoleTest : public ::testing::Test
{
protected:
    // Builds the lab first (tests add hosts in their constructor or before calling this).
    // `latency`: remote calls take their time (a host that does not answer keeps its worker busy).
    void open_console(bool latency = false)
    {
        m_setup = set_up_console(m_builder, m_dir.path() / "config", latency);
        ASSERT_TRUE(m_setup.ok()) << m_setup.error;
        ASSERT_TRUE(m_setup.with_lab) << m_setup.lab_error;
        m_lab = m_setup.platform;
        m_platform.emplace(m_lab);
        m_settings = m_setup.settings.get();
        m_store = open_store(m_dir.path() / "home", m_dialogs);
        ASSERT_TRUE(m_store->is_open());
    }

    MainFormContext context()
    {
        MainFormContext context{*m_store, *m_settings, &m_lab->registry(), m_dir.path() / "home", &m_dialogs};
        context.start_pause = settings::StartPauseRange{0, 0};
        context.files = &m_files;
        return context;
    }

    TMainForm& start(MainFormContext context)
    {
        m_form = std::make_unique<TMainForm>(std::move(context));
        m_form->show();
        EXPECT_TRUE(wait_until([&] { return m_form->after_show_done(); }));
        // What the start-up work posted (layouts, texts) is done before the test goes on.
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        return *m_form;
    }
    TMainForm& start() { return start(context()); }

    // Puts one computer into the machine queue (before start(): the form reads the queue then).
    void queue_machine(const std::string& domain, const std::string& machine)
    {
        dispatch::QueueEntry entry;
        entry.domain = domain;
        entry.machine = machine;
        ASSERT_TRUE(dispatch::append_machine_queue(*m_store->session(), std::span(&entry, 1)).status.ok());
    }

    // Starts a scan of the queue and waits until its job has ended.
    static void scan_to_end(TMainForm& form, engine::JobKind kind)
    {
        ASSERT_EQ(form.start_scan({kind}), dispatch::StartResult::Started);
        ASSERT_TRUE(wait_until([&] { return !form.dispatcher().job_running(); }, std::chrono::seconds(60)));
    }

    testsupport::TempDir m_dir;
    testsupport::LabBuilder m_builder{m_dir.path() / "lab"};
    startup::FrontEndSetup m_setup;
    std::shared_ptr<platform::lab::LabPlatform> m_lab;
    std::optional<platform::ScopedPlatform> m_platform;
    settings::Settings* m_settings = nullptr;
    RecordingDialogs m_dialogs;
    RecordingFiles m_files;
    std::unique_ptr<store::TThreadsDatabaseDM> m_store;
    std::unique_ptr<TMainForm> m_form;
};

} // namespace tarvolo::app::test
