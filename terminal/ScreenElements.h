// The character cell, the colour and attribute encoding shared by the whole terminal,
// and one screen row.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// A cell's character code. 32 bits wide so that a later UTF-8 mode keeps the cell layout;
// the single-byte dialect stores the received byte value.
using TCellChar = std::uint32_t;

// Palette index 0..7 (black, red, green, yellow, blue, magenta, cyan, white) or ColorDefault.
using TColorIndex = std::uint8_t;

// Resolved to the buffer's DefaultFg / DefaultBg only when a cell is drawn.
inline constexpr TColorIndex ColorDefault = 255;
inline constexpr int PaletteSize = 8;

// Attribute flags of a cell's Attr and of the buffer's CurAttr / SavedAttr.
inline constexpr std::uint8_t attrBold = 0x01;
inline constexpr std::uint8_t attrDim = 0x02;
inline constexpr std::uint8_t attrUnderline = 0x04;
inline constexpr std::uint8_t attrBlink = 0x08;
inline constexpr std::uint8_t attrReverse = 0x10;
inline constexpr std::uint8_t attrLineDraw = 0x40;

struct TScreenCell {
    TCellChar Ch = 0; // 0: never written; drawn blank, skipped by copy, find and tracking
    TColorIndex Fg = ColorDefault;
    TColorIndex Bg = ColorDefault;
    std::uint8_t Attr = 0;

    friend bool operator==(const TScreenCell&, const TScreenCell&) = default;
};

// The fill and print paths move a cell as one 64-bit word.
static_assert(sizeof(TScreenCell) == sizeof(std::uint64_t));

inline std::uint64_t CellBits(const TScreenCell& cell) {
    std::uint64_t bits;
    std::memcpy(&bits, &cell, sizeof bits);
    return bits;
}

// Writes one cell, then copies what is written onto the rest in doubling blocks, so that
// memcpy's wide stores do the work.
inline void FillCells(TScreenCell* first, std::size_t count, const TScreenCell& value) {
    if (count == 0) return;
    const std::uint64_t bits = CellBits(value);
    std::memcpy(static_cast<void*>(first), &bits, sizeof bits);
    for (std::size_t done = 1; done < count;) {
        const std::size_t n = std::min(done, count - done);
        std::memcpy(static_cast<void*>(first + done), first, n * sizeof(TScreenCell));
        done += n;
    }
}

class TScreenLine {
public:
    TScreenLine(int columns, TColorIndex fg, TColorIndex bg);

    // Keeps the first min(old, n) cells; new cells are unwritten in the default colours.
    void SetWidth(int n);

    std::vector<TScreenCell> Cells;
};
