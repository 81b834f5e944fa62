#pragma once
// "Multi Selected" (TFrmSelectionThread): the built-in threats in a read-only grid, several of
// which are picked for a scan of selected signatures: ticked in their check boxes (a filter box
// narrows the list by name or type) or selected as rows. "Scan Selected" confirms the choice;
// closing the window any other way leaves it unconfirmed.

#include <QDialog>
#include <string>
#include <vector>

#include "app/wizards/wizard_context.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace tarvolo::app {

class TFrmSelectionThread final : public QDialog
{
    Q_OBJECT

public:
    TFrmSelectionThread(WizardContext& context, QWidget* parent = nullptr);

    // Reads the threats again, clears the choice, the ticks and the filter, and disables "Scan
    // Selected" until a cell is clicked or a box ticked.
    void reload();
    int rows() const;
    // Shows only the threats whose name or type holds `text` (any case); ticks stay.
    void set_filter(const QString& text);
    // "Scan Selected": empties Status, takes the ticked names in the order they were ticked, then
    // the other selected rows in the order they were selected, confirms and closes.
    void scan_selected();

    bool confirmed() const { return m_confirmed; }
    const std::vector<std::string>& selected_names() const { return m_selected; }
    QTableWidget* grid() const { return m_grid; }
    QLineEdit* filter() const { return m_filter; }

private:
    void ticked(QTableWidgetItem* item);

    WizardContext& m_context;
    QLineEdit* m_filter = nullptr;
    QTableWidget* m_grid = nullptr;
    QPushButton* m_scan = nullptr;
    bool m_confirmed = false;
    bool m_loading = false;
    std::vector<std::string> m_ticked; // in the order the boxes were ticked
    std::vector<std::string> m_selected;
};

} // namespace tarvolo::app
