// A compact byte form of a screen line for the scrollback: runs of cells that share
// a style, one byte per character while every code fits in a byte, three for a wide
// character with its tail cell, UTF-8 for other mixes of letters, and the line's repeated
// tail (blanks, unwritten cells) kept as one cell and a start column. Styles are stored
// resolved, not as ids, so that a line reads back right after the screen's table freed its
// ids: the eight and 256 colours by their number in the store block's TRunStyles, RGB and
// links field by field.
#pragma once

#include "terminal/PackedStyle.h"
#include "terminal/ScreenElements.h"
#include "terminal/StyleTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

struct TEncodedLine {
    // Every cell from FillFrom to the end of the line: its character and packed style.
    // FillFrom is where the runs end: Decode finds it from them.
    TCellChar FillCh = 0;
    std::uint32_t FillStyle = 0;
    std::int32_t FillFrom = 0;
    std::uint32_t Bytes = 0;    // run bytes written
    std::uint32_t Clusters = 0; // grapheme cluster codes met, repeats included (see Encode)
};

// The four-byte styles (LineCodec::Pack) that the lines of one store block name by
// number, in order of first use; a block's lines read back with the same table.
class TRunStyles {
public:
    static constexpr std::size_t MaxStyles = 256;

    // The number of the packed style of id, added when new; MaxStyles once full.
    std::size_t Number(std::uint32_t packed, TStyleId id) {
        if (id < ById.size() && ById[id] != 0 && Packs[ById[id] - 1u] == packed)
            return ById[id] - 1u;
        return NumberNew(packed, id);
    }
    // What Number gave out, for the block's lines to read back with; leaves this empty.
    std::vector<std::uint32_t> Take();

    std::vector<std::uint32_t> Packs;

private:
    std::size_t NumberNew(std::uint32_t packed, TStyleId id);
    std::vector<std::uint16_t> ById; // the number + 1 by id: a guess that Packs confirms
    // The number + 1 of each packed style, by a hash of it (open addressing, at most half
    // full): output whose styles change every few cells numbers new ids all the time.
    std::array<std::uint16_t, 2 * MaxStyles> Index{};
};

// Printed text in one style: a piece of a row. Either ASCII (bytes from 0x20 to 0x7E, a
// cell each) or well-formed UTF-8 of characters that fill as many cells as their width
// with ambiguous characters narrow says, one or two (a wide character and its tail); UTF-8
// has more bytes than cells.
struct TTextRun {
    const unsigned char* Text = nullptr;
    std::uint32_t Length = 0; // bytes
    TStyleId Style = 0;
    std::uint16_t Cells = 0;
};

namespace LineCodec {

// A number in seven-bit groups, lowest first, the top bit set on all but the last (at most
// five bytes); Get moves at past it.
inline unsigned char* PutCount(unsigned char* at, std::uint32_t n) {
    while (n >= 0x80) {
        *at++ = static_cast<unsigned char>(n | 0x80);
        n >>= 7;
    }
    *at++ = static_cast<unsigned char>(n);
    return at;
}

inline std::uint32_t GetCount(const unsigned char*& at) {
    std::uint32_t n = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = *at++;
        n |= static_cast<std::uint32_t>(b & 0x7f) << shift;
        if (!(b & 0x80) || shift >= 28) return n;
    }
}

// Most bytes Encode may write for cells that many cells.
std::size_t Bound(std::size_t cells);

// Writes the runs of cells [0, count) into out, which holds at least Bound(count) bytes;
// styles resolves the cells' ids, numbers numbers their four-byte forms. The grapheme
// cluster codes met go to clusters, which has room for count + 1, in order and with
// repeats; Clusters says how many.
TEncodedLine Encode(const TScreenCell* cells, std::size_t count, unsigned char* out,
                    const TStyleTable& styles, TRunStyles& numbers, TCellChar* clusters);
// The same, the codes not kept.
TEncodedLine Encode(const TScreenCell* cells, std::size_t count, unsigned char* out,
                    const TStyleTable& styles, TRunStyles& numbers);

// Most bytes EncodeRuns may write for runs of that many bytes in all.
inline std::size_t RunsBound(std::size_t runs, std::size_t bytes) {
    // Per run a tag, a count and a style; the fill's style; the text.
    return runs * (1 + 5 + sizeof(TStyle)) + sizeof(TStyle) + bytes;
}

// What Encode writes for a row of width cells whose first cells hold the runs, in order
// (width at most in all), and whose rest were never written: the scrollback's form of a
// printed row, made without its cells. The runs' styles must be live ids of styles.
TEncodedLine EncodeRuns(const TTextRun* runs, std::size_t count, std::size_t width,
                        unsigned char* out, const TStyleTable& styles, TRunStyles& numbers);

// Writes the run's cells.
void PutText(TScreenCell* cells, const TTextRun& run);

// Rebuilds cells [0, count) from what Encode wrote for a line of at least count cells,
// interning their styles into styles; numbers: the Packs Encode numbered them with.
void Decode(const unsigned char* in, const TEncodedLine& line, TScreenCell* cells,
            std::size_t count, TStyleTable& styles, const std::vector<std::uint32_t>& numbers);

} // namespace LineCodec

} // namespace korvane
