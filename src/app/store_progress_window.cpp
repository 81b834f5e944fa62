/*
 * Runs the non-modal progress window for a store repair or empty operation. begin() resets and
 * shows it, then returns a StepSink whose callbacks move the bar, show the step text, record it
 * and process pending events. finish() fills the bar and hides the window. The sink's lambdas
 * capture this, so they must not be called after the window is destroyed.
 */
#include "app/store_progress_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tarvolo::app {

StoreProgressWindow::StoreProgressWindow(Kind kind, QWidget* parent) : QDialog(parent)
{
    const bool repair = kind == Kind::Repair;
    setObjectName(repair ? QStringLiteral("TMachineRepairTables") : QStringLiteral("TMachineEmptyTables"));
    setWindowTitle(repair ? tr("Repair Tables") : tr("Empty Tables"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(repair ? tr("<b>Repair Tables</b><br>Shows the repair tables progress.")
                                     : tr("<b>Empty Tables</b><br>Shows the empty tables progress."),
                              this);
    layout->addWidget(header);
    m_bar = new QProgressBar(this);
    layout->addWidget(m_bar);
    m_caption = new QLabel(tr("Status Descriptions:"), this);
    layout->addWidget(m_caption);
    m_step = new QLabel(this);
    m_step->setMinimumWidth(360);
    layout->addWidget(m_step);
}

store::StepSink StoreProgressWindow::begin()
{
    m_steps.clear();
    // A 0..1 range at value 0 shows an empty bar until the first step supplies the real maximum.
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    m_caption->setVisible(true);
    m_step->setVisible(true);
    m_step->clear();
    show();
    QApplication::processEvents();

    store::StepSink sink;
    sink.step = [this](int position, int maximum, std::string_view text) {
        m_bar->setRange(0, maximum);
        m_bar->setValue(position);
        // A step with empty text only moves the bar; the label and the recorded list keep the
        // previous text.
        if (!text.empty()) {
            const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
            m_step->setText(shown);
            // Consecutive repeats are recorded once: steps "Repairing" at 2 of 5 and "Repairing"
            // at 3 of 5 add one entry.
            if (m_steps.isEmpty() || m_steps.back() != shown) {
                m_steps.push_back(shown);
            }
        }
        QApplication::processEvents();
    };
    sink.pause = [](std::chrono::milliseconds delay) {
        // The interface stays alive while the operation waits between its steps.
        QElapsedTimer timer;
        timer.start();
        // do-while processes events at least once, even for a zero delay; each round waits at most
        // 10 ms for events.
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        } while (timer.elapsed() < delay.count());
    };
    return sink;
}

void StoreProgressWindow::finish()
{
    // The bar ends full even when the last step reported a position below the maximum.
    m_bar->setValue(m_bar->maximum());
    m_caption->setVisible(false);
    m_step->setVisible(false);
    m_step->clear();
    hide();
}

} // namespace tarvolo::app
