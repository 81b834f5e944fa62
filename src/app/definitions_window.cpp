/*
 * Edits one definition set of the store through two windows: TMachineThreadsDatabaseForm lists the
 * set in a grid, and its child editor, TMachineThreadAddModify, edits one definition at a time.
 * The list owns the rows it reads and lends the editor a pointer to them, so the editor's own
 * search can move between definitions. When the editor posts, its stored signal makes the list
 * reload and select the stored name. DefinitionSearch, in both windows, emits the typed text and
 * the Locate/Find Nearest mode on Enter, and find_definition_row resolves them.
 */
#include "app/definitions_window.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <span>
#include <string>
#include <utility>

#include "app/removal_search_window.h"
#include "app/script_editing.h"
#include "app/updates/update_windows.h"
#include "engine/path_variables.h"
#include "engine/script_lint.h"
#include "engine/script_templates.h"
#include "store/dates.h"
#include "store/definition_edits.h"
#include "store/risk_level.h"

namespace tarvolo::app {

namespace {

// Parsing format for stored date-times. with_date relies on the date being the first ten
// characters, as in yyyy-MM-dd.
constexpr const char* kDateTimeFormat = "yyyy-MM-dd HH:mm:ss";

// Converts by explicit length, so the view need not end in a null character.
QString qt(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The current time as the store's date-time text. It stamps both dates of a prepared entry and
// DateModified of an entry opened for editing.
std::string now_text()
{
    return store::iso_date_time(std::chrono::system_clock::now());
}

// Text that does not parse in kDateTimeFormat, empty text included, shows today in the picker. The
// stored text is kept apart in m_added_text and m_modified_text, so this changes only what is
// shown.
QDate date_of(const std::string& text)
{
    const QDateTime when = QDateTime::fromString(qt(text), QString::fromLatin1(kDateTimeFormat));
    return when.isValid() ? when.date() : QDate::currentDate();
}

// The stored date-time with its date part replaced by `date`.
std::string with_date(const std::string& text, const QDate& date)
{
    // Keeps everything from index 10 on (the space and the time) and replaces the first ten
    // characters, so a yyyy-MM-dd HH:mm:ss text given a new date keeps its HH:mm:ss. Text of ten
    // characters or fewer, empty included, gets midnight.
    const std::string time = text.size() > 10 ? text.substr(10) : std::string(" 00:00:00");
    return date.toString(QStringLiteral("yyyy-MM-dd")).toStdString() + time;
}

// Typing into the field shows capitals only.
void force_upper_case(QLineEdit* edit)
{
    // textEdited fires only for typing, not for setText, so the replacement below does not
    // re-enter this handler. The cursor is saved because setText moves it to the end.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int cursor = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(cursor);
        }
    });
}

QPlainTextEdit* script_editor(QWidget* parent, bool read_only = false)
{
    auto* edit = new QPlainTextEdit(parent);
    // No wrapping keeps each script line on one screen line.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setReadOnly(read_only);
    return edit;
}

QComboBox* template_box(QWidget* parent, std::span<const std::string> templates)
{
    auto* box = new QComboBox(parent);
    // The longest template would otherwise set the window's width.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(40);
    // The items keep the span's order, so an activated index maps straight back into the same
    // template list.
    for (const auto& line : templates) {
        box->addItem(qt(line));
    }
    box->setCurrentIndex(0);
    return box;
}

std::string report_text(const store::ImportReport& report)
{
    std::string text = report.summary();
    if (text.empty() && !report.status.ok()) {
        text = report.status.message();
    }
    return text;
}

} // namespace

// With nearest false, answers the first row whose ThreadName equals text exactly (case-sensitive),
// or nothing. With nearest true, answers the first row whose name is not less than text in string
// order, or the last row when all names are less. For names ALPHA, DELTA, GAMMA, text BETA gives
// row 1 and ZULU gives row 2. That mode finds the following name only when the rows are in
// ascending name order. No rows gives nothing in both modes.
std::optional<std::size_t> find_definition_row(const std::vector<store::Definition>& rows, const std::string& text,
                                               bool nearest)
{
    if (rows.empty()) {
        return std::nullopt;
    }
    if (!nearest) {
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& d) { return d.ThreadName == text; });
        return it == rows.end() ? std::nullopt : std::optional<std::size_t>(it - rows.begin());
    }
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& d) { return d.ThreadName >= text; });
    return it == rows.end() ? rows.size() - 1 : static_cast<std::size_t>(it - rows.begin());
}

// --- the search group -------------------------------------------------------------------------

DefinitionSearch::DefinitionSearch(QWidget* parent, bool stacked) : QWidget(parent)
{
    // Stacked puts the field on its own row above the two modes, for the editor's narrow right
    // column. Otherwise field and modes share one row, and the field takes the spare width.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("SearchField"));
    m_field->setMinimumWidth(160);
    force_upper_case(m_field);
    m_locate = new QRadioButton(tr("Locate"), this);
    m_nearest = new QRadioButton(tr("Find Nearest"), this);
    // Locate is the starting mode.
    m_locate->setChecked(true);
    if (stacked) {
        layout->addWidget(m_field, 0, 0, 1, 2);
        layout->addWidget(m_locate, 1, 0);
        layout->addWidget(m_nearest, 1, 1);
    } else {
        layout->addWidget(m_field, 0, 0);
        layout->addWidget(m_locate, 0, 1);
        layout->addWidget(m_nearest, 0, 2);
        layout->setColumnStretch(0, 1);
    }
    // The filter catches Return and Enter in the field before the dialog does. Without it, a
    // search would also press a default button such as the editor's OK, which posts and closes.
    m_field->installEventFilter(this);
}

