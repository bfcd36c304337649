/*
 * Blanks a straddling wide character whole, its cell and its tail, keeping their colours.
 */
#include "terminal/WideCells.h"

namespace korvane::detail {

void BlankStraddling(TScreenLine& line, int tail) {
    auto& cells = line.Cells;
    // ClearWideHalves calls this only after IsTail, so tail is at least 1 and inside the row.
    cells[static_cast<std::size_t>(tail) - 1].Ch = ' ';
    cells[static_cast<std::size_t>(tail)].Ch = ' ';
}

} // namespace korvane::detail
