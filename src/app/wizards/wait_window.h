#pragma once
// "Scanning In Progress" (TMachineFetchLocationsWait): a modal window that runs a piece of work on
// a thread of its own and cannot be closed before the work has ended.

#include <QDialog>
#include <functional>

namespace tarvolo::app {

class TMachineFetchLocationsWait final : public QDialog
{
    Q_OBJECT

public:
    explicit TMachineFetchLocationsWait(QWidget* parent = nullptr);
    void finish();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_done = false;
};

// Runs `work` while the window is shown. An exception inside the work is swallowed: the caller
// sees what the work left behind.
void run_with_wait_window(QWidget* parent, const std::function<void()>& work);

} // namespace tarvolo::app
