// A compact byte form of a screen line for the scrollback: runs of cells that share
// a style, one byte per character while every code fits in a byte, three for a wide
// character with its tail cell, four otherwise, and the line's repeated tail (blanks,
// unwritten cells) kept as one cell and a start column. Styles are stored resolved, not
// as ids, so that a line reads back right after the screen's table freed its ids: four
// bytes for the eight and 256 colours, the whole style for RGB and links.
#pragma once

#include "terminal/ScreenElements.h"
#include "terminal/StyleTable.h"

#include <cstddef>
#include <cstdint>

namespace korvane {

struct TEncodedLine {
    // Every cell from FillFrom to the end of the line: its character and packed style.
    TCellChar FillCh = 0;
    std::uint32_t FillStyle = 0;
    std::int32_t FillFrom = 0;
    std::uint32_t Bytes = 0; // run bytes written
};

namespace LineCodec {

// A style in four bytes (0 for the default style), or Unpacked when it needs more.
inline constexpr std::uint32_t Unpacked = 0x80000000u;
std::uint32_t Pack(const TStyle& style);
TStyle Unpack(std::uint32_t packed);

// Most bytes Encode may write for cells that many cells.
std::size_t Bound(std::size_t cells);

// Writes the runs of cells [0, count) into out, which holds at least Bound(count) bytes;
// styles resolves the cells' ids.
TEncodedLine Encode(const TScreenCell* cells, std::size_t count, unsigned char* out,
                    const TStyleTable& styles);

// Rebuilds cells [0, count) from what Encode wrote for a line of at least count cells,
// interning their styles into styles.
void Decode(const unsigned char* in, const TEncodedLine& line, TScreenCell* cells,
            std::size_t count, TStyleTable& styles);

} // namespace LineCodec

} // namespace korvane
