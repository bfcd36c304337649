// Wide characters take two cells: the character, then a tail cell that only holds its
// place. Anything that overwrites, erases or moves part of a row must not leave half of
// one behind.
#pragma once

#include "terminal/ScreenElements.h"

namespace korvane {

// Cells [from, to) are about to be overwritten, erased or shifted away: a wide character
// that straddles `from` or `to` (one half inside, one outside) is blanked whole, keeping
// its colours. Callers: printing; erase in line and display (the erased range), ECH (the
// erased range), DCH at x (x, x + n, before the shift), ICH at x (x, columns - n, before
// the shift: the split at x and the pair that falls off the end). Inline: the common case,
// no tail at either edge, costs two loads.
inline void ClearWideHalves(TScreenLine& line, int from, int to);

namespace detail {
void BlankStraddling(TScreenLine& line, int tail);
inline bool IsTail(const TScreenLine& line, int x) {
    return x > 0 && x < static_cast<int>(line.Cells.size()) &&
           line.Cells[static_cast<std::size_t>(x)].Ch == WideTailChar;
}
} // namespace detail

inline void ClearWideHalves(TScreenLine& line, int from, int to) {
    if (detail::IsTail(line, from)) detail::BlankStraddling(line, from);
    if (to != from && detail::IsTail(line, to)) detail::BlankStraddling(line, to);
}

} // namespace korvane
