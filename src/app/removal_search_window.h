#pragma once
// "Run SQL Query" (TMachineRunSQLQuery): the built-in definitions whose removal script contains a
// typed text. The text is searched for literally; it never becomes part of a statement.

#include <QDialog>

#include "store/threads_database.h"

class QLineEdit;
class QTableWidget;

namespace tarvolo::app {

class TMachineRunSQLQuery final : public QDialog
{
    Q_OBJECT

public:
    TMachineRunSQLQuery(store::TThreadsDatabaseDM& store, QWidget* parent = nullptr);

    // Searches for the field's text and fills the grid (one column per result column).
    void run_query();

    QLineEdit* text_edit() const { return m_text; }
    QTableWidget* grid() const { return m_grid; }

private:
    store::TThreadsDatabaseDM& m_store;
    QLineEdit* m_text = nullptr;
    QTableWidget* m_grid = nullptr;
};

} // namespace tarvolo::app
