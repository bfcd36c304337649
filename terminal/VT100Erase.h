// Erasing in the VT100 dialect and what erased and new cells are made of. It keeps what it
// knows of the rows between erases: how far down anything was written, and which rows an
// erase left of one fill, so that erasing again and again costs what was written in
// between, not the screen's size.
#pragma once

#include "terminal/Buffer.h"
#include "terminal/Dispatch.h"
#include "terminal/TerminalType.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace korvane {

class TVT100Erase {
public:
    explicit TVT100Erase(TScreenBuffer& screen) : Screen(screen) {}

    void SetType(TTerminalType type) { Type = type; }

    void InDisplay(const TSequence& s); // ED
    void InLine(const TSequence& s);    // EL
    // DECSED, DECSEL: only cells without protection (DECSCA) lose their characters.
    void SelectiveInDisplay(const TSequence& s);
    void SelectiveInLine(const TSequence& s);
    // Cells [from, to) of a row that are not protected become blank; each keeps its look.
    void EraseUnprotected(int row, int from, int to);

    // An erased cell: the whole pen in the VT100 type, as it always had; the xterm type
    // erases as xterm does, in the pen's colours without its attributes or link.
    TScreenCell Blank() {
        const TStyle& pen = Screen.Pen;
        if (pen.Attr == 0 && pen.Link == 0) [[likely]]
            return {' ', Screen.PenStyle()};
        return MarkedPenBlank();
    }
    void BlankCells(TScreenLine& line, int from, int to);
    // What rows a scroll or IL/DL brings in are made of: the pen's background in the xterm
    // type, whose description promises it ("bce"); otherwise unwritten cells.
    TScreenCell NewRowFill() {
        if (Type != TTerminalType::Xterm256Color || Screen.Pen.Bg == DefaultColor) return {};
        return BackgroundBlank();
    }

    // Text was printed into a row.
    void Written(int row) {
        HighestRow = std::max(HighestRow, row);
        if (static_cast<std::size_t>(row) < Fills.size())
            Fills[static_cast<std::size_t>(row)] = Unknown;
    }
    // Cells changed outside printing and erasing: what was known of the rows is dropped.
    void CellsMoved() { ++Screen.RowMoves; }
    // The whole screen was blanked (or a new connection starts): nothing below needs saving.
    void Cleared() { HighestRow = 0; }
    // Every row may hold text.
    void Filled() { HighestRow = std::max(HighestRow, Screen.Rows - 1); }
    // The screen was resized: its text may have moved down, into rows an erase in display
    // would otherwise not save.
    void Resized();

private:
    void SaveRow(int row, int from, int to);
    void SaveWholeRow(int row);
    void SaveWholeRows(int from, int to);
    void BlankWholeRow(int row);
    void BlankRowPart(int row, int from, int to);
    void SyncFills();
    TScreenCell& KnownFill(int row) { return Fills[static_cast<std::size_t>(row)]; }
    [[gnu::noinline]] TScreenCell MarkedPenBlank();
    TScreenCell BackgroundBlank();

    TScreenBuffer& Screen; // not owned
    TTerminalType Type = TTerminalType::VT100;
    // The lowest row printed into since the last full erase: rows below it hold nothing
    // that an erase in display needs to save.
    std::int32_t HighestRow = 0;
    // Per row, the cell an erase filled it with while nothing was written into it since;
    // Unknown otherwise. Valid while Screen.RowMoves equals FillsMoves. An erase stores
    // and blanks such a row without reading its cells.
    static constexpr TScreenCell Unknown{0, 0, 1}; // Spare is 0 in every real cell
    std::vector<TScreenCell> Fills;
    std::uint64_t FillsMoves = 0;
};

} // namespace korvane
