// A flood of lines: the screen ends as printing them one by one would leave it, but the
// rows that would scroll off again before the last one go to the scrollback straight from
// their bytes, without cells.
#include "terminal/VT100LineFlood.h"

#include "terminal/FloodUtf8.h"
#include "terminal/Tokenizer.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace korvane {

namespace {

// Lines taken at once; a longer flood takes more calls.
constexpr std::size_t MaxLines = 512;

// Out of the flood's loop: most lines end before the margin.
[[gnu::noinline, gnu::cold]] void NoteWrap(std::vector<std::uint32_t>& wraps, std::size_t row) {
    wraps.push_back(static_cast<std::uint32_t>(row));
}

bool NeverWritten(const TScreenLine& line) {
    return std::all_of(line.Cells.begin(), line.Cells.end(),
                       [](const TScreenCell& cell) { return CellBits(cell) == 0; });
}

} // namespace

TLinesRead TVT100LineFlood::Take(const unsigned char* p, std::size_t n, bool utf8,
                                 bool ambiguousWide) {
    TScreenBuffer& b = Screen;
    std::vector<TTextRun>& runs = Runs;
    std::vector<std::uint32_t>& starts = Starts; // where each row's runs begin
    runs.clear();
    starts.assign(1, 0);
    std::vector<std::uint32_t>& wraps = Wraps; // rows that wrapped into the next
    wraps.clear();
    const auto columns = static_cast<std::size_t>(b.Columns);
    std::size_t at = 0; // after the last whole line
    // The ids taken below hold while the style table does not sweep.
    const std::uint64_t sweeps = b.Styles.Sweeps();
    const TStyle penAtStart = b.Pen;
    Rendition.StartFlood();
    // UTF-8 text is taken where it decodes as it would be printed.
    const TFloodUtf8 floodUtf8(ambiguousWide);
    const auto putBack = [&b](const TStyle& pen) {
        if (b.Pen == pen) return;
        b.Pen = pen;
        b.PenChanged();
    };
    // Line by line: text in the pen's style (ASCII wrapping at the right margin, UTF-8 up
    // to it) and SGR, up to CR LF. Anything else ends the flood at the start of its line,
    // with the pen as it was.
    while (starts.size() <= MaxLines) {
        // Most lines of a flood are one piece of text that fits the row: taken straight.
        if (const std::size_t run = tokenizer::TextRun<true>(p + at, n - at);
            run != 0 && run <= columns && n - at - run >= 2 && p[at + run] == '\r' &&
            p[at + run + 1] == '\n') {
            runs.push_back({p + at, static_cast<std::uint32_t>(run), b.PenStyle(),
                            static_cast<std::uint16_t>(run)});
            starts.push_back(static_cast<std::uint32_t>(runs.size()));
            at += run + 2;
            continue;
        }
        const TStyle penBefore = b.Pen;
        const std::size_t runsBefore = runs.size(), startsBefore = starts.size();
        std::size_t i = at, x = 0;
        bool whole = false;
        while (i < n) {
            const unsigned char c = p[i];
            if (c >= 0x20 && c < 0x7F) {
                std::size_t length = tokenizer::TextRun<true>(p + i, n - i);
                const TStyleId id = b.PenStyle();
                while (length != 0) {
                    if (x == columns) { // a wrap
                        if (!(Erase.NewRowFill() == TScreenCell{})) break;
                        NoteWrap(wraps, starts.size() - 1);
                        starts.push_back(static_cast<std::uint32_t>(runs.size()));
                        x = 0;
                    }
                    const std::size_t take = std::min(length, columns - x);
                    runs.push_back({p + i, static_cast<std::uint32_t>(take), id,
                                    static_cast<std::uint16_t>(take)});
                    x += take;
                    i += take;
                    length -= take;
                }
                if (length != 0) break;
            } else if (c == '\r' && i + 1 < n && p[i + 1] == '\n') {
                // The row a feed brings in must be unwritten cells, as the flood's are.
                if (!(Erase.NewRowFill() == TScreenCell{})) break;
                i += 2;
                whole = true;
                break;
            } else if (c != 0x1B) {
                if (c < 0x80 || !utf8) break;
                // UTF-8 from here to the end of the text (ASCII after it too), as one run
                // that does not wrap.
                std::size_t cells = 0;
                const std::size_t length = floodUtf8.Take(p + i, n - i, columns - x, cells);
                if (length == 0) break;
                runs.push_back({p + i, static_cast<std::uint32_t>(length), b.PenStyle(),
                                static_cast<std::uint16_t>(cells)});
                x += cells;
                i += length;
            } else if (n - i >= 4 && p[i + 1] == '[' &&
                       (p[i + 2] == 'm' || (p[i + 2] == '0' && p[i + 3] == 'm'))) {
                // ESC [ m and ESC [ 0 m, between nearly every pair of colours, in place.
                Rendition.Reset();
                i += p[i + 2] == 'm' ? 3 : 4;
            } else {
                const std::size_t used = Rendition.TakeSgr(p + i, n - i);
                if (used == 0) break;
                i += used;
            }
        }
        if (!whole) {
            putBack(penBefore);
            runs.resize(runsBefore);
            starts.resize(startsBefore);
            while (!wraps.empty() && wraps.back() + 1 >= startsBefore)
                wraps.pop_back();
            break;
        }
        starts.push_back(static_cast<std::uint32_t>(runs.size()));
        at = i;
    }
    const std::size_t count = starts.size() - 1;
    if (count == 0) return {};
    // The first row is printed over the bottom row: it must hold nothing yet (after the
    // next line feed it will). Ids of rows not on the screen may have been freed by a
    // sweep: the rest of this read goes the usual way.
    const bool sweptIds = b.Styles.Sweeps() != sweeps;
    if (sweptIds || !NeverWritten(*b.Lines[static_cast<std::size_t>(b.CursorY)])) {
        putBack(penAtStart);
        return {0, sweptIds ? n : 0};
    }
    b.ScrollInRows(runs.data(), starts.data(), count, wraps);
    if (!runs.empty()) Erase.Filled();
    return {at, 0};
}

} // namespace korvane
