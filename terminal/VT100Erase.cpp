// Erasing in the VT100 dialect. Text that an erase in display removes stays readable in
// the scrollback, unless the host asks explicitly for the rest of the screen (CSI 0 J).
// A row an erase blanked whole is remembered with its fill until something is written
// into it, so that saving and blanking it again costs nothing per cell.
#include "terminal/VT100Erase.h"

#include "terminal/WideCells.h"

#include <algorithm>

namespace korvane {

TScreenCell TVT100Erase::BackgroundBlank() {
    TStyle background;
    background.Bg = Screen.Pen.Bg;
    return {' ', Screen.Styles.Intern(background)};
}

TScreenCell TVT100Erase::MarkedPenBlank() {
    if (Type != TTerminalType::Xterm256Color) return {' ', Screen.PenStyle()};
    return {' ', Screen.Styles.Intern(TStyle{Screen.Pen.Fg, Screen.Pen.Bg})};
}

void TVT100Erase::BlankCells(TScreenLine& line, int from, int to) {
    FillCells(line.Cells.data() + from, static_cast<std::size_t>(std::max(to - from, 0)), Blank());
}

// What was known of the rows is forgotten once they moved. Called by every erase first.
void TVT100Erase::SyncFills() {
    const TScreenBuffer& b = Screen;
    if (FillsMoves != b.RowMoves || Fills.size() != static_cast<std::size_t>(b.Rows)) {
        Fills.assign(static_cast<std::size_t>(b.Rows), Unknown);
        FillsMoves = b.RowMoves;
    }
}

void TVT100Erase::BlankWholeRow(int row) {
    TScreenBuffer& b = Screen;
    b.Lines.AsIs(static_cast<std::size_t>(row))->Wrapped = false;
    const TScreenCell blank = Blank();
    TScreenCell& fill = KnownFill(row);
    if (fill == blank) return;
    BlankCells(*b.Lines[static_cast<std::size_t>(row)], 0, b.Columns);
    fill = blank;
}

// Cells [from, to) of a row blanked; a part of a row makes its cells unknown.
void TVT100Erase::BlankRowPart(int row, int from, int to) {
    TScreenBuffer& b = Screen;
    if (from <= 0 && to >= b.Columns) {
        BlankWholeRow(row);
        return;
    }
    TScreenLine& line = *b.Lines[static_cast<std::size_t>(row)];
    ClearWideHalves(line, from, to);
    BlankCells(line, from, to);
    if (to >= b.Columns) line.Wrapped = false; // nothing left to go on from
    KnownFill(row) = Unknown;
}

// Copies cells [from, to) of a screen row into a new scrollback line, then blanks them.
void TVT100Erase::SaveRow(int row, int from, int to) {
    TScreenBuffer& b = Screen;
    if (from <= 0 && to >= b.Columns) {
        SaveWholeRow(row);
        return;
    }
    TScreenLine& line = *b.Lines[static_cast<std::size_t>(row)];
    if (b.OnAlternate()) return BlankRowPart(row, from, to); // a full-screen program's own
    // The cells not copied take the pen's colours, not its attributes. The pen is interned
    // first: interning may sweep, and nothing marks the saved line's style.
    b.PenStyle();
    TScreenLine saved(b.Columns, b.Styles.Intern(TStyle{b.Pen.Fg, b.Pen.Bg}));
    std::copy(line.Cells.begin() + from, line.Cells.begin() + to, saved.Cells.begin() + from);
    BlankRowPart(row, from, to);
    b.ScrollBack.Add(saved);
}

// A whole row into the scrollback as it is; a row of one known fill without reading it.
void TVT100Erase::SaveWholeRow(int row) {
    TScreenBuffer& b = Screen;
    if (b.OnAlternate()) return BlankWholeRow(row);
    const TScreenCell fill = KnownFill(row);
    if (fill == Unknown) {
        b.ScrollBack.Add(*b.Lines[static_cast<std::size_t>(row)]);
    } else {
        b.ScrollBack.AddUniform(b.Columns, fill);
    }
    BlankWholeRow(row);
}

// Rows [from, to) into the scrollback; runs of rows of one known fill go in at once.
void TVT100Erase::SaveWholeRows(int from, int to) {
    TScreenBuffer& b = Screen;
    if (b.OnAlternate()) {
        for (int row = from; row < to; ++row)
            BlankWholeRow(row);
        return;
    }
    for (int row = from; row < to;) {
        const TScreenCell fill = KnownFill(row);
        if (fill == Unknown) {
            SaveWholeRow(row++);
            continue;
        }
        const std::uint64_t bits = CellBits(fill);
        int end = row + 1;
        while (end < to && CellBits(KnownFill(end)) == bits)
            ++end;
        b.ScrollBack.AddUniform(b.Columns, fill, end - row);
        if (fill == Blank()) {
            row = end; // blank with this pen already
            continue;
        }
        for (; row < end; ++row)
            BlankWholeRow(row);
    }
}

// ED
void TVT100Erase::InDisplay(const TSequence& s) {
    TScreenBuffer& b = Screen;
    SyncFills();
    const int x = std::min(b.CursorX, b.Columns); // wrap pending: nothing right of it
    if (s.ParamCount == 0) {
        TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
        const bool hasText =
            std::any_of(line.Cells.begin() + x, line.Cells.end(),
                        [](const TScreenCell& c) { return c.Ch != 0 && c.Ch != ' '; });
        if (hasText) {
            SaveRow(b.CursorY, x, b.Columns);
        } else {
            BlankRowPart(b.CursorY, x, b.Columns);
        }
        const int saved = std::min(HighestRow + 1, b.Rows);
        SaveWholeRows(b.CursorY + 1, saved);
        for (int row = std::max(saved, b.CursorY + 1); row < b.Rows; ++row)
            BlankWholeRow(row);
        HighestRow = b.CursorY;
        return;
    }
    switch (s.Param(0)) {
    case 0:
        BlankRowPart(b.CursorY, x, b.Columns);
        for (int row = b.CursorY + 1; row < b.Rows; ++row) {
            BlankWholeRow(row);
        }
        break;
    case 1: {
        SaveWholeRows(0, b.CursorY);
        // Through the cursor, but never past the last column when a wrap is pending.
        SaveRow(b.CursorY, 0, std::min(b.CursorX + 1, b.Columns));
        break;
    }
    case 2: {
        const int saved = std::min(HighestRow + 1, b.Rows);
        SaveWholeRows(0, saved);
        for (int row = saved; row < b.Rows; ++row)
            BlankWholeRow(row);
        HighestRow = 0;
        break;
    }
    default:
        break;
    }
}

// EL
void TVT100Erase::InLine(const TSequence& s) {
    TScreenBuffer& b = Screen;
    SyncFills();
    const int mode = s.ParamCount > 0 ? s.Param(0) : 0;
    switch (mode) {
    case 0: // cursor to end
        BlankRowPart(b.CursorY, std::min(b.CursorX, b.Columns), b.Columns);
        break;
    case 1: // start through cursor
        BlankRowPart(b.CursorY, 0, std::min(b.CursorX + 1, b.Columns));
        break;
    case 2: // whole line
        BlankWholeRow(b.CursorY);
        break;
    default:
        break;
    }
}

void TVT100Erase::EraseUnprotected(int row, int from, int to) {
    TScreenBuffer& b = Screen;
    if (from >= to) return; // from a wrap-pending cursor: nothing
    SyncFills();
    KnownFill(row) = Unknown;
    TScreenLine& line = *b.Lines[static_cast<std::size_t>(row)];
    const auto isProtected = [&](int x) {
        return (b.StyleOf(line.Cells[static_cast<std::size_t>(x)]).Attr & attrProtected) != 0;
    };
    // A wide character that an edge cuts goes whole unless it is protected.
    if (from > 0 && line.Cells[static_cast<std::size_t>(from)].Ch == WideTailChar &&
        !isProtected(from - 1))
        line.Cells[static_cast<std::size_t>(from - 1)].Ch = ' ';
    if (to < b.Columns && line.Cells[static_cast<std::size_t>(to)].Ch == WideTailChar &&
        !isProtected(to - 1))
        line.Cells[static_cast<std::size_t>(to)].Ch = ' ';
    for (int x = from; x < to; ++x) {
        TScreenCell& cell = line.Cells[static_cast<std::size_t>(x)];
        if (cell.Ch != 0 && !isProtected(x)) cell.Ch = ' ';
    }
}

// DECSED: 0 from the cursor, 1 up to and with it, 2 all. Nothing goes to the scrollback:
// what is protected stays on the screen.
void TVT100Erase::SelectiveInDisplay(const TSequence& s) {
    const TScreenBuffer& b = Screen;
    const int mode = s.ParamCount > 0 ? s.Param(0) : 0;
    if (mode < 0 || mode > 2) return;
    const int x = std::min(b.CursorX, b.Columns);
    const int y = b.CursorY;
    if (mode != 1) EraseUnprotected(y, mode == 0 ? x : 0, b.Columns);
    if (mode != 0) EraseUnprotected(y, 0, std::min(x + 1, b.Columns));
    for (int row = mode == 0 ? y + 1 : 0; row < (mode == 1 ? y : b.Rows); ++row)
        if (row != y) EraseUnprotected(row, 0, b.Columns);
}

// DECSEL: 0 from the cursor, 1 up to and with it, 2 the whole line.
void TVT100Erase::SelectiveInLine(const TSequence& s) {
    const TScreenBuffer& b = Screen;
    const int mode = s.ParamCount > 0 ? s.Param(0) : 0;
    const int x = std::min(b.CursorX, b.Columns);
    if (mode == 0) EraseUnprotected(b.CursorY, x, b.Columns);
    if (mode == 1) EraseUnprotected(b.CursorY, 0, std::min(x + 1, b.Columns));
    if (mode == 2) EraseUnprotected(b.CursorY, 0, b.Columns);
}

void TVT100Erase::Resized() {
    const TScreenBuffer& b = Screen;
    HighestRow = 0;
    for (int row = b.Rows - 1; row > 0 && HighestRow == 0; --row) {
        const std::vector<TScreenCell>& cells = b.Lines[static_cast<std::size_t>(row)]->Cells;
        if (std::any_of(cells.begin(), cells.end(),
                        [](const TScreenCell& cell) { return CellBits(cell) != 0; }))
            HighestRow = row;
    }
}

} // namespace korvane
