// A flood of lines (a log, a colour listing, cat of a file): lines of printable ASCII,
// UTF-8 and SGR ended by CR LF that arrive together while the cursor waits at the start of
// a blank bottom row, taken together (VT100LineFlood.cpp).
#pragma once

#include "terminal/Buffer.h"
#include "terminal/Dispatch.h"
#include "terminal/LineCodec.h"
#include "terminal/VT100Erase.h"
#include "terminal/VT100Rendition.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

class TVT100LineFlood {
public:
    TVT100LineFlood(TScreenBuffer& screen, TVT100Rendition& rendition, TVT100Erase& erase)
        : Screen(screen), Rendition(rendition), Erase(erase) {}

    // The whole lines at p (n bytes) scrolled in as printing them would leave the screen;
    // utf8: the text is UTF-8 and may be taken as such, ambiguousWide: how it is printed.
    // Only while the dispatcher's gate is open (TVT100Dispatch::FloodOpen); an SGR inside
    // the flood that gives new rows the pen's background ends it there.
    TLinesRead Take(const unsigned char* p, std::size_t n, bool utf8, bool ambiguousWide);

private:
    TScreenBuffer& Screen; // not owned
    TVT100Rendition& Rendition;
    TVT100Erase& Erase;
    // The rows, kept between calls.
    std::vector<TTextRun> Runs;
    std::vector<std::uint32_t> Starts;
    std::vector<std::uint32_t> Wraps;
};

} // namespace korvane
