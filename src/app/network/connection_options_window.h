#pragma once
// "Remote Host - Connection Status" (TMachineConnectionStatus): the options asked before each
// connection check (ping time-out, whether to fetch the logged-on user), and "Assign" to the
// alternate credentials.

#include <QDialog>
#include <functional>

class QCheckBox;
class QSpinBox;

namespace tarvolo::app {

// What the check is started with; the window that owns it keeps it between checks.
struct ConnectionCheckChoice
{
    int ping_seconds = 3;
    bool fetch_user = false;
};

class TMachineConnectionStatus final : public QDialog
{
    Q_OBJECT

public:
    // `assign` opens the alternate credentials window (empty: "Assign" is disabled).
    TMachineConnectionStatus(const ConnectionCheckChoice& choice, std::function<void(QWidget*)> assign,
                             QWidget* parent = nullptr);

    // What the window shows now.
    ConnectionCheckChoice choice() const;

private:
    QSpinBox* m_seconds = nullptr;
    QCheckBox* m_fetch_user = nullptr;
};

} // namespace tarvolo::app
