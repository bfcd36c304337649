#include "terminal/Buffer.h"

#include "terminal/GraphemePool.h"
#include "terminal/Rewrap.h"

#include <algorithm>
#include <limits>
#include <memory>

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
    if (Fitting) {
        for (const auto& line : *Fitting) {
            if (line) marks.MarkCells(line->Cells.data(), line->Cells.size());
        }
    }
    ScrollBack.MarkStyles(marks);
    ++RowMoves;
}

// A row a flood left waiting reads blank: its runs hold no cluster codes, and filling it
// writes over every cell that may hold one.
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

void TScreenBuffer::Resize(int columns, int rows, std::int32_t* waitingX, std::int32_t* waitingY) {
    columns = std::clamp(columns, MinSize, MaxSize);
    rows = std::clamp(rows, MinSize, MaxSize);
    ++RowMoves;
    // Prompt marks are counted in lines up from the normal screen's cursor, which stays on
    // its character while lines are cut again.
    const TScreenRows& normal = Alternate ? OtherLines : Lines;
    const auto normalCursor = [&] {
        const int y = Alternate ? (waitingY ? *waitingY : 0) : CursorY;
        return ScrollBack.Serial() + static_cast<std::uint64_t>(std::max(y, 0));
    };
    // The walk covers the screen's rows, those taken back and the lines cut again at once.
    const std::uint64_t front =
        ScrollBack.Serial() - static_cast<std::uint64_t>(ScrollBack.Count());
    std::vector<TPromptMarks::TAnchor> anchors;
    if (KeepBottomOnShrink)
        anchors = Prompts.Measure(*this, normal, normalCursor(), true,
                                  ReflowCellsAtOnce + std::size_t{16} * 3 * MaxSize);

    if (Alternate) {
        Fit(Lines, CursorX, CursorY, columns, rows, false);
        // The normal screen's cursor waits where the switch saved it.
        if (OtherLines.size() != 0) {
            std::int32_t x = waitingX ? *waitingX : 0, y = waitingY ? *waitingY : 0;
            Fit(OtherLines, x, y, columns, rows, true);
            if (waitingX) *waitingX = x;
            if (waitingY) *waitingY = y;
        }
    } else {
        const int moved = Fit(Lines, CursorX, CursorY, columns, rows, true);
        StepRow(SelStartRow, moved);
        StepRow(SelEndRow, moved);
        // The alternate screen not shown is cleared when it is shown again.
        if (OtherLines.size() != 0) {
            for (auto& line : OtherLines)
                line->SetWidth(columns);
            OtherLines.Resize(static_cast<std::size_t>(rows), columns);
        }
    }
    Columns = columns;
    Rows = rows;
    ScrollTop = 1;
    ScrollBottom = Rows;
    if (KeepBottomOnShrink)
        ScrollBack.Reflow(columns, ReflowCellsAtOnce);
    else
        ScrollBack.SetWidth(columns);

    if (CursorX >= Columns) CursorX = Columns - 1;
    CursorX = std::max(CursorX, 0);
    if (KeepBottomOnShrink)
        Prompts.Settle(*this, normal, normalCursor(), front, std::move(anchors));
}

bool TScreenBuffer::ContinueReflow(std::size_t cells) {
    if (!ScrollBack.Reflowing()) return false;
    ++RowMoves;
    // Only the prompt marks within the lines this step cuts again are counted out and back;
    // the older ones move with their lines.
    const TScreenRows& normal = Alternate ? OtherLines : Lines;
    const std::uint64_t front =
        ScrollBack.Serial() - static_cast<std::uint64_t>(ScrollBack.Count());
    const std::uint64_t end = front + static_cast<std::uint64_t>(ScrollBack.WaitingLines());
    auto anchors = Prompts.Measure(*this, normal, end - 1, false, cells);
    const bool more = ScrollBack.ContinueReflow(cells);
    Prompts.Settle(*this, normal, end - 1, front, std::move(anchors));
    return more;
}

namespace {

// Nothing shows in it: never-written cells and spaces in the default style.
bool IsBlank(const TScreenLine& line) {
    return std::all_of(line.Cells.begin(), line.Cells.end(), [](const TScreenCell& cell) {
        return cell.Style == 0 && (cell.Ch == 0 || cell.Ch == ' ');
    });
}

} // namespace

