// Maps extended colours (256-colour indices, 24-bit RGB) onto the eight palette colours.
#pragma once

#include "terminal/ScreenElements.h"

namespace korvane {

// The palette's order is the bit pattern red | green << 1 | blue << 2, so the nearest
// corner of the colour cube is the palette index.
constexpr TColorIndex NearestColor(int r, int g, int b) {
    constexpr int half = 128;
    return static_cast<TColorIndex>((r >= half ? 1 : 0) | (g >= half ? 2 : 0) |
                                    (b >= half ? 4 : 0));
}

// An xterm 256-colour index: 0..15 the system colours (8..15 their bright forms), 16..231
// a 6×6×6 cube, 232..255 a grey ramp. Out of range: ColorDefault.
constexpr TColorIndex NearestColor256(int n) {
    constexpr int cubeStart = 16, greyStart = 232, colours = 256;
    constexpr int level[6] = {0, 95, 135, 175, 215, 255};
    if (n < 0 || n >= colours) return ColorDefault;
    if (n < cubeStart) return static_cast<TColorIndex>(n % PaletteSize);
    if (n < greyStart) {
        const int i = n - cubeStart;
        return NearestColor(level[i / 36], level[(i / 6) % 6], level[i % 6]);
    }
    const int grey = 8 + 10 * (n - greyStart);
    return NearestColor(grey, grey, grey);
}

} // namespace korvane
