#pragma once
// The window of "Preview Removal": for every detected threat and its computer, each line of the
// threat's removal script with what it would do there. The preview runs on a thread of its own
// (the workers reach the computers as the removal would) and fills the window as it ends; closing
// the window stops it. Nothing changes on any computer.

#include <QDialog>
#include <functional>
#include <stop_token>
#include <thread>

#include "dispatch/removal_preview.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tarvolo::app {

// Runs the preview: called on the window's own thread, `progress` from the preview's threads.
using PreviewRunner = std::function<dispatch::RemovalPreview(
    std::stop_token stop, std::function<void(std::size_t done, std::size_t total)> progress)>;

class RemovalPreviewWindow final : public QDialog
{
    Q_OBJECT

public:
    explicit RemovalPreviewWindow(PreviewRunner runner, QWidget* parent = nullptr);
    ~RemovalPreviewWindow() override;

    // Starts the preview (once); the window shows its progress, then its result.
    void start();
    bool finished() const { return m_finished; }
    QTreeWidget& tree() { return *m_tree; }

signals:
    void preview_finished();

protected:
    void done(int result) override;

private:
    void show_progress(std::size_t done, std::size_t total);
    void show_result(const dispatch::RemovalPreview& preview);

    PreviewRunner m_runner;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_close = nullptr;
    bool m_finished = false;
    std::jthread m_thread; // last: stopped and joined before the window goes
};

} // namespace tarvolo::app
