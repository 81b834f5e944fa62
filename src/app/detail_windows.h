#pragma once
// The two detail windows of a detected threat: "Detailed Malware Info" for a built-in definition
// (with the web lookup link) and "Detailed info about your Custom Query" for a custom one. Both
// show the definition's description, detection lines and removal lines read-only.

#include <QDialog>
#include <QUrl>
#include <functional>
#include <string>

#include "store/definitions.h"

class QLabel;
class QPlainTextEdit;

namespace tarvolo::app {

// The search address the lookup link opens: "Remove+" and the name without its "TVD." tag.
QUrl threat_lookup_url(const std::string& threat_name);

class TMachineDetailedInfo final : public QDialog
{
    Q_OBJECT

public:
    explicit TMachineDetailedInfo(QWidget* parent = nullptr);
    void show_definition(const store::Definition& definition);
    // Opens the browser; replaceable so that tests open nothing.
    void set_url_opener(std::function<void(const QUrl&)> opener) { m_open = std::move(opener); }

    QString description() const;
    QString exists_info() const;
    QString removal_info() const;
    QString status_text() const;

private:
    QPlainTextEdit* m_description = nullptr;
    QPlainTextEdit* m_exists = nullptr;
    QPlainTextEdit* m_removal = nullptr;
    QLabel* m_status = nullptr;
    std::string m_name;
    std::function<void(const QUrl&)> m_open;
};

class TMachineDetailedInfoCustomQuery final : public QDialog
{
    Q_OBJECT

public:
    explicit TMachineDetailedInfoCustomQuery(QWidget* parent = nullptr);
    void show_definition(const store::CustomDefinition& definition);

    QString description() const;
    QString status_text() const;

private:
    QPlainTextEdit* m_description = nullptr;
    QPlainTextEdit* m_exists = nullptr;
    QPlainTextEdit* m_removal = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace tarvolo::app
