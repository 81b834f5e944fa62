// tarvolo: the Qt console. One copy per desktop session; a second start ends silently.

#include <QApplication>
#include <iostream>

#include "app/app_start.h"
#include "app/main_form.h"
#include "app/single_instance.h"
#include "feedback/crash_report.h"
#include "orv/log.h"
#include "platform/platform.h"
#include "startup/program_paths.h"
#include "startup/setup.h"

int main(int argc, char** argv)
{
    using namespace tarvolo;
    orv::OrvSetCommandLine(std::vector<std::string>(argv, argv + argc));
    QApplication application(argc, argv);
    app::SingleInstance instance;
    if (!instance.acquire()) {
        return 0;
    }
    QApplication::setApplicationName(QStringLiteral("Tarvolo"));

    startup::SetupOptions options;
    options.lab = startup::lab_folder();
    startup::FrontEndSetup setup = startup::set_up(options);
    for (const auto& warning : setup.warnings) {
        std::cerr << "warning: " << warning << "\n";
    }
    for (const auto& problem : setup.settings_report.diagnostics) {
        std::cerr << "warning: " << problem.value << ": " << problem.text << "\n";
    }
    if (!setup.ok()) {
        app::QtDialogPresenter dialogs(nullptr, nullptr);
        dialogs.message({setup.error + "\r", "Tarvolo", app::IconKind::Error, 3, false});
        return 1;
    }
    const platform::ScopedPlatform installed(setup.platform);
    platform::Registry& registry = setup.registry();
    app::QtDialogPresenter start_dialogs(&registry, nullptr);
    if (!setup.lab_error.empty()) {
        start_dialogs.message(
            {setup.lab_error + "\rThe console runs without a network.\r", "Tarvolo", app::IconKind::Error, 3, false});
    }

    const auto folder = startup::program_folder();
    feedback::install_crash_reporter({folder / std::string(feedback::kCrashReportsFolderName), "tarvolo",
                                      orv::OrvGetLogFileName(), setup.settings->snapshot().DebugMode});
    auto store = app::open_store(folder, start_dialogs, setup.settings->snapshot().DatabasePassword);

    app::MainFormContext context{*store, *setup.settings, &registry, folder};
    context.settings_unreadable = startup::settings_load_failed(setup.settings_report);
    for (const QString& argument : QApplication::arguments().mid(1)) {
        context.arguments.push_back(argument.toStdString());
    }
    app::TMainForm form(std::move(context));
    form.show();
    return QApplication::exec();
}
