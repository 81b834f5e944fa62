#pragma once
// Test support for the scan wizard windows: dialogs answered from a queue, a tiny lab (domain CORP
// with DC1, WS1 and WS2, workgroup LAB with PC1) installed as the platform, settings and a store in
// a temporary program folder, and a wizard context over them.

#include <QString>
#include <QWidget>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/message_dialog.h"
#include "app/wizards/wizard_context.h"
#include "app_fixture.h"
#include "dispatch/machine_queue.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "store/threads_database.h"
#include "support/lab_builder.h"

namespace tarvolo::app::wizard_test {

using QueuedDialogs = test::RecordingDialogs;

class WizardTest : public ::testing::Test
{
protected:
    WizardTest();
    ~WizardTest() override;

    void SetUp() override;

    // The machine queue as the store holds it.
    std::vector<dispatch::QueueEntry> queue();
    std::vector<std::string> machines();
    void fill_queue(const std::vector<std::string>& machines, const std::string& domain = "OLD");
    std::int64_t rows(store::Table table);

    template <class T>
    T* child(const QWidget& window, const char* name) const
    {
        T* found = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    store::Session& session() { return *m_store->session(); }

    testsupport::TempDir m_dir;
    testsupport::LabBuilder m_builder{m_dir.path() / "lab"};
    bool m_latency = false; // remote calls take their time (set before SetUp)
    std::shared_ptr<platform::lab::LabPlatform> m_lab;
    std::unique_ptr<platform::ScopedPlatform> m_installed;
    std::optional<settings::Settings> m_settings;
    QueuedDialogs m_dialogs;
    std::unique_ptr<store::TThreadsDatabaseDM> m_store;
    std::unique_ptr<WizardContext> m_context;
};

} // namespace tarvolo::app::wizard_test
