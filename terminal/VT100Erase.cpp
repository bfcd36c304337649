// Erasing in the VT100 dialect. Text that an erase in display removes stays readable in
// the scrollback, unless the host asks explicitly for the rest of the screen (CSI 0 J).
#include "terminal/VT100Dispatch.h"

#include <algorithm>

namespace korvane {

void TVT100Dispatch::BlankCells(TScreenLine& line, int from, int to) {
    const TScreenBuffer& b = Screen;
    const TScreenCell blank{' ', b.CurFg, b.CurBg, b.CurAttr};
    FillCells(line.Cells.data() + from, static_cast<std::size_t>(std::max(to - from, 0)), blank);
}

// Copies cells [from, to) of a screen row into a new scrollback line, then blanks them.
void TVT100Dispatch::SaveRow(int row, int from, int to) {
    TScreenBuffer& b = Screen;
    TScreenLine& line = *b.Lines[static_cast<std::size_t>(row)];
    if (b.OnAlternate()) return BlankCells(line, from, to); // a full-screen program's own
    TScreenLine saved(b.Columns, b.CurFg, b.CurBg);
    std::copy(line.Cells.begin() + from, line.Cells.begin() + to, saved.Cells.begin() + from);
    BlankCells(line, from, to);
    b.ScrollBack.Add(saved);
}

// ED
void TVT100Dispatch::EraseInDisplay(const TSequence& s) {
    TScreenBuffer& b = Screen;
    const int x = std::min(b.CursorX, b.Columns); // wrap pending: nothing right of it
    if (s.ParamCount == 0) {
        TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
        const bool hasText =
            std::any_of(line.Cells.begin() + x, line.Cells.end(),
                        [](const TScreenCell& c) { return c.Ch != 0 && c.Ch != ' '; });
        if (hasText) {
            SaveRow(b.CursorY, x, b.Columns);
        } else {
            BlankCells(line, x, b.Columns);
        }
        for (int row = b.CursorY + 1; row < b.Rows; ++row) {
            if (row <= HighestRow) {
                SaveRow(row, 0, b.Columns);
            } else {
                BlankCells(*b.Lines[static_cast<std::size_t>(row)], 0, b.Columns);
            }
        }
        HighestRow = b.CursorY;
        return;
    }
    switch (s.Param(0)) {
    case 0:
        BlankCells(*b.Lines[static_cast<std::size_t>(b.CursorY)], x, b.Columns);
        for (int row = b.CursorY + 1; row < b.Rows; ++row) {
            BlankCells(*b.Lines[static_cast<std::size_t>(row)], 0, b.Columns);
        }
        break;
    case 1: {
        for (int row = 0; row < b.CursorY; ++row)
            SaveRow(row, 0, b.Columns);
        // Through the cursor, but never past the last column when a wrap is pending.
        SaveRow(b.CursorY, 0, std::min(b.CursorX + 1, b.Columns));
        break;
    }
    case 2:
        for (int row = 0; row < b.Rows; ++row) {
            if (row <= HighestRow) {
                SaveRow(row, 0, b.Columns);
            } else {
                BlankCells(*b.Lines[static_cast<std::size_t>(row)], 0, b.Columns);
            }
        }
        HighestRow = 0;
        break;
    default:
        break;
    }
}

// EL
void TVT100Dispatch::EraseInLine(const TSequence& s) {
    TScreenBuffer& b = Screen;
    TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
    const int mode = s.ParamCount > 0 ? s.Param(0) : 0;
    switch (mode) {
    case 0: // cursor to end
        BlankCells(line, std::min(b.CursorX, b.Columns), b.Columns);
        break;
    case 1: // start through cursor
        BlankCells(line, 0, std::min(b.CursorX + 1, b.Columns));
        break;
    case 2: // whole line
        BlankCells(line, 0, b.Columns);
        break;
    default:
        break;
    }
}

} // namespace korvane
