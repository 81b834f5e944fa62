#include "engine/network_clean_thread.h"

#include <exception>

#include "engine/remote_connection.h"
#include "engine/worker.h"
#include "platform/platform.h"
#include "platform/thread_priority.h"

namespace tarvolo::engine {

NetworkCleanThread::NetworkCleanThread(WorkerParams params, ReportSink& sink)
    : m_params(std::move(params)), m_sink(sink)
{}

NetworkCleanThread::~NetworkCleanThread()
{
    if (m_thread.joinable()) {
        m_stop.request_stop();
        m_thread.join();
    }
}

void NetworkCleanThread::start()
{
    if (m_thread.joinable()) {
        return;
    }
    // The worker's own stop source, not the thread's: a stop asked for while the thread object is
    // still being assigned (the worker may already report) must not be lost.
    m_thread = std::jthread([this] { execute(m_stop.get_token()); });
}

void NetworkCleanThread::request_stop()
{
    m_killed.store(true);
    m_stop.request_stop();
}

void NetworkCleanThread::join()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void NetworkCleanThread::execute(std::stop_token stop)
{
    (void)platform::lower_current_thread_priority();
    {
        // Every port call of this thread that waits can be interrupted by the stop token.
        const platform::CancelScope scope(stop);
        try {
            Worker worker(m_params, m_sink, stop, WorkerShared{m_share_connected, m_last_percent});
            worker.execute();
        } catch (...) {
            // A worker never takes the program down; whatever it did not report is lost.
        }
    }
    const Msg done = m_params.kind == JobKind::RestoreFromQuarantine ? Msg::ThreadRestoreComplete : Msg::ThreadComplete;
    try {
        m_sink.post(Report{done, m_params.worker_id, 0, NoBody{}});
    } catch (...) {
    }
}

void NetworkCleanThread::finalize()
{
    if (m_share_connected.exchange(false)) {
        try {
            UmeCloseConnection(m_params.machine);
        } catch (...) {
        }
    }
    if (m_killed.load()) {
        try {
            m_sink.post(Report{Msg::AddToListView, m_params.worker_id, 0,
                               LiveLine{"Scan Aborted", 0, m_last_percent.load(), m_params.line_index}});
        } catch (...) {
        }
    }
}

} // namespace tarvolo::engine
