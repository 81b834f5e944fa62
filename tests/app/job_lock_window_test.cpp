// The console while another process runs a job on its program folder: a start is refused with a
// message box that names that process, and the window stays ready for use.
#include <QToolButton>

#include <unistd.h>

#include "app_fixture.h"
#include "dispatch/machine_queue.h"
#include "platform/file_lock.h"
#include "store/store_files.h"

namespace tarvolo::app::test {
namespace {

class JobLockWindowTest : public ConsoleTest
{};

TEST_F(JobLockWindowTest, AStartWhileTheFolderIsHeldShowsTheHolderAndUnlocksTheWindow)
{
    m_builder.add_host("PC1");
    open_console();
    dispatch::QueueEntry entry;
    entry.domain = "WORKGROUP";
    entry.machine = "PC1";
    ASSERT_TRUE(dispatch::append_machine_queue(*m_store->session(), std::vector{entry}).status.ok());
    // This process stands for the other one: it holds the folder's job lock.
    const platform::FileLock held(m_store->data_folder() / store::kJobLockName);
    ASSERT_TRUE(held.held());
    TMainForm& form = start();

    EXPECT_EQ(form.start_scan({engine::JobKind::AllThreads}), dispatch::StartResult::JobLocked);
    EXPECT_EQ(form.start_removal(), dispatch::StartResult::JobLocked);
    const MessageRequest* shown = m_dialogs.find("Job Running");
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->text.find("process id " + std::to_string(::getpid())), std::string::npos) << shown->text;
    EXPECT_EQ(m_store->session()->count(store::Table::MachineQueue).value(), 1);
    EXPECT_FALSE(form.dispatcher().job_running());
    const auto* button = form.findChild<QToolButton*>(QStringLiteral("ScanButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), "Scan Wizards");
}

} // namespace
} // namespace tarvolo::app::test
