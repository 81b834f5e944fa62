/*
 * Edits the three tables of custom scanning rules (service, registry, file) in one tabbed window,
 * with one page per rule kind. Each page keeps its rules as read from the store and shows them in
 * a read-only grid in the same order, so a grid row is the rule's position when editing or
 * deleting. Adding and editing go through one reusable CustomRuleDialog per kind: begin_add or
 * begin_edit primes it, the modal run lets store_rule write through the store, and then the page
 * is reread and the button states and status text are refreshed. Every command acts on the page of
 * the current tab.
 */
#include "app/custom_scanning_window.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/path_variables.h"
#include "store/custom_rules.h"

namespace tarvolo::app {

namespace {

using store::RuleKind;

// Decodes store text as UTF-8 for display.
QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

// Tab index, page slot and KindInfo slot all equal the kind's numeric value, so this order must
// match the enum's.
constexpr std::array<RuleKind, 3> kKinds = {RuleKind::Service, RuleKind::Registry, RuleKind::File};
// The roots the registry dialog offers, in this order; begin_add trims the box back to this count.
constexpr std::array<const char*, 5> kRootNames = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                                   "HKEY_USERS", "HKEY_CURRENT_CONFIG"};

// Holds the texts and layout that differ between the three kinds, so the dialog and page code stay
// the same for every kind.
struct KindInfo
{
    const char* object_name;
    const char* title;
    const char* page;
    const char* word; // in the status texts
    // One header per grid column: the name, one per entry of RuleFields::fields, then Active;
    // read_page fills the cells in that order.
    QStringList columns;
    QStringList field_labels; // after "Rule Name:"; the registry root is a list, not a field
    const char* add_failure;
    const char* edit_failure;
    const char* failure_title;
};

const KindInfo& info_of(RuleKind kind)
{
    // Indexed by the kind's numeric value, so the entries must stay in the enum's order: Service,
    // Registry, File.
    static const std::array<KindInfo, 3> infos = {{
        {"TMachineCustomScanningAddEditService",
         "Add/Edit Custom Service Scanning",
         "Services",
         "service",
         {"Rule Name", "Service Name", "Active"},
         {"Service Name: (e.g. remoteregistry)"},
         "Failed to add custom service data to table\r",
         "Failed to add custom service data to table\r",
         "Custom Service Database"},
        {"TMachineCustomScanningAddEditRegistry",
         "Add/Edit Custom Registry Scanning",
         "Registry",
         "registry",
         {"Rule Name", "Root", "Key", "Value", "Active"},
         {"Registry Key:", "Registry Value:"},
         "Failed to add custom registry data to table\r",
         "Failed to add custom registry data to table\r",
         "Custom Registry Database"},
        {"TMachineCustomScanningAddEditFile",
         "Add/Edit Custom File Scanning",
         "File",
         "file",
         {"Rule Name", "Filename", "Active"},
         {"Filename: (e.g. %win%\\notepad.exe)"},
         "Failed to add custom file data to table\r",
         "Failed to add file service data to table\r",
         "Custom File Database"},
    }};
    return infos[static_cast<std::size_t>(kind)];
}

} // namespace

// --- the dialogs ----------------------------------------------------------------------------

CustomRuleDialog::CustomRuleDialog(RuleKind kind, store::TThreadsDatabaseDM& store, DialogPresenter& dialogs,
                                   QWidget* parent)
    : QDialog(parent), m_kind(kind), m_store(store), m_dialogs(dialogs)
{
    // The form is built from the kind's info: a name line, a root list only for registry rules,
    // then one line edit per field label.
    const KindInfo& info = info_of(kind);
    setObjectName(QString::fromLatin1(info.object_name));
    setWindowTitle(tr(info.title));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = new QLineEdit(this);
    form->addRow(tr("Rule Name:"), m_name);
    if (kind == RuleKind::Registry) {
        m_root = new QComboBox(this);
        for (const char* name : kRootNames) {
            m_root->addItem(QString::fromLatin1(name));
        }
        form->addRow(tr("Root:"), m_root);
    }
    for (const QString& label : info.field_labels) {
        m_fields.push_back(new QLineEdit(this));
        form->addRow(label, m_fields.back());
    }
    // File rules get a list of the path variable names for reference only; nothing copies its
    // choice into the filename field.
    if (kind == RuleKind::File) {
        auto* variables = new QComboBox(this);
        for (const auto name : engine::query_variable_names()) {
            variables->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        }
        form->addRow(tr("Variables:"), variables);
    }
    m_active = new QCheckBox(tr("Active"), this);
    form->addRow(QString(), m_active);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    // OK closes the dialog only when store_rule succeeds; on a refusal it stays open with the
    // offending field focused.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (store_rule()) {
            accept();
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Fixed width, with the height fitted to the kind's rows.
    resize(460, sizeHint().height());
}

