#pragma once
// The look of the result grids as the four options of "Application Graphics" ask for it
// (UpdateGridsLookAndFeelToMatchSettings): the operating system's own style, or one of the kind
// styles Flat, Office11, Standard and UltraFlat; the kind's lines alone or its colours too; and
// the selection in the application's colour or the grids' own.

#include <QColor>
#include <QString>

#include "settings/options.h"

class QAbstractItemView;

namespace tarvolo::app {

enum class GridKind
{
    Flat = 0,
    Office11 = 1,
    Standard = 2,
    UltraFlat = 3,
};

struct GridLook
{
    bool native = true; // "Keep grids in operating system native style": the kind is not used
    GridKind kind = GridKind::Office11;
    bool kind_native_colours = true;    // "Keep grids kind style in native": the kind draws lines, not colours
    bool application_selection = false; // "Keep selection color in grids same as the application appearance"
    friend bool operator==(const GridLook&, const GridLook&) = default;
};

GridLook grid_look(const settings::Options& options);

// Whether the look draws lines between cells, and the frame it gives the grid.
bool draws_cell_lines(const GridLook& look);
// The selection colour of a grid under the look; `application` is the application's own.
QColor selection_colour(const GridLook& look, const QColor& application);
// The style sheet that gives a grid the look (empty for the native style with the application's
// selection colour).
QString grid_style_sheet(const GridLook& look, const QColor& application_selection);

// Gives `view` the look (its frame and its style sheet).
void apply_grid_look(QAbstractItemView& view, const GridLook& look);

} // namespace tarvolo::app
