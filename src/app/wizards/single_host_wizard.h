#pragma once
// "Scan Single Host" (TMachineScanSingleHost): one computer, by name or address, put alone in the
// machine queue when a scan choice is made (after a ping, when the settings ask for one).

#include <string>

#include "app/wizards/wizard_window.h"

class QLineEdit;

namespace tarvolo::app {

class TMachineScanSingleHost final : public TWizardWindow
{
    Q_OBJECT

public:
    TMachineScanSingleHost(WizardContext& context, QWidget* parent = nullptr);

    void set_target(const std::string& domain, const std::string& host);
    // The local computer's name and the domain (or workgroup) it belongs to.
    void set_local_computer();

protected:
    void on_scan_choice(dispatch::ScanChoice choice) override;

private:
    QLineEdit* m_domain = nullptr;
    QLineEdit* m_host = nullptr;
};

} // namespace tarvolo::app
