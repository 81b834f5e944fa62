/*
 * Dialog that lists the stored alternate credentials in a read-only grid and offers add, edit,
 * delete and clear through buttons, a right-click menu, double-click and the Delete key. Each
 * change goes to the store through the dispatch functions or EmptyTable, then reload rebuilds the
 * grid from a fresh read, so the grid shows only what the store returned. Adding and editing reuse
 * one TMachineAlternateCredentialsAdd, prepared with start_add or start_edit and run through
 * m_run_editor. m_rows matches the grid rows index for index, which edit_item and delete_item rely
 * on.
 */
#include "app/wizards/alt_credentials_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "dispatch/alt_credential_edits.h"

namespace tarvolo::app {

namespace {

// Drawn for every password: neither its text nor its length shows.
constexpr const char* kPasswordMask = "********";

QPushButton* button(const QString& caption, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

TMachineAlternateCredentials::TMachineAlternateCredentials(WizardContext& context, QWidget* parent)
    : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("TMachineAlternateCredentials"));
    setWindowTitle(tr("Alternate Credentials"));

    auto* headline = new QLabel(tr("Alternate Credentials"), this);
    QFont font = headline->font();
    font.setBold(true);
    // Scales the headline by 1.3, so 9 points become 11.7.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    headline->setFont(font);
    auto* subtitle = new QLabel(tr("Manage program alternate credentials"), this);

    m_grid = new QTableWidget(0, 4, this);
    m_grid->setObjectName(QStringLiteral("CredentialsGrid"));
    m_grid->setHorizontalHeaderLabels({tr("Domain/Workgroup"), tr("User"), tr("Password"), tr("Description")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setVisible(false);
    // Row height is one text line plus 6 pixels, so a 16-pixel font height gives 22-pixel rows.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 150);
    m_grid->setColumnWidth(1, 140);
    m_grid->setColumnWidth(2, 100);
    // ActionsContextMenu turns the actions added to the grid below into its right-click menu, in
    // the order they are added.
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // edit_item takes no arguments, so the row and column are dropped; it reads the current row,
    // which the double click has just set.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &TMachineAlternateCredentials::edit_item);

    // Menu actions and buttons call the same slots; Add has no member because it is never
    // disabled.
    QAction* add_action = new QAction(tr("&Add New"), m_grid);
    m_edit_action = new QAction(tr("&Edit Item"), m_grid);
    m_delete_action = new QAction(tr("&Delete Selected Item"), m_grid);
    m_clear_action = new QAction(tr("&Clear All"), m_grid);
    connect(add_action, &QAction::triggered, this, &TMachineAlternateCredentials::add_new);
    connect(m_edit_action, &QAction::triggered, this, &TMachineAlternateCredentials::edit_item);
    connect(m_delete_action, &QAction::triggered, this, &TMachineAlternateCredentials::delete_item);
    connect(m_clear_action, &QAction::triggered, this, &TMachineAlternateCredentials::clear_all);
    m_grid->addActions({add_action, m_edit_action, m_delete_action, m_clear_action});

    auto* add = button(tr("Add New"), QStringLiteral("AddNew"), this);
    m_edit = button(tr("Edit Item"), QStringLiteral("EditItem"), this);
    m_delete = button(tr("Delete Item"), QStringLiteral("DeleteItem"), this);
    m_clear = button(tr("Clear All"), QStringLiteral("ClearAll"), this);
    auto* ok = button(tr("OK"), QStringLiteral("OkButton"), this);
    auto* cancel = button(tr("Cancel"), QStringLiteral("CancelButton"), this);
    connect(add, &QPushButton::clicked, this, &TMachineAlternateCredentials::add_new);
    connect(m_edit, &QPushButton::clicked, this, &TMachineAlternateCredentials::edit_item);
    connect(m_delete, &QPushButton::clicked, this, &TMachineAlternateCredentials::delete_item);
    connect(m_clear, &QPushButton::clicked, this, &TMachineAlternateCredentials::clear_all);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* commands = new QHBoxLayout;
    for (QPushButton* b : {add, m_edit, m_delete, m_clear}) {
        commands->addWidget(b);
    }
    commands->addStretch(1);
    commands->addWidget(ok);
    commands->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headline);
    layout->addWidget(subtitle);
    layout->addWidget(m_grid, 1);
    layout->addLayout(commands);

    // One editor, owned by this dialog, serves every add and edit; m_run_editor runs it modally
    // and reports whether it was accepted.
    m_editor = new TMachineAlternateCredentialsAdd(context, this);
    m_run_editor = [](TMachineAlternateCredentialsAdd& editor) { return editor.exec() == QDialog::Accepted; };
    resize(640, 360);
    // Fills the grid and sets the button states before the dialog is first shown.
    reload();
}

// Re-reads every credential and rebuilds the grid; a missing session or a failed read leaves it
// empty. The previous current row is kept and clamped into range: row 4 with 3 rows left becomes
// row 2, and -1 (no current row) becomes row 0.
void TMachineAlternateCredentials::reload()
{
    const int current = m_grid->currentRow();
    m_rows.clear();
    if (store::Session* session = m_context.store.session()) {
        auto read = store::read_alt_credentials(*session, m_context.settings.secret_box());
        if (read.ok()) {
            m_rows = std::move(*read);
        }
    }
    m_grid->setRowCount(static_cast<int>(m_rows.size()));
    for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
        const auto& credential = m_rows[static_cast<std::size_t>(row)];
        m_grid->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(credential.Domain)));
        m_grid->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(credential.UserName)));
        m_grid->setItem(row, 2, new QTableWidgetItem(QString::fromLatin1(kPasswordMask)));
        m_grid->setItem(row, 3, new QTableWidgetItem(QString::fromStdString(credential.Description)));
    }
    if (!m_rows.empty()) {
        set_current_row(std::clamp(current, 0, static_cast<int>(m_rows.size()) - 1));
    }
    update_buttons();
}

