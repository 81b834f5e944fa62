/*
 * Builds three dialogs. TMachineStatisticsDetails shows one ScanStatistics row: eight label fields
 * and a list of threats. TExcludeLookup lets the user pick one name from a list by typing its
 * start. TMachineExcludedMalware manages the Exclude table through a grid over
 * review::exclusions_layout, with add, delete and clear as buttons and context-menu actions.
 * Adding a name goes through m_pick, which by default opens a TExcludeLookup over the threat list.
 * Every change is followed by reload(), which refreshes the grid and enables delete and clear only
 * when rows exist.
 */
#include "app/statistics_windows.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/window_banner.h"
#include "dispatch/scan_choice.h"
#include "review/grid_rows.h"
#include "review/look_back_layouts.h"
#include "store/exclusions.h"
#include "store/result_rows.h"

namespace tarvolo::app {

namespace {

// These must match the first eight columns of the SELECT in show_row, in order. value() looks
// labels up by these exact strings, colons included.
constexpr std::array<const char*, 8> kCaptions = {
    "Domain:",    "Machine:",   "Scan type:",           "Scan status:",
    "Scan time:", "Scan date:", "Detected infections:", "Scan total time:"};

} // namespace

// The dialog starts with empty fields; show_row fills them.
TMachineStatisticsDetails::TMachineStatisticsDetails(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TMachineStatisticsDetails"));
    setWindowTitle(tr("Specific Scan Statistics"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(
        window_banner(this, tr("Specific Scan Statistics"), tr("Shows detailed scan statistics from last operation.")));
    auto* section = new QLabel(tr("Scanning statistics ..."), this);
    auto* form = new QFormLayout;
    form->setContentsMargins(12, 4, 12, 4);
    for (const char* caption : kCaptions) {
        auto* value = new QLabel(this);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromLatin1(caption), value);
        // m_values keeps the caption and label pairs in SELECT column order, which show_row
        // indexes by position.
        m_values.emplace_back(QString::fromLatin1(caption), value);
    }
    m_threats = new QComboBox(this);
    m_threats->setObjectName(QStringLiteral("MalwareThreats"));
    // The threats combo box shows the ninth column.
    form->addRow(tr("Malware threat(s)"), m_threats);
    auto* close = new QPushButton(tr("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->setContentsMargins(12, 0, 12, 0);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(12, 0, 12, 0);
    inner->addWidget(section);
    layout->addLayout(inner);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(480, 380);
}

bool TMachineStatisticsDetails::show_row(store::Session& session, std::int64_t id)
{
    // The single bound parameter for "rowid = ?".
    const store::Cell param(id);
    auto rows = session.query_all("SELECT \"DomainName\", \"MachineName\", \"ScanType\", \"ScanStatus\", \"ScanTime\", "
                                  "\"ScanDate\", \"DetectedInfections\", \"ScanTotalTime\", \"MalwareThreats\" FROM " +
                                      store::qualified_name(store::table_def(store::Table::ScanStatistics)) +
                                      " WHERE rowid = ?",
                                  std::span<const store::Cell>(&param, 1));
    // On a failed query or a missing row this returns false, and the fields keep what they showed
    // before.
    if (!rows.ok() || rows->rows.empty()) {
        return false;
    }
    const auto& cells = rows->rows.front();
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        // Column i goes to label i for the first eight columns; column 8 is handled below.
        m_values[i].second->setText(QString::fromStdString(cells[i].to_text()));
    }
    m_threats->clear();
    // When the split gives no names, a placeholder item is added, so the combo box is never empty.
    const auto names = store::split_delimited_text(cells[8].to_text());
    if (names.empty()) {
        m_threats->addItem(QString::fromLatin1(kNoThreatsItem));
    }
    for (const std::string& name : names) {
        m_threats->addItem(QString::fromStdString(name));
    }
    // Shows the first entry, which is either the placeholder or the first threat.
    m_threats->setCurrentIndex(0);
    return true;
}

QString TMachineStatisticsDetails::value(const char* caption) const
{
    for (const auto& [name, label] : m_values) {
        // Needs an exact caption match, colon included; an unknown caption gives an empty string.
        if (name == QString::fromLatin1(caption)) {
            return label->text();
        }
    }
    return {};
}

std::vector<QString> TMachineStatisticsDetails::threats() const
{
    std::vector<QString> out;
    for (int i = 0; i < m_threats->count(); ++i) {
        out.push_back(m_threats->itemText(i));
    }
    return out;
}

TExcludeLookup::TExcludeLookup(std::vector<std::string> names, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ExcludeLookup"));
    setWindowTitle(tr("Select item to be excluded from scan."));
    auto* search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("Search"));
    auto* list = new QListWidget(this);
    list->setObjectName(QStringLiteral("Names"));
    // Names are listed in the order given, and the first one starts as current.
    for (const std::string& name : names) {
        list->addItem(QString::fromStdString(name));
    }
    if (list->count() > 0) {
        list->setCurrentRow(0);
    }
    // textEdited fires only on user edits, so the setText below does not run this handler again.
    connect(search, &QLineEdit::textEdited, this, [search, list](const QString& text) {
        const QString upper = text.toUpper();
        // The search text is forced to upper case as the user types.
        if (upper != text) {
            search->setText(upper);
        }
        for (int i = 0; i < list->count(); ++i) {
            // Selects the first name that starts with the text, ignoring case. When no name
            // matches, the current row stays as it was.
            if (list->item(i)->text().startsWith(upper, Qt::CaseInsensitive)) {
                list->setCurrentRow(i);
                break;
            }
        }
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
    resize(420, 420);
}

std::optional<std::string> TExcludeLookup::chosen() const
{
    // The list is found by its object name. There is no choice when the list is empty or has no
    // current item.
    const auto* list = findChild<QListWidget*>(QStringLiteral("Names"));
    if (list == nullptr || list->currentItem() == nullptr) {
        return std::nullopt;
    }
    return list->currentItem()->text().toStdString();
}

TMachineExcludedMalware::TMachineExcludedMalware(store::TThreadsDatabaseDM& store, DialogPresenter& dialogs,
                                                 std::function<std::optional<std::string>(QWidget*)> pick,
                                                 QWidget* parent)
    : QDialog(parent), m_store(store), m_dialogs(dialogs), m_pick(std::move(pick)), m_model(review::exclusions_layout())
{
    setObjectName(QStringLiteral("TMachineExcludedMalware"));
    setWindowTitle(tr("Excluded Malware Signatures"));
    setModal(true);
    // The default picker, used when no picker is passed in.
    if (!m_pick) {
        m_pick = [this](QWidget* owner) -> std::optional<std::string> {
            std::vector<std::string> names;
            if (auto* session = m_store.session(); session != nullptr) {
                if (auto rows = dispatch::read_threat_list(*session); rows.ok()) {
                    for (const auto& row : *rows) {
                        names.push_back(row.name);
                    }
                }
            }
            // With no threat names, or no open session, no dialog opens and nothing is added.
            if (names.empty()) {
                return std::nullopt;
            }
            TExcludeLookup lookup(std::move(names), owner);
            // A cancelled lookup returns no name.
            return lookup.exec() == QDialog::Accepted ? lookup.chosen() : std::nullopt;
        };
    }
    m_grid = new ResultGridView(m_model, this);
    m_grid->setRootIsDecorated(false);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* add = new QPushButton(tr("Add New"), this);
    add->setObjectName(QStringLiteral("AddNewButton"));
    m_delete = new QPushButton(tr("Delete Item"), this);
    m_delete->setObjectName(QStringLiteral("DeleteItemButton"));
    m_clear = new QPushButton(tr("Clear All"), this);
    m_clear->setObjectName(QStringLiteral("ClearAllButton"));
    auto* close = new QPushButton(tr("Close"), this);
    connect(add, &QPushButton::clicked, this, &TMachineExcludedMalware::add_new);
    connect(m_delete, &QPushButton::clicked, this, &TMachineExcludedMalware::delete_item);
    connect(m_clear, &QPushButton::clicked, this, &TMachineExcludedMalware::clear_all);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* add_action = new QAction(tr("Add New"), this);
    connect(add_action, &QAction::triggered, this, &TMachineExcludedMalware::add_new);
    m_delete_action = new QAction(tr("Delete Item"), this);
    connect(m_delete_action, &QAction::triggered, this, &TMachineExcludedMalware::delete_item);
    m_clear_action = new QAction(tr("Clear All"), this);
    connect(m_clear_action, &QAction::triggered, this, &TMachineExcludedMalware::clear_all);
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The context menu offers the same three commands as the buttons. Add New is never disabled.
    m_grid->addActions({add_action, m_delete_action, m_clear_action});

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(window_banner(this, tr("Excluded Malware Signatures"),
                                    tr("Exclude any available malware signature from being scanned.")));
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(8, 0, 8, 0);
    inner->addWidget(m_grid, 1);
    inner->addLayout(buttons);
    layout->addLayout(inner, 1);
    resize(460, 420);
}

TMachineExcludedMalware::~TMachineExcludedMalware() = default;

void TMachineExcludedMalware::reload()
{
    m_grid->reload(m_store.session());
    // Delete and clear, as both buttons and actions, are enabled only when the grid has data rows.
    const bool any = m_model.data_rows() > 0;
    m_delete->setEnabled(any);
    m_clear->setEnabled(any);
    m_delete_action->setEnabled(any);
    m_clear_action->setEnabled(any);
}

void TMachineExcludedMalware::add_new()
{
    // The picker runs first; the session is checked only afterwards.
    const auto name = m_pick(this);
    auto* session = m_store.session();
    if (name && session != nullptr) {
        if (const auto added = store::add_exclusion(*session, *name); !added.ok()) {
            m_dialogs.message({"The exclusion could not be added:\r" + added.message() + "\r", "Exclude Threat",
                               IconKind::Error, 3, false});
        }
    }
    // Reloads even when nothing was picked or the add failed.
    reload();
}

void TMachineExcludedMalware::delete_item()
{
    // Uses the selected rows' ids; with no selection, falls back to the current row's id.
    auto ids = m_grid->selected_ids();
    if (ids.empty()) {
        const QModelIndex current = m_grid->currentIndex();
        if (auto id = m_model.row_id(current)) {
            ids.push_back(*id);
        }
    }
    // With no id there is no prompt at all; anything but Yes leaves the table unchanged.
    if (ids.empty() || m_dialogs.yes_no({"Are you sure you want to delete selected item?\r", "Delete Exclude Items",
                                         IconKind::Confirmation, 2, false}) != YesNo::Yes) {
        return;
    }
    // Deletes the chosen rows of Exclude by their ids.
    const auto outcome = review::delete_rows(*m_store.session(), store::Table::Exclude, ids);
    if (!outcome.ok()) {
        m_dialogs.message({review::change_failure_text(m_store.program_folder(), "Delete Item", outcome),
                           "Delete Exclude Items", IconKind::Error, 12, false});
    }
    reload();
}

void TMachineExcludedMalware::clear_all()
{
    if (m_dialogs.yes_no({"Are you sure you want to clear all items?\r", "Clear All Exclude Items",
                          IconKind::Confirmation, 2, false}) != YesNo::Yes) {
        return;
    }
    // Clears the whole Exclude table through the store.
    const auto outcome = review::clear_table(m_store, store::Table::Exclude);
    if (!outcome.ok()) {
        m_dialogs.message({review::change_failure_text(m_store.program_folder(), "Clear All", outcome),
                           "Clear All Exclude Items", IconKind::Error, 12, false});
    }
    // Reloading resets the enabled state; after a successful clear, delete and clear turn off.
    reload();
}

} // namespace tarvolo::app
