// A flood of lines (a log, a colour listing, cat of a file): lines of printable ASCII,
// UTF-8 and SGR ended by CR LF that arrive together while the cursor waits at the start of
// a blank bottom row, taken together. The tokenizer walks the bytes and hands each line's
// pieces here; this part only places them (VT100LineFlood.cpp).
#pragma once

#include "terminal/Buffer.h"
#include "terminal/Dispatch.h"
#include "terminal/FloodUtf8.h"
#include "terminal/LineCodec.h"
#include "terminal/VT100Erase.h"
#include "terminal/VT100Rendition.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

class TVT100LineFlood {
public:
    TVT100LineFlood(TScreenBuffer& screen, TVT100Rendition& rendition, TVT100Erase& erase)
        : Screen(screen), Rendition(rendition), Erase(erase) {}

    // A flood begins; only while the dispatcher's gate is open (TVT100Dispatch::FloodOpen).
    // utf8: the text is UTF-8 and may be taken as such, ambiguousWide: how it is printed.
    void Start(bool utf8, bool ambiguousWide);
    // Room for another line in this flood; a longer one takes more reads.
    bool Room() const { return Starts.size() <= MaxLines; }

    // A whole line of ASCII before its CR LF, most of a flood: false when it does not fit
    // the row (the pieces below wrap it).
    [[gnu::always_inline]] bool PlainLine(const unsigned char* p, std::size_t length) {
        if (length > Columns) return false;
        Runs.push_back({p, static_cast<std::uint32_t>(length), Screen.PenStyle(),
                        static_cast<std::uint16_t>(length)});
        Starts.push_back(static_cast<std::uint32_t>(Runs.size()));
        return true;
    }

    // A line in pieces; any piece refused ends the flood before the line (DropLine).
    void BeginLine() {
        PenBefore = Screen.Pen;
        RunsBefore = Runs.size();
        StartsBefore = Starts.size();
        X = 0;
    }
    // ASCII, wrapping at the right margin.
    [[gnu::always_inline]] bool Ascii(const unsigned char* p, std::size_t length) {
        const TStyleId id = Screen.PenStyle();
        while (length != 0) {
            if (X == Columns) { // a wrap
                if (!(Erase.NewRowFill() == TScreenCell{})) return false;
                NoteWrap();
                Starts.push_back(static_cast<std::uint32_t>(Runs.size()));
                X = 0;
            }
            const std::size_t take = std::min(length, Columns - X);
            Runs.push_back(
                {p, static_cast<std::uint32_t>(take), id, static_cast<std::uint16_t>(take)});
            X += take;
            p += take;
            length -= take;
        }
        return true;
    }
    // UTF-8 from p up to the margin, taken where it decodes as it would be printed, as one
    // run that does not wrap: the bytes taken, 0 for none.
    [[gnu::always_inline]] std::size_t Utf8(const unsigned char* p, std::size_t n) {
        if (!TakeUtf8) return 0;
        std::size_t cells = 0;
        const std::size_t length = FloodUtf8.Take(p, n, Columns - X, cells);
        if (length == 0) return 0;
        Runs.push_back({p, static_cast<std::uint32_t>(length), Screen.PenStyle(),
                        static_cast<std::uint16_t>(cells)});
        X += cells;
        return length;
    }
    // The SGR sequence at p applied to the pen: the bytes it took, 0 for anything else.
    [[gnu::always_inline]] std::size_t Sgr(const unsigned char* p, std::size_t n) {
        // ESC [ m and ESC [ 0 m, between nearly every pair of colours, in place.
        if (n >= 4 && p[1] == '[' && (p[2] == 'm' || (p[2] == '0' && p[3] == 'm'))) {
            Rendition.Reset();
            return p[2] == 'm' ? 3 : 4;
        }
        return Rendition.TakeSgr(p, n);
    }
    // CR LF: the row a feed brings in must be unwritten cells, as the flood's are.
    bool EndLine() {
        if (!(Erase.NewRowFill() == TScreenCell{})) return false;
        Starts.push_back(static_cast<std::uint32_t>(Runs.size()));
        return true;
    }
    void DropLine();
    // The lines taken scrolled in as printing them would leave the screen; used: the bytes
    // of the whole lines, of n read.
    TLinesRead Finish(std::size_t used, std::size_t n);

private:
    // Lines taken at once.
    static constexpr std::size_t MaxLines = 512;

    // Out of the flood's loop: most lines end before the margin.
    [[gnu::noinline, gnu::cold]] void NoteWrap();

    TScreenBuffer& Screen; // not owned
    TVT100Rendition& Rendition;
    TVT100Erase& Erase;
    // The rows, kept between calls: the runs, where each row's runs begin, and the rows
    // that wrapped into the next.
    std::vector<TTextRun> Runs;
    std::vector<std::uint32_t> Starts;
    std::vector<std::uint32_t> Wraps;
    std::size_t Columns = 0;
    bool TakeUtf8 = false;
    TFloodUtf8 FloodUtf8{false};
    // The ids taken hold while the style table does not sweep.
    std::uint64_t Sweeps = 0;
    TStyle PenAtStart;
    // The line being read.
    TStyle PenBefore;
    std::size_t RunsBefore = 0, StartsBefore = 0;
    std::size_t X = 0;
};

} // namespace korvane
