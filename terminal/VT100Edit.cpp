// Editing in place: characters and lines inserted, deleted and erased at the cursor, the
// region scrolled on request and the last character repeated.
#include "terminal/VT100Dispatch.h"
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

// ICH, and each character printed in insert mode: the rest of the line moves right and
// what passes the last column is lost.
void TVT100Dispatch::InsertBlanks(int n) {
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

// DCH: the rest of the line moves left; blanks come in at the right.
void TVT100Dispatch::DeleteChars(int n) {
    TScreenBuffer& b = Screen;
    const int x = std::min(b.CursorX, b.Columns - 1);
    n = std::min(n, b.Columns - x);
    TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
    ClearWideHalves(line, x, x + n);
    std::copy(line.Cells.begin() + x + n, line.Cells.begin() + b.Columns, line.Cells.begin() + x);
    Erase.BlankCells(line, b.Columns - n, b.Columns);
    Erase.CellsMoved();
}

// ECH
void TVT100Dispatch::EraseChars(int n) {
    TScreenBuffer& b = Screen;
    const int x = std::min(b.CursorX, b.Columns - 1);
    TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
    ClearWideHalves(line, x, x + std::min(n, b.Columns - x));
    Erase.BlankCells(line, x, x + std::min(n, b.Columns - x));
    Erase.CellsMoved();
}

// IL, DL: only inside the region; lines pushed past its bottom (or deleted) are not kept.
void TVT100Dispatch::InsertLines(int n) {
    TScreenBuffer& b = Screen;
    const TRows r = Region(b);
    const auto y = static_cast<std::size_t>(b.CursorY);
    if (y < r.Top || y > r.Bottom) return;
    n = std::min<int>(n, static_cast<int>(r.Bottom - y) + 1);
    const TScreenCell fill = Erase.NewRowFill();
    for (int i = 0; i < n; ++i)
        BlankLine(b.Lines.RotateDown(y, r.Bottom), b.Columns, fill);
    LinesMovedAtCursor();
}

void TVT100Dispatch::DeleteLines(int n) {
    TScreenBuffer& b = Screen;
    const TRows r = Region(b);
    const auto y = static_cast<std::size_t>(b.CursorY);
    if (y < r.Top || y > r.Bottom) return;
    n = std::min<int>(n, static_cast<int>(r.Bottom - y) + 1);
    const TScreenCell fill = Erase.NewRowFill();
    for (int i = 0; i < n; ++i)
        BlankLine(b.Lines.RotateUp(y, r.Bottom), b.Columns, fill);
    LinesMovedAtCursor();
}

// The cursor's row went elsewhere: the cursor starts the row now there, and whatever
// prompt it stood at is gone from under it.
void TVT100Dispatch::LinesMovedAtCursor() {
    Erase.CellsMoved();
    Screen.CursorX = 0;
    PromptMarked = false;
}

// SU, SD: the region scrolls; the cursor stays, but its row and any prompt on it move
// away. A line leaving the top goes to the scrollback, as with a line feed.
void TVT100Dispatch::ScrollRegionUp(int n) {
    TScreenBuffer& b = Screen;
    n = std::min(n, b.ScrollBottom - b.ScrollTop + 1);
    const TScreenCell fill = Erase.NewRowFill();
    for (int i = 0; i < n; ++i)
        b.ScrollUp(fill);
    PromptMarked = false;
}

void TVT100Dispatch::ScrollRegionDown(int n) {
    TScreenBuffer& b = Screen;
    n = std::min(n, b.ScrollBottom - b.ScrollTop + 1);
    const TScreenCell fill = Erase.NewRowFill();
    for (int i = 0; i < n; ++i)
        b.ScrollDown(fill);
    PromptMarked = false;
}

// REP: the character left of the cursor (the last printed one) again, n times; a screen
// full at most.
void TVT100Dispatch::RepeatLast(int n) {
    TScreenBuffer& b = Screen;
    if (b.CursorX == 0) return;
    const TScreenCell last =
        b.Lines[static_cast<std::size_t>(b.CursorY)]
            ->Cells[static_cast<std::size_t>(std::min(b.CursorX, b.Columns) - 1)];
    if (last.Ch == 0 || last.Ch > 0xFF) return;
    n = std::min(n, b.Columns * b.Rows);
    const TStyle pen = b.Pen;
    b.Pen.Attr = b.StyleOf(last).Attr; // a drawing character repeats as one
    b.PenChanged();
    const TCharsets saved = Mode.Charsets();
    Mode.RestoreCharsets({});
    Print(std::string(static_cast<std::size_t>(n), static_cast<char>(last.Ch)));
    Mode.RestoreCharsets(saved);
    b.Pen = pen;
    b.PenChanged();
}

} // namespace korvane
