/*
 * Manages custom signature definitions with a window that lists them, eight entry forms (one per
 * engine::CustomForm) and one actions window shared by all forms for the removal script and
 * description. Adding starts from a menu item: the chosen form is primed by begin_add and run
 * modally, then store_entry checks the fields, picks the engine kind from form and root key,
 * composes the existence line and enters it through the store. Editing picks the form from the
 * stored Action and replaces the entry at its row position. After every form run, delete or clear,
 * the window rereads the whole table, so rows, grid and positions keep one order.
 */
#include "app/custom_signatures_window.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "app/script_editing.h"
#include "app/variables_window.h"
#include "engine/path_variables.h"
#include "engine/script_lint.h"
#include "engine/script_templates.h"
#include "store/custom_signatures.h"
#include "store/definition_entry.h"

namespace tarvolo::app {

namespace {

// Decodes engine and store text as UTF-8 for display.
QString qt(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Encodes edited text as UTF-8 for the store and engine.
std::string text_of(const QString& text)
{
    return text.toStdString();
}

// The per-form texts; examples[i] is shown beside the form's field slot i and may be empty.
struct FormInfo
{
    engine::CustomForm form;
    const char* object_name;
    const char* title;
    const char* menu_item;
    QStringList examples[3];
};

const std::array<FormInfo, 8>& form_infos()
{
    using engine::CustomForm;
    static const QStringList files = {"%root%\\Notepad.exe", "%win%\\Notepad.exe", "%winsys%\\Notepad.exe",
                                      "%programfiles%\\Adobe\\Acrobat 7.0\\Reader\\AcroRd32.exe",
                                      "%startupcurr%\\Program.exe"};
    static const QStringList keys = {"\\SOFTWARE\\Adobe\\Adobe Acrobat\\7.0", "\\SOFTWARE\\Symantec"};
    static const QStringList values = {"Serial", "License", "Registration"};
    // Indexed by the form's numeric value through info_of and form_of, so the entries must stay in
    // the enum's order; add_form_items lists them in this order too.
    static const std::array<FormInfo, 8> infos = {{
        {CustomForm::FileExist, "TMachineCustomDatabaseAddFileExist", "File Exist", "File Exists", {files, {}, {}}},
        {CustomForm::FileVersionExist,
         "TMachineCustomDatabaseAddFileVersionExist",
         "File Version Exist",
         "File Version Exists",
         {files, {"5.1.2600.2180"}, {}}},
        {CustomForm::FileMD5Exist,
         "TMachineCustomDatabaseAddFileMD5Exist",
         "File MD5 Exist",
         "File MD5 Exists",
         {files, {"388B8FBC36A8558587AFC90FB23A3B99"}, {}}},
        {CustomForm::DirectoryExist,
         "TMachineCustomDatabaseAddDirectoryExist",
         "Directory Exist",
         "Directory Exists",
         {{"%root%\\Folder", "%programfiles%\\Adobe\\Acrobat 7.0", "%win%\\Folder"}, {}, {}}},
        {CustomForm::RegistryKeyExist,
         "TMachineCustomDatabaseAddRegistryKeyExist",
         "Registry Key Exist",
         "Registry Key Exists",
         {keys, {}, {}}},
        {CustomForm::RegistryValueExist,
         "TMachineCustomDatabaseAddRegistryValueExist",
         "Registry Value Exist",
         "Registry Value Exists",
         {keys, values, {}}},
        {CustomForm::RegistryValueDataExist,
         "TMachineCustomDatabaseAddRegistryValuDataExist",
         "Registry Value/Data Exist",
         "Registry Value/Data Exists",
         {keys, values, {"*Serial*", "*License*", "*Loca*"}}},
        {CustomForm::AppInUninstall,
         "TMachineCustomDatabaseAddAppInUninstallExist",
         "Application in Add/Remove",
         "Application Installed in Add/Remove",
         {{"WinZip", "Adobe Photoshop 7.0"}, {"7.0", "2.0.32.60"}, {}}},
    }};
    return infos;
}

const FormInfo& info_of(engine::CustomForm form)
{
    return form_infos()[static_cast<std::size_t>(form)];
}

bool is_registry_form(engine::CustomForm form)
{
    // Registry forms get a root key list; file and directory forms get a Variables button instead.
    return form == engine::CustomForm::RegistryKeyExist || form == engine::CustomForm::RegistryValueExist ||
           form == engine::CustomForm::RegistryValueDataExist;
}

bool is_file_form(engine::CustomForm form)
{
    return form == engine::CustomForm::FileExist || form == engine::CustomForm::FileVersionExist ||
           form == engine::CustomForm::FileMD5Exist || form == engine::CustomForm::DirectoryExist;
}

// The roots every registry form offers; begin_add resets the box to the first of them.
constexpr std::array<engine::RegistryRoot, 4> kRoots = {engine::RegistryRoot::CurrentUser,
                                                        engine::RegistryRoot::LocalMachine,
                                                        engine::RegistryRoot::ClassesRoot, engine::RegistryRoot::Users};
constexpr const char* kCurrentConfig = "HKEY_CURRENT_CONFIG";

// Adds the eight form items with the menu's separators.
void add_form_items(QMenu& menu, const std::function<void(engine::CustomForm)>& open)
{
    // Separators fall before the first registry form and before the Add/Remove form, giving three
    // groups: files and directories, registry, installed applications.
    for (const auto& info : form_infos()) {
        if (info.form == engine::CustomForm::RegistryKeyExist || info.form == engine::CustomForm::AppInUninstall) {
            menu.addSeparator();
        }
        const engine::CustomForm form = info.form;
        // open is copied into each action's lambda, so the actions keep working after the caller's
        // function object is gone; the menu owns the actions.
        menu.addAction(QObject::tr(info.menu_item), &menu, [open, form] { open(form); });
    }
}

} // namespace

// --- the actions window ---------------------------------------------------------------------

TMachineCustomDatabaseAddActions::TMachineCustomDatabaseAddActions(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TMachineCustomDatabaseAddActions"));
    setWindowTitle(tr("Custom Malware Threat Info"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("<b>Available Custom Malware Threat Actions</b><br>Available actions to "
                                    "add/modify for your custom malware threat."),
                                 this));
    // The script page is index 0 and the description page index 1; set_entry and show_actions both
    // return to page 0.
    m_pages = new QTabWidget(this);
    m_script = new QPlainTextEdit(m_pages);
    m_script->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_description = new QPlainTextEdit(m_pages);
    m_pages->addTab(m_script, tr("Custom Threat Removal Data"));
    m_pages->addTab(m_description, tr("Custom Threat Description"));
    layout->addWidget(m_pages, 1);

    auto* row = new QHBoxLayout;
    m_templates = new QComboBox(this);
    for (const auto& line : engine::custom_removal_templates()) {
        m_templates->addItem(qt(line));
    }
    m_templates->setCurrentIndex(0);
    // activated fires on every user choice, so picking the same template twice appends it twice.
    connect(m_templates, &QComboBox::activated, this, &TMachineCustomDatabaseAddActions::append_template);
    row->addWidget(new QLabel(tr("Templates:"), this));
    row->addWidget(m_templates, 1);
    layout->addLayout(row);

    auto* variables = new QListWidget(this);
    for (const auto name : engine::script_variable_names()) {
        variables->addItem(qt(name));
    }
    variables->setMaximumHeight(90);
    layout->addWidget(new QLabel(tr("Variables:"), this));
    layout->addWidget(variables);

    auto* add = new QPushButton(tr("Add"), this);
    // Add only accepts; the form reads script() and description() later, when it stores the entry.
    connect(add, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(add, 0, Qt::AlignRight);
    resize(620, 460);
}

void TMachineCustomDatabaseAddActions::set_entry(const QString& script, const QString& description)
{
    // All forms share this window, so begin_add passes empty texts and a new entry does not
    // inherit the previous entry's actions.
    m_script->setPlainText(script);
    m_description->setPlainText(description);
    m_pages->setCurrentIndex(0);
}

QString TMachineCustomDatabaseAddActions::script() const
{
    // Stored lines end in CR LF, as the scripts of every definition do.
    return qt(stored_script(m_script->toPlainText()));
}

QString TMachineCustomDatabaseAddActions::description() const
{
    return m_description->toPlainText();
}

void TMachineCustomDatabaseAddActions::append_template(int index)
{
    const auto templates = engine::custom_removal_templates();
    // The index is a combo row, and the rows follow custom_removal_templates; any index outside
    // that range is ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= templates.size()) {
        return;
    }
    app::append_template(*m_script, templates[static_cast<std::size_t>(index)]);
}

void TMachineCustomDatabaseAddActions::showEvent(QShowEvent* event)
{
    // A blank description is replaced by a placeholder each time the window opens.
    if (m_description->toPlainText().isEmpty()) {
        m_description->setPlainText(tr("Description pending"));
    }
    QDialog::showEvent(event);
}

// --- one form ---------------------------------------------------------------------------------

CustomSignatureForm::CustomSignatureForm(engine::CustomForm form, CustomEditorContext& context,
                                         TMachineCustomDatabaseAddActions& actions, QWidget* parent)
    : QDialog(parent), m_form(form), m_context(context), m_actions(actions)
{
    const FormInfo& info = info_of(form);
    setObjectName(QString::fromLatin1(info.object_name));
    setWindowTitle(tr(info.title));
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    m_name = new QLineEdit(this);
    fields->addRow(tr("Name:"), m_name);
    if (is_registry_form(form)) {
        m_root = new QComboBox(this);
        for (const auto root : kRoots) {
            m_root->addItem(qt(engine::root_key_name(root)));
        }
        if (form == engine::CustomForm::RegistryValueExist) {
            // Offered, but no test reads it: storing with it is refused with a reason.
            m_root->addItem(QString::fromLatin1(kCurrentConfig));
        }
        fields->addRow(tr("Root Key:"), m_root);
    }
    // Captions come from the engine. An empty caption means the form has no field in that slot and
    // m_fields[i] stays null; field_edit, begin_add, begin_edit and checked_fields all allow for
    // that.
    const engine::FieldCaptions captions = engine::custom_field_captions(form);
    const std::array<std::string_view, 3> labels = {captions.first, captions.second, captions.third};
    for (int i = 0; i < 3; ++i) {
        if (labels[i].empty()) {
            continue;
        }
        QString label = qt(labels[i]);
        // Label suffixes: the AppInUninstall second slot may be blank, the Value/Data third slot
        // takes a string value, the FileVersionExist second caption gets no colon, and every other
        // caption ends in ':'.
        if (form == engine::CustomForm::AppInUninstall && i == 1) {
            label += tr(": (Blank allowed)");
        } else if (form == engine::CustomForm::RegistryValueDataExist && i == 2) {
            label += tr(": (string value)");
        } else if (!(form == engine::CustomForm::FileVersionExist && i == 1)) {
            label += QLatin1Char(':');
        }
        // Each field sits beside a read-only list of examples for that slot.
        m_fields[i] = new QLineEdit(this);
        auto* row = new QHBoxLayout;
        row->addWidget(m_fields[i], 2);
        auto* examples = new QListWidget(this);
        examples->addItems(info.examples[i]);
        examples->setMaximumHeight(56);
        examples->setSelectionMode(QAbstractItemView::NoSelection);
        row->addWidget(examples, 1);
        fields->addRow(label, row);
    }
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    if (is_file_form(form)) {
        auto* variables = new QPushButton(tr("Variables"), this);
        connect(variables, &QPushButton::clicked, this, [this] {
            // The variables window is made on each click and destroyed when the lambda returns; a
            // supplied runner replaces exec().
            TFrmVariables window(this);
            m_context.run_modal ? m_context.run_modal(window) : window.exec();
        });
        buttons->addWidget(variables);
    }
    if (form == engine::CustomForm::FileMD5Exist) {
        auto* fetch = new QPushButton(tr("Fetch MD5"), this);
        connect(fetch, &QPushButton::clicked, this, &CustomSignatureForm::fetch_md5);
        buttons->addWidget(fetch);
    }
    buttons->addStretch(1);
    auto* assign = new QPushButton(tr("Assign Actions"), this);
    connect(assign, &QPushButton::clicked, this, &CustomSignatureForm::show_actions);
    buttons->addWidget(assign);
    // The button reads &Add or &Update, set by begin_add or begin_edit; the form closes only after
    // store_entry succeeds, so a refused entry leaves it open.
    m_store = new QPushButton(tr("&Add"), this);
    m_store->setDefault(true);
    connect(m_store, &QPushButton::clicked, this, [this] {
        if (store_entry()) {
            accept();
        }
    });
    buttons->addWidget(m_store);
    layout->addLayout(buttons);
    resize(560, sizeHint().height());
}

QLineEdit* CustomSignatureForm::field_edit(int index) const
{
    // Slots 0 to 2 only; null outside that range or for a slot this form has no field in.
    return index >= 0 && index < 3 ? m_fields[index] : nullptr;
}

void CustomSignatureForm::begin_add()
{
    // With no position, store_entry enters a new definition instead of replacing one.
    m_position.reset();
    m_store->setText(tr("&Add"));
    m_name->clear();
    for (int i = 0; i < 3; ++i) {
        // The MD5 form keeps the last MD5: a series of entries often shares one file.
        if (m_fields[i] != nullptr && !(m_form == engine::CustomForm::FileMD5Exist && i == 1)) {
            m_fields[i]->clear();
        }
    }
    if (m_root != nullptr) {
        // Back to the first entry of kRoots.
        m_root->setCurrentIndex(0);
    }
    m_actions.set_entry({}, {});
    m_name->setFocus();
}

void CustomSignatureForm::begin_edit(std::size_t position, const store::CustomDefinition& entry)
{
    // The position is the grid row, which is the entry's index in the store's order.
    m_position = position;
    m_store->setText(tr("&Update"));
    m_name->setText(qt(entry.ThreadName));
    const engine::CustomKind* kind = engine::find_custom_kind(entry.Action);
    if (kind != nullptr) {
        // ExistsList is split according to the stored kind into up to three parts, one per field
        // slot; slots without an edit are skipped.
        const engine::CustomFields fields = engine::split_custom_line(*kind, entry.ExistsList);
        const std::array<const std::string*, 3> parts = {&fields.first, &fields.second, &fields.third};
        for (int i = 0; i < 3; ++i) {
            if (m_fields[i] != nullptr) {
                m_fields[i]->setText(qt(*parts[i]));
            }
        }
        if (m_root != nullptr) {
            // The root shown is the stored kind's root.
            m_root->setCurrentText(qt(engine::root_key_name(kind->root)));
        }
    }
    // Carriage returns are stripped for the editor; script() gives the lines CR LF endings again
    // when the entry is stored.
    m_actions.set_entry(qt(entry.ActionList).remove(QLatin1Char('\r')), qt(entry.Descriptions));
    m_name->setFocus();
}

std::optional<engine::CustomFields> CustomSignatureForm::checked_fields()
{
    bool missing = m_name->text().isEmpty();
    engine::CustomFields fields;
    std::array<std::string*, 3> parts = {&fields.first, &fields.second, &fields.third};
    for (int i = 0; i < 3; ++i) {
        if (m_fields[i] == nullptr) {
            continue;
        }
        *parts[i] = text_of(m_fields[i]->text());
        // The AppInUninstall second slot is the only one allowed to be blank; the name and every
        // other present field must be filled. E.g. name "X", application "WinZip", version ""
        // passes.
        const bool optional = m_form == engine::CustomForm::AppInUninstall && i == 1;
        missing = missing || (!optional && parts[i]->empty());
    }
    if (missing) {
        m_context.dialogs.message(
            {"Please assign required fields!\r", "Assign Required Fields", IconKind::Information, 2, false});
        return std::nullopt;
    }
    return fields;
}

bool CustomSignatureForm::store_entry()
{
    const auto fields = checked_fields();
    if (!fields) {
        return false;
    }
    // Forms without a root box pass None; registry forms map the chosen root name back to a root.
    const engine::RegistryRoot root =
        m_root != nullptr ? engine::root_of_key_name(text_of(m_root->currentText())) : engine::RegistryRoot::None;
    // The kind follows from the form together with the root, and is null for a combination that no
    // test covers.
    const engine::CustomKind* kind = engine::custom_kind_of(m_form, root);
    if (kind == nullptr) {
        m_context.dialogs.message(
            {"No custom signature can test below " + text_of(m_root->currentText()) + ".\rChoose another root key.\r",
             "Custom Signature", IconKind::Error, 3, false});
        return false;
    }
    // The fields are composed into the entry's ExistsList; a composition error is shown and the
    // form stays open.
    const engine::ComposedLine line = engine::compose_custom_line(*kind, *fields);
    if (!line.ok()) {
        m_context.dialogs.message({line.error + "\r", "Custom Signature", IconKind::Error, 2, false});
        return false;
    }
    store::CustomDefinition entry;
    entry.ThreadName = text_of(m_name->text());
    // Every entry made here is stored under kCustomTypeName.
    entry.TypeName = std::string(store::kCustomTypeName);
    entry.Descriptions = text_of(m_actions.description());
    entry.Action = std::string(kind->action);
    entry.ExistsList = line.line;
    entry.ActionList = text_of(m_actions.script());

    store::Session* session = m_context.store.session();
    if (session == nullptr) {
        m_context.dialogs.message({"The database is not open.\r", "Custom Signature", IconKind::Error, 2, false});
        return false;
    }
    // With a position, the entry at that row is replaced; otherwise the entry is entered as a
    // one-element span. Both paths run definition_checker.
    const store::ImportReport report =
        m_position
            ? store::replace_custom_entry(*session, *m_position, entry, engine::definition_checker(), entry.ThreadName)
            : store::enter_custom_definitions(*session, std::span(&entry, 1), engine::definition_checker(),
                                              entry.ThreadName);
    if (!report.ok()) {
        // The message joins the report summary with the status message, when the status failed,
        // putting "\r" between them only if the summary is non-empty.
        std::string text = report.summary();
        if (!report.status.ok()) {
            text += (text.empty() ? "" : "\r") + report.status.message();
        }
        m_context.dialogs.message({text + "\r\rNothing was stored.\r", "Custom Signature", IconKind::Error, 4, false});
        return false;
    }
    return true;
}

void CustomSignatureForm::fetch_md5()
{
    const auto file = m_context.files.open_file("Open", "All Files|*.*", "");
    // Cancelling the chooser leaves the field unchanged.
    if (!file) {
        return;
    }
    QFile in(QString::fromStdString(file->string()));
    if (!in.open(QIODevice::ReadOnly)) {
        m_context.dialogs.message(
            {"Cannot open file " + file->string() + "\r", "Fetch MD5", IconKind::Error, 2, false});
        return;
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    // The file is hashed in 8192-byte pieces, so it is never loaded whole.
    while (!in.atEnd()) {
        hash.addData(in.read(8192));
    }
    // The digest goes into slot 1 as 32 uppercase hex digits; begin_add keeps that slot between
    // entries.
    m_fields[1]->setText(QString::fromLatin1(hash.result().toHex()).toUpper());
}

void CustomSignatureForm::show_actions()
{
    // Opens on the script page each time.
    m_actions.pages()->setCurrentIndex(0);
    m_context.run_modal ? m_context.run_modal(m_actions) : m_actions.exec();
}

// --- the window -----------------------------------------------------------------------------

TMachineCustomDatabaseThreads::TMachineCustomDatabaseThreads(CustomEditorContext context, QWidget* parent)
    : QDialog(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("TMachineCustomDatabaseThreads"));
    setWindowTitle(tr("Custom Signatures Database"));
    // The actions window is made before the forms because each form holds a reference to it.
    m_actions = new TMachineCustomDatabaseAddActions(this);
    for (const auto& info : form_infos()) {
        // Forms are added in form_infos order, so form_of can index by the form's value.
        m_forms.push_back(new CustomSignatureForm(info.form, m_context, *m_actions, this));
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("<b>Custom Signature</b><br>Create your own custom signature scanning, scan "
                                    "for any file or registry existence."),
                                 this));
    auto* toolbar = new QHBoxLayout;
    m_add = new QToolButton(this);
    m_add->setText(tr("Add Custom Signature"));
    m_add->setPopupMode(QToolButton::InstantPopup);
    auto* add_menu = new QMenu(m_add);
    add_form_items(*add_menu, [this](engine::CustomForm form) { add(form); });
    m_add->setMenu(add_menu);
    toolbar->addWidget(m_add);
    m_edit = new QPushButton(tr("Edit Item"), this);
    m_delete = new QPushButton(tr("Delete Item"), this);
    m_clear = new QPushButton(tr("Clear All"), this);
    connect(m_edit, &QPushButton::clicked, this, &TMachineCustomDatabaseThreads::edit_current);
    connect(m_delete, &QPushButton::clicked, this, &TMachineCustomDatabaseThreads::delete_selected);
    connect(m_clear, &QPushButton::clicked, this, &TMachineCustomDatabaseThreads::clear_all);
    toolbar->addWidget(m_edit);
    toolbar->addWidget(m_delete);
    toolbar->addWidget(m_clear);
    toolbar->addStretch(1);
    layout->addLayout(toolbar);