bool DefinitionSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The key is consumed here, and the mode is read at the moment of the search.
            emit search(m_field->text(), nearest());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool DefinitionSearch::nearest() const
{
    return m_nearest->isChecked();
}

// Checking one button unchecks the other, since both are auto-exclusive radio buttons with the
// same parent.
void DefinitionSearch::set_nearest(bool nearest)
{
    (nearest ? m_nearest : m_locate)->setChecked(true);
}

// --- the definition window --------------------------------------------------------------------

TMachineThreadAddModify::TMachineThreadAddModify(DefinitionsEditorContext& context, store::DefinitionSet set,
                                                 QWidget* parent)
    : QDialog(parent), m_context(context), m_set(set)
{
    // Compared with the other sets, the signature-update set has its own object name, title and
    // banner, upper-case name and type, an Update Kind box, read-only date pickers and the
    // risk-level note.
    const bool update_set = set == store::DefinitionSet::SignatureUpdate;
    if (update_set) {
        setObjectName(QStringLiteral("TMachineThreadAddModifySignatureUpdate"));
        setWindowTitle(tr("Signature Update - Add/Modify/Delete"));
    } else {
        setObjectName(QStringLiteral("TMachineThreadAddModify"));
        setWindowTitle(tr("Add / Modify - Definition Info"));
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        update_set
            ? window_banner(this, tr("Signature Updates for Tarvolo"), tr("Add/Modify/Delete of malware signatures."))
            : window_banner(this, tr("Add/Edit Definition Info"), tr("Add or edit definition info in database")));
    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;

    auto* main_box = new QGroupBox(tr("Main database"), this);
    auto* main_form = new QFormLayout(main_box);
    m_name = new QLineEdit(main_box);
    m_name->setObjectName(QStringLiteral("DefinitionName"));
    m_type = new QComboBox(main_box);
    // The box is editable, so a type not in kThreatTypeNames can still be typed and stored.
    m_type->setEditable(true);
    for (const auto name : store::kThreatTypeNames) {
        m_type->addItem(qt(name));
    }
    main_form->addRow(tr("Definition Name"), m_name);
    main_form->addRow(tr("Type Name"), m_type);
    if (update_set) {
        force_upper_case(m_name);
        force_upper_case(m_type->lineEdit());
        // Created only for the update set. Elsewhere m_kind stays nullptr, which show_definition
        // and edited test for.
        m_kind = new QComboBox(main_box);
        for (const auto kind : store::kUpdateKinds) {
            m_kind->addItem(qt(kind));
        }
        main_form->addRow(tr("Update Kind"), m_kind);
    }
    m_added = new QDateEdit(main_box);
    m_modified = new QDateEdit(main_box);
    for (QDateEdit* picker : {m_added, m_modified}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // The set's dates are the set editor's; its pickers only show them.
        picker->setReadOnly(update_set);
    }
    main_form->addRow(tr("Added"), m_added);
    main_form->addRow(tr("Modified"), m_modified);
    // Only outside the update set does a date the user picks rewrite the stored text, with
    // with_date keeping its time part.
    if (!update_set) {
        connect(m_added, &QDateEdit::userDateChanged, this,
                [this](const QDate& date) { m_added_text = with_date(m_added_text, date); });
        connect(m_modified, &QDateEdit::userDateChanged, this,
                [this](const QDate& date) { m_modified_text = with_date(m_modified_text, date); });
    }
    left->addWidget(main_box);

    // Both rows of a definition carry one name and type: the linked row shows the main row's.
    auto* linked_box = new QGroupBox(tr("Linked database"), this);
    auto* linked_form = new QFormLayout(linked_box);
    m_linked_name = new QLineEdit(linked_box);
    m_linked_type = new QLineEdit(linked_box);
    m_linked_name->setReadOnly(true);
    m_linked_type->setReadOnly(true);
    // textChanged also fires for setText, so the linked fields follow loaded entries as well as
    // typing.
    connect(m_name, &QLineEdit::textChanged, m_linked_name, &QLineEdit::setText);
    connect(m_type, &QComboBox::currentTextChanged, m_linked_type, &QLineEdit::setText);
    linked_form->addRow(tr("Definition Name"), m_linked_name);
    linked_form->addRow(tr("Type Name"), m_linked_type);
    m_exists = script_editor(linked_box);
    m_exists->setObjectName(QStringLiteral("ExistsList"));
    m_detection_templates = template_box(linked_box, engine::detection_templates());
    // activated fires only when the user picks an item. The index is checked against the template
    // list again before the template is appended to ExistsList.
    connect(m_detection_templates, &QComboBox::activated, this, [this](int index) {
        const auto templates = engine::detection_templates();
        if (index >= 0 && static_cast<std::size_t>(index) < templates.size()) {
            append_template(*m_exists, templates[static_cast<std::size_t>(index)]);
        }
    });
    linked_form->addRow(tr("ExistsList"), m_detection_templates);
    linked_form->addRow(m_exists);
    left->addWidget(linked_box, 1);

    m_pages = new QTabWidget(this);
    auto* removal_page = new QWidget(m_pages);
    auto* removal_layout = new QVBoxLayout(removal_page);
    m_action = script_editor(removal_page);
    m_action->setObjectName(QStringLiteral("ActionList"));
    m_removal_templates = template_box(removal_page, engine::definition_removal_templates());
    // The removal templates feed ActionList in the same way.
    connect(m_removal_templates, &QComboBox::activated, this, [this](int index) {
        const auto templates = engine::definition_removal_templates();
        if (index >= 0 && static_cast<std::size_t>(index) < templates.size()) {
            append_template(*m_action, templates[static_cast<std::size_t>(index)]);
        }
    });
    removal_layout->addWidget(m_removal_templates);
    removal_layout->addWidget(m_action, 1);
    // Removal Info is tab 0, the page show_definition returns to.
    m_pages->addTab(removal_page, tr("&Removal Info"));
    m_hkcu = script_editor(m_pages);
    m_hklm = script_editor(m_pages);
    m_description = new QPlainTextEdit(m_pages);
    m_pages->addTab(m_hkcu, tr("Registry Info - &HKCU"));
    m_pages->addTab(m_hklm, tr("Registry Info - HKL&M"));
    m_pages->addTab(m_description, tr("&Malware Descriptions"));
    auto* risk_page = new QWidget(m_pages);
    auto* risk_layout = new QVBoxLayout(risk_page);
    m_risk = new QComboBox(risk_page);
    // Levels 1 to 5 sit at indexes 0 to 4. Index -1 means no level is chosen, and edited then
    // keeps the stored level.
    m_risk->addItems(
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")});
    if (update_set) {
        risk_layout->addWidget(new QLabel(tr("Now you can assign risk level to any malware signature.\nRisk level "
                                             "tells the end user how dangerous the malware\nitem is and the effectivy "
                                             "it can harm the user computer."),
                                          risk_page));
    }
    risk_layout->addWidget(m_risk);
    risk_layout->addStretch(1);
    m_pages->addTab(risk_page, tr("Risk Level"));
    left->addWidget(m_pages, 1);
    body->addLayout(left, 3);

    auto* right = new QVBoxLayout;
    auto* search_box = new QGroupBox(tr("Search"), this);
    auto* search_layout = new QVBoxLayout(search_box);
    m_search = new DefinitionSearch(search_box, true);
    search_layout->addWidget(m_search);
    // The editor's search goes to its own go_to, which may post the current entry before moving.
    connect(m_search, &DefinitionSearch::search, this, &TMachineThreadAddModify::go_to);
    right->addWidget(search_box);
    right->addWidget(new QLabel(tr("Variables:"), this));
    auto* variables = new QListWidget(this);
    for (const auto name : engine::script_variable_names()) {
        variables->addItem(qt(name));
    }
    right->addWidget(variables, 1);
    auto* sql = new QPushButton(tr("Execute SQL Query"), this);
    // The button only re-emits as search_removal_info; the list window connects that signal to its
    // removal search.
    connect(sql, &QPushButton::clicked, this, &TMachineThreadAddModify::search_removal_info);
    right->addWidget(sql);
    body->addLayout(right, 1);
    layout->addLayout(body, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_post = new QPushButton(tr("&Post"), this);
    m_post->setObjectName(QStringLiteral("PostButton"));
    connect(m_post, &QPushButton::clicked, this, &TMachineThreadAddModify::post);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    // OK closes only after a successful post, so a refused post keeps the window open with the
    // edits. Post alone stores and leaves the window open.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (post()) {
            accept();
        }
    });
    auto* cancel = new QPushButton(tr("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_post);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(880, 640);
}

// Fills every field from d. The raw date texts are assigned before the pickers are set, so any
// date handler that fires works on this entry's text. A risk level that is_risk_level rejects, or
// a kind not in the list, leaves its box with no selection.
void TMachineThreadAddModify::show_definition(const store::Definition& d)
{
    m_name->setText(qt(d.ThreadName));
    m_type->setCurrentText(qt(d.TypeName));
    m_linked_name->setText(qt(d.ThreadName));
    m_linked_type->setText(qt(d.TypeName));
    m_added_text = d.DateAdded;
    m_modified_text = d.DateModified;
    m_added->setDate(date_of(d.DateAdded));
    m_modified->setDate(date_of(d.DateModified));
    m_exists->setPlainText(shown_script(d.ExistsList));
    m_action->setPlainText(shown_script(d.ActionList));
    m_hkcu->setPlainText(shown_script(d.RegistryListHKCU));
    m_hklm->setPlainText(shown_script(d.RegistryListHKLM));
    m_description->setPlainText(qt(d.MalwareDescriptions));
    m_risk->setCurrentIndex(store::is_risk_level(d.RiskLevel) ? m_risk->findText(qt(d.RiskLevel)) : -1);
    if (m_kind != nullptr) {
        m_kind->setCurrentIndex(m_kind->findText(qt(d.UpdateKind)));
    }
    // Every load returns to the Removal Info tab and the name field.
    m_pages->setCurrentIndex(0);
    m_name->setFocus();
}

void TMachineThreadAddModify::begin_add(const store::Definition& prepared)
{
    // With no original, post adds. The cleared stored name means nothing has been stored yet,
    // which the list reads back after the window closes.
    m_original.reset();
    m_stored_name.clear();
    show_definition(prepared);
}

void TMachineThreadAddModify::begin_modify(const store::Definition& definition)
{
    // The original is the baseline for go_to's change test and for the risk fallback in edited.
    // The stored name is the name post passes to modify_definition, so renaming here changes the
    // row stored under the old name.
    m_original = definition;
    m_stored_name = definition.ThreadName;
    show_definition(definition);
}

// Builds a definition from the fields. The dates come from the kept texts, not the pickers, and
// UpdateKind stays empty when there is no kind box.
store::Definition TMachineThreadAddModify::edited() const
{
    store::Definition d;
    d.ThreadName = m_name->text().toStdString();
    d.TypeName = m_type->currentText().toStdString();
    // A level that is none of "1" to "5" stays as stored until one is chosen.
    d.RiskLevel = m_risk->currentIndex() >= 0 ? m_risk->currentText().toStdString()
                                              : (m_original ? m_original->RiskLevel : std::string());
    d.ExistsList = stored_script(m_exists->toPlainText());
    d.ActionList = stored_script(m_action->toPlainText());
    d.RegistryListHKCU = stored_script(m_hkcu->toPlainText());
    d.RegistryListHKLM = stored_script(m_hklm->toPlainText());
    d.MalwareDescriptions = m_description->toPlainText().toStdString();
    d.DateAdded = m_added_text;
    d.DateModified = m_modified_text;
    if (m_kind != nullptr) {
        d.UpdateKind = m_kind->currentText().toStdString();
    }
    return d;
}

bool TMachineThreadAddModify::post()
{
    // Caption of the error messages, chosen by set.
    const std::string caption = m_set == store::DefinitionSet::SignatureUpdate ? "Signature Update" : "Definition Info";
    store::Session* session = m_context.store.session();
    if (session == nullptr) {
        m_context.dialogs.message({"The database is not open.\r", caption, IconKind::Error, 2, false});
        return false;
    }
    const store::Definition d = edited();
    // Checks run in order: an open session, then a non-empty name, then the store's own check
    // through definition_checker.
    if (d.ThreadName.empty()) {
        m_context.dialogs.message({"Empty name not allowed.\r", "Empty Name", IconKind::Warning, 2, false});
        return false;
    }
    // Whether an original is held decides between modify and add.
    const store::ImportReport report =
        m_original ? store::modify_definition(*session, m_set, m_stored_name, d, engine::definition_checker())
                   : store::add_definition(*session, m_set, d, engine::definition_checker());
    if (!report.ok()) {
        m_context.dialogs.message(
            {report_text(report) + "\r\rNothing was stored.\r", caption, IconKind::Error, 6, false});
        return false;
    }
    // After success, the posted entry becomes the original and its name the stored name, so a
    // second post modifies it instead of adding it again. stored lets the list reload and select
    // it.
    m_original = d;
    m_stored_name = d.ThreadName;
    emit stored(qt(d.ThreadName));
    return true;
}

void TMachineThreadAddModify::go_to(const QString& text, bool nearest)
{
    // Does nothing until set_rows has lent the list's rows.
    if (m_rows == nullptr) {
        return;
    }
    // Moving to another definition stores what was changed here first, as a row change does.
    const bool changed = m_original ? edited() != *m_original : !m_name->text().isEmpty();
    // In edit mode, any difference from the original counts as a change; in add mode, any typed
    // name does. post emits stored synchronously and the list reloads in that slot, so the lookup
    // below already sees the entry just stored. A refused post keeps the current entry.
    if (changed && !post()) {
        return;
    }
    // No match leaves the current entry shown, even after a post.
    const auto row = find_definition_row(*m_rows, text.toStdString(), nearest);
    if (row) {
        begin_modify((*m_rows)[*row]);
    }
}

void TMachineThreadAddModify::showEvent(QShowEvent* event)
{
    // Filled on each showing while empty. In edit mode, this placeholder already differs from an
    // original without a description, so go_to counts it as a change and posts it.
    if (m_description->toPlainText().isEmpty()) {
        m_description->setPlainText(tr("Description pending"));
    }
    QDialog::showEvent(event);
}

// --- the definitions window -------------------------------------------------------------------

TMachineThreadsDatabaseForm::TMachineThreadsDatabaseForm(DefinitionsEditorContext context, store::DefinitionSet set,
                                                         QWidget* parent)
    : QDialog(parent), m_context(std::move(context)), m_set(set)
{
    const bool update_set = for_update_set();
    if (update_set) {
        setObjectName(QStringLiteral("TMachineThreadsDatabaseFormSignatureUpdate"));
        setWindowTitle(tr("Malware Definitions Database - Signature Update"));
        // The update set uses its own editor type, and both editors are children of this window.
        // set_rows lends m_rows by pointer, which stays valid for the window's life because m_rows
        // is a member.
        m_editor = new TMachineThreadAddModifySignatureUpdate(m_context, this);
    } else {
        setObjectName(QStringLiteral("TMachineThreadsDatabaseForm"));
        m_editor = new TMachineThreadAddModify(m_context, set, this);
    }
    m_editor->set_rows(&m_rows);
    // Reloading with the stored name selects the entry the editor just stored.
    connect(m_editor, &TMachineThreadAddModify::stored, this,
            [this](const QString& name) { reload(name.toStdString()); });
    connect(m_editor, &TMachineThreadAddModify::search_removal_info, this,
            &TMachineThreadsDatabaseForm::open_removal_search);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(update_set ? window_banner(this, tr("Definition Database of Signature Update"),
                                                 tr("Malware definition database for signature update "
                                                    "(add/modify/delete)"))
                                 : window_banner(this, tr("Definition Database"), tr("Malware definition database")));

    auto* available = new QGroupBox(tr("Definition Available"), this);
    auto* available_layout = new QHBoxLayout(available);
    m_search = new DefinitionSearch(available, false);
    connect(m_search, &DefinitionSearch::search, this, &TMachineThreadsDatabaseForm::go_to);
    available_layout->addWidget(m_search, 2);
    m_count = new QLabel(tr("Count: 0"), available);
    m_count->setObjectName(QStringLiteral("CountLabel"));
    available_layout->addWidget(m_count);
    available_layout->addWidget(new QLabel(tr("Risk Level:"), available));
    m_risk = new QProgressBar(available);
    // The bar shows the level as a number from 0 to 5. It is set by a cell click and by a search.
    m_risk->setRange(0, 5);
    m_risk->setValue(0);
    m_risk->setFormat(QStringLiteral("%v"));
    m_risk->setMaximumWidth(140);
    available_layout->addWidget(m_risk);
    layout->addWidget(available);

    // The update set inserts UpdateKind as column 2, which moves RiskLevel to column 3. reload's
    // level_column follows the same rule.
    QStringList headers = {tr("Thread"), tr("Type")};
    if (update_set) {
        headers << QStringLiteral("UpdateKind");
    }
    headers << QStringLiteral("RiskLevel");
    m_grid = new QTableWidget(0, static_cast<int>(headers.size()), this);
    m_grid->setObjectName(QStringLiteral("DefinitionsGrid"));
    m_grid->setHorizontalHeaderLabels(headers);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Grid row i shows m_rows[i], since reload fills both in one order. Only levels that
    // is_risk_level accepts are parsed; others leave the bar as it was.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int) {
        const std::string& level = m_rows[static_cast<std::size_t>(row)].RiskLevel;
        if (store::is_risk_level(level)) {
            m_risk->setValue(std::stoi(level));
        }
    });
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] { modify_definition(); });
    // currentCellChanged refreshes the pages below. reload blocks it while rebuilding and calls
    // show_current itself.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] { show_current(); });

    // The navigator of the definitions: each button moves or acts, then the title is recounted.
    auto* navigator = new QHBoxLayout;
    // Captured by reference, so it is usable only inside this constructor. Each button runs its
    // action and then recounts the title, and needsRow marks it for update_states.
    auto nav = [&](const QString& text, const QString& tip, std::function<void()> act, bool needs_row) {
        auto* button = new QToolButton(this);
        button->setText(text);
        button->setToolTip(tip);
        connect(button, &QToolButton::clicked, this, [this, act = std::move(act)] {
            act();
            update_title();
        });
        navigator->addWidget(button);
        button->setProperty("needsRow", needs_row);
        return button;
    };
    // Clamps into the grid, so Prior on the first row and Next on the last stay put: with 5 rows
    // and row 4 current, Next asks for 5 and lands on 4. An empty grid ignores the move.
    auto move_to = [this](int row) {
        if (m_grid->rowCount() > 0) {
            m_grid->setCurrentCell(std::clamp(row, 0, m_grid->rowCount() - 1), 0);
        }
    };
    nav(
        QStringLiteral("|<"), tr("First"), [move_to] { move_to(0); }, true);
    nav(
        QStringLiteral("<"), tr("Prior"), [this, move_to] { move_to(m_grid->currentRow() - 1); }, true);
    nav(
        QStringLiteral(">"), tr("Next"), [this, move_to] { move_to(m_grid->currentRow() + 1); }, true);
    nav(
        QStringLiteral(">|"), tr("Last"), [this, move_to] { move_to(m_grid->rowCount() - 1); }, true);
    nav(
        QStringLiteral("+"), tr("Insert"), [this] { add_definition(); }, false);
    nav(
        QStringLiteral("-"), tr("Delete"), [this] { delete_selected(); }, true);
    nav(
        QStringLiteral("^"), tr("Edit"), [this] { modify_definition(); }, true);
    nav(
        QStringLiteral("\u21bb"), tr("Refresh"), [this] { reload(); }, false);
    navigator->addStretch(1);

    auto* middle = new QHBoxLayout;
    auto* grid_column = new QVBoxLayout;
    grid_column->addLayout(navigator);
    grid_column->addWidget(m_grid, 1);
    middle->addLayout(grid_column, 1);

    auto* commands = new QVBoxLayout;
    // Marks the command buttons in the same way as the navigator's.
    auto command = [&](const QString& text, void (TMachineThreadsDatabaseForm::*act)(), bool needs_row) {
        auto* button = new QPushButton(text, this);
        connect(button, &QPushButton::clicked, this, act);
        commands->addWidget(button);
        button->setProperty("needsRow", needs_row);
        return button;
    };
    command(tr("&Add Definition"), &TMachineThreadsDatabaseForm::add_definition, false);
    // Outside the update set, Modify needs a row. In the update set it stays enabled, and
    // modify_definition reports the empty table itself.
    command(tr("&Modify Definition"), &TMachineThreadsDatabaseForm::modify_definition, !update_set);
    command(tr("&Delete Definition"), &TMachineThreadsDatabaseForm::delete_selected, true);
    commands->addSpacing(12);
    command(tr("Assign Random Risk Level To All Data"), &TMachineThreadsDatabaseForm::assign_random_to_all, true);
    command(tr("Assign Random Risk Level To Selected Data"), &TMachineThreadsDatabaseForm::assign_random_to_selected,
            true);
    commands->addSpacing(12);
    command(tr("Execute SQL Query"), &TMachineThreadsDatabaseForm::open_removal_search, false);
    // Empty Table exists only for the update set.
    if (update_set) {
        command(tr("&Empty Table"), &TMachineThreadsDatabaseForm::empty_table, false);
    }
    commands->addStretch(1);
    auto* close = new QPushButton(tr("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    commands->addWidget(close);
    middle->addLayout(commands);
    layout->addLayout(middle, 3);

    m_pages = new QTabWidget(this);
    m_removal = new QTableWidget(0, 4, m_pages);
    m_removal->setObjectName(QStringLiteral("RemovalInfoGrid"));
    m_removal->setHorizontalHeaderLabels(
        {tr("Thread"), tr("Type"), QStringLiteral("ExistsList"), QStringLiteral("ActionList")});
    m_removal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_removal->verticalHeader()->setVisible(false);
    m_removal->horizontalHeader()->setStretchLastSection(true);
    m_removal->setWordWrap(false);
    m_hkcu = script_editor(m_pages, true);
    m_hklm = script_editor(m_pages, true);
    m_description = new QPlainTextEdit(m_pages);
    m_description->setReadOnly(true);
    m_pages->addTab(m_removal, tr("Removal Info"));
    m_pages->addTab(m_hkcu, tr("Registry Info - HKCU"));
    m_pages->addTab(m_hklm, tr("Registry Info - HKLM"));
    m_pages->addTab(m_description, tr("Descriptions"));
    layout->addWidget(m_pages, 2);
    // Collects the marked buttons after all of them are built and before the first reload, which
    // calls update_states. They count as direct children because adding them to a layout set on
    // this window reparents them to it.
    for (QAbstractButton* button : findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->property("needsRow").toBool()) {
            m_row_buttons.push_back(button);
        }
    }
    resize(900, 680);
    // The grid is filled at construction, and again on each showing.
    reload();
}

