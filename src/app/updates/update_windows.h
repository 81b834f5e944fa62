#pragma once
// The windows of signature updates: the two connection-settings windows ("Signature Updates -
// Connection Settings", "Live Update"), the definitions of one kept set ("Malware Definitions")
// and the choice of sets for a scan ("Scan from Signature Updates").

#include <QDialog>
#include <vector>

#include "engine/job.h"
#include "settings/options.h"
#include "store/definitions.h"
#include "updates/update_sets.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;

namespace tarvolo::app {

class DialogPresenter;

// Builds the window's banner: a bold title over one line of explanation.
QWidget* window_banner(QWidget* parent, const QString& title, const QString& subtitle);

class TMachineSignatureUpdateSettings final : public QDialog
{
    Q_OBJECT

public:
    TMachineSignatureUpdateSettings(settings::SignatureUpdateConnection values, DialogPresenter& dialogs,
                                    QWidget* parent = nullptr);
    void set_values(const settings::SignatureUpdateConnection& values);
    settings::SignatureUpdateConnection values() const;
    void reset_to_default();

private:
    void update_enabled();

    DialogPresenter& m_dialogs;
    settings::SignatureUpdateConnection m_shown;
    QLineEdit* m_http_port = nullptr;
    QLineEdit* m_server_name = nullptr;
    QCheckBox* m_use_ftp = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_passive = nullptr;
    QLineEdit* m_keys = nullptr;
    std::vector<QWidget*> m_ftp_fields;
};

class TMachineLiveUpdate final : public QDialog
{
    Q_OBJECT

public:
    explicit TMachineLiveUpdate(settings::LiveUpdateConnection values, QWidget* parent = nullptr);
    void set_values(const settings::LiveUpdateConnection& values);
    settings::LiveUpdateConnection values() const;
    void reset_to_default();

private:
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QComboBox* m_access = nullptr;
    QLineEdit* m_bypass = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_server = nullptr;
};

// The definitions of one set: "Name", "Type", "Update Kind" and "Risk" (a bar).
class TMachineDefinitionsFromSignatureUpdate final : public QDialog
{
    Q_OBJECT

public:
    explicit TMachineDefinitionsFromSignatureUpdate(QWidget* parent = nullptr);
    void show_definitions(const QString& set_name, const std::vector<store::Definition>& definitions);
    QTableWidget& grid() { return *m_grid; }

private:
    QTableWidget* m_grid = nullptr;
};

// Picks the kept sets a scan is to use; all unchecked at the start, "&Scan Selected" enabled by
// the first check.
class TMachineScanFromSignatureUpdates final : public QDialog
{
    Q_OBJECT

public:
    explicit TMachineScanFromSignatureUpdates(QWidget* parent = nullptr);
    void FillSignatureNames(const std::vector<updates::SetRow>& rows);
    void set_all_checked(bool checked);
    // The checked sets in list order (name and stored path), filled by "&Scan Selected".
    const std::vector<updates::SetRow>& chosen() const { return m_chosen; }
    QTreeWidget& list() { return *m_list; }
    QPushButton& scan_button() { return *m_scan; }
    void scan_selected();

private:
    QTreeWidget* m_list = nullptr;
    QPushButton* m_select_all = nullptr;
    QPushButton* m_scan = nullptr;
    std::vector<updates::SetRow> m_rows;
    std::vector<updates::SetRow> m_chosen;
};

} // namespace tarvolo::app
