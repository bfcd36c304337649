// Editing in place at the cursor: characters inserted, deleted and erased on its row, lines
// and columns inserted and deleted in the region, and the region scrolled on request. Side
// margins, where set, bound all but the erasing.
#pragma once

#include "terminal/Buffer.h"
#include "terminal/VT100Erase.h"
#include "terminal/VT100Modes.h"

namespace korvane {

class TVT100LineEdit {
public:
    TVT100LineEdit(TScreenBuffer& screen, TVT100Erase& erase, const TVT100Modes& modes)
        : Screen(screen), Erase(erase), Modes(modes) {}

    // ICH, and each character printed in insert mode: the rest of the row (up to the right
    // margin) moves right and what passes it is lost. Outside the side margins: nothing.
    void InsertBlanks(int n);
    void DeleteChars(int n); // DCH
    void EraseChars(int n);  // ECH
    // IL, DL: only inside the region, the cursor going to the row's start (the left
    // margin); false (nothing done) outside it.
    [[nodiscard]] bool InsertLines(int n);
    [[nodiscard]] bool DeleteLines(int n);
    // SU, SD: the region scrolls; the cursor stays.
    void ScrollUp(int n);
    void ScrollDown(int n);
    // DECIC, DECDC: columns from the cursor's to the right margin move right or left in the
    // region's rows; nothing while the cursor is outside the region or the margins.
    void InsertColumns(int n);
    void DeleteColumns(int n);
    // DECBI, DECFI at the margin: the region's columns move right or left from the left one.
    void ShiftColumns(bool right);
    // Whether the cursor is between the side margins (always, without them).
    bool InsideMargins() const {
        const int x = std::min(Screen.CursorX, Screen.Columns - 1);
        return x >= Modes.LeftMargin(Screen.Columns) && x <= Modes.RightMargin(Screen.Columns);
    }

private:
    bool MoveLines(int n, bool down);
    // Rows [top, bottom] (0-based) move up or down by n between the side margins, blank
    // cells coming in behind them; nothing reaches the scrollback.
    void MoveBetweenMargins(int top, int bottom, int n, bool up);
    // Cells [from, to) of the region's rows move right or left by n.
    void MoveColumns(int from, int to, int n, bool right);
    void ShiftRight(TScreenLine& line, int from, int to, int n);
    void ShiftLeft(TScreenLine& line, int from, int to, int n);

    TScreenBuffer& Screen; // not owned
    TVT100Erase& Erase;
    const TVT100Modes& Modes;
};

} // namespace korvane
