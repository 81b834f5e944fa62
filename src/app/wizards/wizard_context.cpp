/*
 * Resolves each optional seam of WizardContext: a set seam is returned as is, and an empty one is
 * replaced by the port's default or, for the import file, a real file dialog. notify_queue_changed
 * calls the callback only when one is set.
 */
#include "app/wizards/wizard_context.h"

#include <QFileDialog>
#include <QString>

#include "targets/domain_source.h"

namespace tarvolo::app {

dispatch::ForwardResolver forward_resolver(const WizardContext& context)
{
    return context.forward ? context.forward : dispatch::port_forward_resolver();
}

dispatch::ReverseResolver reverse_resolver(const WizardContext& context)
{
    return context.reverse ? context.reverse : dispatch::port_reverse_resolver();
}

dispatch::Pinger pinger(const WizardContext& context)
{
    return context.ping ? context.ping : dispatch::port_pinger();
}

std::shared_ptr<dispatch::DomainSource> domain_source(const WizardContext& context)
{
    if (context.domains) {
        return context.domains;
    }
    // With no source given, a fresh enumeration source is made on every call instead of being
    // shared between calls.
    return std::shared_ptr<dispatch::DomainSource>(targets::enumeration_domain_source());
}

std::optional<std::filesystem::path> choose_import_file(const WizardContext& context, QWidget* parent)
{
    if (context.choose_import_file) {
        return context.choose_import_file(parent);
    }
    const QString file =
        QFileDialog::getOpenFileName(parent, QObject::tr("Import Hosts From File"), QString(),
                                     QObject::tr("Machine Text File (*.txt);;Machine CSV File (*.csv)"));
    // A cancelled dialog returns an empty name, which maps to nullopt in the same way as a
    // cancelling seam.
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(file.toStdString());
}

void notify_queue_changed(const WizardContext& context)
{
    if (context.queue_changed) {
        context.queue_changed();
    }
}

} // namespace tarvolo::app