TMachineThreadsDatabaseForm::~TMachineThreadsDatabaseForm() = default;

int TMachineThreadsDatabaseForm::run_modal(QDialog& window)
{
    // When set, the context hook replaces exec so tests can answer the window.
    return m_context.run_modal ? m_context.run_modal(window) : window.exec();
}

// Cancel gives nothing; OK with an empty field gives an empty string.
std::optional<QString> TMachineThreadsDatabaseForm::ask_text(const QString& caption, const QString& prompt)
{
    if (m_context.ask_text) {
        return m_context.ask_text(this, caption, prompt);
    }
    bool ok = false;
    const QString text = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, {}, &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

void TMachineThreadsDatabaseForm::say(const std::string& text, const std::string& caption)
{
    // Messages shown here use the error icon.
    m_context.dialogs.message({text + "\r", caption, IconKind::Error, 3, false});
}

void TMachineThreadsDatabaseForm::reload(const std::string& select)
{
    // The row to reselect is select, or the current row's name when select is empty. On a failed
    // read, the message is shown and the rows read before the failure stay. Without a session, the
    // list is empty.
    std::string keep = select;
    if (keep.empty()) {
        if (const auto row = current_row()) {
            keep = m_rows[*row].ThreadName;
        }
    }
    m_rows.clear();
    if (store::Session* session = m_context.store.session()) {
        const auto status = store::for_each_definition(*session, m_set, {}, [this](const store::Definition& d) {
            m_rows.push_back(d);
            return true;
        });
        if (!status.ok()) {
            say(status.message(), "Definition Database");
        }
    }
    // Blocks currentCellChanged during the rebuild, while the grid and m_rows disagree;
    // show_current is called once at the end instead.
    const QSignalBlocker quiet(m_grid);
    m_grid->clearContents();
    m_grid->setRowCount(static_cast<int>(m_rows.size()));
    const int level_column = for_update_set() ? 3 : 2;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const auto& d = m_rows[i];
        const int row = static_cast<int>(i);
        m_grid->setItem(row, 0, new QTableWidgetItem(qt(d.ThreadName)));
        m_grid->setItem(row, 1, new QTableWidgetItem(qt(d.TypeName)));
        if (for_update_set()) {
            m_grid->setItem(row, 2, new QTableWidgetItem(qt(d.UpdateKind)));
        }
        m_grid->setItem(row, level_column, new QTableWidgetItem(qt(d.RiskLevel)));
    }
    // Reselection uses the nearest match, so after a deletion the next name is selected. With
    // nothing to keep, the first row is selected, and with no rows, none is.
    int current = m_rows.empty() ? -1 : 0;
    if (!keep.empty()) {
        if (const auto found = find_definition_row(m_rows, keep, true)) {
            current = static_cast<int>(*found);
        }
    }
    if (current >= 0) {
        m_grid->setCurrentCell(current, 0);
    }
    show_current();
    update_title();
    update_states();
}

