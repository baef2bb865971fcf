#pragma once
// What the chromatogram and spectrum panes plot with: a grid of one cell holding the
// pane's display set, the mouse input on it with its pick and crosshair, and the
// heading above it (font, text block, and the tile that lays both out).

#include <memory>

#include "suite/grolix/CursorInput.h"
#include "suite/grolix/DisplaySet.h"
#include "suite/grolix/Grid.h"
#include "suite/grolix/Tile.h"

class QWidget;

class CPlotPane {
public:
    Cgrid* Grid() const { return m_pGrid.get(); }
    // The display set of the one cell, or null before the grid is built.
    CrawDisplaySet* DisplaySet() const { return m_pGrid ? m_pGrid->Client(0, 0) : nullptr; }
    const CtextBlock& Heading() const { return m_heading; }
    const Ctile& Tile() const { return m_tile; }
    CcursorInput& CursorInput() { return m_cursorInput; }

    std::unique_ptr<Cgrid> m_pGrid;
    CcursorInput m_cursorInput;
    CcursorPick m_cursorPick;
    CcrossHair m_crossHair{10};
    CfontAttributes m_font;
    CtextBlock m_heading;
    Ctile m_tile;

protected:
    // The heading's font (Arial 9, weight 600), its block of 90 columns and the tile.
    CPlotPane();

    // Builds the grid in the pane's widget on a new display set of the report kind,
    // framed in the active caption colour, the set owned by the widget; answers the set.
    CrawDisplaySet* BuildGrid(QWidget* pPane, int nReportKind);
};