int TMachineAlternateCredentials::rows() const
{
    return m_grid->rowCount();
}

void TMachineAlternateCredentials::set_current_row(int row)
{
    m_grid->setCurrentCell(row, 0);
}

// Edit, delete and clear, as buttons and as menu actions, are enabled only while the grid has
// rows.
void TMachineAlternateCredentials::update_buttons()
{
    const bool any = rows() > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{m_edit, m_delete, m_clear}) {
        w->setEnabled(any);
    }
    for (QAction* a : {m_edit_action, m_delete_action, m_clear_action}) {
        a->setEnabled(any);
    }
}

// Reloads whether the editor was accepted or cancelled, so the grid follows the store either way.
bool TMachineAlternateCredentials::run_editor()
{
    const bool confirmed = m_run_editor(*m_editor);
    reload();
    return confirmed;
}

// After an accepted add, the last grid row becomes current.
void TMachineAlternateCredentials::add_new()
{
    m_editor->start_add();
    if (run_editor()) {
        set_current_row(rows() - 1);
    }
}

void TMachineAlternateCredentials::edit_item()
{
    // Needs a current row inside m_rows; otherwise nothing opens.
    const int row = m_grid->currentRow();
    if (row < 0 || row >= static_cast<int>(m_rows.size())) {
        return;
    }
    m_editor->start_edit(m_rows[static_cast<std::size_t>(row)]);
    run_editor();
}

void TMachineAlternateCredentials::delete_item()
{
    const int row = m_grid->currentRow();
    if (row < 0 || row >= static_cast<int>(m_rows.size())) {
        return;
    }
    // Anything but Yes leaves the store untouched.
    const MessageRequest question{"Do you want to delete selected item?\r", "Selected Item", IconKind::Confirmation, 2,
                                  false};
    if (m_context.dialogs.yes_no(question) != YesNo::Yes) {
        return;
    }
    // The delete result is discarded, and without a session nothing is deleted; the reload then
    // shows whatever the store holds.
    if (store::Session* session = m_context.store.session()) {
        (void)dispatch::delete_alt_credential(*session, m_rows[static_cast<std::size_t>(row)].Domain);
    }
    reload();
}

void TMachineAlternateCredentials::clear_all()
{
    // With an empty grid there is nothing to ask about.
    if (rows() == 0) {
        return;
    }
    const MessageRequest question{"Do you want to clear all items?\r", "Clear All Items", IconKind::Confirmation, 2,
                                  false};
    if (m_context.dialogs.yes_no(question) != YesNo::Yes) {
        return;
    }
    // Empties the whole AltCredentials table in one call; a failure shows the store's own message,
    // and the grid is reloaded in either case.
    const store::StoreStatus emptied = m_context.store.EmptyTable(store::Table::AltCredentials);
    if (!emptied.ok()) {
        m_context.dialogs.message({"The alternate credentials cannot be cleared:\r" + emptied.message() + "\r",
                                   "Clear All Items", IconKind::Error, 3, false});
    }
    reload();
}

void TMachineAlternateCredentials::keyPressEvent(QKeyEvent* event)
{
    // Delete with rows goes to delete_item, which still checks the current row and asks for
    // confirmation; every other key, Escape and Enter included, gets the normal dialog handling.
    if (event->key() == Qt::Key_Delete && rows() > 0) {
        delete_item();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace tarvolo::app
