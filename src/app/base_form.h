#pragma once
// TOrvBaseForm: what every window of the program gets from the in-house base window — its
// position memory under "Software\Tarvolo 4\Tarvolo\Forms\<object name>". A window holds one and
// calls restore_position() when it is loaded and save_position() when it closes.

#include <QWidget>
#include <string>

#include "platform/registry.h"

namespace tarvolo::app {

inline constexpr const char* kRegIniPath = "Software\\Tarvolo 4";
inline constexpr const char* kApplicationTitle = "Tarvolo";

class TOrvBaseForm final
{
public:
    TOrvBaseForm(QWidget& window, platform::Registry* registry);

    // Applies the saved entry: the state; unless maximised, the place (kept on the desktop) and,
    // for sizeable windows, the size. Dialog-bordered windows keep theirs.
    void restore_position();
    // Writes the entry back; minimised and dialog-bordered windows write nothing.
    void save_position();
    std::string key() const;

private:
    QWidget& m_window;
    platform::Registry* m_registry;
};

} // namespace tarvolo::app
