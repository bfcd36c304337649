// Lines for the scrollback's block tests: each differs from the next in runs, widths,
// tails and styles, so that a line read back from the wrong place shows.
#pragma once

#include "terminal/GraphemePool.h"
#include "terminal/ScrollBackBuffer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvane::blocklines {

constexpr int Width = 100;

// The ids of the lines' styles; every store here reads them through this table.
inline TStyleTable Styles;

inline TStyleId StyleOf(TColor fg, TColor bg, TAttr attr) {
    return Styles.Intern(TStyle{fg, bg, attr});
}

// Line n: its number in a colour of its own (24-bit on every third line), a bold wide
// character with its tail, a cluster code, a reverse word and a blank tail whose length
// varies, so that runs, widths, tails and stored styles differ from line to line; every
// fifth line wrapped into the next.
inline TScreenLine LineOf(int n, int width = Width) {
    TScreenLine line(width);
    std::size_t at = 0;
    const auto put = [&](TCellChar ch, TStyleId style) {
        if (at < line.Cells.size()) line.Cells[at++] = TScreenCell{ch, style};
    };
    const TColor number = n % 3 == 0 ? RgbColor(n % 256, 50, 200) : IndexColor(n % 16);
    for (char c : std::to_string(n))
        put(static_cast<unsigned char>(c), StyleOf(number, DefaultColor, 0));
    put(' ', 0);
    const TStyleId wide = StyleOf(IndexColor(3), IndexColor(4), attrBold);
    put(0x4E00 + static_cast<TCellChar>(n % 500), wide);
    put(WideTailChar, wide);
    put(FirstClusterCode + static_cast<TCellChar>(n % 40), 0);
    for (int i = 0; i < n % 37; ++i)
        put('a' + static_cast<TCellChar>((n + i) % 26),
            StyleOf(DefaultColor, IndexColor(5), attrReverse));
    line.Wrapped = n % 5 == 0;
    return line;
}

// Lines 1000, 2000 ... and the two after each are blank lines added as one entry.
inline bool Blank(int n) {
    return n >= 1000 && n % 1000 < 3;
}

inline void ExpectLine(const TScrollBackBuffer& store, int age, int n, int width = Width) {
    ASSERT_EQ(store.GetLine(age).Cells, LineOf(n, width).Cells) << "age " << age << " line " << n;
    ASSERT_EQ(store.GetLine(age).Wrapped, n % 5 == 0) << "age " << age << " line " << n;
}

} // namespace korvane::blocklines
