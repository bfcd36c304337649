// A compact byte form of a screen line for the scrollback: runs of cells that share
// colours and attributes, one byte per character while every code fits in a byte, three
// for a wide character with its tail cell, four otherwise, and the line's repeated tail
// (blanks, unwritten cells) kept as one cell and a start column.
#pragma once

#include "terminal/ScreenElements.h"

#include <cstddef>
#include <cstdint>

namespace korvane {

struct TEncodedLine {
    TScreenCell Fill; // every cell from FillFrom to the end of the line
    std::int32_t FillFrom = 0;
    std::uint32_t Bytes = 0; // run bytes written
};

namespace LineCodec {

// Most bytes Encode may write for cells that many cells.
std::size_t Bound(std::size_t cells);

// Writes the runs of cells [0, count) into out, which holds at least Bound(count) bytes.
TEncodedLine Encode(const TScreenCell* cells, std::size_t count, unsigned char* out);

// Rebuilds cells [0, count) from what Encode wrote for a line of at least count cells.
void Decode(const unsigned char* in, const TEncodedLine& line, TScreenCell* cells,
            std::size_t count);

} // namespace LineCodec

} // namespace korvane
