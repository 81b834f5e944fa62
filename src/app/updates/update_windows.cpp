/*
 * Four modal dialogs: two edit connection settings, one lists a set's definitions, and one picks
 * sets for a scan. Each settings dialog copies the struct it is given into its fields through
 * set_values, and returns a fresh struct from values() for the caller to read after exec;
 * reset_to_default refills the fields from settings::Options::defaults(). The definitions dialog
 * is filled by show_definitions after construction. The scan dialog is filled by
 * FillSignatureNames, and chosen() holds the checked rows once scan_selected has run. None of
 * these dialogs writes settings or storage itself.
 */
#include "app/updates/update_windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/grids/risk_delegate.h"
#include "app/message_dialog.h"
#include "app/window_banner.h"

namespace tarvolo::app {

namespace {

// Short converters between std::string and QString, both going through UTF-8 as fromStdString and
// toStdString do.
QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string s(const QString& text)
{
    return text.toStdString();
}

// Item texts of the two combo boxes, in display order; the first of each is what select_choice
// falls back to.
constexpr std::array<const char*, 7> kFtpMethods = {
    "fpcmNone", "fpcmHttpProxyWithFtp", "fpcmOpen", "fpcmSite", "fpcmTransparent", "fpcmUserPass", "fpcmUserSite"};
constexpr std::array<const char*, 3> kAccessTypes = {"atPreconfig", "atDirect", "atUseProxy"};

// Appends the texts in array order, so combo index i holds items[i].
template <std::size_t N>
void fill_choice(QComboBox* box, const std::array<const char*, N>& items)
{
    for (const char* item : items) {
        box->addItem(QString::fromLatin1(item));
    }
}

// Selects the item whose text equals value exactly; a value that matches no item selects item 0,
// so an unknown FTP method shows as "fpcmNone".
void select_choice(QComboBox* box, const std::string& value)
{
    const int index = box->findText(q(value));
    box->setCurrentIndex(index < 0 ? 0 : index);
}

// Bottom button row: the stretch pushes the buttons to the right, and the 12-pixel side margins
// line them up with the 12-pixel margins of the forms above.
QHBoxLayout* buttons_row(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 0, 12, 0);
    row->addStretch(1);
    for (QPushButton* button : buttons) {
        row->addWidget(button);
    }
    return row;
}

} // namespace

