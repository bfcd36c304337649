// VT100 special graphics: what a cell drawn with the line-drawing set shows.
#pragma once

#include <cstdint>

namespace korvane {

// Pieces drawn as strokes through the cell so that they join from cell to cell at any
// font size: arms from the centre to the edges, or a horizontal scan line.
struct TLineShape {
    bool Left = false;
    bool Right = false;
    bool Up = false;
    bool Down = false;
    // Height of a scan line in eighths of the cell from the top; 0 for none.
    std::uint8_t ScanEighths = 0;

    bool Any() const { return Left || Right || Up || Down || ScanEighths != 0; }
};

// The stroke shape of a code of the set, or an empty shape for one shown as a glyph.
TLineShape LineShape(unsigned ch);

// The glyph shown for a code of the set (the code itself when it has no special form).
char32_t LineDrawGlyph(unsigned ch);

} // namespace korvane
