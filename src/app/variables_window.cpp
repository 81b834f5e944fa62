/*
 * Shows the names from engine::listed_variable_names in a single-selection list with an OK button;
 * nothing is edited, and the list is reachable through list().
 */
#include "app/variables_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/path_variables.h"

namespace tarvolo::app {

TFrmVariables::TFrmVariables(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmVariables"));
    setWindowTitle(tr("Variables"));
    auto* headline = new QLabel(tr("All available variables that can be used."), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("VariablesList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const std::string_view name : engine::listed_variable_names()) {
        // A string_view carries no terminator, so the length is passed along with the data, and
        // the bytes are read as Latin-1.
        m_list->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    }
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headline);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(320, 460);
}

} // namespace tarvolo::app