QLineEdit* CustomRuleDialog::field_edit(int index) const
{
    // Field slots: one for service and file rules, two for registry rules (key, then value); any
    // other index gives null.
    return index >= 0 && static_cast<std::size_t>(index) < m_fields.size() ? m_fields[index] : nullptr;
}

void CustomRuleDialog::begin_add()
{
    // With no position, store_rule appends a rule instead of replacing one.
    m_position.reset();
    m_ok->setText(tr("OK"));
    m_name->clear();
    for (auto* field : m_fields) {
        field->clear();
    }
    if (m_root != nullptr) {
        // A root read from an unknown stored text is not offered for new rules.
        while (m_root->count() > static_cast<int>(kRootNames.size())) {
            m_root->removeItem(m_root->count() - 1);
        }
        m_root->setCurrentText(QStringLiteral("HKEY_LOCAL_MACHINE"));
    }
    m_active->setChecked(true);
    m_name->setFocus();
}

void CustomRuleDialog::begin_edit(std::size_t position, const RuleFields& rule)
{
    // The position is the rule's row on its page, handed back to replace_rule when the dialog is
    // confirmed.
    m_position = position;
    m_ok->setText(tr("Edit"));
    m_name->setText(qt(rule.name));
    std::size_t next = 0;
    // For registry rules fields[0] is the root, so the line edits start at fields[1]; e.g.
    // {"HKEY_USERS", "\\Soft", "Serial"} selects HKEY_USERS and fills key "\\Soft" and value
    // "Serial". Missing entries leave the edit empty.
    if (m_root != nullptr && !rule.fields.empty()) {
        const QString root = qt(rule.fields[0]);
        if (m_root->findText(root) < 0) {
            // Shown as stored, so that saving the rule does not rewrite its root unseen.
            m_root->addItem(root);
        }
        m_root->setCurrentText(root);
        next = 1;
    }
    for (auto* field : m_fields) {
        field->setText(next < rule.fields.size() ? qt(rule.fields[next]) : QString());
        ++next;
    }
    m_active->setChecked(rule.active);
    m_name->setFocus();
}

bool CustomRuleDialog::store_rule()
{
    const std::string name = m_name->text().toStdString();
    std::vector<std::string> fields;
    // The first empty input, checked name first and then the fields in form order, is the one that
    // gets focus after the warning.
    QLineEdit* empty = m_name->text().isEmpty() ? m_name : nullptr;
    for (auto* field : m_fields) {
        fields.push_back(field->text().toStdString());
        if (empty == nullptr && field->text().isEmpty()) {
            empty = field;
        }
    }
    if (empty != nullptr) {
        m_dialogs.message({"Please fill required fields!\r", "Fill Required Fields", IconKind::Error, 2, false});
        empty->setFocus();
        return false;
    }
    store::Session* session = m_store.session();
    // Stays this failure when there is no session, so the kind's failure message is shown.
    store::StoreStatus status{store::StoreErrc::NotFound, "the database is not open"};
    if (session != nullptr) {
        const bool active = m_active->isChecked();
        switch (m_kind) {
        case RuleKind::Service: {
            // fields holds one entry for service and file rules and two for registry rules,
            // matching the line edits built from field_labels.
            const store::CustomServiceRule rule{name, fields[0], active};
            // A set position replaces the rule at that row; otherwise the rule is added.
            status = m_position ? store::replace_rule(*session, *m_position, rule) : store::add_rule(*session, rule);
            break;
        }
        case RuleKind::Registry: {
            const store::CustomRegistryRule rule{name, m_root->currentText().toStdString(), fields[0], fields[1],
                                                 active};
            status = m_position ? store::replace_rule(*session, *m_position, rule) : store::add_rule(*session, rule);
            break;
        }
        case RuleKind::File: {
            const store::CustomFileRule rule{name, fields[0], active};
            status = m_position ? store::replace_rule(*session, *m_position, rule) : store::add_rule(*session, rule);
            break;
        }
        }
    }
    if (status.ok()) {
        return true;
    }
    // A duplicate name is recognised by the status message text, and the name field is focused for
    // another try.
    if (status.message() == store::kRuleNameExists) {
        m_dialogs.message({"Rule Name already exists!\r", "Rule Name Already Exists", IconKind::Error, 2, false});
        m_name->setFocus();
        return false;
    }
    const KindInfo& info = info_of(m_kind);
    // Any other failure gets the kind's add or edit message, chosen by whether a position is set.
    m_dialogs.message(
        {m_position ? info.edit_failure : info.add_failure, info.failure_title, IconKind::Error, 2, false});
    return false;
}

