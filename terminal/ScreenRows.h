// The rows of the screen, top to bottom. Scrolling moves plain pointers, so that a scroll
// of a tall screen costs one memmove instead of a move per row. Rows a flood left waiting
// (see TWaitingRows) get their cells when they are first changed here, or by FillWaiting;
// until then a read shows them blank.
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
    // A row to change: its waiting runs are written into its cells first.
    TScreenLine* operator[](std::size_t row) {
        TScreenLine* line = Rows[row];
        if (line->Waiting != 0) Waits.Write(*line);
        return line;
    }
    // A row to read, which writes nothing: a row whose runs still wait reads as a blank row
    // of its width until FillWaiting or a change reaches it.
    const TScreenLine* operator[](std::size_t row) const { return Shown(Rows[row]); }
    // Every row to change, the waiting ones written first.
    auto begin() {
        FillWaiting();
        return Rows.cbegin();
    }
    auto end() { return Rows.cend(); }
    // Every row to read, as the const operator[] reads it.
    class TReadIterator {
    public:
        const TScreenLine* operator*() const { return Owner->Shown(*At); }
        TReadIterator& operator++() {
            ++At;
            return *this;
        }
        bool operator==(const TReadIterator&) const = default;

    private:
        friend class TScreenRows;
        TReadIterator(const TScreenRows* owner, std::vector<TScreenLine*>::const_iterator at)
            : Owner(owner), At(at) {}
        const TScreenRows* Owner;
        std::vector<TScreenLine*>::const_iterator At;
    };
    TReadIterator begin() const { return {this, Rows.cbegin()}; }
    TReadIterator end() const { return {this, Rows.cend()}; }
    // Writes the cells of every row whose runs still wait.
    void FillWaiting() { Waits.WriteAll(); }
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
    const TScreenLine* Shown(const TScreenLine* line) const {
        return line->Waiting != 0 ? &Waits.Blank() : line;
    }

    std::vector<TScreenLine*> Rows; // owned
    TWaitingRows Waits;
};

} // namespace korvane
