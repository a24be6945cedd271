#pragma once
// Key and mouse replay on the grids of pages, so keys and the mouse can be
// checked from outside (QyrClient --events FILE). One step a line, segments
// by their name (any case), cells by column and display row; blank lines
// and lines starting with "#" are skipped:
//   select SEG COL ROW           the selected cell
//   key SEG KEY [ctrl] [shift]   Tab Backtab Left Right Up Down Home End
//                                Plus Minus Return Escape Space, or one
//                                character; to the open editor when one is
//   type SEG TEXT                each character typed (into the open edit,
//                                through its filter, or on the cell)
//   click SEG COL ROW            press and release on a cell
//   dblclick SEG COL ROW
//   drag SEG COL ROW COL2 ROW2   press on one cell, release on another
//   border SEG COL DX            drag the header border of COL by DX pixels
//   header SEG COL               a click on the header cell of COL
//   button SEG LETTER            the segment's header button
// Before every step the grid is painted on a recording canvas, so its cells
// stand where the screen shows them (a grid without a view takes its page's
// width and 600 pixels).
//
// Errors: a line that names no segment with a grid, no cell, or an unknown
// step raises EQyrError "events line N: ..."; handlers' errors pass through.
// Main thread only.

#include "pages/QyrPage.h"

#include <QString>

#include <vector>

class TQyrGridReplay
{
public:
    explicit TQyrGridReplay(TQyrPage& APage) : FPages{&APage} {}
    // Segments are looked up in the pages in order (the tabs of the client).
    explicit TQyrGridReplay(std::vector<TQyrPage*> APages) : FPages(std::move(APages)) {}
    // Runs every line of the text in order.
    void Run(const QString& AText);
    // Runs one line; ALineNo names it in errors.
    void RunLine(const QString& ALine, int ALineNo);

private:
    std::vector<TQyrPage*> FPages;
};
