#pragma once
// TMachineDatabaseNotice: the start-up notice that antivirus products may lock the store's files.
// Its box "Do not show this dialog again?" is written back whenever the window closes.

#include <QDialog>

#include "platform/registry.h"

class QCheckBox;

namespace tarvolo::app {

class TMachineDatabaseNotice final : public QDialog
{
public:
    TMachineDatabaseNotice(platform::Registry& registry, QWidget* parent);

    // Whether the notice is to be shown (true when the setting is missing, which writes it).
    bool ShowDialog();
    // Deletes the setting so that the notice shows again.
    bool ResetDialogState();

    QCheckBox* do_not_show_box() const { return m_box; }

protected:
    void done(int result) override;

private:
    platform::Registry& m_registry;
    QCheckBox* m_box = nullptr;
};

} // namespace tarvolo::app
