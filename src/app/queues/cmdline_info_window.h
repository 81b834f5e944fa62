#pragma once
// "Task Scheduler - Command Line" (TMachineCommandLineInfo): the line that starts a command-line
// item, for the scheduler the user picks, in a text box to copy, with the note "Copy and paste this
// command line to your task scheduler". A line that cannot be written says why instead.

#include <QDialog>
#include <utility>
#include <vector>

#include "cmdline/scheduler_lines.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace tarvolo::app {

class TMachineCommandLineInfo final : public QDialog
{
    Q_OBJECT

public:
    // One entry per scheduler: its caption and its text.
    TMachineCommandLineInfo(std::vector<std::pair<QString, cmdline::SchedulerText>> lines, QWidget* parent = nullptr);

    void show_line(int index);
    QString text() const;
    QComboBox* scheduler() const { return m_scheduler; }

private:
    std::vector<std::pair<QString, cmdline::SchedulerText>> m_lines;
    QComboBox* m_scheduler = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_note = nullptr;
};

} // namespace tarvolo::app
