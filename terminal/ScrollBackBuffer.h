// The bounded store of lines that scrolled off the top of the screen, newest first.
#pragma once

#include "terminal/LineCodec.h"
#include "terminal/ScreenElements.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace korvane {

class TBlockCompressor;
class TGraphemePool;
class TPackedInbox;

class TScrollBackBuffer {
public:
    static constexpr int DefaultMaxLines = 1000;
    // Lines read back are rebuilt into this many slots; see GetLine.
    static constexpr int ReadSlots = 64;
    // Lines are written one after another into blocks of this size; a full block is sealed
    // and packed on a worker thread.
    static constexpr std::size_t BlockBytes = 64 * 1024; // a slot of TBlockPool
    // A store that holds fewer lines lives in a few blocks that soon leave again: packing
    // them would cost more than it saves.
    static constexpr int PackFromLines = 4096;

    // styles: what the ids of the cells added and read stand for; none: a table of its own.
    explicit TScrollBackBuffer(int maxLines = DefaultMaxLines, TStyleTable* styles = nullptr);
    ~TScrollBackBuffer();
    TScrollBackBuffer(const TScrollBackBuffer&) = delete;
    TScrollBackBuffer& operator=(const TScrollBackBuffer&) = delete;

    // Copies the line in as the newest; at capacity the oldest line leaves. A capacity of
    // 0 or below keeps nothing. Returns how the line was stored: its cells from FillFrom on
    // all equal Fill (FillFrom is the width when nothing was kept).
    TEncodedLine Add(const TScreenLine& line);
    // Adds, in order, what Add would store for count rows of width cells: row k holds the
    // runs [starts[k], starts[k + 1]), followed by never-written cells. No cells are built.
    void AddRows(const TTextRun* runs, const std::uint32_t* starts, std::size_t count, int width);
    // Adds count lines of width cells that all equal fill, as Add would store them,
    // without reading or encoding cells.
    void AddUniform(int width, const TScreenCell& fill, int count = 1);

    // age 1 is the newest line, age Count() the oldest. The reference stays valid until
    // SetWidth or SetMaxLines, or until a line whose age differs by a multiple of
    // ReadSlots is read, so a caller may hold up to ReadSlots neighbouring lines at once.
    const TScreenLine& GetLine(int age) const;

    // Reads the lines from age `from` to age `to`, both within 1..Count(), in that order,
    // a block at a time; stops early when visit returns false. The line passed is valid
    // during the call only.
    void Walk(int from, int to, const std::function<bool(const TScreenLine&)>& visit) const;

    int Count() const { return static_cast<int>(Added - Front); }
    // Lines ever added: the line of age a is number LinesAdded() - a whatever came since.
    std::uint64_t LinesAdded() const { return Added; }
    // Keeps the first min(old, n) cells of every line; new cells are unwritten.
    void SetWidth(int n);
    // Drops the oldest lines beyond n at once.
    void SetMaxLines(int n);

    // Waits until every sealed block has been packed and takes the packed forms in; the
    // memory of raw blocks let go goes back to the system.
    void FinishPacking();
    // Takes in the blocks packed so far, without waiting for the rest.
    void TakePacked() { Collect(false); }
    // Heap bytes that hold the lines: packed blocks, blocks still raw and the open one.
    std::size_t StoredBytes() const;

    int MaxLines = DefaultMaxLines;

