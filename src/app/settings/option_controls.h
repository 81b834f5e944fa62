#pragma once
// The link between Options and the settings window's controls: every control is named after the
// option it edits (its registry value name), and the option table says the option's kind, so
// filling the controls and reading them back run off that table. A check box or radio button
// edits a flag, a spin box an integer, a combo box a list index, a line edit a text or a secret.
// Options without a control of that name are left as they are.

#include <vector>

#include "settings/options.h"

class QWidget;

namespace tarvolo::app {

// The options of the "Settings" subkey that `root` has a control for, in table order.
std::vector<const settings::OptionDescriptor*> bound_options(const QWidget& root);
// The control `root` holds for `option`, or nullptr.
QWidget* control_of(const QWidget& root, const settings::OptionDescriptor& option);

void load_controls(const QWidget& root, const settings::Options& options);
void store_controls(const QWidget& root, settings::Options& options);

} // namespace tarvolo::app