    m_grid = new QTableWidget(0, 4, this);
    m_grid->setHorizontalHeaderLabels({tr("Name"), tr("Type"), tr("Description"), tr("Action")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] { edit_current(); });
    connect(m_grid, &QWidget::customContextMenuRequested, this, &TMachineCustomDatabaseThreads::show_context_menu);
    layout->addWidget(m_grid, 1);
    resize(720, 420);
    reload();
}

TMachineCustomDatabaseThreads::~TMachineCustomDatabaseThreads() = default;

CustomSignatureForm& TMachineCustomDatabaseThreads::form_of(engine::CustomForm form)
{
    return *m_forms[static_cast<std::size_t>(form)];
}

int TMachineCustomDatabaseThreads::run_modal(QDialog& window)
{
    return m_context.run_modal ? m_context.run_modal(window) : window.exec();
}

void TMachineCustomDatabaseThreads::reload()
{
    // Cleared first, so a closed database or a failed read shows an empty list.
    m_rows.clear();
    if (store::Session* session = m_context.store.session(); session != nullptr) {
        if (auto rows = store::read_custom_definitions(*session); rows.ok()) {
            m_rows = std::move(*rows);
        }
    }
    m_grid->clearSelection();
    m_grid->setRowCount(static_cast<int>(m_rows.size()));
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const auto& row = m_rows[i];
        // Cells follow the headers: name, type, description, action.
        const std::array<const std::string*, 4> cells = {&row.ThreadName, &row.TypeName, &row.Descriptions,
                                                         &row.Action};
        for (int column = 0; column < 4; ++column) {
            m_grid->setItem(static_cast<int>(i), column, new QTableWidgetItem(qt(*cells[column])));
        }
    }
    // The edit, delete and clear buttons follow whether any rows exist.
    update_states();
}

