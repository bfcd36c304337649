#include "terminal/view/TerminalSearch.h"

#include "terminal/Buffer.h"
#include "terminal/view/TerminalSelection.h"

#include <QChar>
#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {

namespace {

char32_t Folded(char32_t c) {
    return c <= 0x10FFFF ? QChar::toCaseFolded(c) : c; // cluster codes stay as they are
}

// Matches the text against the cells in the order they are fed, rows joined, with a
// prefix table so that a failed partial match goes on without reading cells again. Tail
// cells of wide characters are not fed; never-written cells match nothing.
class TMatcher {
public:
    // fold: cells and text compare by case folding; text is folded already.
    TMatcher(std::u32string text, bool fold)
        : Fold(fold), Text(std::move(text)), Back(Text.size(), 0), Fed(Text.size()) {
        for (std::size_t i = 1, k = 0; i < Text.size(); ++i) {
            while (k > 0 && Text[i] != Text[k])
                k = Back[k - 1];
            if (Text[i] == Text[k]) ++k;
            Back[i] = k;
        }
    }

    const bool Fold;
    char32_t First() const { return Text[0]; }
    bool Idle() const { return Matched == 0; }

    // Feeds one character cell: at is its own position, end where a match ending in it
    // ends. Returns whether it completes a match; then Oldest() is the end fed first.
    bool Feed(char32_t ch, TCellPos at, TCellPos end) {
        if (Fold) ch = Folded(ch);
        while (Matched > 0 && ch != Text[Matched])
            Matched = Back[Matched - 1];
        if (ch != Text[Matched]) return false;
        Fed[Count++ % Fed.size()] = {at, end};
        return ++Matched == Text.size();
    }

    // The first fed cell of the match just completed: its position and its end.
    std::pair<TCellPos, TCellPos> Oldest() const { return Fed[(Count - Text.size()) % Fed.size()]; }

private:
    std::u32string Text;
    std::vector<std::size_t> Back; // longest proper prefix that is also a suffix, per length
    std::vector<std::pair<TCellPos, TCellPos>> Fed; // the last cells fed, a ring
    std::size_t Count = 0;
    std::size_t Matched = 0;
};

// The next column from col on, in the direction given, whose character is c; -1 or width
// when none is. Four cells at a time where the processor allows: most cells of a long
// scrollback are passed over here.
int NextWith(const TScreenCell* cells, int col, int width, char32_t c, char32_t c2, bool down) {
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi32(static_cast<int>(c));
    const __m128i want2 = _mm_set1_epi32(static_cast<int>(c2));
    // The characters of cells at..at+3: the low halves of four 64-bit cells.
    const auto match = [&](int at) {
        const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(cells + at));
        const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(cells + at + 2));
        const __m128i chars = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        return _mm_movemask_ps(_mm_castsi128_ps(
            _mm_or_si128(_mm_cmpeq_epi32(chars, want), _mm_cmpeq_epi32(chars, want2))));
    };
    if (down) {
        for (; col + 4 <= width; col += 4)
            if (const int m = match(col)) return col + __builtin_ctz(static_cast<unsigned>(m));
    } else {
        for (; col >= 3; col -= 4)
            if (const int m = match(col - 3))
                return col - 3 + 31 - __builtin_clz(static_cast<unsigned>(m));
    }
#endif
    if (down) {
        while (col < width && cells[col].Ch != c && cells[col].Ch != c2)
            ++col;
    } else {
        while (col >= 0 && cells[col].Ch != c && cells[col].Ch != c2)
            --col;
    }
    return col;
}

