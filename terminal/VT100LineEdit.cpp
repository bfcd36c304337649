/*
 * Moves cells within rows, and rows within the scroll region, for the character, line and column
 * editing functions, keeping to the side margins when they are set. Cell shifts go through
 * ShiftRight and ShiftLeft, which clear cut wide characters and bring in blanks made by Erase.
 * Whole rows rotate within the region and are refilled with Erase's new-row fill; moves held to
 * the margins copy only the cells between them. Each edit ends with Erase.CellsMoved, so the
 * eraser drops what it knew of the rows.
 */
#include "terminal/VT100LineEdit.h"

#include "terminal/WideCells.h"

#include <algorithm>

namespace korvane {

namespace {

// The region's rows as 0-based [top, bottom].
struct TRows {
    std::size_t Top, Bottom;
};

// ScrollTop and ScrollBottom are 1-based and inclusive: rows 1..24 become {0, 23}.
TRows Region(const TScreenBuffer& b) {
    return {static_cast<std::size_t>(b.ScrollTop - 1),
            static_cast<std::size_t>(b.ScrollBottom - 1)};
}

// The line is resized to the screen's width before the fill, so a line rotated in always has
// exactly that many cells and is no longer marked as wrapped.
void BlankLine(TScreenLine& line, int columns, const TScreenCell& fill) {
    line.Cells.resize(static_cast<std::size_t>(columns));
    FillCells(line.Cells.data(), line.Cells.size(), fill);
    line.Wrapped = false;
}

} // namespace

// Cells [from, to) move right by n; what passes `to` is lost. A wide character split at
// either end, or falling off the end, is blanked whole.
void TVT100LineEdit::ShiftRight(TScreenLine& line, int from, int to, int n) {
    // Example: from 5, to 10, n 3 moves cells 5..6 to 8..9, loses 7..9 and blanks 5..7; an n
    // beyond the span blanks all of it.
    n = std::min(n, to - from);
    ClearWideHalves(line, from, to - n);
    ClearWideHalves(line, to, to);
    std::copy_backward(line.Cells.begin() + from, line.Cells.begin() + (to - n),
                       line.Cells.begin() + to);
    Erase.BlankCells(line, from, from + n);
}

// Cells [from, to) move left by n; blanks come in at `to`.
void TVT100LineEdit::ShiftLeft(TScreenLine& line, int from, int to, int n) {
    n = std::min(n, to - from);
    ClearWideHalves(line, from, from + n);
    ClearWideHalves(line, to, to);
    std::copy(line.Cells.begin() + from + n, line.Cells.begin() + to, line.Cells.begin() + from);
    Erase.BlankCells(line, to - n, to);
}

void TVT100LineEdit::InsertBlanks(int n) {
    TScreenBuffer& b = Screen;
    if (!InsideMargins()) return;
    // A cursor with a wrap pending sits at Columns; it is clamped to the last column so the shift
    // starts inside the row.
    const int x = std::min(b.CursorX, b.Columns - 1);
    ShiftRight(*b.Lines[static_cast<std::size_t>(b.CursorY)], x, Modes.RightMargin(b.Columns) + 1,
               n);
    Erase.CellsMoved();
}

// The rest of the row moves left; blanks come in at the right (margin).
void TVT100LineEdit::DeleteChars(int n) {
    TScreenBuffer& b = Screen;
    if (!InsideMargins()) return;
    const int x = std::min(b.CursorX, b.Columns - 1);
    ShiftLeft(*b.Lines[static_cast<std::size_t>(b.CursorY)], x, Modes.RightMargin(b.Columns) + 1,
              n);
    Erase.CellsMoved();
}

void TVT100LineEdit::EraseChars(int n) {
    TScreenBuffer& b = Screen;
    const int x = std::min(b.CursorX, b.Columns - 1);
    TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
    // Unlike insert and delete, this ignores the side margins and stops only at the row's end; n
    // is clamped so the range never passes Columns.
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
    // A cursor outside the scroll region leaves the screen untouched, and false reports that
    // nothing moved.
    if (y < r.Top || y > r.Bottom) return false;
    if (Modes.Margins(Screen.Columns)) {
        if (!InsideMargins()) return false;
        // With side margins only the cells between them move, from the cursor's row to the
        // region's bottom; inserting moves them down, so up is the negation of down.
        MoveBetweenMargins(b.CursorY, static_cast<int>(r.Bottom), n, !down);
        b.CursorX = Modes.LeftMargin(Screen.Columns);
        return true;
    }
    // Only the rows from the cursor to the bottom take part: with region 0..23, cursor 20 and n
    // 10, n becomes 4 and all four rows are blanked.
    n = std::min<int>(n, static_cast<int>(r.Bottom - y) + 1);
    const TScreenCell fill = Erase.NewRowFill();
    for (int i = 0; i < n; ++i)
        BlankLine(down ? b.Lines.RotateDown(y, r.Bottom) : b.Lines.RotateUp(y, r.Bottom), b.Columns,
                  fill);
    Erase.CellsMoved();
    b.CursorX = 0;
    return true;
}

// A line leaving the top goes to the scrollback, as with a line feed; part of one, between
// side margins, does not.
void TVT100LineEdit::ScrollUp(int n) {
    TScreenBuffer& b = Screen;
    // Between side margins the move stays on the screen and nothing goes to the scrollback.
    if (Modes.Margins(Screen.Columns))
        return MoveBetweenMargins(b.ScrollTop - 1, b.ScrollBottom - 1, n, true);
    n = std::min(n, b.ScrollBottom - b.ScrollTop + 1);
    const TScreenCell fill = Erase.NewRowFill();
    for (int i = 0; i < n; ++i)
        b.ScrollUp(fill);
}

void TVT100LineEdit::ScrollDown(int n) {
    TScreenBuffer& b = Screen;
    if (Modes.Margins(Screen.Columns))
        return MoveBetweenMargins(b.ScrollTop - 1, b.ScrollBottom - 1, n, false);
    n = std::min(n, b.ScrollBottom - b.ScrollTop + 1);
    const TScreenCell fill = Erase.NewRowFill();
    for (int i = 0; i < n; ++i)
        b.ScrollDown(fill);
}

void TVT100LineEdit::MoveBetweenMargins(int top, int bottom, int n, bool up) {
    TScreenBuffer& b = Screen;
    const int left = Modes.LeftMargin(Screen.Columns);
    const int right = Modes.RightMargin(b.Columns) + 1;
    // Example, up with top 0, bottom 4 and n 2: rows 0..2 take the margin cells of rows 2..4, then
    // rows 4 and 3 are filled; with n 5 nothing is copied and all five are filled.
    n = std::min(n, bottom - top + 1);
    const auto row = [&b](int y) -> TScreenLine& { return *b.Lines[static_cast<std::size_t>(y)]; };
    for (int y = top; y <= bottom; ++y)
        ClearWideHalves(row(y), left, right);
    const int step = up ? 1 : -1;
    const int first = up ? top : bottom, last = up ? bottom : top;
    for (int y = first; y != last - step * (n - 1); y += step) {
        const auto& from = row(y + step * n).Cells;
        std::copy(from.begin() + left, from.begin() + right, row(y).Cells.begin() + left);
    }
    const TScreenCell fill = Erase.NewRowFill();
    for (int i = 0; i < n; ++i)
        FillCells(row(last - step * i).Cells.data() + left, static_cast<std::size_t>(right - left),
                  fill);
    Erase.CellsMoved();
    // Moving down can carry text into the bottom row, so that row is reported as written and an
    // erase in display will still save it.
    if (!up) Erase.Written(bottom);
}

void TVT100LineEdit::MoveColumns(int from, int to, int n, bool right) {
    TScreenBuffer& b = Screen;
    for (int y = b.ScrollTop - 1; y < b.ScrollBottom; ++y) {
        TScreenLine& line = *b.Lines[static_cast<std::size_t>(y)];
        if (right)
            ShiftRight(line, from, to, n);
        else
            ShiftLeft(line, from, to, n);
    }
    Erase.CellsMoved();
    // Any row of the region may now hold moved text, so the region's bottom is reported as
    // written.
    Erase.Written(b.ScrollBottom - 1);
}

void TVT100LineEdit::InsertColumns(int n) {
    TScreenBuffer& b = Screen;
    // The cursor must be inside both the side margins and the region's rows; the shift runs from
    // its column to the right margin.
    if (!InsideMargins() || b.CursorY < b.ScrollTop - 1 || b.CursorY > b.ScrollBottom - 1) return;
    MoveColumns(std::min(b.CursorX, b.Columns - 1), Modes.RightMargin(b.Columns) + 1, n, true);
}

void TVT100LineEdit::DeleteColumns(int n) {
    TScreenBuffer& b = Screen;
    if (!InsideMargins() || b.CursorY < b.ScrollTop - 1 || b.CursorY > b.ScrollBottom - 1) return;
    MoveColumns(std::min(b.CursorX, b.Columns - 1), Modes.RightMargin(b.Columns) + 1, n, false);
}

void TVT100LineEdit::ShiftColumns(bool right) {
    TScreenBuffer& b = Screen;
    if (b.CursorY < b.ScrollTop - 1 || b.CursorY > b.ScrollBottom - 1) return;
    // Every column between the margins shifts by one across the region's rows, wherever the
    // cursor's column is.
    MoveColumns(Modes.LeftMargin(Screen.Columns), Modes.RightMargin(b.Columns) + 1, 1, right);
}

} // namespace korvane
