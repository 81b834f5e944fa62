/*
 * Derives a result grid's look from the options and turns it into a Qt style sheet and a frame for
 * a view. grid_look reads four settings into a GridLook. selection_colour and draws_cell_lines
 * each answer one question about that look, and grid_style_sheet builds the sheet from both.
 * apply_grid_look reads the application's highlight colour, sets the sheet, and then picks the
 * frame by native style or kind.
 */
#include "app/grids/grid_look.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPalette>

namespace tarvolo::app {

namespace {

// The grids' own selection colours, used when the selection does not follow the application.
const QColor kOwnSelection(49, 106, 197);
// The selection colour of the Office11 kind when it draws its own colours rather than the
// system's.
const QColor kOffice11Selection(255, 197, 111);

// One kind's colours: header gradient top and bottom, and the colour of cell borders and header
// edges.
struct KindColours
{
    QString header_top;
    QString header_bottom;
    QString lines;
};

KindColours kind_colours(GridKind kind)
{
    switch (kind) {
    case GridKind::Office11:
        return {"#e3effe", "#b9d2f3", "#c5d6ec"};
    case GridKind::Standard:
        return {"#f0f0f0", "#d4d0c8", "#a0a0a0"};
    case GridKind::Flat:
        return {"#f7f7f7", "#f7f7f7", "#d8d8d8"};
    case GridKind::UltraFlat:
        return {"#ffffff", "#ffffff", "#e8e8e8"};
    }
    // Reached only for a value outside the four enumerators, and gives empty colour strings.
    return {};
}

} // namespace

GridLook grid_look(const settings::Options& options)
{
    GridLook look;
    look.native = options.KeepGridOSNative;
    // A stored style outside 0..3 falls back to Office11. For example, 4 or -1 gives Office11,
    // while 2 gives Standard.
    look.kind = options.GridKindStyle >= 0 && options.GridKindStyle <= 3 ? static_cast<GridKind>(options.GridKindStyle)
                                                                         : GridKind::Office11;
    look.kind_native_colours = options.KeepGridKindStyleNative;
    look.application_selection = options.KeepSelGridColorApp;
    return look;
}

bool draws_cell_lines(const GridLook& look)
{
    // Only a kind style draws lines, and UltraFlat draws none even then.
    return !look.native && look.kind != GridKind::UltraFlat;
}

QColor selection_colour(const GridLook& look, const QColor& application)
{
    if (look.application_selection) {
        return application;
    }
    // The Office11 colour needs all three: a kind style, kind Office11 and the kind's own colours.
    // Every other case without the application's selection gets kOwnSelection.
    return !look.native && look.kind == GridKind::Office11 && !look.kind_native_colours ? kOffice11Selection
                                                                                        : kOwnSelection;
}

QString grid_style_sheet(const GridLook& look, const QColor& application_selection)
{
    QString sheet;
    const QColor selection = selection_colour(look, application_selection);
    // The selection rule is added only when the colour differs from the application's. So the
    // native look with the application's selection gives an empty sheet.
    if (selection != application_selection) {
        // HSL lightness is (max + min) / 2. kOffice11Selection gives (255 + 111) / 2 = 183, above
        // 150, so its text is black. kOwnSelection gives (197 + 49) / 2 = 123, so its text is
        // white.
        const QColor text = selection.lightness() > 150 ? QColor(Qt::black) : QColor(Qt::white);
        sheet += QStringLiteral("QAbstractItemView { selection-background-color: %1; selection-color: %2; }\n")
                     .arg(selection.name(), text.name());
    }
    // The native style adds nothing beyond the selection rule, and its headers keep the system's
    // look.
    if (look.native) {
        return sheet;
    }
    const KindColours colours = kind_colours(look.kind);
    if (draws_cell_lines(look)) {
        sheet +=
            QStringLiteral("QAbstractItemView::item { border-right: 1px solid %1; border-bottom: 1px solid %1; }\n")
                .arg(colours.lines);
    }
    if (look.kind_native_colours) {
        // The kind shapes the headers (flat or raised) but keeps the system's colours.
        sheet += look.kind == GridKind::Standard
                     ? QStringLiteral("QHeaderView::section { border: 1px outset palette(mid); padding: 2px; }\n")
                     : QStringLiteral("QHeaderView::section { border: none; border-right: 1px solid palette(mid); "
                                      "border-bottom: 1px solid palette(mid); padding: 2px; }\n");
        return sheet;
    }
    // Headers get a vertical gradient from header_top to header_bottom, with right and bottom
    // edges in the line colour.
    sheet += QStringLiteral("QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, "
                            "stop:1 %2); border: none; border-right: 1px solid %3; border-bottom: 1px solid %3; "
                            "padding: 2px; }\n")
                 .arg(colours.header_top, colours.header_bottom, colours.lines);
    return sheet;
}

void apply_grid_look(QAbstractItemView& view, const GridLook& look)
{
    // The application's highlight is passed in so that grid_style_sheet can leave out its
    // selection rule when the colours match.
    const QColor application = QApplication::palette().color(QPalette::Highlight);
    view.setStyleSheet(grid_style_sheet(look, application));
    if (look.native) {
        view.setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        return;
    }
    // The frame follows the kind: sunken panel for Standard, none for UltraFlat, and a plain box
    // for Flat and Office11.
    switch (look.kind) {
    case GridKind::Standard:
        view.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        break;
    case GridKind::UltraFlat:
        view.setFrameStyle(QFrame::NoFrame);
        break;
    case GridKind::Flat:
    case GridKind::Office11:
        view.setFrameStyle(QFrame::Box | QFrame::Plain);
        break;
    }
}

} // namespace tarvolo::app
