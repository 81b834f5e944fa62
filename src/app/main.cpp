// tarvolo: the Qt console. One copy per desktop session: a second start ends silently, or hands
// the start it was asked for (a scheduled scan) to the running copy.

#include <QApplication>
#include <iostream>

#include "app/app_start.h"
#include "app/database_notice.h"
#include "app/main_form.h"
#include "app/single_instance.h"
#include "cmdline/start_options.h"
#include "feedback/crash_report.h"
#include "orv/log.h"
#include "orv/orv_error.h"
#include "platform/platform.h"
#include "startup/network_choice.h"
#include "startup/program_paths.h"
#include "startup/setup.h"

namespace {

using namespace tarvolo;

// Converts a standard string to a QString through QString::fromStdString, which reads the bytes as
// UTF-8.
QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

void log_error(const std::string& text)
{
    // An OrvError from writing the log is swallowed, so a failing log can neither end the start
    // nor break off a hand-over.
    try {
        orv::OrvLogWrite("Error", "Start", text);
    } catch (const orv::OrvError&) {
    }
}

// Another copy runs: a start with something to do goes to it; any other start ends silently.
int hand_over(app::SingleInstance& instance, const cmdline::StartOptions& options, const cmdline::StartRequest& request,
              const std::string& home, const std::string& lab)
{
    // A start that asks for nothing only knocks on the running copy and ends as done, printing
    // nothing.
    if (!request.any()) {
        instance.knock();
        return cmdline::kConsoleDone;
    }
    // The hand-over carries the raw arguments together with this start's resolved program folder
    // and lab; the running copy's handler compares both with its own and refuses a start meant for
    // another folder or lab.
    app::HandOver handed;
    for (const auto& argument : options.arguments) {
        handed.arguments << qt(argument);
    }
    handed.home = qt(home);
    handed.lab = qt(lab);
    // Waits for the running copy's reply, passing 30000 as the bound; answered and accepted are
    // separate flags, and answered false means no reply came at all.
    const app::HandOverReply reply = instance.hand_over(handed, 30000);
    const std::string words = cmdline::arguments_text(options.arguments);
    // Only an answered and accepted start counts as done; the running copy's reply text goes to
    // standard output.
    if (reply.answered && reply.accepted) {
        std::cout << "tarvolo: handed to the running copy (" << words << "): " << reply.text.toStdString() << "\n";
        return cmdline::kConsoleDone;
    }
    // There are two failure cases: the copy answered and refused, or it never answered. Each is
    // worded differently for standard error.
    const std::string why = reply.answered ? "the running copy refused the start (" + words + "): "
                                           : "another copy runs and took no start (" + words + "): ";
    std::cerr << "tarvolo: " << why << reply.text.toStdString() << "\n";
    // The running copy logs what it answers; one that answered nothing cannot.
    if (!reply.answered) {
        log_error(why + reply.text.toStdString());
    }
    // Both failure cases end with kConsoleRefused.
    return cmdline::kConsoleRefused;
}

} // namespace

