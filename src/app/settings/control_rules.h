#pragma once
// The rules among the settings window's controls: which controls are enabled by which switch
// (ping time by "Always try to Ping", the update interval by the live results, the e-mail
// fields by "Send scan results via Email" and the login by "Use Authentication", the WMIEx
// credentials by the WMIEx switches), the two "peer to peer" check boxes that always agree, and
// emptying both WMIEx credential fields, which clears their check box.

#include <QObject>

class QWidget;

namespace tarvolo::app {

class ControlRules final : public QObject
{
public:
    // Wires the controls of `root` (found by name); owned by `root`.
    explicit ControlRules(QWidget& root);

    // Enabled states for the values the controls hold now.
    void refresh();
    // While loading, values are put in as they were stored: no field clears a check box.
    void set_loading(bool loading) { m_loading = loading; }

private:
    void credentials_edited();

    QWidget& m_root;
    bool m_loading = false;
};

} // namespace tarvolo::app
