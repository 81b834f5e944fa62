#pragma once
// "Detected Infections in Current Scan": the threats found so far in the running or last job
// (table DetectedInfections), opened from the current-detections button; created once and only
// hidden when closed.

#include <QDialog>
#include <functional>
#include <memory>

#include "app/file_chooser.h"
#include "app/grids/result_grid_view.h"
#include "app/message_dialog.h"
#include "store/threads_database.h"

class QMenu;
class QToolButton;

namespace tarvolo::app {

review::GridLayout detected_infections_layout();

class TMachineDisplayDetectedInfections final : public QDialog
{
    Q_OBJECT

public:
    TMachineDisplayDetectedInfections(store::TThreadsDatabaseDM& store, DialogPresenter& dialogs, FileChooser& files,
                                      QWidget* parent = nullptr);
    ~TMachineDisplayDetectedInfections() override;

    ResultGridView& grid() { return *m_grid; }
    // Offers to report an error (message with its code, detail); unset: the error is only shown.
    std::function<void(const std::string&, const std::string&)> report_error;
    void reload();
    // The Management drop-down with its commands enabled exactly while the table holds rows.
    std::unique_ptr<QMenu> make_menu();

    void export_data();
    void delete_selected();
    void clear_all();

private:
    store::TThreadsDatabaseDM& m_store;
    DialogPresenter& m_dialogs;
    FileChooser& m_files;
    ResultGridModel m_model;
    ResultGridView* m_grid = nullptr;
    QToolButton* m_management = nullptr;
};

} // namespace tarvolo::app
