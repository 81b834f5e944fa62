#pragma once
// "Specific Scan Statistics" (TMachineStatisticsDetails): one ScanStatistics row, found by its ID
// (the grid is sorted, so the row on display is not the table's current row), with the threats of
// the row split back into names. And "Excluded Malware Signatures" (TMachineExcludedMalware): the
// exclusion list with Add New, Delete Item and Clear All.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/grids/result_grid_view.h"
#include "app/message_dialog.h"
#include "store/threads_database.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tarvolo::app {

inline constexpr const char* kNoThreatsItem = "NO MALWARE THREATS DETECTED FROM LAST SCAN";

class TMachineStatisticsDetails final : public QDialog
{
    Q_OBJECT

public:
    explicit TMachineStatisticsDetails(QWidget* parent = nullptr);
    // Fills the window from the ScanStatistics row `id`; false (nothing filled) when it cannot be read.
    bool show_row(store::Session& session, std::int64_t id);

    QString value(const char* caption) const; // "Domain:", "Machine:", ...
    std::vector<QString> threats() const;

private:
    std::vector<std::pair<QString, QLabel*>> m_values;
    QComboBox* m_threats = nullptr;
};

// Picks one built-in definition to exclude: a search box (typed letters become capitals) over
// the names of Threads.
class TExcludeLookup final : public QDialog
{
    Q_OBJECT

public:
    TExcludeLookup(std::vector<std::string> names, QWidget* parent = nullptr);
    std::optional<std::string> chosen() const;
};

class TMachineExcludedMalware final : public QDialog
{
    Q_OBJECT

public:
    // `pick` chooses a definition name for "Add New"; nullptr: the lookup dialog.
    TMachineExcludedMalware(store::TThreadsDatabaseDM& store, DialogPresenter& dialogs,
                            std::function<std::optional<std::string>(QWidget*)> pick = nullptr,
                            QWidget* parent = nullptr);
    ~TMachineExcludedMalware() override;

    ResultGridView& grid() { return *m_grid; }
    void reload();
    void add_new();
    void delete_item();
    void clear_all();

private:
    store::TThreadsDatabaseDM& m_store;
    DialogPresenter& m_dialogs;
    std::function<std::optional<std::string>(QWidget*)> m_pick;
    ResultGridModel m_model;
    ResultGridView* m_grid = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_clear = nullptr;
    QAction* m_delete_action = nullptr;
    QAction* m_clear_action = nullptr;
};

} // namespace tarvolo::app