int main(int argc, char** argv)
{
    // args leaves out the program name, while OrvSetCommandLine is given the whole argv.
    const std::vector<std::string> args(argv + 1, argv + argc);
    orv::OrvSetCommandLine(std::vector<std::string>(argv, argv + argc));
    const cmdline::StartOptions options = cmdline::read_start_options(args);
    const cmdline::StartRequest request = cmdline::start_request(options.arguments);
    const auto folder = startup::program_folder(options.home);
    // The log is renamed only when a home folder was named: the executable's file name with its
    // extension replaced, so "tarvolo.exe" becomes "tarvolo.Log" inside the program folder. An
    // empty name falls back to "tarvolo.Log".
    if (!options.home.empty()) {
        // The log lives in the program folder, whichever way it was named.
        std::filesystem::path log_name = startup::executable_file().filename();
        log_name.replace_extension(".Log");
        orv::OrvSetLogFileName(folder / (log_name.empty() ? std::filesystem::path("tarvolo.Log") : log_name));
    }
    // Usage problems end the start before QApplication and the single-instance check exist, so a
    // bad command line never hands anything over and never opens a window.
    if (!options.problems.empty()) {
        for (const auto& problem : options.problems) {
            std::cerr << "tarvolo: " << problem << "\n";
            log_error(problem);
        }
        return cmdline::kConsoleUsage;
    }
    const auto lab = startup::lab_folder(options.lab);

    // QApplication has to exist before SingleInstance and before any dialog.
    QApplication application(argc, argv);
    app::SingleInstance instance;
    // When another copy holds the instance, this start only hands over; the lab is sent as an
    // empty string when none was named.
    if (!instance.try_acquire()) {
        return hand_over(instance, options, request, startup::real_path(folder),
                         lab ? startup::real_path(*lab) : std::string());
    }
    QApplication::setApplicationName(QStringLiteral("Tarvolo"));

    startup::SetupOptions setup_options;
    setup_options.lab = lab;
    // Setup warnings and settings diagnostics are printed to standard error, and the start goes
    // on.
    startup::FrontEndSetup setup = startup::set_up(setup_options);
    for (const auto& warning : setup.warnings) {
        std::cerr << "warning: " << warning << "\n";
    }
    for (const auto& problem : setup.settings_report.diagnostics) {
        std::cerr << "warning: " << problem.value << ": " << problem.text << "\n";
    }
    // A scheduled start shows no box from its first moment.
    const std::string unattended_why = request.unattended ? cmdline::arguments_text(options.arguments) : "";
    // A failed setup reports its error through a presenter without a registry, under the same
    // unattended gate, and ends with kConsoleSetup.
    if (!setup.ok()) {
        app::QtDialogPresenter shown(nullptr, nullptr);
        app::UnattendedGate dialogs(shown);
        dialogs.set_unattended(request.unattended, unattended_why);
        dialogs.message({setup.error + "\r", "Tarvolo", app::IconKind::Error, 3, false});
        return cmdline::kConsoleSetup;
    }
    // --network overrides the stored choice of who answers ping, name look-ups and the directory.
    startup::NetworkChoice network =
        startup::choose_network(setup.platform, options.network, setup.settings->snapshot());
    // The chosen network's platform is installed, or setup's own platform when the choice failed.
    // The guard lives until main returns, so it covers the whole event loop.
    const platform::ScopedPlatform installed(network.ok() ? network.platform : setup.platform);
    platform::Registry& registry = setup.registry();
    app::QtDialogPresenter shown(&registry, nullptr);
    app::UnattendedGate start_dialogs(shown);
    start_dialogs.set_unattended(request.unattended, unattended_why);
    // An unusable network is logged and reported, but the start still goes on.
    if (!network.ok()) {
        log_error(network.error);
        start_dialogs.message({"The network \"" + network.backend + "\" cannot be used: " + network.error +
                                   "\rThe console finds computers through the lab instead.\r",
                               "Tarvolo", app::IconKind::Error, 3, false});
    }
    if (!setup.lab_error.empty()) {
        start_dialogs.message(
            {setup.lab_error + "\rThe console runs without a network.\r", "Tarvolo", app::IconKind::Error, 3, false});
    }

    feedback::install_crash_reporter({folder / std::string(feedback::kCrashReportsFolderName), "tarvolo",
                                      orv::OrvGetLogFileName(), setup.settings->snapshot().DebugMode});
    // open_store reports its problems through start_dialogs and opens with the password held in
    // the settings.
    auto store = app::open_store(folder, start_dialogs, setup.settings->snapshot().DatabasePassword);

    app::MainFormContext context{*store, *setup.settings, &registry, folder};
    context.settings_unreadable = startup::settings_load_failed(setup.settings_report);
    context.arguments = options.arguments;
    // The lab folder is passed on only when setup ran with a lab and a lab was named.
    if (setup.with_lab && lab) {
        context.lab_folder = *lab;
    }
    // The main window asks only when the setting is on and the start is neither scheduled nor
    // unattended.
    context.windows.database_notice = [&registry](QWidget* parent) {
        app::TMachineDatabaseNotice notice(registry, parent);
        notice.exec();
    };
    app::TMainForm form(std::move(context));
    const std::string home = startup::real_path(folder);
    // Empty when setup ran without a lab. The handler below compares it with the lab a second
    // start sends.
    const std::string lab_path = setup.with_lab && lab ? startup::real_path(*lab) : std::string();
    // The folder is checked first, then the lab. A mismatch is answered but refused, with its
    // reason, and logged here. For example, running without a lab while a second start names one
    // gives "the running copy works on no lab".
    instance.set_handler([&form, home, lab_path](const app::HandOver& handed) {
        std::string other;
        if (handed.home.toStdString() != home) {
            other = "the program folder " + home;
        } else if (handed.lab.toStdString() != lab_path) {
            other = lab_path.empty() ? std::string("no lab") : "the lab " + lab_path;
        }
        if (!other.empty()) {
            const std::string why = "the running copy works on " + other;
            log_error("a start handed over by another copy (" + handed.arguments.join(' ').toStdString() +
                      ") was refused: " + why);
            return app::HandOverReply{true, false, qt(why)};
        }
        // Otherwise the arguments go to the form, whose answer decides accepted and the reply
        // text.
        std::vector<std::string> arguments;
        for (const QString& argument : handed.arguments) {
            arguments.push_back(argument.toStdString());
        }
        const auto answer = form.take_start_request(arguments);
        return app::HandOverReply{true, answer.accepted, qt(answer.text)};
    });
    // show() triggers showEvent, which queues the form's start-up work for the event loop that
    // exec() runs.
    form.show();
    return QApplication::exec();
}