// --- the window -----------------------------------------------------------------------------

TMachineCustomScanning::TMachineCustomScanning(store::TThreadsDatabaseDM& store, DialogPresenter& dialogs,
                                               std::function<int(QDialog&)> run_modal, QWidget* parent)
    : QDialog(parent), m_store(store), m_dialogs(dialogs), m_run_modal(std::move(run_modal))
{
    setObjectName(QStringLiteral("TMachineCustomScanning"));
    setWindowTitle(tr("Custom Scanning (Service/File/Registry)"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("<b>Custom Scanning (Service/File/Registry)</b><br>Scan any remote computer for "
                                    "any service, file or registry key/value existence."),
                                 this));
    m_tabs = new QTabWidget(this);
    // Pages are built in kKinds order, so a tab's index equals its kind's value; show_page and
    // current_kind rely on this.
    for (const RuleKind kind : kKinds) {
        const KindInfo& info = info_of(kind);
        Page& p = page(kind);
        auto* widget = new QWidget(m_tabs);
        auto* page_layout = new QVBoxLayout(widget);
        p.grid = new QTableWidget(0, static_cast<int>(info.columns.size()), widget);
        p.grid->setHorizontalHeaderLabels(info.columns);
        p.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        p.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        p.grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
        p.grid->horizontalHeader()->setStretchLastSection(true);
        p.grid->verticalHeader()->setVisible(false);
        p.grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(p.grid, &QTableWidget::cellDoubleClicked, this, [this] { edit_item(); });
        // The menu reads page(kind) as it opens, so its enabled states match the rules at that
        // moment. Its commands act on current_kind(), which is this page's kind while its grid is
        // showing.
        connect(p.grid, &QWidget::customContextMenuRequested, this, [this, kind](const QPoint& at) {
            QMenu menu(this);
            const bool rows = !page(kind).rules.empty();
            menu.addAction(tr("Add Item"), this, &TMachineCustomScanning::add_item);
            menu.addAction(tr("Edit Item"), this, &TMachineCustomScanning::edit_item)->setEnabled(rows);
            menu.addAction(tr("Delete Item"), this, &TMachineCustomScanning::delete_items)->setEnabled(rows);
            menu.addAction(tr("Clear All"), this, &TMachineCustomScanning::clear_all)->setEnabled(rows);
            menu.exec(page(kind).grid->viewport()->mapToGlobal(at));
        });
        page_layout->addWidget(p.grid, 1);
        auto* buttons = new QHBoxLayout;
        const std::array<QString, 4> captions = {tr("Add Item"), tr("Edit Item"), tr("Delete Item"), tr("Clear All")};
        // Button i runs commands[i], the order that button() exposes: 0 add, 1 edit, 2 delete, 3
        // clear.
        const std::array<void (TMachineCustomScanning::*)(), 4> commands = {
            &TMachineCustomScanning::add_item, &TMachineCustomScanning::edit_item,
            &TMachineCustomScanning::delete_items, &TMachineCustomScanning::clear_all};
        for (std::size_t i = 0; i < 4; ++i) {
            p.buttons[i] = new QPushButton(captions[i], widget);
            connect(p.buttons[i], &QPushButton::clicked, this, commands[i]);
            buttons->addWidget(p.buttons[i]);
        }
        buttons->addStretch(1);
        page_layout->addLayout(buttons);
        m_tabs->addTab(widget, tr(info.page));
        // One dialog per kind, made once and primed again by begin_add or begin_edit before each
        // use.
        p.dialog = new CustomRuleDialog(kind, m_store, m_dialogs, this);
    }
    // Switching tabs refreshes the status text for the kind now shown.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { update_states(); });
    layout->addWidget(m_tabs, 1);
    auto* bottom = new QHBoxLayout;
    m_status = new QLabel(this);
    bottom->addWidget(m_status, 1);
    auto* close = new QPushButton(tr("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    resize(680, 420);
    // Filling the pages here makes the window show the stored rules when it first opens.
    reload();
}

void TMachineCustomScanning::reload()
{
    // Each page is read on its own; a page whose read fails is left empty.
    for (const RuleKind kind : kKinds) {
        read_page(kind);
    }
    // The tab is switched before update_states, so the status text describes the page that is
    // shown.
    m_tabs->setCurrentIndex(0);
    update_states();
}

void TMachineCustomScanning::show_page(RuleKind kind)
{
    m_tabs->setCurrentIndex(static_cast<int>(kind));
}

RuleKind TMachineCustomScanning::current_kind() const
{
    // currentIndex is -1 while the tab widget has no tabs; clamping to 0 keeps the index into
    // kKinds in range.
    return kKinds[static_cast<std::size_t>(std::max(0, m_tabs->currentIndex()))];
}

QTableWidget* TMachineCustomScanning::grid(RuleKind kind) const
{
    return page(kind).grid;
}

CustomRuleDialog& TMachineCustomScanning::dialog(RuleKind kind) const
{
    return *page(kind).dialog;
}

const std::vector<RuleFields>& TMachineCustomScanning::rules(RuleKind kind) const
{
    return page(kind).rules;
}

QString TMachineCustomScanning::status_text() const
{
    return m_status->text();
}

QPushButton* TMachineCustomScanning::button(RuleKind kind, int index) const
{
    // The index must be 0 to 3.
    return page(kind).buttons[static_cast<std::size_t>(index)];
}

void TMachineCustomScanning::read_page(RuleKind kind)
{
    Page& p = page(kind);
    // Cleared first, so a missing session or a failed read leaves the page empty rather than
    // stale.
    p.rules.clear();
    if (store::Session* session = m_store.session(); session != nullptr) {
        switch (kind) {
        case RuleKind::Service:
            if (auto rows = store::read_custom_service_rules(*session); rows.ok()) {
                for (const auto& r : *rows) {
                    // Each stored row becomes a RuleFields whose fields follow the grid columns; a
                    // registry row gives {root, key, value}.
                    p.rules.push_back({r.RuleName, {r.ServiceName}, r.Active});
                }
            }
            break;
        case RuleKind::Registry:
            if (auto rows = store::read_custom_registry_rules(*session); rows.ok()) {
                for (const auto& r : *rows) {
                    p.rules.push_back({r.RuleName, {r.RegistryRoot, r.RegistryKey, r.RegistryValue}, r.Active});
                }
            }
            break;
        case RuleKind::File:
            if (auto rows = store::read_custom_file_rules(*session); rows.ok()) {
                for (const auto& r : *rows) {
                    p.rules.push_back({r.RuleName, {r.FileName}, r.Active});
                }
            }
            break;
        }
    }
    // The selection is cleared before the row count changes, so no selection is left on rows that
    // now hold other rules.
    p.grid->clearSelection();
    p.grid->setRowCount(static_cast<int>(p.rules.size()));
    for (std::size_t i = 0; i < p.rules.size(); ++i) {
        const RuleFields& rule = p.rules[i];
        int column = 0;
        p.grid->setItem(static_cast<int>(i), column++, new QTableWidgetItem(qt(rule.name)));
        for (const auto& field : rule.fields) {
            p.grid->setItem(static_cast<int>(i), column++, new QTableWidgetItem(qt(field)));
        }
        // Active goes in the column after the fields, which is the kind's last header.
        p.grid->setItem(static_cast<int>(i), column, new QTableWidgetItem(rule.active ? tr("True") : tr("False")));
    }
}

void TMachineCustomScanning::update_states()
{
    for (const RuleKind kind : kKinds) {
        Page& p = page(kind);
        const bool rows = !p.rules.empty();
        // Add stays available at all times; edit, delete and clear need at least one rule on that
        // page.
        p.buttons[0]->setEnabled(true);
        for (std::size_t i = 1; i < 4; ++i) {
            p.buttons[i]->setEnabled(rows);
        }
    }
    const RuleKind kind = current_kind();
    const QString word = QString::fromLatin1(info_of(kind).word);
    // The status describes only the current tab, using the kind's word, e.g. "Custom registry
    // items are available in database".
    say(rules(kind).empty() ? tr("No custom %1 items available in database, click 'Add Item' button").arg(word)
                            : tr("Custom %1 items are available in database").arg(word));
}

void TMachineCustomScanning::say(const QString& text)
{
    m_status->setText(text);
}

void TMachineCustomScanning::add_item()
{
    const RuleKind kind = current_kind();
    CustomRuleDialog& d = dialog(kind);
    d.begin_add();
    // A supplied runner replaces exec(). Its result is ignored because the page is reread either
    // way, and after a cancel the reread shows the same rules.
    m_run_modal ? m_run_modal(d) : d.exec();
    read_page(kind);
    update_states();
}

void TMachineCustomScanning::edit_item()
{
    const RuleKind kind = current_kind();
    const int row = grid(kind)->currentRow();
    // The row must index the page's rules; grid rows and rules share one order because read_page
    // fills both.
    if (row < 0 || static_cast<std::size_t>(row) >= rules(kind).size()) {
        return;
    }
    CustomRuleDialog& d = dialog(kind);
    d.begin_edit(static_cast<std::size_t>(row), rules(kind)[static_cast<std::size_t>(row)]);
    m_run_modal ? m_run_modal(d) : d.exec();
    read_page(kind);
    update_states();
}

void TMachineCustomScanning::delete_items()
{
    const RuleKind kind = current_kind();
    QSet<int> rows;
    // The set holds each row once, so no position reaches the store twice.
    for (const QModelIndex& index : grid(kind)->selectionModel()->selectedRows()) {
        rows.insert(index.row());
    }
    // With no selection, only the current row is deleted.
    if (rows.isEmpty() && grid(kind)->currentRow() >= 0) {
        rows.insert(grid(kind)->currentRow());
    }
    if (rows.isEmpty() || m_dialogs.yes_no({"Continue delete selected item?\r", "Delete Selected Item",
                                            IconKind::Confirmation, 2, false}) != YesNo::Yes) {
        return;
    }
    say(tr("Removing Selected Items - Please Wait"));
    // The window is disabled while the store works, so no other command can run on the same rows.
    setEnabled(false);
    std::vector<std::size_t> positions(rows.begin(), rows.end());
    // Positions go to delete_rules in ascending order; e.g. selecting rows 4, 0 and 2 gives {0, 2,
    // 4}.
    std::sort(positions.begin(), positions.end());
    store::StoreStatus status{store::StoreErrc::NotFound, "the database is not open"};
    if (store::Session* session = m_store.session(); session != nullptr) {
        status = store::delete_rules(*session, kind, positions);
    }
    setEnabled(true);
    // The page is reread after a failure too, so the grid shows what the store holds.
    read_page(kind);
    update_states();
    if (status.ok()) {
        say(tr("Delete Selected - Operation Completed Successfully"));
    } else {
        m_dialogs.message(
            {status.message() + "\rNothing was deleted.\r", "Delete Selected Item", IconKind::Error, 3, false});
    }
}

void TMachineCustomScanning::clear_all()
{
    const RuleKind kind = current_kind();
    // Nothing is touched unless the user answers Yes.
    if (m_dialogs.yes_no({"Continue clearing all items?\r", "Clear All", IconKind::Confirmation, 2, false}) !=
        YesNo::Yes) {
        return;
    }
    store::StoreStatus status{store::StoreErrc::NotFound, "the database is not open"};
    if (store::Session* session = m_store.session(); session != nullptr) {
        status = store::clear_rules(*session, kind);
    }
    // Reread whether or not the clear succeeded.
    read_page(kind);
    update_states();
    if (status.ok()) {
        say(tr("Clear All - Operation Completed Successfully"));
    } else {
        m_dialogs.message({status.message() + "\r", "Clear All", IconKind::Error, 2, false});
    }
}

} // namespace tarvolo::app