// Builds every field and fills m_ftp_fields before calling set_values last, since set_values and
// update_enabled touch all of them.
TMachineSignatureUpdateSettings::TMachineSignatureUpdateSettings(settings::SignatureUpdateConnection values,
                                                                 DialogPresenter& dialogs, QWidget* parent)
    : QDialog(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("TMachineSignatureUpdateSettings"));
    setWindowTitle(tr("Signature Updates - Connection Settings"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(window_banner(this, tr("Signature Updates - Connection Settings"),
                                    tr("How the console reaches the update server.")));

    auto* server = new QGroupBox(tr("Update server"), this);
    auto* server_form = new QFormLayout(server);
    m_server_name = new QLineEdit(server);
    m_server_name->setObjectName(QStringLiteral("UpdateServer"));
    server_form->addRow(tr("Server name"), m_server_name);
    m_http_port = new QLineEdit(server);
    m_http_port->setObjectName(QStringLiteral("HttpPort"));
    // The validator lets only whole numbers from 0 to 65535 be typed and is deleted with the edit
    // it is parented to; an empty field is still possible, and values() passes it on as an empty
    // string.
    m_http_port->setValidator(new QIntValidator(0, 65535, m_http_port));
    server_form->addRow(tr("Http Port - (Set 80 for default port)"), m_http_port);
    m_keys = new QLineEdit(server);
    m_keys->setObjectName(QStringLiteral("TrustedUpdateKeys"));
    m_keys->setPlaceholderText(tr("public keys of your own update server, separated by ';'"));
    server_form->addRow(tr("Trusted update keys"), m_keys);
    layout->addWidget(server);

    // Switches the FTP group on or off through update_enabled; the FTP values are still read by
    // values() while the group is disabled.
    m_use_ftp = new QCheckBox(tr("Use Proxy settings for signature updates"), this);
    m_use_ftp->setObjectName(QStringLiteral("UseFTPProxy"));
    layout->addWidget(m_use_ftp);
    auto* proxy = new QGroupBox(tr("FTP"), this);
    auto* form = new QFormLayout(proxy);
    m_server = new QLineEdit(proxy);
    m_server->setObjectName(QStringLiteral("ProxyServer"));
    m_port = new QLineEdit(proxy);
    m_port->setObjectName(QStringLiteral("ProxyPort"));
    m_port->setValidator(new QIntValidator(0, 65535, m_port));
    m_type = new QComboBox(proxy);
    m_type->setObjectName(QStringLiteral("ProxyAccessType"));
    fill_choice(m_type, kFtpMethods);
    m_user = new QLineEdit(proxy);
    m_user->setObjectName(QStringLiteral("ProxyUserName"));
    m_password = new QLineEdit(proxy);
    m_password->setObjectName(QStringLiteral("ProxyPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_passive = new QCheckBox(tr("Passive Connection"), proxy);
    m_passive->setObjectName(QStringLiteral("Passive"));
    auto* show_password = new QPushButton(tr("Show Password"), proxy);
    // Shows the password as currently typed, not the stored one, in a message through m_dialogs.
    connect(show_password, &QPushButton::clicked, this, [this] {
        m_dialogs.message({s(m_password->text()) + "\r", "FTP Password", IconKind::Information, 2, false});
    });
    form->addRow(tr("Server"), m_server);
    form->addRow(tr("Port (0 default)"), m_port);
    form->addRow(tr("Type"), m_type);
    form->addRow(tr("Username"), m_user);
    form->addRow(tr("Password"), m_password);
    form->addRow(m_passive, show_password);
    layout->addWidget(proxy);
    // Every widget the check box governs, the show-password button included; a new FTP field left
    // out of this list stays enabled when the box is unchecked.
    m_ftp_fields = {m_server, m_port, m_type, m_user, m_password, m_passive, show_password};
    // toggled fires only when the state changes, which is why set_values also calls update_enabled
    // itself.
    connect(m_use_ftp, &QCheckBox::toggled, this, [this] { update_enabled(); });

    auto* reset = new QPushButton(tr("Reset to Default"), this);
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    ok->setDefault(true);
    connect(reset, &QPushButton::clicked, this, &TMachineSignatureUpdateSettings::reset_to_default);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons_row({reset, ok, cancel}));
    // Both group boxes received their layouts in the QFormLayout constructors, so layout() is set
    // here.
    for (QWidget* w : {static_cast<QWidget*>(server), static_cast<QWidget*>(proxy)}) {
        w->layout()->setContentsMargins(12, 8, 12, 8);
    }
    layout->setSpacing(8);
    setMinimumWidth(480);
    set_values(values);
}

// m_shown keeps the whole struct, members without a widget included, so values() can hand them
// back unchanged.
void TMachineSignatureUpdateSettings::set_values(const settings::SignatureUpdateConnection& values)
{
    m_shown = values;
    m_server_name->setText(q(values.UpdateServer));
    m_http_port->setText(q(values.HttpPort));
    m_keys->setText(q(values.TrustedUpdateKeys));
    m_use_ftp->setChecked(values.UseFTPProxy);
    m_server->setText(q(values.ProxyServer));
    m_port->setText(q(values.ProxyPort));
    select_choice(m_type, values.ProxyAccessType);
    m_user->setText(q(values.ProxyUserName));
    // reveal() gives the secret as plain text for the edit; values() wraps the edited text back
    // into a Secret.
    m_password->setText(q(values.ProxyPassword.reveal()));
    m_passive->setChecked(values.Passive);
    update_enabled();
}

// Server name, port, keys, proxy server and proxy port are trimmed; user name and password are
// kept exactly as typed, spaces included.
settings::SignatureUpdateConnection TMachineSignatureUpdateSettings::values() const
{
    // Values this window does not show (the FTP account, the archive password) stay as they were.
    settings::SignatureUpdateConnection out = m_shown;
    out.UpdateServer = s(m_server_name->text().trimmed());
    out.HttpPort = s(m_http_port->text().trimmed());
    out.TrustedUpdateKeys = s(m_keys->text().trimmed());
    out.UseFTPProxy = m_use_ftp->isChecked();
    out.ProxyServer = s(m_server->text().trimmed());
    out.ProxyPort = s(m_port->text().trimmed());
    // Stores the combo text itself, one of kFtpMethods, not its index.
    out.ProxyAccessType = s(m_type->currentText());
    out.ProxyUserName = s(m_user->text());
    out.ProxyPassword = settings::Secret(s(m_password->text()));
    out.Passive = m_passive->isChecked();
    return out;
}

// set_values replaces m_shown with the defaults, so the previous m_shown is put back afterwards;
// values() then still returns the caller's unshown members rather than the default ones.
void TMachineSignatureUpdateSettings::reset_to_default()
{
    const auto shown = m_shown;
    set_values(settings::Options::defaults().SignatureUpdatesSettings);
    m_shown = shown;
}

// Each field in m_ftp_fields follows the check box's state.
void TMachineSignatureUpdateSettings::update_enabled()
{
    for (QWidget* field : m_ftp_fields) {
        field->setEnabled(m_use_ftp->isChecked());
    }
}

// Same layout and call order as the signature window, without an enable switch; set_values runs
// last, once every edit exists.
TMachineLiveUpdate::TMachineLiveUpdate(settings::LiveUpdateConnection values, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TMachineLiveUpdate"));
    setWindowTitle(tr("Live Update"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(window_banner(this, tr("Live Update"),
                                    tr("How the console asks the update server whether a newer version exists.")));
    auto* form = new QFormLayout;
    form->setContentsMargins(12, 4, 12, 4);
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("HttpUsername"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("HttpPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_access = new QComboBox(this);
    m_access->setObjectName(QStringLiteral("ProxyAccessType"));
    fill_choice(m_access, kAccessTypes);
    m_bypass = new QLineEdit(this);
    m_bypass->setObjectName(QStringLiteral("ProxyByPass"));
    m_port = new QLineEdit(this);
    m_port->setObjectName(QStringLiteral("ProxyPort"));
    m_port->setValidator(new QIntValidator(0, 65535, m_port));
    m_server = new QLineEdit(this);
    m_server->setObjectName(QStringLiteral("ProxyServer"));
    form->addRow(tr("HTTP Username"), m_user);
    form->addRow(tr("HTTP Password"), m_password);
    form->addRow(tr("Proxy Access Type"), m_access);
    form->addRow(tr("Proxy By Pass"), m_bypass);
    form->addRow(tr("Proxy Port"), m_port);
    form->addRow(tr("Proxy Server"), m_server);
    layout->addLayout(form);
    auto* reset = new QPushButton(tr("Default"), this);
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    ok->setDefault(true);
    connect(reset, &QPushButton::clicked, this, &TMachineLiveUpdate::reset_to_default);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons_row({reset, ok, cancel}));
    set_values(values);
}

// Nothing of values is kept: values() starts from a default-constructed struct, so any member
// without an edit here comes back with its default.
void TMachineLiveUpdate::set_values(const settings::LiveUpdateConnection& values)
{
    m_user->setText(q(values.HttpUsername));
    m_password->setText(q(values.HttpPassword.reveal()));
    select_choice(m_access, values.ProxyAccessType);
    m_bypass->setText(q(values.ProxyByPass));
    m_port->setText(q(values.ProxyPort));
    m_server->setText(q(values.ProxyServer));
}

// User name and bypass list are taken as typed; port and server are trimmed, so " 3128 " gives
// "3128" and a port of only spaces gives "8080".
settings::LiveUpdateConnection TMachineLiveUpdate::values() const
{
    settings::LiveUpdateConnection out;
    out.HttpUsername = s(m_user->text());
    out.HttpPassword = settings::Secret(s(m_password->text()));
    out.ProxyAccessType = s(m_access->currentText());
    out.ProxyByPass = s(m_bypass->text());
    // An empty port means the usual proxy port.
    out.ProxyPort = m_port->text().trimmed().isEmpty() ? "8080" : s(m_port->text().trimmed());
    out.ProxyServer = s(m_server->text().trimmed());
    return out;
}

// Only refills the fields; the defaults take effect only if the caller reads values() after OK.
void TMachineLiveUpdate::reset_to_default()
{
    set_values(settings::Options::defaults().LiveUpdateSettings);
}

// An empty read-only grid with whole-row selection; rows arrive through show_definitions.
TMachineDefinitionsFromSignatureUpdate::TMachineDefinitionsFromSignatureUpdate(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TMachineDefinitionsFromSignatureUpdate"));
    setWindowTitle(tr("Malware Definitions"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(window_banner(this, tr("Malware Definitions"), tr("Definitions from specific signature update")));
    m_grid = new QTableWidget(0, 4, this);
    m_grid->setObjectName(QStringLiteral("SignatureUpdateDefinitions"));
    m_grid->setHorizontalHeaderLabels({tr("Name"), tr("Type"), tr("Update Kind"), tr("Risk")});
    // Column 3 (Risk) is painted by RiskDelegate, which the grid owns.
    m_grid->setItemDelegateForColumn(3, new RiskDelegate(m_grid));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->verticalHeader()->hide();
    // Name takes up spare width; the other columns keep their size.
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(m_grid, 1);
    auto* close = new QPushButton(tr("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(buttons_row({close}));
    resize(620, 420);
}

// An empty set_name leaves the plain title, and "Set A" gives "Malware Definitions - Set A". The
// row count is set to 0 first to drop the previous items, then one row per definition is filled in
// vector order.
void TMachineDefinitionsFromSignatureUpdate::show_definitions(const QString& set_name,
                                                              const std::vector<store::Definition>& definitions)
{
    setWindowTitle(tr("Malware Definitions") + (set_name.isEmpty() ? QString() : QStringLiteral(" - ") + set_name));
    m_grid->setRowCount(0);
    m_grid->setRowCount(static_cast<int>(definitions.size()));
    int row = 0;
    for (const auto& d : definitions) {
        int column = 0;
        // Columns follow the header order: ThreadName under Name, then TypeName, UpdateKind and
        // RiskLevel, each shown as plain text.
        for (const std::string* text : {&d.ThreadName, &d.TypeName, &d.UpdateKind, &d.RiskLevel}) {
            m_grid->setItem(row, column++, new QTableWidgetItem(q(*text)));
        }
        ++row;
    }
}

// Check boxes in column 0 mark the sets. The scan button starts disabled and is enabled by a
// check, by Select All or by the context menu.
TMachineScanFromSignatureUpdates::TMachineScanFromSignatureUpdates(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TMachineScanFromSignatureUpdates"));
    setWindowTitle(tr("Scan from Signature Updates"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(window_banner(this, tr("Scan Specific Signature from Update"),
                                    tr("Scan malware existence from specific signature updates")));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("SignatureUpdatesList"));
    m_list->setHeaderLabels({tr("Signature Name"), tr("Signature Path"), tr("Definition Count"), tr("Download Date")});
    m_list->setRootIsDecorated(false);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    // customContextMenuRequested reports a point in viewport coordinates, hence mapToGlobal on the
    // viewport below.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_list, 1);
    m_select_all = new QPushButton(tr("Select All"), this);
    m_scan = new QPushButton(tr("&Scan Selected"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    m_scan->setEnabled(false);
    connect(m_select_all, &QPushButton::clicked, this, [this] { set_all_checked(true); });
    connect(m_scan, &QPushButton::clicked, this, &TMachineScanFromSignatureUpdates::scan_selected);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Checking a line enables the scan; unchecking one does not take it back.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // Only column 0 carries a check box; changes to other columns are ignored.
        if (column == 0 && item->checkState(0) == Qt::Checked) {
            m_scan->setEnabled(true);
        }
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu lives on the stack; exec blocks until an action runs or the menu closes.
        QMenu menu(this);
        menu.addAction(tr("Select All"), this, [this] { set_all_checked(true); });
        menu.addAction(tr("Clear Selected"), this, [this] { set_all_checked(false); });
        menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    layout->addLayout(buttons_row({m_select_all, m_scan, cancel}));
    resize(640, 360);
}

// m_rows keeps a copy in the same order as the tree items, which scan_selected relies on to map
// item i to m_rows[i]; any earlier choice is dropped.
void TMachineScanFromSignatureUpdates::FillSignatureNames(const std::vector<updates::SetRow>& rows)
{
    m_rows = rows;
    m_chosen.clear();
    m_list->clear();
    for (const auto& row : rows) {
        auto* item = new QTreeWidgetItem(m_list, {q(row.name), q(row.path), q(row.count), q(row.date)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // This emits itemChanged, but the handler reacts only to Checked, so the scan button stays
        // off.
        item->setCheckState(0, Qt::Unchecked);
    }
    // Column 1, the path, is left out because it stretches.
    for (int column : {0, 2, 3}) {
        m_list->resizeColumnToContents(column);
    }
    // With no rows Select All is disabled; the context-menu entries stay active and do nothing on
    // an empty list.
    m_select_all->setEnabled(!rows.empty());
    m_scan->setEnabled(false);
    m_list->setFocus();
}

// Each setCheckState fires the itemChanged handler; the last line then sets the button from the
// result. For example, true on 3 rows enables it, while true on an empty list, or false on any
// list, disables it.
void TMachineScanFromSignatureUpdates::set_all_checked(bool checked)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        m_list->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    m_scan->setEnabled(checked && m_list->topLevelItemCount() > 0);
}

// Collects the checked items in list order, maps each index through m_rows.at, then closes with
// Accepted. After a check followed by an uncheck the button stays enabled, and chosen() then comes
// back empty.
void TMachineScanFromSignatureUpdates::scan_selected()
{
    m_chosen.clear();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked) {
            m_chosen.push_back(m_rows.at(static_cast<std::size_t>(i)));
        }
    }
    accept();
}

} // namespace tarvolo::app