int TScreenBuffer::Fit(TScreenRows& screen, std::int32_t& cursorX, std::int32_t& cursorY,
                       int columns, int rows, bool main) {
    std::vector<std::unique_ptr<TScreenLine>> lines;
    Fitting = &lines;
    // Rows the last resizes pushed up come back from the scrollback, above the screen's, and
    // so do the rows of a line that wrapped across the screen's top, to be cut again whole.
    std::size_t back = 0;
    if (main && KeepBottomOnShrink) {
        const auto stored = static_cast<std::size_t>(ScrollBack.Count());
        if (ResizePushedAt == ScrollBack.Serial()) back = std::min(ResizePushed, stored);
        // A line longer than a screen can be (a minified file) is not cut again: its rows
        // stay as they are. Nor is a part of it: its other rows, once read at another
        // width, could lose cells. The rows of a shorter one all share the width.
        const auto most = static_cast<std::size_t>(MaxSize);
        std::size_t chain = back;
        while (chain < stored && chain <= most &&
               ScrollBack.GetLine(static_cast<int>(chain) + 1).Wrapped)
            ++chain;
        if (chain <= most) back = chain;
    }
    lines.reserve(back + screen.size() + static_cast<std::size_t>(rows));
    for (auto age = static_cast<int>(back); age >= 1; --age)
        lines.push_back(std::make_unique<TScreenLine>(ScrollBack.GetLine(age)));
    ScrollBack.DropNewest(static_cast<int>(back));
    for (TScreenLine* line : screen.Take())
        lines.emplace_back(line);
    const auto height = static_cast<std::size_t>(rows);
    const auto screenRows = static_cast<std::int32_t>(lines.size() - back); // 0 when created
    TRowPlace place{
        back + static_cast<std::size_t>(std::clamp(cursorY, 0, std::max(screenRows - 1, 0))),
        cursorX};
    // A pending wrap ends on the last column, as it always did.
    if (!lines.empty() && cursorX >= static_cast<int>(lines[place.Row]->Cells.size()))
        place.Column = static_cast<int>(lines[place.Row]->Cells.size()) - 1;
    if (main && KeepBottomOnShrink) {
        // The normal screen's lines are cut again at the new width.
        auto cut = Rewrap(lines, columns, place);
        Fitting = &cut;
        lines = std::move(cut);
        Fitting = &lines;
    } else {
        for (auto& line : lines)
            line->SetWidth(columns);
    }
    const std::size_t cursor = place.Row;

    // The rows kept are [top, top + rows): the cursor's row on view, blank rows below it
    // dropped before any row above it goes, and the rows taken back shown as far as the
    // rows down to the last one written leave room.
    std::size_t end = lines.size();
    while (end > cursor + 1 && IsBlank(*lines[end - 1]))
        --end;
    std::size_t top = 0;
    if (KeepBottomOnShrink) {
        const std::size_t forCursor = cursor + 1 > height ? cursor + 1 - height : 0;
        const std::size_t forRows = end > height ? std::min(end - height, back) : 0;
        top = std::max(forCursor, forRows);
    }
    if (main) {
        // A narrower width spreads the same text over more rows: none leaves for a resize.
        ScrollBack.KeepAll(true);
        for (std::size_t row = 0; row < top; ++row)
            ScrollBack.Add(*lines[row]);
        ScrollBack.KeepAll(false);
        // The rows a shrink could take back at most: a screen's worth.
        ResizePushed = std::min(top, static_cast<std::size_t>(MaxSize));
        ResizePushedAt = ScrollBack.Serial();
    }

    std::vector<TScreenLine*> kept;
    kept.reserve(height);
    for (std::size_t row = top; row < top + height; ++row)
        kept.push_back(row < lines.size() ? lines[row].release() : new TScreenLine(columns));
    // The last row kept goes on in no row of the screen.
    if (top + height < lines.size()) kept.back()->Wrapped = false;
    screen.Give(std::move(kept));
    Fitting = nullptr;
    cursorY = static_cast<std::int32_t>(std::min(cursor - top, height - 1));
    cursorX = place.Column;
    return static_cast<int>(back) - static_cast<int>(top);
}

