#pragma once
// "Scan Computer(s) from Specific Domain" (TMachineScanDomainsForMalware): the domains and
// workgroups of the network (or directory containers) to tick, and on a scan choice the computers
// of the ticked ones fetched into the machine queue, which they replace.

#include <string>
#include <vector>

#include "app/wizards/wizard_window.h"
#include "dispatch/domain_fetch.h"

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tarvolo::app {

class TMachineScanDomainsForMalware final : public TWizardWindow
{
    Q_OBJECT

public:
    TMachineScanDomainsForMalware(WizardContext& context, QWidget* parent = nullptr);

    // "Re-Fetch Domains": the list is replaced by what the chosen search method finds, unticked.
    void refetch_domains();
    dispatch::SearchMethod method() const;
    // Changing the method offers to re-fetch (`ask` false: it just changes).
    void set_method(dispatch::SearchMethod method, bool ask = true);
    void set_all_checked(bool checked);
    // Asks first.
    void clear_all();
    std::vector<std::string> domains() const;
    std::vector<std::string> ticked_domains() const;
    // Ticks the item with this text; false when there is none.
    bool tick(const std::string& domain, bool checked = true);

protected:
    void on_scan_choice(dispatch::ScanChoice choice) override;
    void showEvent(QShowEvent* event) override;

private:
    void update_scan_state();
    void method_toggled();
    void show_list_menu(const QPoint& position);
    void set_inputs_enabled(bool enabled);

    QListWidget* m_list = nullptr;
    QRadioButton* m_windows_networking = nullptr;
    QRadioButton* m_active_directory = nullptr;
    QGroupBox* m_network_settings = nullptr;
    QSpinBox* m_ping_timeout = nullptr;
    QSpinBox* m_threads = nullptr;
    QCheckBox* m_netbios = nullptr;
    QCheckBox* m_online_only = nullptr;
    QPushButton* m_refetch = nullptr;
    bool m_changing_method = false;
};

} // namespace tarvolo::app
