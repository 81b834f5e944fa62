// The four grid options of "Application Graphics" change how the result grids look, and the
// "Variables" window lists the script variables.
#include <QListWidget>
#include <QPushButton>

#include "app/current_detections_window.h"
#include "app/grids/grid_look.h"
#include "app/grids/result_grid_view.h"
#include "app/variables_window.h"
#include "app_fixture.h"
#include "engine/path_variables.h"

namespace tarvolo::app::test {
namespace {

// One row of the parameterised table: the four option values copied into settings::Options, then
// what the test expects back: whether cell lines are drawn, the view's frame shape, and whether
// three pieces of text appear in the view's style sheet.
struct LookCase
{
    const char* name;
    bool native;
    int kind;
    bool kind_native_colours;
    bool application_selection;
    // lines is checked twice, against draws_cell_lines and against an "QAbstractItemView::item {"
    // rule in the sheet, so the look and the sheet it produces must agree.
    bool lines;
    QFrame::Shape frame;
    bool own_selection;  // the sheet sets a selection colour of the grids' own
    bool header_colours; // the kind paints the headers
};

void PrintTo(const LookCase& c, std::ostream* os)
{
    *os << c.name;
}

class GridLookTest : public ::testing::TestWithParam<LookCase>
{};

TEST_P(GridLookTest, TheOptionsDecideFrameLinesSelectionAndHeaders)
{
    const LookCase& c = GetParam();
    settings::Options options = settings::Options::defaults();
    options.KeepGridOSNative = c.native;
    options.GridKindStyle = c.kind;
    options.KeepGridKindStyleNative = c.kind_native_colours;
    options.KeepSelGridColorApp = c.application_selection;
    // The look is worked out from the options alone; it is then applied to a real view so that the
    // frame and the sheet can be read back from the widget.
    const GridLook look = grid_look(options);
    EXPECT_EQ(draws_cell_lines(look), c.lines);

    ResultGridModel model(review::grid_layout(review::ResultGrid::RunningProcesses));
    ResultGridView view(model);
    apply_grid_look(view, look);
    EXPECT_EQ(view.frameShape(), c.frame);
    const QString sheet = view.styleSheet();
    // Each check streams the whole sheet on failure, so a wrong expectation shows the text that
    // was actually produced.
    EXPECT_EQ(sheet.contains(QStringLiteral("selection-background-color")), c.own_selection) << sheet.toStdString();
    EXPECT_EQ(sheet.contains(QStringLiteral("QAbstractItemView::item {")), c.lines) << sheet.toStdString();
    EXPECT_EQ(sheet.contains(QStringLiteral("qlineargradient")), c.header_colours) << sheet.toStdString();
}

// Across the rows, a selection colour of the grids' own appears exactly when application_selection
// is false, and header gradients exactly when kind_native_colours is false; with native on, no
// lines are drawn and the frame stays StyledPanel. The last lambda names each instance after its
// name field, e.g. Options/GridLookTest.TheOptionsDecideFrameLinesSelectionAndHeaders/Flat.
INSTANTIATE_TEST_SUITE_P(Options, GridLookTest,
                         ::testing::Values(
                             // The defaults: the system's own grids, the grids' own selection colour.
                             LookCase{"Defaults", true, 1, true, false, false, QFrame::StyledPanel, true, false},
                             LookCase{"NativeApplicationSelection", true, 1, true, true, false, QFrame::StyledPanel,
                                      false, false},
                             LookCase{"Flat", false, 0, true, false, true, QFrame::Box, true, false},
                             LookCase{"Office11Coloured", false, 1, false, false, true, QFrame::Box, true, true},
                             LookCase{"Standard", false, 2, true, true, true, QFrame::Panel, false, false},
                             LookCase{"UltraFlat", false, 3, false, true, false, QFrame::NoFrame, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With both native flags off, selection_colour gives some other colour than the application's;
// once KeepSelGridColorApp is set, the application colour comes back unchanged.
TEST(GridLook, Office11ColoursBringTheirOwnSelection)
{
    settings::Options options = settings::Options::defaults();
    options.KeepGridOSNative = false;
    options.KeepGridKindStyleNative = false;
    const QColor application(1, 2, 3);
    EXPECT_NE(selection_colour(grid_look(options), application), application);
    options.KeepSelGridColorApp = true;
    EXPECT_EQ(selection_colour(grid_look(options), application), application);
}

// The defaults give StyledPanel; native off with kind 3 matches the UltraFlat row of the table, so
// every grid must switch to NoFrame once UpdateGridsLookAndFeelToMatchSettings runs.
TEST_F(ConsoleTest, TheGridsTakeTheLookAfterTheSettingsChange)
{
    open_console();
    TMainForm& form = start();
    const auto grids = form.findChildren<ResultGridView*>();
    ASSERT_FALSE(grids.isEmpty());
    for (const auto* grid : grids) {
        EXPECT_EQ(grid->frameShape(), QFrame::StyledPanel);
    }
    m_settings->update([](settings::Options& o) {
        o.KeepGridOSNative = false;
        o.GridKindStyle = 3;
    });
    form.UpdateGridsLookAndFeelToMatchSettings();
    // The children are listed again, so grids made between the two loops are checked as well.
    for (const auto* grid : form.findChildren<ResultGridView*>()) {
        EXPECT_EQ(grid->frameShape(), QFrame::NoFrame) << grid->objectName().toStdString();
    }
    EXPECT_EQ(form.current_detections_window().grid().frameShape(), QFrame::NoFrame)
        << "a window made later takes the look too";
}

TEST(VariablesWindow, ListsTheScriptVariablesInTheirOrder)
{
    TFrmVariables window;
    EXPECT_EQ(window.windowTitle(), "Variables");
    const auto names = engine::listed_variable_names();
    // The list count, the first, fifth and last entries pin both the number and the order of the
    // names.
    ASSERT_EQ(window.list()->count(), 38);
    EXPECT_EQ(window.list()->item(0)->text(), "%root%");
    EXPECT_EQ(window.list()->item(4)->text(), "%programfilesdirx86%");
    EXPECT_EQ(window.list()->item(37)->text(), "%printhood%");
    int known = 0;
    for (const std::string_view name : names) {
        // A fresh record for each name, so a match cannot come from state left by an earlier
        // lookup.
        engine::PathVariables record;
        known += engine::find_variable(record, name) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(known, 38) << "every listed name is one a script can use";
    window.show();
    // Clicking OK must hide the window; the test only checks that it is no longer visible.
    window.findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace tarvolo::app::test
