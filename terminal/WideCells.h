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
// the shift: the split at x and the pair that falls off the end).
void ClearWideHalves(TScreenLine& line, int from, int to);

} // namespace korvane
