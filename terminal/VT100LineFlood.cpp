// A flood of lines: the screen ends as printing them one by one would leave it, but the
// rows that would scroll off again before the last one go to the scrollback straight from
// their bytes, without cells.
#include "terminal/VT100LineFlood.h"

#include <algorithm>
#include <cstddef>

namespace korvane {

namespace {

bool NeverWritten(const TScreenLine& line) {
    return std::all_of(line.Cells.begin(), line.Cells.end(),
                       [](const TScreenCell& cell) { return CellBits(cell) == 0; });
}

} // namespace

void TVT100LineFlood::Start(bool utf8, bool ambiguousWide) {
    Runs.clear();
    Starts.assign(1, 0);
    Wraps.clear();
    Columns = static_cast<std::size_t>(Screen.Columns);
    TakeUtf8 = utf8;
    FloodUtf8.SetAmbiguousWide(ambiguousWide);
    Sweeps = Screen.Styles.Sweeps();
    PenAtStart = Screen.Pen;
    Rendition.StartFlood();
}

void TVT100LineFlood::NoteWrap() {
    Wraps.push_back(static_cast<std::uint32_t>(Starts.size() - 1));
}

// The line goes the usual way, with the pen as it was before it.
void TVT100LineFlood::DropLine() {
    if (!(Screen.Pen == PenBefore)) {
        Screen.Pen = PenBefore;
        Screen.PenChanged();
    }
    Runs.resize(RunsBefore);
    Starts.resize(StartsBefore);
    while (!Wraps.empty() && Wraps.back() + 1 >= StartsBefore)
        Wraps.pop_back();
}

TLinesRead TVT100LineFlood::Finish(std::size_t used, std::size_t n) {
    TScreenBuffer& b = Screen;
    const std::size_t count = Starts.size() - 1;
    if (count == 0) return {};
    // The first row is printed over the bottom row: it must hold nothing yet (after the
    // next line feed it will). Ids of rows not on the screen may have been freed by a
    // sweep: the rest of this read goes the usual way.
    const bool sweptIds = b.Styles.Sweeps() != Sweeps;
    if (sweptIds || !NeverWritten(*b.Lines[static_cast<std::size_t>(b.CursorY)])) {
        if (!(b.Pen == PenAtStart)) {
            b.Pen = PenAtStart;
            b.PenChanged();
        }
        return {0, sweptIds ? n : 0};
    }
    b.ScrollInRows(Runs.data(), Starts.data(), count, Wraps);
    if (!Runs.empty()) Erase.Filled();
    return {used, 0};
}

} // namespace korvane