std::optional<std::size_t> TMachineThreadsDatabaseForm::current_row() const
{
    // Answers nothing when there is no current row (-1) or the row lies beyond m_rows.
    const int row = m_grid->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(row);
}

void TMachineThreadsDatabaseForm::show_current()
{
    const auto row = current_row();
    // One summary row is shown for the current definition, and none without one.
    m_removal->setRowCount(row ? 1 : 0);
    if (!row) {
        m_hkcu->clear();
        m_hklm->clear();
        m_description->clear();
        return;
    }
    const store::Definition& d = m_rows[*row];
    int column = 0;
    // Newlines become two spaces, so each script fits one cell line.
    for (const std::string* text : {&d.ThreadName, &d.TypeName, &d.ExistsList, &d.ActionList}) {
        m_removal->setItem(0, column++,
                           new QTableWidgetItem(shown_script(*text).replace(QLatin1Char('\n'), QStringLiteral("  "))));
    }
    m_hkcu->setPlainText(shown_script(d.RegistryListHKCU));
    m_hklm->setPlainText(shown_script(d.RegistryListHKLM));
    m_description->setPlainText(qt(d.MalwareDescriptions));
}

void TMachineThreadsDatabaseForm::update_title()
{
    // The update set keeps its fixed title.
    if (!for_update_set()) {
        setWindowTitle(QString::number(m_rows.size()) + tr(" Threads in Database"));
    }
}

