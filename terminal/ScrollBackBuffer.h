// The bounded store of lines that scrolled off the top of the screen, newest first.
#pragma once

#include "terminal/LineCodec.h"
#include "terminal/ScreenElements.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace korvane {

class TScrollBackBuffer {
public:
    static constexpr int DefaultMaxLines = 1000;
    // Lines read back are rebuilt into this many slots; see GetLine.
    static constexpr int ReadSlots = 64;

    // styles: what the ids of the cells added and read stand for; none: a table of its own.
    explicit TScrollBackBuffer(int maxLines = DefaultMaxLines, TStyleTable* styles = nullptr);
    TScrollBackBuffer(const TScrollBackBuffer&) = delete;
    TScrollBackBuffer& operator=(const TScrollBackBuffer&) = delete;

    // Copies the line in as the newest; at capacity the oldest line leaves. A capacity of
    // 0 or below keeps nothing. Returns how the line was stored: its cells from FillFrom on
    // all equal Fill (FillFrom is the width when nothing was kept).
    TEncodedLine Add(const TScreenLine& line);
    // Adds count lines of width cells that all equal fill, as Add would store them,
    // without reading or encoding cells.
    void AddUniform(int width, const TScreenCell& fill, int count = 1);

    // age 1 is the newest line, age Count() the oldest. The reference stays valid until
    // SetWidth or SetMaxLines, or until a line whose age differs by a multiple of
    // ReadSlots is read, so a caller may hold up to ReadSlots neighbouring lines at once.
    const TScreenLine& GetLine(int age) const;

    int Count() const { return static_cast<int>(Ring.size()); }
    // Keeps the first min(old, n) cells of every line; new cells are unwritten.
    void SetWidth(int n);
    // Drops the oldest lines beyond n at once.
    void SetMaxLines(int n);

    int MaxLines = DefaultMaxLines;

    // Marks the style ids of the lines read back, which callers may still hold.
    void MarkStyles(TStyleMarks& marks) const;
    TStyleTable& Styles() const { return *StyleIds; }

private:
    struct TRecord {
        const unsigned char* Data = nullptr; // null: no bytes in a block (a uniform line)
        TEncodedLine Encoded;
        std::int32_t Width = 0; // cells the line reads back as
        std::int32_t Valid = 0; // cells kept from the line as added; the rest are unwritten
    };
    // Lines are written one after another into blocks, so that a long session touches
    // memory in order and a line costs its text, not its width in cells.
    struct TBlock {
        std::unique_ptr<unsigned char[]> Data;
        std::size_t Size = 0;
        std::size_t Used = 0;
        std::size_t Lines = 0;
    };
    static constexpr std::size_t BlockBytes = 64 * 1024;
    static constexpr std::size_t MaxSpares = 4;

    unsigned char* Reserve(std::size_t bytes);
    void Push(const TRecord& record);
    void DropOldest(const TRecord& oldest);
    std::size_t Slot(int age) const;
    void Linearize();
    void ForgetReads();

    // A ring, so that Add costs the same at any capacity: Oldest is the index of the
    // oldest line once the ring is full; before that the lines sit in order from 0.
    std::vector<TRecord> Ring;
    std::size_t Oldest = 0;
    std::deque<TBlock> Blocks;  // front holds the oldest line, back takes new ones
    std::vector<TBlock> Spares; // emptied blocks kept for reuse instead of the allocator's
    std::uint64_t Added = 0;    // lines ever added; names a line independent of its age

    std::vector<unsigned char> Aside; // a line encoded before it is known to fit a block
    std::unique_ptr<TStyleTable> OwnStyles;
    TStyleTable* StyleIds;
    mutable std::vector<TScreenLine> Reads;
    mutable std::vector<std::uint64_t> ReadTags; // Added at the line's addition, plus 1
};

} // namespace korvane
