/*
 * Shows one command line per scheduler in a read-only, fixed-font text box, chosen from a combo
 * box filled in the order of the entries given to the constructor, so combo index i is entry i of
 * m_lines. Each change of choice goes to show_line, which either shows the entry's text with the
 * copy note or clears the box and puts the entry's error in the note. Copy puts the box's current
 * text on the clipboard, so it copies an empty string for an entry that has no line.
 */
#include "app/queues/cmdline_info_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvolo::app {

namespace {

constexpr const char* kNote = "Copy and paste this command line to your task scheduler";

} // namespace

TMachineCommandLineInfo::TMachineCommandLineInfo(std::vector<std::pair<QString, cmdline::SchedulerText>> lines,
                                                 QWidget* parent)
    : QDialog(parent), m_lines(std::move(lines))
{
    setObjectName(QStringLiteral("TMachineCommandLineInfo"));
    setWindowTitle(tr("Task Scheduler - Command Line"));
    setSizeGripEnabled(true);
    resize(680, 300);

    m_scheduler = new QComboBox(this);
    m_scheduler->setObjectName(QStringLiteral("SchedulerChoice"));
    for (const auto& line : m_lines) {
        m_scheduler->addItem(line.first);
    }
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("CommandLineText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A fixed-width font keeps long command lines readable character by character when they wrap
    // at the widget width.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_text->setFont(fixed);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("Note"));
    m_note->setWordWrap(true);

    auto* copy = new QPushButton(tr("Copy"), this);
    connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(text()); });
    auto* close = new QPushButton(tr("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(copy);
    buttons->addWidget(close);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("Scheduler:"), this));
    top->addWidget(m_scheduler, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_note);
    layout->addLayout(buttons);

    connect(m_scheduler, &QComboBox::currentIndexChanged, this, &TMachineCommandLineInfo::show_line);
    // Shows the first entry at once; with no entries index 0 is out of range, so the box stays
    // empty and the note is left blank.
    show_line(0);
}

void TMachineCommandLineInfo::show_line(int index)
{
    // Also covers -1, which QComboBox reports when it has no current item.
    if (index < 0 || index >= static_cast<int>(m_lines.size())) {
        m_text->clear();
        return;
    }
    const cmdline::SchedulerText& line = m_lines[static_cast<std::size_t>(index)].second;
    // Both branches set the note as well as the box, so the note from a previously chosen entry
    // never stays behind.
    if (line.ok()) {
        m_text->setPlainText(QString::fromStdString(line.text));
        m_note->setText(tr(kNote));
    } else {
        m_text->clear();
        m_note->setText(tr("No line can be written for this scheduler: %1").arg(QString::fromStdString(line.error)));
    }
}

QString TMachineCommandLineInfo::text() const
{
    return m_text->toPlainText();
}

} // namespace tarvolo::app
