#include "view/TerminalLineDraw.h"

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

// Arms of U+2500-U+257F as weights left, right, up, down: 0 none, 1 light, 2 heavy,
// 3 double. Dashed lines are solid; arcs are corners; the diagonals are drawn apart.
constexpr char32_t FirstBox = 0x2500;
constexpr char32_t FirstBlock = 0x2580;
constexpr char32_t LastBlock = 0x259F;
constexpr const char* BoxArms[FirstBlock - FirstBox] = {
    "1100", "2200", "0011", "0022", "1100", "2200", "0011", "0022", // 2500
    "1100", "2200", "0011", "0022", "0101", "0201", "0102", "0202", // 2508
    "1001", "2001", "1002", "2002", "0110", "0210", "0120", "0220", // 2510
    "1010", "2010", "1020", "2020", "0111", "0211", "0121", "0112", // 2518
    "0122", "0221", "0212", "0222", "1011", "2011", "1021", "1012", // 2520
    "1022", "2021", "2012", "2022", "1101", "2101", "1201", "2201", // 2528
    "1102", "2102", "1202", "2202", "1110", "2110", "1210", "2210", // 2530
    "1120", "2120", "1220", "2220", "1111", "2111", "1211", "2211", // 2538
    "1121", "1112", "1122", "2121", "1221", "2112", "1212", "2221", // 2540
    "2212", "2122", "1222", "2222", "1100", "2200", "0011", "0022", // 2548
    "3300", "0033", "0301", "0103", "0303", "3001", "1003", "3003", // 2550
    "0310", "0130", "0330", "3010", "1030", "3030", "0311", "0133", // 2558
    "0333", "3011", "1033", "3033", "3301", "1103", "3303", "3310", // 2560
    "1130", "3330", "3311", "1133", "3333", "0101", "1001", "1010", // 2568
    "0110", "0000", "0000", "0000", "1000", "0010", "0100", "0001", // 2570
    "2000", "0020", "0200", "0002", "1200", "0012", "2100", "0021", // 2578
};

constexpr TLineShape Rect(int x0, int y0, int x1, int y1) {
    return {.X0 = std::uint8_t(x0),
            .Y0 = std::uint8_t(y0),
            .X1 = std::uint8_t(x1),
            .Y1 = std::uint8_t(y1)};
}
constexpr TLineShape Quads(int mask) {
    return {.Quadrants = std::uint8_t(mask)};
}
constexpr TLineShape Shade(int quarters) {
    return {.Shade = std::uint8_t(quarters)};
}

// U+2580-U+259F: halves, eighths, shades and quadrants.
constexpr TLineShape Blocks[LastBlock - FirstBlock + 1] = {
    Rect(0, 0, 8, 4), Rect(0, 7, 8, 8), Rect(0, 6, 8, 8), Rect(0, 5, 8, 8), // 2580
    Rect(0, 4, 8, 8), Rect(0, 3, 8, 8), Rect(0, 2, 8, 8), Rect(0, 1, 8, 8), // 2584
    Rect(0, 0, 8, 8), Rect(0, 0, 7, 8), Rect(0, 0, 6, 8), Rect(0, 0, 5, 8), // 2588
    Rect(0, 0, 4, 8), Rect(0, 0, 3, 8), Rect(0, 0, 2, 8), Rect(0, 0, 1, 8), // 258C
    Rect(4, 0, 8, 8), Shade(1),         Shade(2),         Shade(3),         // 2590
    Rect(0, 0, 8, 1), Rect(7, 0, 8, 8), Quads(4),         Quads(8),         // 2594
    Quads(1),         Quads(13),        Quads(9),         Quads(7),         // 2598
    Quads(11),        Quads(2),         Quads(6),         Quads(14),        // 259C
};

// The scan lines U+23BA-U+23BD (1, 3, 7 and 9 of nine).
constexpr char32_t FirstScan = 0x23BA;
constexpr char32_t LastScan = 0x23BD;
constexpr std::uint8_t ScanEighths[] = {1, 2, 6, 7};

} // namespace

TLineShape LineShape(char32_t code) {
    if (code >= FirstBox && code < FirstBlock) {
        if (code >= 0x2571 && code <= 0x2573) return {.Diagonals = std::uint8_t(code - 0x2570)};
        const char* arms = BoxArms[code - FirstBox];
        auto arm = [](char digit) { return TArm(digit - '0'); };
        return {
            .Left = arm(arms[0]), .Right = arm(arms[1]), .Up = arm(arms[2]), .Down = arm(arms[3])};
    }
    if (code >= FirstBlock && code <= LastBlock) return Blocks[code - FirstBlock];
    if (code >= FirstScan && code <= LastScan)
        return {.ScanEighths = ScanEighths[code - FirstScan]};
    return {};
}

char32_t LineDrawGlyph(unsigned ch) {
    if (ch >= FirstSpecial && ch <= LastSpecial) return Glyphs[ch - FirstSpecial];
    return static_cast<char32_t>(ch);
}

} // namespace korvane
