// Rows a flood of lines printed that nobody has read or written since, kept as the runs
// they were printed from: a row becomes cells when it is first changed (see TScreenRows),
// and a row that scrolls off before that goes to the scrollback from its runs.
#pragma once

#include "terminal/LineCodec.h"
#include "terminal/ScreenElements.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

class TWaitingRows {
public:
    // Row k is the line whose Waiting is k + 1; its runs are [Starts()[k], Starts()[k + 1]),
    // as TScrollBackBuffer::AddRows takes them.
    const TTextRun* Runs() const { return Current.Runs.data(); }
    const std::uint32_t* Starts() const { return Current.Starts.data(); }
    // Cells from the line's start that may still hold what it showed before.
    std::size_t Stale(std::size_t k) const { return Current.Rows[k].Stale; }
    // What a waiting line shows to a reader that writes nothing: unwritten cells.
    const TScreenLine& Blank() const { return BlankLine; }

    // The line's cells as printing its runs leaves them; it waits no longer.
    void Write(TScreenLine& line);
    // Every waiting line's cells, before lines go or change width; the set is empty after.
    void WriteAll();

    // Builds the next set: the waiting lines carried over, then new lines with their runs
    // (whose text lies in one read and is copied at End; the line's cells
    // [0, stale) may hold something), in screen order; End makes it the set the lines'
    // Waiting numbers name. Lines of this set that are in neither get their cells at End.
    void Begin();
    void Carry(TScreenLine& line);
    void Add(TScreenLine& line, const TTextRun* runs, std::size_t count, std::size_t stale);
    void End();

private:
    struct TRow {
        TScreenLine* Line;
        std::uint32_t Stale;
    };
    struct TSet {
        std::vector<TRow> Rows;
        std::vector<TTextRun> Runs;
        std::vector<std::uint32_t> Starts{0};
        std::vector<unsigned char> Text;
        void Clear();
    };
    // Writes the cells of the lines of Current that still wait with its runs.
    void WriteWaiting();

    TSet Current, Next;
    TScreenLine BlankLine{0};    // as wide as the lines added
    std::size_t CarriedRuns = 0; // Next's first runs, carried over
};

} // namespace korvane
