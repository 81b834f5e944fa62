#pragma once
// The machine-queue grid of the scan wizards: the queue's rows with their connection-state icon,
// and a context menu with "Check Connection Status", "Delete Selected" and "Clear All".

#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/wizards/wizard_context.h"

class QMenu;

namespace tarvolo::app {

class QueueGrid final : public QTreeWidget
{
    Q_OBJECT

public:
    // `status` shows a text in the owning window's status bar.
    QueueGrid(WizardContext& context, std::function<void(const std::string&)> status, QWidget* parent);

    // Reads the queue again; false (and an empty grid) when it cannot be read.
    bool reload();
    int rows() const { return topLevelItemCount(); }
    std::int64_t id_of(int row) const;
    void make_first_row_current();

    // The context-menu commands (they ask first).
    void delete_selected();
    void clear_all();

    // A window's own items at the top of the context menu; answering false leaves out the
    // standard items below them.
    std::function<bool(QMenu& menu)> leading_items;

signals:
    // Rows were deleted or the queue was emptied.
    void queue_edited();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void edited();

    WizardContext& m_context;
    std::function<void(const std::string&)> m_status;
};

} // namespace tarvolo::app
