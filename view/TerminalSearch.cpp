/*
 * Turns the buffer's selection into a starting cell and runs FindFrom from it: forwards from the
 * selection's end, backwards from its start. A match ending on a wide character's head is then
 * widened to cover the tail. The text overload rejects empty text and code points no cell can
 * hold, encodes the text as UTF-8 into a TSearchQuery and hands the pattern to the first overload.
 */
#include "view/TerminalSearch.h"

#include "terminal/Buffer.h"
#include "terminal/Utf8Lead.h"

#include <algorithm>

namespace korvane {

namespace {

// A selection corner outside the grid (a drag below or right of it) is moved to the
// nearest cell within it.
TCellPos Nearest(const TScreenBuffer& b, TCellPos p) {
    // A corner below the grid goes to the very last cell, whatever its column.
    if (p.Row > b.Rows - 1) return {b.Columns - 1, b.Rows - 1};
    // The row is kept between the oldest scrollback line (negative) and the last screen row.
    return {std::clamp(p.Col, 0, b.Columns - 1),
            std::clamp(p.Row, -b.ScrollBackCount(), b.Rows - 1)};
}

std::string Utf8(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text)
        utf8::Append(out, c);
    return out;
}

} // namespace

TSearchMatch ShownMatch(const TScreenBuffer& b, const TTextMatch& m) {
    TSearchMatch shown{{m.First.Col, static_cast<int>(m.First.Row)},
                       {m.Last.Col, static_cast<int>(m.Last.Row)}};
    const auto& cells = b.GetLine(shown.Last.Row).Cells;
    const auto next = static_cast<std::size_t>(shown.Last.Col) + 1;
    // A tail right after the match's last cell means the match ended on a wide head. For example,
    // a head at column 5 with its tail at 6 gives Last.Col = 6.
    if (next < cells.size() && cells[next].Ch == WideTailChar) ++shown.Last.Col;
    return shown;
}

std::optional<TSearchMatch> FindText(const TScreenBuffer& b, const TSearchPattern& pattern,
                                     const TGraphemePool* clusters, bool down) {
    // An empty grid has no cell to start from.
    if (b.Columns <= 0 || b.Rows <= 0) return std::nullopt;
    const bool empty = SelectionEmpty(b);
    TCellPos from;
    if (down) {
        // The end is exclusive: a column at the right edge continues on the next row.
        from = {0, -b.ScrollBackCount()};
        if (!empty) {
            const TCellPos end{b.SelEndCol, b.SelEndRow};
            // With 80 columns, an end of (80, 3) lies past the row's last cell, so the search
            // starts at (0, 4). Other ends are clamped into the grid.
            from = end.Col == b.Columns && end.Row >= -b.ScrollBackCount() && end.Row < b.Rows
                       ? TCellPos{0, end.Row + 1}
                       : Nearest(b, end);
        }
        // The selection ended on the last screen row's edge, so nothing lies after it.
        if (from.Row >= b.Rows) return std::nullopt;
    } else {
        from = empty ? TCellPos{b.Columns - 1, b.Rows - 1}
                     : Nearest(b, {b.SelStartCol, b.SelStartRow});
    }
    // FindFrom takes its position as row first, then column.
    const auto found = FindFrom(b, pattern, clusters, {from.Row, from.Col}, down);
    if (!found) return std::nullopt;
    return ShownMatch(b, *found);
}

std::optional<TSearchMatch> FindText(const TScreenBuffer& b, const std::u32string& text, bool down,
                                     bool matchCase, const TGraphemePool* clusters) {
    // Tail cells are never compared and never-written cells match nothing.
    if (text.empty() || std::any_of(text.begin(), text.end(), [](char32_t c) {
            // 0 is the never-written cell, and anything above 0x10FFFF is not a Unicode code
            // point.
            return c == 0 || c == WideTailChar || c > 0x10FFFF;
        }))
        return std::nullopt;
    TSearchQuery query;
    query.Text = Utf8(text);
    query.MatchCase = matchCase;
    const TSearchPattern pattern(query);
    return FindText(b, pattern, clusters, down);
}

} // namespace korvane
