/*
 * Turns the store's scan counts into the "Scan Now" drop-down. Its actions are rebuilt each time
 * the menu is about to open, so captions and enabled states follow the store. A picked action is
 * re-emitted as chosen().
 */
#include "app/wizards/scan_now_button.h"

#include <QMenu>

namespace tarvolo::app {

ScanNowButton::ScanNowButton(store::TThreadsDatabaseDM& store, QWidget* parent) : QToolButton(parent), m_store(store)
{
    setObjectName(QStringLiteral("ScanNow"));
    setText(tr("Scan Now"));
    // InstantPopup makes a click open the menu instead of acting as a plain button.
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("ScanNowMenu"));
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &ScanNowButton::rebuild_menu);
    // Built once here so that choices() holds the items before the menu is first opened.
    rebuild_menu();
}

void ScanNowButton::rebuild_menu()
{
    m_menu->clear();
    dispatch::ScanMenuCounts counts;
    // Without a session, the default-constructed counts are used.
    if (store::Session* session = m_store.session()) {
        counts = dispatch::read_scan_menu_counts(*session);
    }
    for (const auto& item : dispatch::scan_menu_items(counts)) {
        QAction* action = m_menu->addAction(QString::fromStdString(item.caption));
        action->setObjectName(QString::fromUtf8(dispatch::scan_choice_text(item.choice).data(),
                                                static_cast<int>(dispatch::scan_choice_text(item.choice).size())));
        action->setEnabled(item.enabled);
        const dispatch::ScanChoice choice = item.choice;
        connect(action, &QAction::triggered, this, [this, choice] { emit chosen(choice); });
    }
}

} // namespace tarvolo::app