// Cells of one row fed from column from on, left to right or right to left.
std::optional<TSearchMatch> FeedRow(TMatcher& m, const TScreenLine& line, int row, int from,
                                    bool down) {
    const TScreenCell* cells = line.Cells.data();
    const int width = static_cast<int>(line.Cells.size());
    // The characters a match can begin with; folded, an ASCII letter other than k and s
    // (which the Kelvin sign and the long s fold to) is one of two, and a character without
    // case is itself. Any other has no fast skip.
    const char32_t first = m.First();
    char32_t first2 = first;
    bool skip = true;
    if (m.Fold && first < 0x80 && first >= 'a' && first <= 'z' && first != 'k' && first != 's')
        first2 = first - 'a' + 'A';
    else if (m.Fold)
        skip = QChar::toUpper(first) == first && QChar::toLower(first) == first;
    const auto tailAfter = [&](int col) {
        return col + 1 < width && cells[col + 1].Ch == WideTailChar ? col + 1 : col;
    };
    for (int col = from; down ? col < width : col >= 0; down ? ++col : --col) {
        if (skip && m.Idle()) { // the common case: skip to the next cell that can begin a match
            col = NextWith(cells, col, width, first, first2, down);
            if (col < 0 || col >= width) break;
        }
        const TCellChar ch = cells[col].Ch;
        if (ch == WideTailChar) continue; // part of the wide character before it
        const TCellPos at{col, row}, end{tailAfter(col), row};
        if (!m.Feed(ch, at, end)) continue;
        const auto [oldestAt, oldestEnd] = m.Oldest();
        return down ? TSearchMatch{oldestAt, end} : TSearchMatch{at, oldestEnd};
    }
    return std::nullopt;
}

// Rows from row on, the first from column col; scrollback rows are walked a block at a time.
std::optional<TSearchMatch> Walk(const TScreenBuffer& b, TMatcher& m, TCellPos from, bool down) {
    std::optional<TSearchMatch> found;
    int row = from.Row;
    int col = from.Col;
    const auto feed = [&](const TScreenLine& line) {
        found = FeedRow(m, line, row, col, down);
        row += down ? 1 : -1;
        col = down ? 0 : static_cast<int>(b.Columns) - 1;
        return !found;
    };
    if (down) {
        if (row < 0) b.ScrollBack.Walk(-row, 1, feed);
        while (!found && row < b.Rows)
            feed(b.GetLine(row));
    } else {
        while (!found && row >= 0)
            feed(b.GetLine(row));
        if (!found && row < 0) b.ScrollBack.Walk(-row, b.ScrollBackCount(), feed);
    }
    return found;
}

// A selection corner outside the grid (a drag below or right of it) is moved to the
// nearest cell within it.
TCellPos Nearest(const TScreenBuffer& b, TCellPos p) {
    if (p.Row > b.Rows - 1) return {b.Columns - 1, b.Rows - 1};
    return {std::clamp(p.Col, 0, b.Columns - 1),
            std::clamp(p.Row, -b.ScrollBackCount(), b.Rows - 1)};
}

} // namespace

std::optional<TSearchMatch> FindText(const TScreenBuffer& b, const std::u32string& wanted,
                                     bool down, bool matchCase) {
    if (wanted.empty() || b.Columns <= 0 || b.Rows <= 0) return std::nullopt;
    std::u32string text = wanted;
    if (!matchCase)
        for (char32_t& c : text)
            c = Folded(c);
    // Tail cells are never compared and never-written cells match nothing.
    if (std::any_of(text.begin(), text.end(),
                    [](char32_t c) { return c == 0 || c == WideTailChar; }))
        return std::nullopt;
    const bool empty = SelectionEmpty(b);
    if (down) {
        TMatcher matcher(text, !matchCase);
        // The end is exclusive: a column at the right edge continues on the next row.
        TCellPos from{0, -b.ScrollBackCount()};
        if (!empty) {
            const TCellPos end{b.SelEndCol, b.SelEndRow};
            from = end.Col == b.Columns && end.Row >= -b.ScrollBackCount() && end.Row < b.Rows
                       ? TCellPos{0, end.Row + 1}
                       : Nearest(b, end);
        }
        if (from.Row >= b.Rows) return std::nullopt;
        return Walk(b, matcher, from, true);
    }
    TMatcher matcher(std::u32string(text.rbegin(), text.rend()), !matchCase);
    const TCellPos from =
        empty ? TCellPos{b.Columns - 1, b.Rows - 1} : Nearest(b, {b.SelStartCol, b.SelStartRow});
    return Walk(b, matcher, from, false);
}

} // namespace korvane
