#pragma once
// Asking the user for a file to save into. Windows ask through a FileChooser so that tests can
// answer without a dialog; nullopt means the user cancelled.

#include <QString>
#include <filesystem>
#include <optional>
#include <string_view>

class QWidget;

namespace tarvolo::app {

class FileChooser
{
public:
    virtual ~FileChooser() = default;
    // `filter` in the program's "Caption (*.ext)|*.EXT" form; `extension` without its dot is
    // added when the user typed none.
    virtual std::optional<std::filesystem::path> save_file(std::string_view title, std::string_view filter,
                                                           std::string_view extension) = 0;
    // A file that must exist, to read from; nullopt when cancelled (or not offered).
    virtual std::optional<std::filesystem::path> open_file(std::string_view title, std::string_view filter,
                                                           std::string_view extension)
    {
        (void)title;
        (void)filter;
        (void)extension;
        return std::nullopt;
    }
};

class QtFileChooser final : public FileChooser
{
public:
    explicit QtFileChooser(QWidget* parent) : m_parent(parent) {}
    std::optional<std::filesystem::path> save_file(std::string_view title, std::string_view filter,
                                                   std::string_view extension) override;
    std::optional<std::filesystem::path> open_file(std::string_view title, std::string_view filter,
                                                   std::string_view extension) override;

private:
    QWidget* m_parent;
};

// "HTML (*.html)|*.HTML" → "HTML (*.html)"; several "a|b" pairs become ";;"-joined Qt filters.
QString qt_filter(std::string_view filter);

} // namespace tarvolo::app
