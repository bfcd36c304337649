/*
 * Owns the screen's heap lines through a vector of pointers, so resizing deletes or adds lines and
 * each rotation reorders pointers without copying cells. Resize and Take write waiting runs before
 * rows leave or are handed over.
 */
#include "terminal/ScreenRows.h"

#include <algorithm>
#include <utility>

namespace korvane {

TScreenRows::~TScreenRows() {
    for (TScreenLine* line : Rows)
        delete line;
}

void TScreenRows::Resize(std::size_t n, int columns) {
    Waits.WriteAll();
    while (Rows.size() > n) {
        delete Rows.back();
        Rows.pop_back();
    }
    Rows.reserve(n);
    while (Rows.size() < n)
        Rows.push_back(new TScreenLine(columns));
}

std::vector<TScreenLine*> TScreenRows::Take() {
    Waits.WriteAll();
    return std::exchange(Rows, {});
}

void TScreenRows::Give(std::vector<TScreenLine*> rows) {
    for (TScreenLine* line : Rows)
        delete line;
    Rows = std::move(rows);
}

TScreenLine& TScreenRows::RotateUp(std::size_t top, std::size_t bottom) {
    TScreenLine* first = (*this)[top]; // the caller blanks what its cells hold
    // Example: with top 2 and bottom 5, the pointers of rows 3..5 move to 2..4, and the old row 2
    // then lands at 5.
    std::copy(Rows.begin() + static_cast<std::ptrdiff_t>(top + 1),
              Rows.begin() + static_cast<std::ptrdiff_t>(bottom + 1),
              Rows.begin() + static_cast<std::ptrdiff_t>(top));
    Rows[bottom] = first;
    return *first;
}

void TScreenRows::RotateUp(std::size_t top, std::size_t bottom, std::size_t by) {
    // Example: with top 0, bottom 4 and by 2, rows 2..4 go to 0..2 and old rows 0..1 go to 3..4.
    std::rotate(Rows.begin() + static_cast<std::ptrdiff_t>(top),
                Rows.begin() + static_cast<std::ptrdiff_t>(top + by),
                Rows.begin() + static_cast<std::ptrdiff_t>(bottom + 1));
}

TScreenLine& TScreenRows::RotateDown(std::size_t top, std::size_t bottom) {
    TScreenLine* last = (*this)[bottom]; // the caller blanks what its cells hold
    std::copy_backward(Rows.begin() + static_cast<std::ptrdiff_t>(top),
                       Rows.begin() + static_cast<std::ptrdiff_t>(bottom),
                       Rows.begin() + static_cast<std::ptrdiff_t>(bottom + 1));
    Rows[top] = last;
    return *last;
}

} // namespace korvane
