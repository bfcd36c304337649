// The character cell, the colour and attribute encoding shared by the whole terminal,
// and one screen row.
#pragma once

#include "terminal/Simd.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace korvane {

// A cell's character code: a code point, a grapheme cluster code (past U+10FFFF, see
// TGraphemePool) or WideTailChar.
using TCellChar = std::uint32_t;

// The second cell of a wide character: drawn by the first, skipped by copy, find and dumps.
inline constexpr TCellChar WideTailChar = 0xFFFFFFFFu;

// Palette index 0..7 (black, red, green, yellow, blue, magenta, cyan, white) or
// ColorDefault: what the settings name and the VT100 type's colours map onto.
using TColorIndex = std::uint8_t;

// Resolved to the buffer's DefaultFg / DefaultBg only when a cell is drawn.
inline constexpr TColorIndex ColorDefault = 255;
inline constexpr int PaletteSize = 8;

// A colour as the host chose it: the default, an index of the 256-colour palette (0..7
// are the eight, 8..15 their bright forms) or 24-bit RGB. The kind sits in the top byte,
// so that 0 is the default colour and a zeroed style is the default style.
using TColor = std::uint32_t;
inline constexpr TColor ColorKindIndex = 1u << 24;
inline constexpr TColor ColorKindRgb = 2u << 24;
inline constexpr TColor DefaultColor = 0;

constexpr TColor IndexColor(int index) {
    return ColorKindIndex | static_cast<TColor>(index & 0xff);
}
constexpr TColor RgbColor(int r, int g, int b) {
    return ColorKindRgb | static_cast<TColor>((r & 0xff) << 16 | (g & 0xff) << 8 | (b & 0xff));
}
constexpr bool IsIndexColor(TColor c) {
    return (c & 0xff000000u) == ColorKindIndex;
}
constexpr bool IsRgbColor(TColor c) {
    return (c & 0xff000000u) == ColorKindRgb;
}
// The palette index or RGB value without its kind.
constexpr std::uint32_t ColorValue(TColor c) {
    return c & 0xffffffu;
}

// Attribute flags of a style's Attr.
using TAttr = std::uint16_t;
inline constexpr TAttr attrBold = 0x01;
inline constexpr TAttr attrDim = 0x02;
inline constexpr TAttr attrUnderline = 0x04;
inline constexpr TAttr attrBlink = 0x08;
inline constexpr TAttr attrReverse = 0x10;
inline constexpr TAttr attrItalic = 0x20;
inline constexpr TAttr attrLineDraw = 0x40;
inline constexpr TAttr attrStrike = 0x80;
inline constexpr TAttr attrHidden = 0x100;
// DECSCA: a selective erase leaves the cell alone. Not rendition: SGR 0 keeps it.
inline constexpr TAttr attrProtected = 0x200;
inline constexpr TAttr attrAll = 0x3ff;

// How a run of cells is drawn: colours, attributes and the hyperlink (see TLinkTable).
struct TStyle {
    TColor Fg = DefaultColor;
    TColor Bg = DefaultColor;
    TAttr Attr = 0;
    std::uint16_t Spare = 0; // always 0: styles are hashed and compared whole
    std::uint32_t Link = 0;  // 0: none

    friend bool operator==(const TStyle&, const TStyle&) = default;
};

// An index into the screen's TStyleTable; 0 is the default style.
using TStyleId = std::uint16_t;

struct TScreenCell {
    TCellChar Ch = 0; // 0: never written; drawn blank, skipped by copy, find and tracking
    TStyleId Style = 0;
    // Always 0: cells are compared and copied as whole 64-bit words.
    std::uint16_t Spare = 0;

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
#if KORVANE_SIMD
    const __m128i pair = _mm_set1_epi64x(static_cast<long long>(bits));
    for (; i + 2 <= count; i += 2)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first + i), pair);
#endif
    for (; i < count; ++i)
        std::memcpy(static_cast<void*>(first + i), &bits, sizeof bits);
}

// Cells of each byte's value in the pen's style, one store per cell, sixteen bytes widened
// at a time where the processor allows.
inline void PutBytes(TScreenCell* to, const unsigned char* from, std::size_t count,
                     const TScreenCell& pen) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little && offsetof(TScreenCell, Ch) == 0) {
        // Ch is the low word: the pen's word with the byte in it.
        const std::uint64_t penBits = CellBits(pen);
#if KORVANE_SIMD
        const __m128i penWords = _mm_set1_epi64x(static_cast<long long>(penBits));
        const __m128i zero = _mm_setzero_si128();
        const auto storeFour = [&](__m128i fourChars, TScreenCell* at) {
            auto* words = reinterpret_cast<__m128i*>(at);
            _mm_storeu_si128(words, _mm_or_si128(_mm_unpacklo_epi32(fourChars, zero), penWords));
            _mm_storeu_si128(words + 1,
                             _mm_or_si128(_mm_unpackhi_epi32(fourChars, zero), penWords));
        };
        for (; i + 16 <= count; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            const __m128i low = _mm_unpacklo_epi8(bytes, zero);
            const __m128i high = _mm_unpackhi_epi8(bytes, zero);
            storeFour(_mm_unpacklo_epi16(low, zero), to + i);
            storeFour(_mm_unpackhi_epi16(low, zero), to + i + 4);
            storeFour(_mm_unpacklo_epi16(high, zero), to + i + 8);
            storeFour(_mm_unpackhi_epi16(high, zero), to + i + 12);
        }
#endif
        for (; i < count; ++i) {
            const std::uint64_t bits = penBits | from[i];
            std::memcpy(static_cast<void*>(to + i), &bits, sizeof bits);
        }
    } else {
        for (; i < count; ++i)
            to[i] = TScreenCell{from[i], pen.Style};
    }
}

class TScreenLine {
public:
    explicit TScreenLine(int columns, TStyleId style = 0);

    // Keeps the first min(old, n) cells; new cells are unwritten in the default style.
    void SetWidth(int n);

    std::vector<TScreenCell> Cells;
    // While a flood's runs wait to be written into Cells: 1 + their number in the rows'
    // TWaitingRows (see TScreenRows). 0 otherwise, and in every line TScreenRows hands out.
    std::uint32_t Waiting = 0;
    // The text goes on in the next row: the cursor wrapped off this row's end (a soft line
    // end, which a change of width may move). Rows blanked or brought in lose it.
    bool Wrapped = false;
};

} // namespace korvane