void TMachineThreadsDatabaseForm::update_states()
{
    for (QAbstractButton* button : m_row_buttons) {
        // The needsRow buttons are enabled exactly when there are rows.
        button->setEnabled(!m_rows.empty());
    }
}

void TMachineThreadsDatabaseForm::showEvent(QShowEvent* event)
{
    // Rereads on each showing, to pick up changes made while the window was hidden.
    reload();
    QDialog::showEvent(event);
}

std::vector<std::string> TMachineThreadsDatabaseForm::selected_names() const
{
    std::vector<std::string> names;
    // Row selection makes any selection whole rows, so selectedRows lists them. Without a
    // selection the current row is used, and with neither the list is empty.
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows()) {
        names.push_back(m_rows[static_cast<std::size_t>(index.row())].ThreadName);
    }
    if (names.empty()) {
        if (const auto row = current_row()) {
            names.push_back(m_rows[*row].ThreadName);
        }
    }
    return names;
}

void TMachineThreadsDatabaseForm::add_definition()
{
    store::Definition prepared;
    // A new entry starts with both dates at now.
    prepared.DateAdded = now_text();
    prepared.DateModified = prepared.DateAdded;
    if (for_update_set()) {
        // In the update set, the name is asked for first and upper-cased. Cancel and an empty
        // answer both end with the empty-name warning.
        const auto answer = ask_text(tr("Malware Name"), tr("Specify Malware Name"));
        if (!answer || answer->isEmpty()) {
            m_context.dialogs.message({"Empty name not allowed.\r", "Empty Name", IconKind::Warning, 2, false});
            return;
        }
        const std::string name = answer->toUpper().toStdString();
        store::Session* session = m_context.store.session();
        // Without a session, nothing opens.
        if (session == nullptr) {
            return;
        }
        // A name already in the built-in set is offered as a modification. After a yes, its name,
        // type and risk level are copied and the kind is Modify. A new name starts at level 1 with
        // kind Add.
        const auto built_in = store::find_definition(*session, store::DefinitionSet::BuiltIn, name);
        if (built_in.ok()) {
            if (m_context.dialogs.yes_no({"Malware name exists in main database\rIf you want to continue please make "
                                          "sure\ryou assign new UpdateKind action.\r\rContinue with this Malware name?",
                                          "Malware Exists", IconKind::Confirmation, 5, false}) != YesNo::Yes) {
                return;
            }
            prepared.ThreadName = built_in->ThreadName;
            prepared.TypeName = built_in->TypeName;
            prepared.RiskLevel = built_in->RiskLevel;
            prepared.UpdateKind = "Modify";
        } else {
            prepared.ThreadName = name;
            prepared.RiskLevel = "1";
            prepared.UpdateKind = "Add";
        }
    }
    // The editor runs modally. stored_name is empty unless a post succeeded, and reload then keeps
    // the current row.
    m_editor->begin_add(prepared);
    run_modal(*m_editor);
    reload(m_editor->stored_name());
}

