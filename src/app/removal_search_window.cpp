/*
 * Shows a dialog for the "Run SQL Query" search. Pressing Return in the field and clicking the
 * button both call run_query, which passes the field's text to store::search_removal_info on the
 * store's current session and copies the returned columns and rows into a read-only table. Each
 * run clears the grid first, so a missing session or a failed search leaves the grid empty and
 * shows no message.
 */
#include "app/removal_search_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "store/removal_search.h"

namespace tarvolo::app {

TMachineRunSQLQuery::TMachineRunSQLQuery(store::TThreadsDatabaseDM& store, QWidget* parent)
    : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("TMachineRunSQLQuery"));
    setWindowTitle(tr("Run SQL Query"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("<b>Run SQL Query</b><br>Execute custom sql query based on your data."), this));
    auto* row = new QHBoxLayout;
    m_text = new QLineEdit(QStringLiteral("NTdhcp.exe"), this);
    auto* run = new QPushButton(tr("Run SQL Query"), this);
    connect(m_text, &QLineEdit::returnPressed, this, &TMachineRunSQLQuery::run_query);
    connect(run, &QPushButton::clicked, this, &TMachineRunSQLQuery::run_query);
    row->addWidget(m_text, 1);
    row->addWidget(run);
    layout->addLayout(row);
    m_grid = new QTableWidget(this);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_grid, 1);
    auto* close = new QPushButton(tr("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(680, 400);
}

void TMachineRunSQLQuery::run_query()
{
    // clear() drops the items and headers, and zeroing both counts removes the rows and columns,
    // so an early return below shows an empty grid rather than the previous result.
    m_grid->clear();
    m_grid->setRowCount(0);
    m_grid->setColumnCount(0);
    store::Session* session = m_store.session();
    if (session == nullptr) {
        return;
    }
    const auto result = store::search_removal_info(*session, m_text->text().toStdString());
    if (!result.ok()) {
        return;
    }
    // The column count comes from the result's column list, and the header captions are the
    // result's column names in the same order.
    m_grid->setColumnCount(static_cast<int>(result->columns.size()));
    QStringList headers;
    for (const auto& column : result->columns) {
        headers.push_back(QString::fromStdString(column));
    }
    m_grid->setHorizontalHeaderLabels(headers);
    m_grid->setRowCount(static_cast<int>(result->rows.size()));
    for (std::size_t r = 0; r < result->rows.size(); ++r) {
        const auto& cells = result->rows[r];
        // Cells are placed by position, so a row shorter than the column list leaves its last
        // cells empty.
        for (std::size_t c = 0; c < cells.size(); ++c) {
            m_grid->setItem(static_cast<int>(r), static_cast<int>(c),
                            new QTableWidgetItem(QString::fromStdString(cells[c].to_text())));
        }
    }
}

} // namespace tarvolo::app
