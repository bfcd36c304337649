#include "terminal/VT100LineEdit.h"

#include "terminal/WideCells.h"

#include <algorithm>

namespace korvane {

namespace {

// The region's rows as 0-based [top, bottom].
struct TRows {
    std::size_t Top, Bottom;
};

TRows Region(const TScreenBuffer& b) {
    return {static_cast<std::size_t>(b.ScrollTop - 1),
            static_cast<std::size_t>(b.ScrollBottom - 1)};
}

void BlankLine(TScreenLine& line, int columns, const TScreenCell& fill) {
    line.Cells.resize(static_cast<std::size_t>(columns));
    FillCells(line.Cells.data(), line.Cells.size(), fill);
    line.Wrapped = false;
}

} // namespace

void TVT100LineEdit::InsertBlanks(int n) {
    TScreenBuffer& b = Screen;
    const int x = std::min(b.CursorX, b.Columns - 1);
    n = std::min(n, b.Columns - x);
    TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
    ClearWideHalves(line, x, b.Columns - n);
    std::copy_backward(line.Cells.begin() + x, line.Cells.begin() + (b.Columns - n),
                       line.Cells.begin() + b.Columns);
    Erase.BlankCells(line, x, x + n);
    Erase.CellsMoved();
}

// The rest of the row moves left; blanks come in at the right.
void TVT100LineEdit::DeleteChars(int n) {
    TScreenBuffer& b = Screen;
    const int x = std::min(b.CursorX, b.Columns - 1);
    n = std::min(n, b.Columns - x);
    TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
    ClearWideHalves(line, x, x + n);
    std::copy(line.Cells.begin() + x + n, line.Cells.begin() + b.Columns, line.Cells.begin() + x);
    Erase.BlankCells(line, b.Columns - n, b.Columns);
    Erase.CellsMoved();
}

void TVT100LineEdit::EraseChars(int n) {
    TScreenBuffer& b = Screen;
    const int x = std::min(b.CursorX, b.Columns - 1);
    TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
    ClearWideHalves(line, x, x + std::min(n, b.Columns - x));
    Erase.BlankCells(line, x, x + std::min(n, b.Columns - x));
    Erase.CellsMoved();
}

// Lines pushed past the region's bottom (or deleted) are not kept.
bool TVT100LineEdit::InsertLines(int n) {
    return MoveLines(n, true);
}

bool TVT100LineEdit::DeleteLines(int n) {
    return MoveLines(n, false);
}

// The rows from the cursor's to the region's bottom move down (insert) or up (delete)
// by n, blank rows coming in behind them.
bool TVT100LineEdit::MoveLines(int n, bool down) {
    TScreenBuffer& b = Screen;
    const TRows r = Region(b);
    const auto y = static_cast<std::size_t>(b.CursorY);
    if (y < r.Top || y > r.Bottom) return false;
    n = std::min<int>(n, static_cast<int>(r.Bottom - y) + 1);
    const TScreenCell fill = Erase.NewRowFill();
    for (int i = 0; i < n; ++i)
        BlankLine(down ? b.Lines.RotateDown(y, r.Bottom) : b.Lines.RotateUp(y, r.Bottom), b.Columns,
                  fill);
    Erase.CellsMoved();
    b.CursorX = 0;
    return true;
}

// A line leaving the top goes to the scrollback, as with a line feed.
void TVT100LineEdit::ScrollUp(int n) {
    TScreenBuffer& b = Screen;
    n = std::min(n, b.ScrollBottom - b.ScrollTop + 1);
    const TScreenCell fill = Erase.NewRowFill();
    for (int i = 0; i < n; ++i)
        b.ScrollUp(fill);
}

void TVT100LineEdit::ScrollDown(int n) {
    TScreenBuffer& b = Screen;
    n = std::min(n, b.ScrollBottom - b.ScrollTop + 1);
    const TScreenCell fill = Erase.NewRowFill();
    for (int i = 0; i < n; ++i)
        b.ScrollDown(fill);
}

} // namespace korvane