void TMachineThreadsDatabaseForm::modify_definition()
{
    const auto row = current_row();
    if (!row) {
        // Only the update set warns; elsewhere the button is disabled when there are no rows.
        if (for_update_set()) {
            m_context.dialogs.message(
                {"Table is empty, failed to modify selected item.\r", "Table Empty", IconKind::Warning, 2, false});
        }
        return;
    }
    // The copy gets DateModified set to now before the editor opens, so the editor's baseline
    // already carries the new date.
    store::Definition d = m_rows[*row];
    d.DateModified = now_text();
    m_editor->begin_modify(d);
    run_modal(*m_editor);
    reload(m_editor->stored_name());
}

void TMachineThreadsDatabaseForm::delete_selected()
{
    // No names means no prompt. After the delete, reload reselects by nearest match to the removed
    // name.
    const auto names = selected_names();
    if (names.empty() || m_context.dialogs.yes_no({"Continue delete selected item?\r", "Delete Selected Item",
                                                   IconKind::Confirmation, 2, false}) != YesNo::Yes) {
        return;
    }
    if (store::Session* session = m_context.store.session()) {
        if (const auto gone = store::delete_definitions(*session, m_set, names); !gone.ok()) {
            // On a failed delete, the message reports that nothing was deleted.
            say(gone.status().message() + "\rNothing was deleted.", "Delete Selected Item");
        }
    }
    reload();
}