void TMachineCustomDatabaseThreads::update_states()
{
    const bool rows = !m_rows.empty();
    m_edit->setEnabled(rows);
    m_delete->setEnabled(rows);
    m_clear->setEnabled(rows);
}

void TMachineCustomDatabaseThreads::add(engine::CustomForm form)
{
    CustomSignatureForm& dialog = form_of(form);
    dialog.begin_add();
    run_modal(dialog);
    // The table is reread whatever the form's outcome; after a cancel it shows the same rows.
    reload();
}

void TMachineCustomDatabaseThreads::edit_current()
{
    const int row = m_grid->currentRow();
    // The row must index m_rows, which share the grid's order.
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size()) {
        return;
    }
    const store::CustomDefinition& entry = m_rows[static_cast<std::size_t>(row)];
    const engine::CustomKind* kind = engine::find_custom_kind(entry.Action);
    if (kind == nullptr) {
        // A kind none of the forms builds opens none of them.
        return;
    }
    // The form is chosen from the stored Action, so an entry always opens in the form that builds
    // its kind.
    CustomSignatureForm& dialog = form_of(kind->form);
    dialog.begin_edit(static_cast<std::size_t>(row), entry);
    run_modal(dialog);
    reload();
}

void TMachineCustomDatabaseThreads::delete_selected()
{
    QSet<int> rows;
    // The set holds each row once; with no selection, the current row is used.
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows()) {
        rows.insert(index.row());
    }
    if (rows.isEmpty() && m_grid->currentRow() >= 0) {
        rows.insert(m_grid->currentRow());
    }
    if (rows.isEmpty() || m_context.dialogs.yes_no({"Continue delete selected item?\r", "Delete Selected Item",
                                                    IconKind::Confirmation, 2, false}) != YesNo::Yes) {
        return;
    }
    std::vector<std::size_t> positions;
    for (const int row : rows) {
        positions.push_back(static_cast<std::size_t>(row));
    }
    // Positions go to the store in ascending order.
    std::sort(positions.begin(), positions.end());
    // Without an open session nothing is deleted; the list is reread either way.
    if (store::Session* session = m_context.store.session(); session != nullptr) {
        if (const auto status = store::delete_custom_definitions(*session, positions); !status.ok()) {
            m_context.dialogs.message(
                {status.message() + "\rNothing was deleted.\r", "Delete Selected Item", IconKind::Error, 3, false});
        }
    }
    reload();
}

