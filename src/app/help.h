#pragma once
// F1 help. The help is a set of HTML pages in the program's data folder ("help/"), opened in the
// system browser. F1 in any window opens the topic of the focused control: the first widget up
// from it that names a topic (property "helpKeyword"), else its window's topic by the window's
// name, else the contents. Pages and files open through a UrlOpener, which tests replace.

#include <QObject>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <span>
#include <string_view>

class QWidget;

namespace tarvolo::app {

class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl& url) = 0;
};

// The system browser (QDesktopServices).
class DesktopUrlOpener final : public UrlOpener
{
public:
    void open(const QUrl& url) override;
};

struct WindowTopic
{
    std::string_view window; // the window's object name
    std::string_view topic;  // "page.html" or "page.html#anchor"
};

inline constexpr std::string_view kHelpContents = "index.html";

// Every window of the console with its topic.
std::span<const WindowTopic> window_topics();
// The topic for F1 with `focus` focused (nullptr: the contents).
QString help_topic(const QWidget* focus);
// "file:///.../help/page.html#anchor".
QUrl help_url(const std::filesystem::path& help_folder, const QString& topic);
// Names the topic of a control (and of everything inside it).
void set_help_topic(QWidget* widget, std::string_view topic);

// Installed on the application: F1 in any of its windows opens the topic of the focused control.
class HelpKey final : public QObject
{
public:
    HelpKey(std::filesystem::path help_folder, UrlOpener& opener, QObject* parent = nullptr);

    // Opens the topic for `focus` now (F1 and the Help menu's "Contents").
    void open_for(const QWidget* focus);
    const std::filesystem::path& folder() const { return m_folder; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::filesystem::path m_folder;
    UrlOpener& m_opener;
};

} // namespace tarvolo::app