void TMachineThreadsDatabaseForm::count_changed(std::size_t count)
{
    // Shows how many definitions the last random assignment changed.
    m_count->setText(tr("Count: ") + QString::number(count));
}

void TMachineThreadsDatabaseForm::assign_random_to_all()
{
    // With no rows there is no prompt.
    if (m_rows.empty()) {
        return;
    }
    // Every stored level is replaced: ask first.
    if (m_context.dialogs.yes_no({"Every one of the " + std::to_string(m_rows.size()) +
                                      " definitions gets a new random risk level;\rthe levels they have now are "
                                      "lost.\r\rAssign random risk levels to all definitions?",
                                  "Random Risk Level", IconKind::Confirmation, 5, false}) != YesNo::Yes) {
        return;
    }
    store::Session* session = m_context.store.session();
    if (session == nullptr) {
        return;
    }
    const auto changed =
        store::assign_random_risk_levels(*session, m_set, {}, [this] { return m_context.store.GetRandomRiskLevel(); });
    // The empty name list and the lambda over GetRandomRiskLevel go to assign_random_risk_levels.
    // On failure, the list is not reloaded.
    if (!changed.ok()) {
        say(changed.status().message() + "\rNo level was changed.", "Random Risk Level");
        return;
    }
    count_changed(*changed);
    reload();
}

