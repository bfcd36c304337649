/*
 * Turns the buffer's prompt records into virtual rows (0 the screen's top, negative the
 * scrollback) by subtracting the scrollback's serial from each mark's line. PromptRowFrom searches
 * the rows PromptRows collects; CommandOutputAt builds a cell range from one record's output and
 * end marks, which RangeText reads back as text.
 */
#include "view/PromptNavigation.h"

#include "terminal/Buffer.h"

#include <algorithm>

namespace korvane {

namespace {

// A mark made while a wrap was pending stands for the start of the next row.
TCellPos CellOf(const TScreenBuffer& b, const TTextPoint& p) {
    const auto row = static_cast<int>(static_cast<std::int64_t>(p.Line - b.ScrollBack.Serial()));
    // Example: with Columns 80, a mark at column 80 of row 5 becomes {0, 6}; a negative column is
    // clamped to 0.
    if (p.Column >= b.Columns) return {0, row + 1};
    return {std::max(p.Column, 0), row};
}

bool Shown(const TScreenBuffer& b, int row) {
    // While the alternate screen is shown, rows 0 and below belong to it, so the normal screen's
    // marks there are hidden; scrollback rows stay.
    return row >= -b.ScrollBackCount() && row < b.Rows && !(b.OnAlternate() && row >= 0);
}

bool Before(const TCellPos& x, const TCellPos& y) {
    return x.Row < y.Row || (x.Row == y.Row && x.Col < y.Col);
}

} // namespace

TPromptRows PromptRows(TScreenBuffer& b) {
    TPromptRows rows;
    for (const TPromptRecord& r : b.Prompts.Records(b)) {
        const int row = CellOf(b, r.Prompt).Row;
        if (!Shown(b, row)) continue;
        rows.Rows.push_back(row);
        // Grey when no exit status was recorded, green for status 0, red for any other.
        rows.Colours.push_back(!r.Status        ? QColor(150, 150, 150)
                               : *r.Status == 0 ? QColor(60, 180, 75)
                                                : QColor(220, 50, 47));
    }
    return rows;
}

std::optional<int> PromptRowFrom(TScreenBuffer& b, int row, bool down) {
    const std::vector<int> rows = PromptRows(b).Rows;
    if (down) {
        // Both binary searches need rows ascending. Example: rows {-10, 3, 20} from row 3 give 20
        // downward and -10 upward; the row itself never counts.
        const auto next = std::upper_bound(rows.begin(), rows.end(), row);
        if (next != rows.end()) return *next;
    } else {
        const auto at = std::lower_bound(rows.begin(), rows.end(), row);
        if (at != rows.begin()) return *(at - 1);
    }
    return std::nullopt;
}

std::optional<TCellRange> CommandOutputAt(TScreenBuffer& b, int row) {
    if (!Shown(b, row)) return std::nullopt;
    const std::uint64_t line = b.ScrollBack.Serial() + static_cast<std::uint64_t>(row);
    const TPromptRecord* r = b.Prompts.RecordAt(b, line);
    if (!r || !r->Output.Set()) return std::nullopt;
    TCellRange range{CellOf(b, r->Output), {}};
    if (r->End.Set()) {
        range.End = CellOf(b, r->End);
    } else if (b.OnAlternate()) {
        return std::nullopt; // still running, on the other screen
    } else {
        // Clamped to Columns so that a cursor past the last column ends the range at the row's
        // end.
        range.End = {std::min(b.CursorX, b.Columns), b.CursorY};
    }
    // Clipped to the rows that exist; a range the clipping or the marks leave empty or reversed
    // yields nullopt below.
    range.Start.Row = std::max(range.Start.Row, -b.ScrollBackCount());
    range.End.Row = std::min(range.End.Row, b.Rows);
    if (!Before(range.Start, range.End)) return std::nullopt;
    return range;
}

QString RangeText(const TScreenBuffer& b, const TCellRange& range, const TGraphemePool* clusters) {
    QString text;
    for (int row = range.Start.Row; row <= range.End.Row && row < b.Rows; ++row) {
        const TScreenLine& line = b.GetLine(row);
        const int from = row == range.Start.Row ? range.Start.Col : 0;
        const int to =
            std::min(row == range.End.Row ? range.End.Col : static_cast<int>(line.Cells.size()),
                     static_cast<int>(line.Cells.size()));
        for (int col = from; col < to; ++col)
            AppendCellChar(text, line.Cells[static_cast<std::size_t>(col)].Ch, clusters);
        // No line feed after the last row; a range whose End row is Rows stops at the last screen
        // row and so ends with one.
        if (row == range.End.Row) break;
        if (line.Wrapped) continue;
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace korvane
