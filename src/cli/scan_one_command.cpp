#include "cli/scan_one_command.h"

#include <condition_variable>
#include <deque>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>

#include "cli/exit_codes.h"
#include "cli/terminal_front_end.h"
#include "dispatch/job_lock.h"
#include "dispatch/row_reports.h"
#include "dispatch/worker_setup.h"
#include "engine/network_clean_thread.h"
#include "platform/text.h"
#include "store/row_batch.h"

namespace tarvolo::cli {

namespace {

struct ScanOneArgs
{
    std::string host;
    std::string domain;
};

// The worker's reports, handed to the main thread: a block report waits until the main thread
// has written its row, as the program's own front ends do.
class HandOverSink final : public engine::ReportSink
{
public:
    int send(engine::Report report) override
    {
        std::unique_lock lock(m_mutex);
        const std::uint64_t ticket = ++m_queued;
        m_queue.push_back(std::move(report));
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_handled >= ticket; });
        return 1;
    }

    void post(engine::Report report) override
    {
        const std::lock_guard lock(m_mutex);
        ++m_queued;
        m_queue.push_back(std::move(report));
        m_changed.notify_all();
    }

    // The next report, in the order the worker made them.
    engine::Report next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_queue.empty(); });
        engine::Report report = std::move(m_queue.front());
        m_queue.pop_front();
        return report;
    }

    // The report taken last has been handled: its sender may go on.
    void handled()
    {
        const std::lock_guard lock(m_mutex);
        ++m_handled;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<engine::Report> m_queue;
    std::uint64_t m_queued = 0;
    std::uint64_t m_handled = 0;
};

int run_scan_one(ProgramContext& context, const ScanOneArgs& args)
{
    CommandSession session;
    if (const int code = context.open_session(session, {.lab = true}); code != kExitDone) {
        return code;
    }
    store::TThreadsDatabaseDM* dm = session.dm.get();
    // Its rows go into the result tables as a job's do: not while another job writes them.
    const dispatch::JobLockAttempt job_lock = dispatch::take_job_lock(*dm);
    if (!job_lock.lock) {
        std::cerr << "error: " << terminal_text(job_lock.refusal) << "\n";
        return kExitBusy;
    }
    std::string domain = args.domain;
    if (domain.empty()) {
        const platform::lab::LabHost* host = session.setup.platform->model().find_host(args.host);
        domain = host != nullptr ? host->config().domain : std::string("WORKGROUP");
    }

    // The worker is made as the dispatcher makes a scan's workers, with the stored options and
    // the shield rules of the store; only the start pause is left out.
    engine::JobShared shared;
    dispatch::JobSetup job = dispatch::make_job_setup(engine::JobKind::AllThreads, session.settings().snapshot(),
                                                      session.settings().secret_box(), *dm, context.home(), shared);
    job.start_pause = {};
    engine::WorkerParams params = dispatch::make_worker_params(job, {domain, args.host, {}, {}}, 1, 0);

    HandOverSink sink;
    engine::NetworkCleanThread worker(std::move(params), sink);
    worker.start();
    std::int64_t rows = 0;
    std::int64_t lost = 0;
    std::int64_t infections = 0;
    std::string last_line;
    int last_percent = -1;
    for (;;) {
        engine::Report report = sink.next();
        if (report.msg == engine::Msg::ThreadComplete) {
            sink.handled();
            break;
        }
        if (const auto* line = std::get_if<engine::LiveLine>(&report.body)) {
            // One line per percent step: a line per definition would flood the terminal.
            if (line->percent != last_percent || line->icon != 0) {
                std::cout << "[" << line->percent << "%] "
                          << platform::printable_excerpt(line->description, std::numeric_limits<std::size_t>::max())
                          << "\n"
                          << std::flush;
                last_percent = line->percent;
            }
            last_line = line->description;
        } else if (report.msg == engine::Msg::AddInfectedCount) {
            ++infections;
        } else {
            store::RowBatch batch;
            if (dispatch::add_report_row(report, batch, std::chrono::system_clock::now())) {
                const store::BatchOutcome outcome = dm->session()->append_batch(batch);
                rows += static_cast<std::int64_t>(outcome.written);
                lost += static_cast<std::int64_t>(batch.size() - outcome.written);
            }
        }
        sink.handled();
    }
    worker.join();
    worker.finalize();
    std::cout << args.host << ": " << infections << " malware infection(s) found, " << rows << " row(s) written";
    if (lost > 0) {
        std::cout << ", " << lost << " row(s) lost";
    }
    std::cout << "\n";
    if (shared.failed_count.load() > 0) {
        std::cout << args.host << ": the computer failed: "
                  << platform::printable_excerpt(last_line, std::numeric_limits<std::size_t>::max()) << "\n";
    }
    return lost > 0 ? kExitUnavailable : kExitDone; // a failed computer is a finished scan
}

} // namespace

void register_scan_one_command(CLI::App& app, ProgramContext& context)
{
    auto args = std::make_shared<ScanOneArgs>();
    CLI::App* command = app.add_subcommand("scan-one", "scan one computer of the lab with every built-in definition");
    command->add_option("host", args->host, "the computer's name")->required();
    command->add_option("--domain", args->domain, "its domain or workgroup (default: as the lab knows it)");
    command->callback([&context, args] { context.exit_code = run_scan_one(context, *args); });
}

} // namespace tarvolo::cli
