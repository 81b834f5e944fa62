/*
 * Base dialog for the scan wizards. It lays out a headline, a body that subclasses fill, a button
 * row with Scan Now and Close, and a status bar. The button's chosen signal reaches choose, which
 * calls the virtual on_scan_choice. The base version records the choice and accepts; subclasses
 * may do work first and call record_choice only when it succeeds. Close rejects without touching
 * m_choice.
 */
#include "app/wizards/wizard_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tarvolo::app {

TWizardWindow::TWizardWindow(WizardContext& context, const QString& object_name, const QString& title, QWidget* parent)
    : QDialog(parent), m_context(context)
{
    setObjectName(object_name);
    setWindowTitle(title);
    setSizeGripEnabled(true);

    auto* headline = new QLabel(title, this);
    headline->setObjectName(QStringLiteral("Headline"));
    QFont font = headline->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    headline->setFont(font);

    m_body = new QVBoxLayout;
    m_scan_now = new ScanNowButton(context.store, this);
    connect(m_scan_now, &ScanNowButton::chosen, this, &TWizardWindow::choose);
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    m_buttons = new QHBoxLayout;
    m_buttons->addStretch(1);
    m_buttons->addWidget(m_scan_now);
    m_buttons->addWidget(m_close);

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("WizardStatus"));
    // The dialog already has its own size grip, so the status bar's grip is turned off to avoid
    // showing two.
    m_status->setSizeGripEnabled(false);
    m_status_label = new QLabel(m_status);
    m_status_label->setObjectName(QStringLiteral("StatusText"));
    m_status->addWidget(m_status_label, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headline);
    layout->addLayout(m_body, 1);
    layout->addLayout(m_buttons);
    layout->addWidget(m_status);
}

QString TWizardWindow::status_text() const
{
    return m_status_label->text();
}

void TWizardWindow::set_status(const std::string& text)
{
    m_status_label->setText(QString::fromStdString(text));
}

void TWizardWindow::add_button(QPushButton* button)
{
    // Index 1 is just after the stretch, so added buttons sit before Scan Now and Close, each new
    // one in front of earlier additions.
    m_buttons->insertWidget(1, button);
}

void TWizardWindow::choose(dispatch::ScanChoice choice)
{
    on_scan_choice(choice);
}

void TWizardWindow::on_scan_choice(dispatch::ScanChoice choice)
{
    record_choice(choice);
}

void TWizardWindow::record_choice(dispatch::ScanChoice choice)
{
    m_choice = choice;
    // The choice is stored before accept so that it is already set when exec returns to the
    // caller.
    accept();
}

} // namespace tarvolo::app
