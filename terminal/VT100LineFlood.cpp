// A flood of lines: the screen ends as printing them one by one would leave it, but the
// rows that would scroll off again before the last one go to the scrollback straight from
// their bytes, without cells.
#include "terminal/VT100LineFlood.h"

#include <algorithm>
#include <cstddef>

namespace korvane {

namespace {

// Out of the flood's loop: most lines end before the margin.
[[gnu::noinline, gnu::cold]] void NoteWrap(std::vector<std::uint32_t>& wraps, std::size_t row) {
    wraps.push_back(static_cast<std::uint32_t>(row));
}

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

bool TVT100LineFlood::Ascii(const unsigned char* p, std::size_t length) {
    const TStyleId id = Screen.PenStyle();
    while (length != 0) {
        if (X == Columns) { // a wrap
            if (!(Erase.NewRowFill() == TScreenCell{})) return false;
            NoteWrap(Wraps, Starts.size() - 1);
            Starts.push_back(static_cast<std::uint32_t>(Runs.size()));
            X = 0;
        }
        const std::size_t take = std::min(length, Columns - X);
        Runs.push_back({p, static_cast<std::uint32_t>(take), id, static_cast<std::uint16_t>(take)});
        X += take;
        p += take;
        length -= take;
    }
    return true;
}

// UTF-8 is taken where it decodes as it would be printed, as one run that does not wrap.
std::size_t TVT100LineFlood::Utf8(const unsigned char* p, std::size_t n) {
    if (!TakeUtf8) return 0;
    std::size_t cells = 0;
    const std::size_t length = FloodUtf8.Take(p, n, Columns - X, cells);
    if (length == 0) return 0;
    Runs.push_back({p, static_cast<std::uint32_t>(length), Screen.PenStyle(),
                    static_cast<std::uint16_t>(cells)});
    X += cells;
    return length;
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
