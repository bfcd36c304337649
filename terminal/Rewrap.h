// Rows cut again at another width: the rows of a line that wrapped (see
// TScreenLine::Wrapped) join, and the line is cut at the new width; a line that ended
// before the margin (a hard end) stays a line of its own.
#pragma once

#include "terminal/ScreenElements.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace korvane {

// Where a cursor sits among rows: the row's index and its column.
struct TRowPlace {
    std::size_t Row = 0;
    int Column = 0;
};

// The rows cut at columns, and the cursor moved along with the cell it was on (or, past
// the end of its line's text, to the same column of the line's last row, within the
// width). A wide character that would straddle the margin goes to the next row whole,
// leaving the last cell blank, as printing does; joining drops such a blank again.
// Blank cells at the end of a line (never written, or spaces in the default style) do
// not count as its text, except those before the cursor on its line.
std::vector<std::unique_ptr<TScreenLine>> Rewrap(std::vector<std::unique_ptr<TScreenLine>>& rows,
                                                 int columns, TRowPlace& cursor);

} // namespace korvane
