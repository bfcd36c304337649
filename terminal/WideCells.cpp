#include "terminal/WideCells.h"

namespace korvane {

namespace {

// Blanks the wide character whose tail is at `tail`, when there is one.
void BlankStraddling(TScreenLine& line, int tail) {
    auto& cells = line.Cells;
    if (tail <= 0 || tail >= static_cast<int>(cells.size())) return;
    if (cells[static_cast<std::size_t>(tail)].Ch != WideTailChar) return;
    cells[static_cast<std::size_t>(tail) - 1].Ch = ' ';
    cells[static_cast<std::size_t>(tail)].Ch = ' ';
}

} // namespace

void ClearWideHalves(TScreenLine& line, int from, int to) {
    BlankStraddling(line, from);
    if (to != from) BlankStraddling(line, to);
}

} // namespace korvane
