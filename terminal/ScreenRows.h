// The rows of the screen, top to bottom. Scrolling moves plain pointers, so that a scroll
// of a tall screen costs one memmove instead of a move per row. Rows a flood left waiting
// (see TWaitingRows) get their cells when they are first reached here.
#pragma once

#include "terminal/ScreenElements.h"
#include "terminal/WaitingRows.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace korvane {

class TScreenRows {
public:
    TScreenRows() = default;
    ~TScreenRows();
    TScreenRows(const TScreenRows&) = delete;
    TScreenRows& operator=(const TScreenRows&) = delete;

    std::size_t size() const { return Rows.size(); }
    TScreenLine* operator[](std::size_t row) const {
        TScreenLine* line = Rows[row];
        if (line->Waiting != 0) Waits.Write(*line);
        return line;
    }
    auto begin() const {
        Waits.WriteAll();
        return Rows.cbegin();
    }
    auto end() const { return Rows.cend(); }
    // The line at row as it is, its runs still waiting if it has some: for a caller that
    // stores or drops the row as it stands.
    TScreenLine* AsIs(std::size_t row) const { return Rows[row]; }
    TWaitingRows& Waiting() { return Waits; }

    // Keeps the first min(old, n) rows; new rows are unwritten lines of the given width.
    void Resize(std::size_t n, int columns);
    // Every row, its runs written, handed over to the caller; no rows are left.
    std::vector<TScreenLine*> Take();
    // The rows from now on, owned from here; none may be waiting.
    void Give(std::vector<TScreenLine*> rows);
    // Rows top+1..bottom move up by one; the row that was at top is now at bottom and is
    // returned, unchanged, for the caller to blank.
    TScreenLine& RotateUp(std::size_t top, std::size_t bottom);
    // Rows top+by..bottom move up by by places; the rows that were at top.. follow them.
    void RotateUp(std::size_t top, std::size_t bottom, std::size_t by);
    // Rows top..bottom-1 move down by one; the row that was at bottom is now at top.
    TScreenLine& RotateDown(std::size_t top, std::size_t bottom);
    void Swap(TScreenRows& other) noexcept {
        Rows.swap(other.Rows);
        std::swap(Waits, other.Waits);
    }

private:
    std::vector<TScreenLine*> Rows; // owned
    // Reading a row is const, and it writes the row's waiting runs into its cells.
    mutable TWaitingRows Waits;
};

} // namespace korvane