void TMachineThreadsDatabaseForm::assign_random_to_selected()
{
    // Unlike the all-rows action, this one asks for no confirmation. No names or no session does
    // nothing.
    const auto names = selected_names();
    store::Session* session = m_context.store.session();
    if (names.empty() || session == nullptr) {
        return;
    }
    const auto changed = store::assign_random_risk_levels(*session, m_set, names,
                                                          [this] { return m_context.store.GetRandomRiskLevel(); });
    if (!changed.ok()) {
        say(changed.status().message() + "\rNo level was changed.", "Random Risk Level");
        return;
    }
    count_changed(*changed);
    reload();
}

void TMachineThreadsDatabaseForm::empty_table()
{
    // Reachable only from the update set's Empty Table button. The list reloads whether or not the
    // store call fails.
    if (m_context.dialogs.yes_no({"Are you sure you want to empty table?\r", "Empty Table", IconKind::Confirmation, 2,
                                  false}) != YesNo::Yes) {
        return;
    }
    if (store::Session* session = m_context.store.session()) {
        if (const auto status = store::empty_definition_set(*session, m_set); !status.ok()) {
            say(status.message(), "Empty Table");
        }
    }
    reload();
}

void TMachineThreadsDatabaseForm::go_to(const QString& text, bool nearest)
{
    // No match does nothing. Otherwise the found row becomes the only selection and is scrolled
    // into view, and its level sets the risk bar when it parses.
    const auto row = find_definition_row(m_rows, text.toStdString(), nearest);
    if (!row) {
        return;
    }
    m_grid->clearSelection();
    m_grid->setCurrentCell(static_cast<int>(*row), 0);
    m_grid->scrollToItem(m_grid->item(static_cast<int>(*row), 0));
    if (store::is_risk_level(m_rows[*row].RiskLevel)) {
        m_risk->setValue(std::stoi(m_rows[*row].RiskLevel));
    }
}

void TMachineThreadsDatabaseForm::open_removal_search()
{
    // Created once, as a child of this window, and reused on later opens.
    if (m_removal_search == nullptr) {
        m_removal_search = new TMachineRunSQLQuery(m_context.store, this);
    }
    run_modal(*m_removal_search);
}

} // namespace tarvolo::app