    // Marks the style ids of the lines read back, which callers may still hold.
    void MarkStyles(TStyleMarks& marks) const;
    // Marks the grapheme cluster codes of every line kept and read back.
    void MarkClusters(TGraphemePool& pool) const;
    TStyleTable& Styles() const { return *StyleIds; }

private:
    // Lines are written one after another into blocks, so that a long session touches
    // memory in order and a line costs its text, not its width in cells. A sealed block
    // never changes: the worker reads its raw bytes while the owner goes on.
    struct TBlock {
        std::uint64_t Id = 0;
        std::uint64_t First = 0; // number of its first line (see Added)
        std::uint64_t Lines = 0;
        std::shared_ptr<unsigned char[]> Raw; // while open and until packed
        std::size_t Size = 0;
        std::size_t Used = 0;
        std::vector<unsigned char> Packed;
        std::vector<std::uint32_t> Styles; // the numbers its lines name styles by, once sealed
        std::vector<TCellChar> Clusters;   // the cluster codes its lines hold, once sealed
        bool Sealed = false;
        // SetWidth after the block was sealed: its lines read back Width cells wide, of
        // which at most Clip come from the line as added.
        std::int32_t Width = -1;
        std::int32_t Clip = std::numeric_limits<std::int32_t>::max();
    };
    // Where an entry starts: one added line, or a run of equal uniform lines.
    struct TEntryAt {
        std::uint64_t Line;
        std::size_t Offset;
    };
    // A block's bytes made readable, with where each entry starts.
    struct TOpened {
        std::uint64_t Id = std::numeric_limits<std::uint64_t>::max();
        std::shared_ptr<const unsigned char[]> Bytes;
        std::vector<TEntryAt> Entries;
        std::uint64_t Used = 0; // the clock when last read
    };
    static constexpr std::size_t OpenedBlocks = 4;
    // A walk that comes to its second sealed block is a long one (a search through all):
    // from there on it unpacks blocks ahead on a thread of its own.
    static constexpr std::size_t ReadAheadFromBlock = 2;
    class TReadAhead;
    // How far ahead of a flood's lines their block's memory is asked for, in a scrollback
    // long enough to be cold memory: a flood writes a line in a few dozen nanoseconds.
    static constexpr std::size_t FloodPrefetch = 1024;

    unsigned char* Reserve(std::size_t bytes);
    template <class TEncode> TEncodedLine AddEntry(std::size_t width, const TEncode& encode);
    template <class TEncode>
    std::pair<TEncodedLine, std::size_t> EncodeEntry(std::size_t width, const TEncode& encode,
                                                     unsigned char* at);
    void NoteClusters(const TScreenCell* cells, std::size_t count);
    void Append(std::size_t entryBytes, std::uint64_t lines, std::int32_t width);
    void Seal();
    void Evict();
    void DropAll();
    void Collect(bool wait);
    std::deque<TBlock>::const_iterator BlockOf(std::uint64_t line) const;
    const TOpened& Open(const TBlock& block) const;
    static void Unpack(const TBlock& block, TOpened& into);
    struct TEntry;
    static TEntry GetEntry(const unsigned char* at);
    void Rebuild(const TBlock& block, const TEntry& entry, TScreenLine& line) const;
    void ForgetReads();

    std::deque<TBlock> Blocks;         // front holds the oldest line, back takes new ones
    std::vector<TEntryAt> OpenEntries; // of the unsealed back block
    std::int32_t OpenMinWidth = std::numeric_limits<std::int32_t>::max();
    std::int32_t OpenMaxWidth = 0;
    std::uint64_t NextBlockId = 0;
    std::uint64_t Added = 0; // lines ever added; names a line independent of its age
    std::uint64_t Front = 0; // the number of the oldest line kept

    std::vector<unsigned char> Aside;    // a line encoded before it is known to fit a block
    TRunStyles OpenStyles;               // of the unsealed back block
    std::vector<TCellChar> OpenClusters; // cluster codes of the unsealed back block
    std::unique_ptr<TStyleTable> OwnStyles;
    TStyleTable* StyleIds;

    std::shared_ptr<TBlockCompressor> Packer; // taken at the first seal
    std::shared_ptr<TPackedInbox> Inbox;

    mutable std::array<TOpened, OpenedBlocks> Opened;
    mutable std::uint64_t Clock = 0;
    mutable std::vector<TScreenLine> Reads;
    mutable TScreenLine Walked{0};
    mutable std::vector<std::uint64_t> ReadTags; // the line's number plus 1
};

} // namespace korvane
