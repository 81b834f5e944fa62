#include "app/base_form.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include "orv/form_position.h"

namespace tarvolo::app {

namespace {

bool dialog_bordered(const QWidget& window)
{
    return qobject_cast<const QDialog*>(&window) != nullptr;
}

orv::Rect desktop_of(const QWidget& window)
{
    const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return {area.left(), area.top(), area.width(), area.height()};
}

} // namespace

TOrvBaseForm::TOrvBaseForm(QWidget& window, platform::Registry* registry) : m_window(window), m_registry(registry) {}

std::string TOrvBaseForm::key() const
{
    return orv::form_key(kRegIniPath, kApplicationTitle, m_window.objectName().toStdString());
}

void TOrvBaseForm::restore_position()
{
    if (m_registry == nullptr || dialog_bordered(m_window) || m_window.isMinimized()) {
        return;
    }
    const auto saved = orv::load_form_position(*m_registry, key());
    if (!saved) {
        return;
    }
    if (saved->state == orv::WindowState::Maximized) {
        m_window.setWindowState(m_window.windowState() | Qt::WindowMaximized);
        return;
    }
    const auto fitted = orv::fit_to_desktop(*saved, desktop_of(m_window));
    m_window.move(fitted.left, fitted.top);
    if (fitted.width > 0 && fitted.height > 0) {
        m_window.resize(fitted.width, fitted.height);
    }
}

void TOrvBaseForm::save_position()
{
    if (m_registry == nullptr || dialog_bordered(m_window) || m_window.isMinimized()) {
        return;
    }
    orv::FormPosition position;
    if (m_window.isMaximized()) {
        position.state = orv::WindowState::Maximized;
    } else {
        const QRect frame = m_window.geometry();
        position = {orv::WindowState::Normal, m_window.x(), m_window.y(), frame.width(), frame.height()};
    }
    (void)orv::save_form_position(*m_registry, key(), position);
}

} // namespace tarvolo::app