void TScreenBuffer::ScrollUp(const TScreenCell& fill) {
    ++RowMoves;
    const auto top = static_cast<std::size_t>(ScrollTop - 1);
    const auto bottom = static_cast<std::size_t>(ScrollBottom - 1);
    if (Alternate) {
        TScreenLine& line = Lines.RotateUp(top, bottom);
        line.Cells.resize(static_cast<std::size_t>(Columns));
        FillCells(line.Cells.data(), line.Cells.size(), fill);
        line.Wrapped = false;
        return;
    }
    // A row a flood left waiting goes from its runs, without cells; they still hold what
    // they held before.
    std::size_t blankFrom;
    if (TScreenLine& leaving = *Lines.AsIs(top); leaving.Waiting != 0) {
        TWaitingRows& waiting = Lines.Waiting();
        const std::size_t k = leaving.Waiting - 1u;
        leaving.Waiting = 0;
        const std::uint32_t first = 0;
        ScrollBack.AddRows(waiting.Runs(), waiting.Starts() + k, 1, Columns, &first,
                           leaving.Wrapped ? 1 : 0);
        blankFrom = waiting.Stale(k);
    } else {
        const TEncodedLine stored = ScrollBack.Add(leaving);
        const bool blankTail = stored.FillCh == 0 && stored.FillStyle == 0;
        blankFrom = blankTail ? static_cast<std::size_t>(stored.FillFrom) : leaving.Cells.size();
    }
    // The line that left becomes the new blank line: no allocation per scrolled line, and
    // its memory is still warm. A tail that is already blank stays as it is.
    TScreenLine& line = Lines.RotateUp(top, bottom);
    std::size_t dirty = line.Cells.size();
    if (static_cast<int>(dirty) != Columns) {
        line.Cells.resize(static_cast<std::size_t>(Columns));
        dirty = line.Cells.size();
    } else if (fill == TScreenCell{}) {
        dirty = std::min(dirty, blankFrom);
    }
    FillCells(line.Cells.data(), dirty, fill);
    line.Wrapped = false;
    StepRow(SelStartRow, -1);
    StepRow(SelEndRow, -1);
}

void TScreenBuffer::ScrollInRows(const TTextRun* runs, const std::uint32_t* starts,
                                 std::size_t count, const std::vector<std::uint32_t>& wraps) {
    if (count == 0) return;
    ++RowMoves;
    // Of the rows above the bottom one, the top `leaving` ones go, then the first rows.
    const std::size_t above = static_cast<std::size_t>(Rows) - 1;
    const std::size_t leaving = std::min(count, above);
    // Per row that leaves: how far its cells may hold something.
    std::size_t dirty[TScreenBuffer::MaxSize];
    TWaitingRows& waiting = Lines.Waiting();
    for (std::size_t row = 0; row < leaving;) {
        TScreenLine& line = *Lines.AsIs(row);
        if (line.Waiting == 0) {
            const TEncodedLine stored = ScrollBack.Add(line);
            const bool blankTail = stored.FillCh == 0 && stored.FillStyle == 0;
            dirty[row] = blankTail ? static_cast<std::size_t>(stored.FillFrom) : line.Cells.size();
            ++row;
            continue;
        }
        // Rows a flood left waiting go from their runs, together; their cells still hold
        // what they held before.
        const std::size_t first = line.Waiting - 1u;
        std::size_t together = 0;
        WrapMarks.clear();
        while (row + together < leaving &&
               Lines.AsIs(row + together)->Waiting == first + together + 1) {
            dirty[row + together] = waiting.Stale(first + together);
            if (Lines.AsIs(row + together)->Wrapped)
                WrapMarks.push_back(static_cast<std::uint32_t>(together));
            ++together;
        }
        ScrollBack.AddRows(waiting.Runs(), waiting.Starts() + first, together, Columns,
                           WrapMarks.data(), WrapMarks.size());
        row += together;
    }
    const std::size_t unseen = count - leaving;
    ScrollBack.AddRows(runs, starts, unseen, Columns, wraps.data(), wraps.size());
    // The rows that left take the last rows, below the rows that stay; their runs wait
    // until the row is reached.
    if (above != 0) Lines.RotateUp(0, above - 1, leaving);
    waiting.Begin();
    for (std::size_t row = 0; row < above - leaving; ++row)
        waiting.Carry(*Lines.AsIs(row));
    auto wrap = std::lower_bound(wraps.begin(), wraps.end(), unseen);
    for (std::size_t k = 0; k < leaving; ++k) {
        TScreenLine& line = *Lines.AsIs(above - leaving + k);
        line.Wrapped = wrap != wraps.end() && *wrap == unseen + k;
        wrap += line.Wrapped ? 1 : 0;
        std::size_t stale = dirty[k];
        if (line.Cells.size() != static_cast<std::size_t>(Columns)) {
            line.Cells.resize(static_cast<std::size_t>(Columns));
            stale = line.Cells.size();
        }
        const std::uint32_t from = starts[unseen + k];
        waiting.Add(line, runs + from, starts[unseen + k + 1] - from, stale);
    }
    waiting.End();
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
    line.Wrapped = false;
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
