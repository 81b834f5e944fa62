#pragma once
// The "Scan Now" button of the scan wizards: a drop-down of the five scan choices whose captions
// carry live counts and are rebuilt each time the menu opens.

#include <QToolButton>

#include "dispatch/scan_choice.h"
#include "store/threads_database.h"

class QMenu;

namespace tarvolo::app {

class ScanNowButton final : public QToolButton
{
    Q_OBJECT

public:
    ScanNowButton(store::TThreadsDatabaseDM& store, QWidget* parent);

    // Rebuilds the items from the store's counts (the menu does so when it opens).
    void rebuild_menu();
    QMenu* choices() const { return m_menu; }

signals:
    void chosen(dispatch::ScanChoice choice);

private:
    store::TThreadsDatabaseDM& m_store;
    QMenu* m_menu = nullptr;
};

} // namespace tarvolo::app
