#include "terminal/view/TerminalSearch.h"

#include "terminal/Buffer.h"
#include "terminal/view/TerminalSelection.h"

#include <QChar>
#include <algorithm>
#include <cstdint>

namespace korvane {

namespace {

// The searched cells as one sequence, addressed by a linear index.
class TCellSequence {
public:
    explicit TCellSequence(const TScreenBuffer& b)
        : Buffer(b), FirstRow(-b.ScrollBackCount()),
          Size(static_cast<std::int64_t>(b.Rows - FirstRow) * b.Columns) {}

    std::int64_t Count() const { return Size; }

    // A selection corner outside the grid (a drag below or right of it) is moved to the
    // nearest cell within it.
    std::int64_t Nearest(TCellPos p) const {
        const int row = std::clamp(p.Row, FirstRow, Buffer.Rows - 1);
        const int col = std::clamp(p.Col, 0, Buffer.Columns - 1);
        if (p.Row > Buffer.Rows - 1) return Size - 1;
        return Index(col, row);
    }

    std::int64_t Index(int col, int row) const {
        return static_cast<std::int64_t>(row - FirstRow) * Buffer.Columns + col;
    }

    TCellPos Pos(std::int64_t i) const {
        return {static_cast<int>(i % Buffer.Columns),
                static_cast<int>(i / Buffer.Columns) + FirstRow};
    }

    unsigned Ch(std::int64_t i) const {
        const TCellPos p = Pos(i);
        return Buffer.GetLine(p.Row).Cells[p.Col].Ch;
    }

private:
    const TScreenBuffer& Buffer;
    int FirstRow;
    std::int64_t Size;
};

// The match's last cell, with the tail when it ends on a wide character.
std::int64_t LastCell(const TCellSequence& cells, std::int64_t i) {
    return i + 1 < cells.Count() && cells.Ch(i + 1) == WideTailChar ? i + 1 : i;
}

char32_t Folded(char32_t c) {
    return c <= 0x10FFFF ? QChar::toCaseFolded(c) : c; // cluster codes stay as they are
}

// wanted is folded already when case does not count.
bool Matches(unsigned cell, char32_t wanted, bool matchCase) {
    if (cell == 0) return false;
    return (matchCase ? cell : Folded(cell)) == static_cast<unsigned>(wanted);
}

std::optional<TSearchMatch> Forwards(const TCellSequence& cells, const std::u32string& text,
                                     std::int64_t from, bool matchCase) {
    const auto length = text.size();
    std::size_t matched = 0;
    std::int64_t start = 0;
    for (std::int64_t i = from; i < cells.Count();) {
        if (cells.Ch(i) == WideTailChar) { // part of the wide character before it
            ++i;
            continue;
        }
        if (Matches(cells.Ch(i), text[matched], matchCase)) {
            if (matched++ == 0) start = i;
            if (matched == length)
                return TSearchMatch{cells.Pos(start), cells.Pos(LastCell(cells, i))};
            ++i;
        } else if (matched > 0) {
            matched = 0;
            i = start + 1;
        } else {
            ++i;
        }
    }
    return std::nullopt;
}

std::optional<TSearchMatch> Backwards(const TCellSequence& cells, const std::u32string& text,
                                      std::int64_t from, bool matchCase) {
    const auto length = text.size();
    std::size_t remaining = length;
    std::int64_t end = 0;
    for (std::int64_t i = from; i >= 0;) {
        if (cells.Ch(i) == WideTailChar) {
            --i;
            continue;
        }
        if (Matches(cells.Ch(i), text[remaining - 1], matchCase)) {
            if (remaining-- == length) end = i;
            if (remaining == 0) return TSearchMatch{cells.Pos(i), cells.Pos(LastCell(cells, end))};
            --i;
        } else if (remaining < length) {
            remaining = length;
            i = end - 1;
        } else {
            --i;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<TSearchMatch> FindText(const TScreenBuffer& b, const std::u32string& wanted,
                                     bool down, bool matchCase) {
    if (wanted.empty() || b.Columns <= 0 || b.Rows <= 0) return std::nullopt;
    std::u32string text = wanted;
    if (!matchCase)
        for (char32_t& c : text)
            c = Folded(c);
    const TCellSequence cells(b);
    const bool empty = SelectionEmpty(b);
    if (down) {
        // The end is exclusive: a column at the right edge continues on the next row.
        std::int64_t from = 0;
        if (!empty) {
            const TCellPos end{b.SelEndCol, b.SelEndRow};
            from = end.Col == b.Columns && end.Row >= -b.ScrollBackCount() && end.Row < b.Rows
                       ? cells.Index(0, end.Row) + b.Columns
                       : cells.Nearest(end);
        }
        return Forwards(cells, text, from, matchCase);
    }
    const std::int64_t from =
        empty ? cells.Count() - 1 : cells.Nearest({b.SelStartCol, b.SelStartRow});
    return Backwards(cells, text, from, matchCase);
}

} // namespace korvane
