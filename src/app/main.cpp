// tarvolo: the Qt console. One copy per desktop session; a second start ends silently.

#include <QApplication>

#include "app/app_start.h"
#include "app/main_form.h"
#include "app/single_instance.h"
#include "platform/platform.h"
#include "settings/secret_box.h"
#include "settings/settings.h"

int main(int argc, char** argv)
{
    using namespace tarvolo;
    QApplication application(argc, argv);
    app::SingleInstance instance;
    if (!instance.acquire()) {
        return 0;
    }
    QApplication::setApplicationName(QStringLiteral("Tarvolo"));

    auto box = settings::SecretBox::open(settings::SecretBox::default_key_file());
    if (!box.box) {
        app::QtDialogPresenter dialogs(nullptr, nullptr);
        dialogs.message({box.error, "Tarvolo", app::IconKind::Error, 3, false});
        return 1;
    }
    auto lab = app::open_lab_from_environment();
    std::optional<platform::ScopedPlatform> installed;
    platform::Registry* registry = nullptr;
    if (lab) {
        installed.emplace(lab);
        registry = &lab->registry();
    }
    settings::Settings options(*box.box);
    if (registry != nullptr) {
        options.load(*registry);
    }

    const auto folder = app::program_folder();
    app::QtDialogPresenter start_dialogs(registry, nullptr);
    auto store = app::open_store(folder, start_dialogs);

    app::MainFormContext context{*store, options, registry, folder};
    for (const QString& argument : QApplication::arguments().mid(1)) {
        context.arguments.push_back(argument.toStdString());
    }
    app::TMainForm form(std::move(context));
    form.show();
    return QApplication::exec();
}
