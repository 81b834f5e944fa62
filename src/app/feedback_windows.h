#pragma once
// The feedback windows: "Report False Positive" (TMachineReportFalsePositive), "Anonymous
// Participate" (TParticipateViaFTP), "Feature Suggestion" (TMachineReportContentNewFeature) and
// "Report a Problem" (TMachineReportContentReportAProblem). They show and collect; the main
// window makes the reports and sends them.

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>

#include "feedback/feedback_mail.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QStatusBar;

namespace tarvolo::app {

inline constexpr const char* kThankYouStatus = "Thank you for your participate";

// Runs `work` on another thread while window messages keep being processed; its answer.
bool run_with_events(const std::function<bool()>& work);

// What the two upload windows share: the upload box, the status bar and "Open File".
class UploadWindow : public QDialog
{
    Q_OBJECT

public:
    // Opens a file with the desktop ("Open File").
    std::function<void(const std::filesystem::path&)> open_file;
    // Sends; true when it went. Shows its own failure message.
    std::function<bool()> send;

    void prepare(const std::filesystem::path& file);
    QString status_text() const;
    void open_the_file();

protected:
    UploadWindow(const QString& object_name, const QString& title, QWidget* parent);
    // Status "Thank you for your participate", send, status cleared; answers what send answered.
    bool send_with_status();

    QLineEdit* m_upload = nullptr;
    QStatusBar* m_status = nullptr;
    std::filesystem::path m_file;
};

class TMachineReportFalsePositive final : public UploadWindow
{
    Q_OBJECT

public:
    explicit TMachineReportFalsePositive(QWidget* parent = nullptr);
    void prepare(const std::filesystem::path& file);
    std::string explanation() const;
    void report_now();

private:
    QPlainTextEdit* m_explanation = nullptr;
};

class TParticipateViaFTP final : public UploadWindow
{
    Q_OBJECT

public:
    explicit TParticipateViaFTP(QWidget* parent = nullptr);
    void send_now();
    // After a successful sending: the thank-you box.
    std::function<void()> thank;
};

// The fields of the suggestion and problem windows.
class FeedbackFormWindow : public QDialog
{
    Q_OBJECT

public:
    void prepare(const std::string& product, const std::string& os = {}, const std::string& environment = {});
    feedback::FeedbackForm form() const;
    void set_description(const std::string& text);
    QLineEdit& name_field() { return *m_name; }

protected:
    FeedbackFormWindow(feedback::FeedbackKind kind, const QString& object_name, const QString& title, QWidget* parent);

private:
    feedback::FeedbackKind m_kind;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_company = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_product = nullptr;
    QLineEdit* m_summary = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QCheckBox* m_copy = nullptr;
    QLineEdit* m_os = nullptr;
    QLineEdit* m_environment = nullptr;
};

class TMachineReportContentNewFeature final : public FeedbackFormWindow
{
    Q_OBJECT

public:
    explicit TMachineReportContentNewFeature(QWidget* parent = nullptr);
};

class TMachineReportContentReportAProblem final : public FeedbackFormWindow
{
    Q_OBJECT

public:
    explicit TMachineReportContentReportAProblem(QWidget* parent = nullptr);
};

} // namespace tarvolo::app
