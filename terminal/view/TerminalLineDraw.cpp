#include "terminal/view/TerminalLineDraw.h"

namespace korvane {

namespace {

// The set's special forms start at '_' and end at '~'.
constexpr unsigned FirstSpecial = 0x5F;
constexpr unsigned LastSpecial = 0x7E;

constexpr char32_t Glyphs[LastSpecial - FirstSpecial + 1] = {
    U' ',      // _ blank
    U'\u25C6', // ` diamond
    U'\u2592', // a checkerboard
    U'\u2409', // b HT
    U'\u240C', // c FF
    U'\u240D', // d CR
    U'\u240A', // e LF
    U'\u00B0', // f degree
    U'\u00B1', // g plus/minus
    U'\u2424', // h NL
    U'\u240B', // i VT
    U'\u2518', // j lower right corner
    U'\u2510', // k upper right corner
    U'\u250C', // l upper left corner
    U'\u2514', // m lower left corner
    U'\u253C', // n crossing lines
    U'\u23BA', // o scan line 1
    U'\u23BB', // p scan line 3
    U'\u2500', // q horizontal line
    U'\u23BC', // r scan line 7
    U'\u23BD', // s scan line 9
    U'\u251C', // t left tee
    U'\u2524', // u right tee
    U'\u2534', // v bottom tee
    U'\u252C', // w top tee
    U'\u2502', // x vertical line
    U'\u2264', // y less or equal
    U'\u2265', // z greater or equal
    U'\u03C0', // { pi
    U'\u2260', // | not equal
    U'\u00A3', // } pound
    U'\u00B7', // ~ centred dot
};

} // namespace

TLineShape LineShape(unsigned ch) {
    switch (ch) {
    case 'j':
        return {.Left = true, .Up = true};
    case 'k':
        return {.Left = true, .Down = true};
    case 'l':
        return {.Right = true, .Down = true};
    case 'm':
        return {.Right = true, .Up = true};
    case 'n':
        return {.Left = true, .Right = true, .Up = true, .Down = true};
    case 'q':
        return {.Left = true, .Right = true};
    case 't':
        return {.Right = true, .Up = true, .Down = true};
    case 'u':
        return {.Left = true, .Up = true, .Down = true};
    case 'v':
        return {.Left = true, .Right = true, .Up = true};
    case 'w':
        return {.Left = true, .Right = true, .Down = true};
    case 'x':
        return {.Up = true, .Down = true};
    case 'o':
        return {.ScanEighths = 1};
    case 'p':
        return {.ScanEighths = 2};
    case 'r':
        return {.ScanEighths = 6};
    case 's':
        return {.ScanEighths = 7};
    default:
        return {};
    }
}

char32_t LineDrawGlyph(unsigned ch) {
    if (ch >= FirstSpecial && ch <= LastSpecial) return Glyphs[ch - FirstSpecial];
    return static_cast<char32_t>(ch);
}

} // namespace korvane
