/*
 * Builds a row of unwritten cells in one style, and changes a row's width without ever going below
 * zero cells.
 */
#include "terminal/ScreenElements.h"

#include <algorithm>

namespace korvane {

TScreenLine::TScreenLine(int columns, TStyleId style)
    : Cells(static_cast<std::size_t>(std::max(columns, 0)), TScreenCell{0, style}) {}

void TScreenLine::SetWidth(int n) {
    Cells.resize(static_cast<std::size_t>(std::max(n, 0)), TScreenCell{});
}

} // namespace korvane
