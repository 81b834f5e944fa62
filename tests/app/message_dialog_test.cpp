// The program's own message boxes shown for real: the "Do not show dialog again" memory under
// "Dialogs", what each button answers, and the reset that brings suppressed boxes back.
#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include "app_fixture.h"
#include "settings/app_state.h"

namespace tarvolo::app::test {
namespace {

// Answers the next modal box: ticks "Do not show dialog again" when asked, then presses `button`.
// Records whether a box was shown at all.
class BoxAnswerer
{
public:
    BoxAnswerer(QString button, bool tick) : m_button(std::move(button)), m_tick(tick) {}
    void arm()
    {
        QTimer::singleShot(0, [this] { answer(); });
    }
    bool shown = false;

private:
    void answer()
    {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) {
            QTimer::singleShot(10, [this] { answer(); });
            return;
        }
        shown = true;
        if (auto* check = box->findChild<QCheckBox*>(); check != nullptr && m_tick) {
            check->setChecked(true);
        }
        for (auto* button : box->findChildren<QPushButton*>()) {
            if (button->text() == m_button) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << m_button.toStdString();
    }
    QString m_button;
    bool m_tick;
};

class MessageBoxes : public ConsoleTest
{
protected:
    void SetUp() override { open_console(); }
    platform::Registry& registry() { return m_lab->registry(); }
};

TEST_F(MessageBoxes, ASuppressedBoxIsNotShownAgainUntilTheReset)
{
    QtDialogPresenter presenter(&registry(), nullptr);
    const MessageRequest request{"Delete selected items?\r", "Delete Selected", IconKind::Information, 2, true};

    // No with the box ticked remembers nothing: only the confirming button does.
    BoxAnswerer declined(QStringLiteral("&No"), true);
    declined.arm();
    EXPECT_EQ(presenter.yes_no(request), YesNo::No);
    EXPECT_TRUE(declined.shown);
    EXPECT_TRUE(settings::DialogIsShown(registry(), "Delete Selected"));

    BoxAnswerer confirmed(QStringLiteral("&Yes"), true);
    confirmed.arm();
    EXPECT_EQ(presenter.yes_no(request), YesNo::Yes);
    EXPECT_FALSE(settings::DialogIsShown(registry(), "Delete Selected"));

    // Not shown now; a box that cannot be suppressed shows whatever its caption remembers.
    EXPECT_EQ(presenter.yes_no(request), YesNo::Suppressed);
    BoxAnswerer plain(QStringLiteral("&OK"), false);
    plain.arm();
    EXPECT_TRUE(presenter.message({"Note\r", "Delete Selected", IconKind::Information, 2, false}));
    EXPECT_TRUE(plain.shown);

    ASSERT_TRUE(settings::ResetDialogsState(registry()));
    BoxAnswerer again(QStringLiteral("&Yes"), false);
    again.arm();
    EXPECT_EQ(presenter.yes_no(request), YesNo::Yes);
    EXPECT_TRUE(again.shown);
    EXPECT_TRUE(settings::DialogIsShown(registry(), "Delete Selected"));
}

TEST_F(MessageBoxes, TheFileMenuResetAsksAndBringsBoxesBack)
{
    settings::RememberDialogChoice(registry(), "Clear All Items", true);
    ASSERT_FALSE(settings::DialogIsShown(registry(), "Clear All Items"));
    TMainForm& form = start();
    auto* reset = form.findChild<QAction*>(QStringLiteral("mmnResetDialogsState"));
    ASSERT_NE(reset, nullptr);
    m_dialogs.answers = {YesNo::No};
    reset->trigger();
    EXPECT_FALSE(settings::DialogIsShown(registry(), "Clear All Items"));
    reset->trigger();
    EXPECT_EQ(m_dialogs.asked.back().caption, "Reset Dialogs State");
    EXPECT_TRUE(settings::DialogIsShown(registry(), "Clear All Items"));
}

} // namespace
} // namespace tarvolo::app::test
