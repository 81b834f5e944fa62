/*
 * Runs the grid and table export commands. Each asks the FileChooser for a target file, hands it
 * to the review export functions, and shows an error box through the DialogPresenter when the
 * export status is not ok. Each returns false for a null session, a cancelled file question or a
 * failed export, and true only after the export reports success.
 */
#include "app/grid_exports.h"

namespace tarvolo::app {

namespace {

constexpr const char* kCaption = "Export";

void report_failure(DialogPresenter& dialogs, const std::filesystem::path& file, const store::StoreStatus& status)
{
    // The box shows the target path and the status message, each followed by a "\r" break.
    dialogs.message(
        {"Could not export to " + file.string() + "\r" + status.message() + "\r", kCaption, IconKind::Error, 3, false});
}

} // namespace

bool export_grid_to_file(store::Session* session, const review::GridLayout& layout, review::GridExportFormat format,
                         FileChooser& files, DialogPresenter& dialogs)
{
    if (session == nullptr) {
        return false;
    }
    std::string_view extension = review::grid_export_extension(format);
    // The chooser wants the extension without its dot, so ".html" becomes "html".
    if (!extension.empty() && extension.front() == '.') {
        extension.remove_prefix(1);
    }
    const auto file = files.save_file(kCaption, review::grid_export_filter(format), extension);
    if (!file) {
        return false;
    }
    const auto outcome = review::export_grid(*session, layout, format, *file);
    if (!outcome.status.ok()) {
        report_failure(dialogs, *file, outcome.status);
        return false;
    }
    return true;
}

bool export_table_advanced(store::Session* session, store::Table table, FileChooser& files, DialogPresenter& dialogs)
{
    if (session == nullptr) {
        return false;
    }
    const auto file = files.save_file("Export Advanced", kAdvancedExportFilter, "csv");
    if (!file) {
        return false;
    }
    // The format comes from the chosen file's extension without its dot: "out.xlsx" gives "xlsx".
    // A file with no extension passes an empty string.
    const auto format =
        review::format_for_extension(file->extension().string().substr(file->extension().empty() ? 0 : 1));
    // An extension the table export does not know stops here with a message, before any writing.
    if (!format) {
        dialogs.message({"Unknown export format: " + file->extension().string() +
                             "\rChoose a .csv, .html, .xlsx, .xml or .json file.\r",
                         kCaption, IconKind::Error, 3, false});
        return false;
    }
    const auto outcome = review::export_table(*session, table, *format, *file);
    if (!outcome.status.ok()) {
        report_failure(dialogs, *file, outcome.status);
        return false;
    }
    return true;
}

} // namespace tarvolo::app
