#pragma once
// "Scan Computer(s) from IP-Range" (TMachineAddIPToQueue): every address of a validated range
// added to the machine queue, named by its host name when asked to resolve.

#include "app/wizards/queue_wizard_window.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tarvolo::app {

class TMachineAddIPToQueue final : public TQueueWizardWindow
{
    Q_OBJECT

public:
    TMachineAddIPToQueue(WizardContext& context, QWidget* parent = nullptr);

    // "Add Computers": a range that is empty, malformed, reversed or too large is refused with
    // the reason, and the queue stays as it was.
    void add_computers();

protected:
    void set_inputs_enabled(bool enabled) override;

private:
    void update_add_button();
    void refuse_range(const std::string& reason);

    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QLineEdit* m_domain = nullptr;
    QCheckBox* m_resolve = nullptr;
    QCheckBox* m_empty = nullptr;
    QPushButton* m_add = nullptr;
    QWidget* m_inputs = nullptr;
};

} // namespace tarvolo::app
