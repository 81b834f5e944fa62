/*
 * Builds the "Preview Removal" dialog and runs its PreviewRunner on a std::jthread started by
 * start(). Progress counts and the final RemovalPreview travel back to the GUI thread as queued
 * calls guarded by a QPointer, so a window that has gone drops them. show_result sets m_finished,
 * shows the error text if there is one, and otherwise fills the tree with one expanded top item
 * per threat and one child per script line. done() and the destructor only request a stop, which
 * the runner sees through its stop_token.
 */
#include "app/removal_preview_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tarvolo::app {

RemovalPreviewWindow::RemovalPreviewWindow(PreviewRunner runner, QWidget* parent)
    : QDialog(parent), m_runner(std::move(runner))
{
    setObjectName(QStringLiteral("RemovalPreview"));
    setWindowTitle(tr("Preview Removal"));
    auto* heading = new QLabel(tr("What the removal of the detected threats would do. Nothing is changed on any "
                                  "computer."),
                               this);
    heading->setWordWrap(true);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("RemovalPreviewLines"));
    m_tree->setHeaderLabels({tr("Computer, threat and removal line")});
    m_tree->header()->setStretchLastSection(true);
    m_tree->setUniformRowHeights(true);
    m_status = new QLabel(tr("Reaching the computers ..."), this);
    m_status->setObjectName(QStringLiteral("RemovalPreviewStatus"));
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName(QStringLiteral("RemovalPreviewClose"));
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);
    resize(900, 520);
}

RemovalPreviewWindow::~RemovalPreviewWindow()
{
    // This only asks the runner to stop; m_thread, declared last and so destroyed first, then
    // joins the thread before m_runner and the widgets go.
    m_thread.request_stop();
}

void RemovalPreviewWindow::start()
{
    // Either a thread already made or a result already shown ends the call, so the runner runs at
    // most once per window.
    if (m_thread.joinable() || m_finished) {
        return;
    }
    // The QPointer turns null when the window is deleted, so each queued lambda tests it before
    // touching the window; the raw `this` is used only to reach m_runner on the worker thread.
    QPointer<RemovalPreviewWindow> self(this);
    m_thread = std::jthread([this, self](std::stop_token stop) {
        auto progress = [self](std::size_t done, std::size_t total) {
            QMetaObject::invokeMethod(
                self,
                [self, done, total] {
                    if (self) {
                        self->show_progress(done, total);
                    }
                },
                Qt::QueuedConnection);
        };
        // The runner blocks this worker thread until it returns; the same stop token lets done()
        // cut it short.
        dispatch::RemovalPreview preview = m_runner(stop, progress);
        QMetaObject::invokeMethod(
            self,
            [self, preview = std::move(preview)] {
                if (self) {
                    self->show_result(preview);
                }
            },
            Qt::QueuedConnection);
    });
}

void RemovalPreviewWindow::done(int result)
{
    // Closing stops the workers at their next step; the result that arrives later is dropped.
    m_thread.request_stop();
    QDialog::done(result);
}

void RemovalPreviewWindow::show_progress(std::size_t done, std::size_t total)
{
    m_status->setText(tr("Previewed %1 of %2 threat(s) ...").arg(done).arg(total));
}

void RemovalPreviewWindow::show_result(const dispatch::RemovalPreview& preview)
{
    // Set before the error check, so a preview that ended with an error also keeps start() from
    // running again.
    m_finished = true;
    m_tree->clear();
    if (!preview.error.empty()) {
        m_status->setText(QString::fromStdString(preview.error));
        emit preview_finished();
        return;
    }
    for (const dispatch::ThreatPreview& threat : preview.threats) {
        auto* item = new QTreeWidgetItem(m_tree);
        item->setText(0, QString::fromStdString(threat.machine + " (" + threat.domain + "): " + threat.threat + " [" +
                                                threat.type + "]"));
        for (const std::string& line : threat.lines) {
            auto* child = new QTreeWidgetItem(item);
            child->setText(0, QString::fromStdString(line));
            child->setToolTip(0, child->text(0));
        }
        item->setExpanded(true);
    }
    m_status->setText(tr("%1 threat(s) previewed. Nothing was changed on any computer.").arg(preview.threats.size()));
    emit preview_finished();
}

} // namespace tarvolo::app
