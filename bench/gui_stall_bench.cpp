// bench_gui_stall: how long the console's event loop stalls while a scan of a generated lab runs
// through the main window (offscreen). Every event delivery on the GUI thread is timed (the
// longest is the stall a handler caused); a 2 ms heartbeat timer records the longest gap between
// its ticks as well, which also counts the time the thread waited for a core while the workers
// kept both busy. The goal is a longest handler under 50 ms for 200 computers.
//
// Usage: QT_QPA_PLATFORM=offscreen bench_gui_stall [--hosts N] [--max-scan N] [--work DIR]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/main_form.h"
#include "app/message_dialog.h"
#include "dispatch/machine_queue.h"
#include "engine/script_lint.h"
#include "labtool/definition_rows.h"
#include "labtool/generator.h"
#include "platform/lab/lab_platform.h"
#include "platform/platform.h"
#include "settings/secret_box.h"
#include "settings/settings.h"
#include "store/interchange.h"
#include "store/store_files.h"
#include "store/threads_database.h"

namespace {

using namespace tarvolo;

class QuietDialogs final : public app::DialogPresenter
{
public:
    bool message(const app::MessageRequest& request) override
    {
        std::cerr << "message: " << request.caption << ": " << request.text << "\n";
        return true;
    }
    app::YesNo yes_no(const app::MessageRequest&) override { return app::YesNo::Yes; }
};

// Times every event the GUI thread hands out (outermost delivery only): the longest is the
// longest a handler kept the event loop from running.
class TimedApplication final : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        // Read before the delivery: the receiver may delete itself while handling the event.
        const char* receiver_class = receiver->metaObject()->className();
        const int type = static_cast<int>(event->type());
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        if (timer.nsecsElapsed() > longest_ns) {
            longest_ns = timer.nsecsElapsed();
            longest_where = std::string(receiver_class) + " event " + std::to_string(type);
        }
        --m_depth;
        return handled;
    }
    qint64 longest_ns = 0;
    std::string longest_where;

private:
    int m_depth = 0;
};

std::filesystem::path source_dir()
{
    const char* dir = std::getenv("TARVOLO_SOURCE_DIR");
    return dir != nullptr ? dir : TARVOLO_SOURCE_DIR_DEFAULT;
}

} // namespace

int main(int argc, char** argv)
{
    TimedApplication application(argc, argv);
    std::size_t hosts = 200;
    int max_scan = 20;
    std::filesystem::path work = std::filesystem::temp_directory_path() / "tarvolo-gui-stall";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--hosts") {
            hosts = std::stoul(argv[i + 1]);
        } else if (option == "--max-scan") {
            max_scan = std::stoi(argv[i + 1]);
        } else if (option == "--work") {
            work = argv[i + 1];
        } else {
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }
    std::filesystem::remove_all(work);
    const auto lab_dir = work / "lab";
    const auto home = work / "home";
    const auto definitions = source_dir() / "data" / "definitions" / "builtin.json";

    std::vector<platform::lab::Diagnostic> diags;
    std::vector<labtool::DefinitionRow> rows;
    if (!labtool::load_definition_rows(definitions, rows, diags)) {
        std::cerr << "cannot read " << definitions << "\n";
        return 2;
    }
    labtool::GenerateOptions generate;
    generate.out = lab_dir;
    generate.hosts = hosts;
    generate.seed = 4711;
    generate.definitions = rows;
    generate.definitions_source = "data/definitions/builtin.json";
    generate.plant_share = 0.2;
    generate.latency = false;
    if (const auto made = labtool::generate(generate); !made.status.ok()) {
        std::cerr << "generate: " << made.status.message() << "\n";
        return 2;
    }
    auto lab = platform::lab::open_lab(lab_dir, platform::lab::LabOptions{}, diags);
    auto box = settings::SecretBox::open(home / "secret.key");
    if (!lab || !box.box) {
        std::cerr << "the lab or the key cannot be opened\n";
        return 2;
    }
    const platform::ScopedPlatform installed(lab);
    auto dm = std::make_unique<store::TThreadsDatabaseDM>(home);
    dm->OpenDatabase(store::data_folder_of(home), settings::Secret("bench"));
    if (!dm->is_open() || !store::import_definitions_file(*dm->session(), store::DefinitionSet::BuiltIn, definitions,
                                                          engine::definition_checker())
                               .ok()) {
        std::cerr << "the store cannot be prepared\n";
        return 2;
    }
    std::vector<dispatch::QueueEntry> entries;
    for (auto* host : lab->model().hosts()) {
        dispatch::QueueEntry entry;
        entry.domain = host->config().domain;
        entry.machine = host->config().name;
        entries.push_back(entry);
    }
    dispatch::append_machine_queue(*dm->session(), entries);

    settings::Settings options(*box.box);
    options.update([&](settings::Options& o) {
        o.MaxScan = max_scan;
        o.PingResponse = 1;
    });
    QuietDialogs dialogs;
    app::MainFormContext context{*dm, options, &lab->registry(), home, &dialogs};
    context.start_pause = settings::StartPauseRange{0, 0};
    app::TMainForm form(std::move(context));
    form.show();
    while (!form.after_show_done()) {
        QApplication::processEvents();
    }

    constexpr int kBeatMs = 2;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    beat.start(kBeatMs);
    const auto started = form.start_scan({engine::JobKind::AllThreads});
    if (started != dispatch::StartResult::Started) {
        std::cerr << "the scan did not start: " << dispatch::to_string(started) << "\n";
        return 2;
    }
    last = clock.nsecsElapsed();
    application.longest_ns = 0;
    while (form.dispatcher().job_running()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The end-of-job steps (grids read again) run inside the last drain: measure them too.
    QApplication::processEvents();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const double stall_ms = static_cast<double>(longest) / 1e6 - kBeatMs;
    const double handler_ms = static_cast<double>(application.longest_ns) / 1e6;
    std::cout << "hosts " << hosts << ", MaxScan " << max_scan << ": job " << seconds << " s, "
              << form.dispatcher().panel(dispatch::Panel::Scanned) << ", "
              << form.dispatcher().panel(dispatch::Panel::Infections) << "; longest event handler " << handler_ms
              << " ms (" << application.longest_where << ")"
              << "; longest heartbeat gap (handlers plus time the thread waited for a core) " << stall_ms << " ms\n";
    std::filesystem::remove_all(work);
    return 0;
}
