#include "terminal/Buffer.h"

#include "terminal/GraphemePool.h"

#include <algorithm>
#include <limits>

namespace korvane {

namespace {

// Selection rows follow the text through every scroll; a long flood must not overflow them.
void StepRow(std::int32_t& row, int by) {
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    row = static_cast<std::int32_t>(std::clamp(std::int64_t{row} + by, low, high));
}

} // namespace

TScreenBuffer::TScreenBuffer() : ScrollBack(TScrollBackBuffer::DefaultMaxLines, &Styles) {
    KeepBottomOnShrink = false;
    Resize(DefaultColumns, DefaultRows);
    CursorX = 0;
    CursorY = 0;
    Styles.MarkUsed = [this](TStyleMarks& marks) { MarkStyles(marks); };
}

// Every holder of style ids: both screens, the pen and the rows read back from the
// scrollback. Known fills of erased rows are dropped instead (RowMoves).
void TScreenBuffer::MarkStyles(TStyleMarks& marks) {
    for (const TScreenLine* line : Lines)
        marks.MarkCells(line->Cells.data(), line->Cells.size());
    for (const TScreenLine* line : OtherLines)
        marks.MarkCells(line->Cells.data(), line->Cells.size());
    if (PenValid) marks.Mark(PenId);
    ScrollBack.MarkStyles(marks);
    ++RowMoves;
}

void TScreenBuffer::MarkClusters(TGraphemePool& pool) const {
    for (const TScreenRows* rows : {&Lines, &OtherLines}) {
        for (const TScreenLine* line : *rows) {
            for (const TScreenCell& cell : line->Cells)
                pool.Mark(cell.Ch);
        }
    }
    ScrollBack.MarkClusters(pool);
}

std::string_view TScreenBuffer::LinkAt(int row, int column) const {
    if (row >= Rows || row < -ScrollBackCount() || column < 0 || column >= Columns) return {};
    const TScreenLine& line = GetLine(row);
    if (static_cast<std::size_t>(column) >= line.Cells.size()) return {};
    return Links.Uri(StyleOf(line.Cells[static_cast<std::size_t>(column)]).Link);
}

void TScreenBuffer::Resize(int columns, int rows) {
    columns = std::clamp(columns, MinSize, MaxSize);
    rows = std::clamp(rows, MinSize, MaxSize);
    ++RowMoves;

    for (auto& line : Lines)
        line->SetWidth(columns);
    for (auto& line : OtherLines)
        line->SetWidth(columns);
    if (OtherLines.size() != 0) OtherLines.Resize(static_cast<std::size_t>(rows), columns);
    Columns = columns;

    if (rows < Rows && KeepBottomOnShrink) {
        for (int i = 0; i < Rows - rows; ++i)
            ScrollUp();
    }
    Lines.Resize(static_cast<std::size_t>(rows), columns);

    Rows = rows;
    ScrollTop = 1;
    ScrollBottom = Rows;
    ScrollBack.SetWidth(columns);

    if (CursorX >= Columns) CursorX = Columns - 1;
    if (CursorY >= Rows) CursorY = Rows - 1;
    CursorX = std::max(CursorX, 0);
    CursorY = std::max(CursorY, 0);
}

void TScreenBuffer::ScrollUp(const TScreenCell& fill) {
    ++RowMoves;
    const auto top = static_cast<std::size_t>(ScrollTop - 1);
    const auto bottom = static_cast<std::size_t>(ScrollBottom - 1);
    if (Alternate) {
        TScreenLine& line = Lines.RotateUp(top, bottom);
        line.Cells.resize(static_cast<std::size_t>(Columns));
        FillCells(line.Cells.data(), line.Cells.size(), fill);
        return;
    }
    const TEncodedLine stored = ScrollBack.Add(*Lines[top]);
    // The line that left becomes the new blank line: no allocation per scrolled line, and
    // its memory is still warm. A tail that is already blank stays as it is.
    TScreenLine& line = Lines.RotateUp(top, bottom);
    std::size_t dirty = line.Cells.size();
    if (static_cast<int>(dirty) != Columns) {
        line.Cells.resize(static_cast<std::size_t>(Columns));
        dirty = line.Cells.size();
    } else if (stored.FillCh == 0 && stored.FillStyle == 0 && fill == TScreenCell{}) {
        dirty = static_cast<std::size_t>(stored.FillFrom);
    }
    FillCells(line.Cells.data(), dirty, fill);
    StepRow(SelStartRow, -1);
    StepRow(SelEndRow, -1);
}

void TScreenBuffer::ScrollInRows(const TTextRun* runs, const std::uint32_t* starts,
                                 std::size_t count) {
    if (count == 0) return;
    ++RowMoves;
    // Of the rows above the bottom one, the top `leaving` ones go, then the first rows.
    const std::size_t above = static_cast<std::size_t>(Rows) - 1;
    const std::size_t leaving = std::min(count, above);
    std::size_t dirty[TScreenBuffer::MaxSize];
    for (std::size_t row = 0; row < leaving; ++row) {
        const TEncodedLine stored = ScrollBack.Add(*Lines[row]);
        const bool blankTail = stored.FillCh == 0 && stored.FillStyle == 0;
        dirty[row] =
            blankTail ? static_cast<std::size_t>(stored.FillFrom) : Lines[row]->Cells.size();
    }
    const std::size_t unseen = count - leaving;
    ScrollBack.AddRows(runs, starts, unseen, Columns);
    // The rows that left take the last rows, below the rows that stay.
    if (above != 0) Lines.RotateUp(0, above - 1, leaving);
    for (std::size_t k = 0; k < leaving; ++k) {
        TScreenLine& line = *Lines[above - leaving + k];
        std::size_t blank = dirty[k];
        if (line.Cells.size() != static_cast<std::size_t>(Columns)) {
            line.Cells.resize(static_cast<std::size_t>(Columns));
            blank = line.Cells.size();
        }
        std::size_t x = 0;
        for (std::uint32_t i = starts[unseen + k]; i < starts[unseen + k + 1]; ++i) {
            PutBytes(line.Cells.data() + x, runs[i].Text, runs[i].Length,
                     TScreenCell{0, runs[i].Style});
            x += runs[i].Length;
        }
        if (blank > x) FillCells(line.Cells.data() + x, blank - x, {});
    }
    const auto moved = static_cast<int>(std::min<std::size_t>(count, 1u << 30));
    StepRow(SelStartRow, -moved);
    StepRow(SelEndRow, -moved);
}

void TScreenBuffer::ScrollDown(const TScreenCell& fill) {
    ++RowMoves;
    const auto top = static_cast<std::size_t>(ScrollTop - 1);
    const auto bottom = static_cast<std::size_t>(ScrollBottom - 1);
    TScreenLine& line = Lines.RotateDown(top, bottom);
    line.Cells.resize(static_cast<std::size_t>(Columns));
    FillCells(line.Cells.data(), line.Cells.size(), fill);
    StepRow(SelStartRow, +1);
    StepRow(SelEndRow, +1);
}

void TScreenBuffer::UseAlternate(bool on) {
    if (on == Alternate) return;
    if (OtherLines.size() == 0) OtherLines.Resize(static_cast<std::size_t>(Rows), Columns);
    Lines.Swap(OtherLines);
    Alternate = on;
    ++RowMoves;
}

const TScreenLine& TScreenBuffer::GetLine(int row) const {
    return row >= 0 ? *Lines[static_cast<std::size_t>(row)] : ScrollBack.GetLine(-row);
}

} // namespace korvane
