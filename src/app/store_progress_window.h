#pragma once
// TMachineRepairTables and TMachineEmptyTables: the non-modal windows that follow "Repair
// Database Tables" and "Empty Database Tables" step by step (the store's step texts under "Status
// Descriptions:", a bar over the steps), keeping the interface alive between steps.

#include <QDialog>
#include <QString>
#include <QStringList>

#include "store/step_sink.h"

class QLabel;
class QProgressBar;

namespace tarvolo::app {

class StoreProgressWindow final : public QDialog
{
public:
    enum class Kind
    {
        Repair, // "Repair Tables"
        Empty,  // "Empty Tables"
    };
    StoreProgressWindow(Kind kind, QWidget* parent);

    // Shows the window (not modal) and hands the operation its sink: each step writes its text,
    // moves the bar and processes pending events during the pause. finish() hides it again.
    store::StepSink begin();
    void finish();

    // Every step text shown since begin(), for tests.
    const QStringList& shown_steps() const { return m_steps; }

private:
    QLabel* m_caption = nullptr;
    QLabel* m_step = nullptr;
    QProgressBar* m_bar = nullptr;
    QStringList m_steps;
};

} // namespace tarvolo::app
