/*
 * Turns the program's "Caption|pattern" filter strings into Qt name filters and shows a Qt file
 * dialog, either for saving or for opening a file that must exist. Both dialog methods pass the
 * filter through qt_filter, split the result back on ";;" for setNameFilters, and return the first
 * selected file. They return nullopt when the dialog is cancelled or selects nothing.
 */
#include "app/file_chooser.h"

#include <QFileDialog>
#include <QStringList>

namespace tarvolo::app {

QString qt_filter(std::string_view filter)
{
    // Captions and patterns alternate, so "CSV (*.csv)|*.csv|HTML (*.html)|*.html" gives four
    // parts, paired as 0/1 and 2/3.
    const QStringList parts =
        QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split(QLatin1Char('|'));
    QStringList filters;
    // Stepping by two while i + 1 < size leaves a lone last caption unpaired. For example,
    // "A|*.a|B" yields only the A filter.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString caption = parts[i];
        // A caption without its own pattern gets the pattern part in brackets.
        filters << (caption.contains(QLatin1Char('(')) ? caption : caption + QStringLiteral(" (") + parts[i + 1] + ")");
    }
    // A string with no '|' gives one part and no pairs, so the whole string becomes the single
    // filter.
    if (filters.isEmpty() && !parts.isEmpty()) {
        filters << parts.front();
    }
    // "HTML (*.html)|*.HTML" keeps its caption as "HTML (*.html)" because the caption already
    // holds a '('. "Text|*.txt" becomes "Text (*.txt)".
    return filters.join(QStringLiteral(";;"));
}

std::optional<std::filesystem::path> QtFileChooser::save_file(std::string_view title, std::string_view filter,
                                                              std::string_view extension)
{
    QFileDialog dialog(m_parent, QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(qt_filter(filter).split(QStringLiteral(";;")));
    // Qt appends this suffix only when the typed name has none.
    dialog.setDefaultSuffix(QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size())));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

std::optional<std::filesystem::path> QtFileChooser::open_file(std::string_view title, std::string_view filter,
                                                              std::string_view extension)
{
    QFileDialog dialog(m_parent, QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(qt_filter(filter).split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size())));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

} // namespace tarvolo::app