void TMachineCustomDatabaseThreads::clear_all()
{
    // Nothing is touched unless the user answers Yes.
    if (m_context.dialogs.yes_no({"Continue clearing all items?\r", "Clear All", IconKind::Confirmation, 2, false}) !=
        YesNo::Yes) {
        return;
    }
    if (store::Session* session = m_context.store.session(); session != nullptr) {
        if (const auto status = store::clear_custom_definitions(*session); !status.ok()) {
            m_context.dialogs.message({status.message() + "\r", "Clear All", IconKind::Error, 2, false});
        }
    }
    reload();
}

void TMachineCustomDatabaseThreads::show_context_menu(const QPoint& at)
{
    QMenu menu(this);
    const bool rows = !m_rows.empty();
    // Edit, delete and clear are disabled on an empty list; the form items below the separator are
    // always offered.
    menu.addAction(tr("&Edit Item"), this, &TMachineCustomDatabaseThreads::edit_current)->setEnabled(rows);
    menu.addAction(tr("&Delete Selected"), this, &TMachineCustomDatabaseThreads::delete_selected)->setEnabled(rows);
    menu.addAction(tr("Clear All"), this, &TMachineCustomDatabaseThreads::clear_all)->setEnabled(rows);
    menu.addSeparator();
    add_form_items(menu, [this](engine::CustomForm form) { add(form); });
    menu.exec(m_grid->viewport()->mapToGlobal(at));
}

} // namespace tarvolo::app
