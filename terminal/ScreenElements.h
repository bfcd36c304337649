// The character cell, the colour and attribute encoding shared by the whole terminal,
// and one screen row.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace korvane {

#endif

// A cell's character code: a code point, a grapheme cluster code (past U+10FFFF, see
// TGraphemePool) or WideTailChar.
using TCellChar = std::uint32_t;

// The second cell of a wide character: drawn by the first, skipped by copy, find and dumps.
inline constexpr TCellChar WideTailChar = 0xFFFFFFFFu;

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
    // Always 0: cells are compared and copied as whole 64-bit words.
    std::uint8_t Spare = 0;

    friend bool operator==(const TScreenCell&, const TScreenCell&) = default;
};

// The fill and print paths move a cell as one 64-bit word.
static_assert(sizeof(TScreenCell) == sizeof(std::uint64_t));

inline std::uint64_t CellBits(const TScreenCell& cell) {
    std::uint64_t bits;
    std::memcpy(&bits, &cell, sizeof bits);
    return bits;
}

// Stores the cell's word over the range, two cells per store where the processor allows.
inline void FillCells(TScreenCell* first, std::size_t count, const TScreenCell& value) {
    const std::uint64_t bits = CellBits(value);
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i pair = _mm_set1_epi64x(static_cast<long long>(bits));
    for (; i + 2 <= count; i += 2)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + i), pair);
#endif
    for (; i < count; ++i)
        std::memcpy(static_cast<void*>(first + i), &bits, sizeof bits);
}

class TScreenLine {
public:
    TScreenLine(int columns, TColorIndex fg, TColorIndex bg);

    // Keeps the first min(old, n) cells; new cells are unwritten in the default colours.
    void SetWidth(int n);

    std::vector<TScreenCell> Cells;
};

} // namespace korvane
