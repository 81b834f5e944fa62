#pragma once
// The export commands every grid offers: a grid as HTML, Excel or XML in its own layout, and
// "Export Advanced" on a whole table in a format the user picks by the file type. Cancelling the
// file question writes nothing; a failed export says why.

#include "app/file_chooser.h"
#include "app/message_dialog.h"
#include "review/grid_export.h"
#include "store/session.h"

namespace tarvolo::app {

// True when a file was written.
bool export_grid_to_file(store::Session* session, const review::GridLayout& layout, review::GridExportFormat format,
                         FileChooser& files, DialogPresenter& dialogs);
bool export_table_advanced(store::Session* session, store::Table table, FileChooser& files, DialogPresenter& dialogs);

// The save dialog's filter of "Export Advanced": every format the table export writes.
inline constexpr std::string_view kAdvancedExportFilter =
    "CSV (*.csv)|*.csv|HTML (*.html)|*.html|Excel Workbook (*.xlsx)|*.xlsx|XML (*.xml)|*.xml|JSON (*.json)|*.json";

} // namespace tarvolo::app
