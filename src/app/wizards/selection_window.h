#pragma once
// "Multi Selected" (TFrmSelectionThread): the built-in threats in a read-only grid, several of
// which are picked for a scan of selected signatures. "Scan Selected" confirms the choice;
// closing the window any other way leaves it unconfirmed.

#include <QDialog>
#include <string>
#include <vector>

#include "app/wizards/wizard_context.h"

class QPushButton;
class QTableWidget;

namespace tarvolo::app {

class TFrmSelectionThread final : public QDialog
{
    Q_OBJECT

public:
    TFrmSelectionThread(WizardContext& context, QWidget* parent = nullptr);

    // Reads the threats again, clears the choice and disables "Scan Selected" until a cell is
    // clicked.
    void reload();
    int rows() const;
    // "Scan Selected": empties Status, takes the selected names in the order they were selected,
    // confirms and closes.
    void scan_selected();

    bool confirmed() const { return m_confirmed; }
    const std::vector<std::string>& selected_names() const { return m_selected; }
    QTableWidget* grid() const { return m_grid; }

private:
    WizardContext& m_context;
    QTableWidget* m_grid = nullptr;
    QPushButton* m_scan = nullptr;
    bool m_confirmed = false;
    std::vector<std::string> m_selected;
};

} // namespace tarvolo::app
