/*
 * Shows a modal busy window while work runs on a std::jthread. When the work is done, the thread
 * queues finish on the window's thread, which sets m_done and accepts. Until then, reject and
 * closeEvent refuse, so Escape and the close box do nothing.
 */
#include "app/wizards/wait_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <thread>

namespace tarvolo::app {

TMachineFetchLocationsWait::TMachineFetchLocationsWait(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TMachineFetchLocationsWait"));
    setWindowTitle(tr("Scanning In Progress"));
    setModal(true);
    auto* label = new QLabel(tr("Please wait for operation complete"), this);
    auto* busy = new QProgressBar(this);
    busy->setRange(0, 0); // the animation: no known end
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(busy);
}

void TMachineFetchLocationsWait::finish()
{
    m_done = true;
    accept();
}

void TMachineFetchLocationsWait::reject()
{
    if (m_done) {
        QDialog::reject();
    }
}

void TMachineFetchLocationsWait::closeEvent(QCloseEvent* event)
{
    if (!m_done) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void run_with_wait_window(QWidget* parent, const std::function<void()>& work)
{
    // The dialog lives in this frame; the jthread is declared after it, so the thread is destroyed
    // and joined first, before the window it refers to.
    TMachineFetchLocationsWait wait(parent);
    std::jthread thread([&work, &wait] {
        try {
            work();
        } catch (...) {
            // What the work could not finish stays unfinished; the window must close either way.
        }
        // Queued so that finish runs in the event loop started by exec rather than on the worker
        // thread.
        QMetaObject::invokeMethod(
            &wait, [&wait] { wait.finish(); }, Qt::QueuedConnection);
    });
    // Returns only after finish; the jthread's destructor then joins the worker, which has already
    // posted its call.
    wait.exec();
}

} // namespace tarvolo::app
