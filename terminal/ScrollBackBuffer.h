// The bounded store of lines that scrolled off the top of the screen, newest first.
#pragma once

#include "terminal/BlockCodec.h"
#include "terminal/BlockServices.h"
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

class TGraphemePool;

class TScrollBackBuffer {
public:
    static constexpr int DefaultMaxLines = 1000;
    // Lines read back are rebuilt into this many slots; see GetLine.
    static constexpr int ReadSlots = 64;
    // Lines are written one after another into blocks of this size; a full block is sealed
    // and packed (see TBlockServices).
    static constexpr std::size_t BlockBytes = 64 * 1024;
    // A store that holds fewer lines lives in a few blocks that soon leave again: packing
    // them would cost more than it saves.
    static constexpr int PackFromLines = 4096;

    // styles: what the ids of the cells added and read stand for; none: a table of its own.
    explicit TScrollBackBuffer(int maxLines = DefaultMaxLines, TStyleTable* styles = nullptr);
    ~TScrollBackBuffer();
    TScrollBackBuffer(const TScrollBackBuffer&) = delete;
    TScrollBackBuffer& operator=(const TScrollBackBuffer&) = delete;

    // Block memory, packing and unpacking ahead, before the first line is added.
    void SetServices(TBlockServices services) { Services = std::move(services); }

    // Copies the line in as the newest; at capacity the oldest line leaves. A capacity of
    // 0 or below keeps nothing. Returns how the line was stored: its cells from FillFrom on
    // all equal Fill (FillFrom is the width when nothing was kept).
    TEncodedLine Add(const TScreenLine& line);
    // Adds, in order, what Add would store for count rows of width cells: row k holds the
    // runs [starts[k], starts[k + 1]), followed by never-written cells. The rows numbered in
    // wraps (ascending; numbers from count on are skipped) wrapped into the next. No cells
    // are built.
    void AddRows(const TTextRun* runs, const std::uint32_t* starts, std::size_t count, int width,
                 const std::uint32_t* wraps = nullptr, std::size_t wrapCount = 0);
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
    // Grows by one with each line added, and goes back by those taken back: unchanged while
    // the newest lines are. A reflow changes the numbers of the lines it cuts again and of
    // all older ones, never of newer ones.
    std::uint64_t Serial() const { return Added; }
    // Takes the newest n lines out again (a screen that grows shows them once more).
    void DropNewest(int n);
    // Lines read back n cells wide: cut, or padded with unwritten cells. What a narrower
    // width cut shows again at a wider one.
    void SetWidth(int n);
    // Lines that wrapped are joined and cut again n cells wide (see Rewrap), from the newest
    // on: at least `cells` cells' worth of whole lines now, the rest by ContinueReflow.
    // Lines not yet cut again read back as SetWidth has them. A line of more than
    // LongestReflowed cells, and the rows of a line that goes on past the newest line (on
    // the screen), keep their rows as they are. Capacity is not enforced here: text a
    // narrower width spreads over more rows leaves at the next line added (see KeepAll).
    void Reflow(int n, std::size_t cells);
    // Cuts again the newest part still waiting for it, whole lines of at least `cells`
    // cells, keeping the numbers of the lines after it; those before it shift by the rows
    // it gained or lost. Returns whether lines still wait.
    bool ContinueReflow(std::size_t cells);
    bool Reflowing() const { return PendingEnd > Front; }
    // The oldest lines, that still wait to be cut again.
    int WaitingLines() const { return Reflowing() ? static_cast<int>(PendingEnd - Front) : 0; }
    static constexpr std::size_t LongestReflowed = std::size_t{1} << 20;
    // Drops the oldest lines beyond n at once.
    void SetMaxLines(int n);
    // While on, lines added push out none of the oldest: those beyond the capacity leave
    // with the next line added while it is off.
    void KeepAll(bool on) { Keeping = on; }

    // Has every sealed block packed and takes the packed forms in; the memory of raw blocks
    // let go goes back to the system.
    void FinishPacking();
    // Takes in the blocks packed so far, without waiting for the rest.
    void TakePacked() { Collect(TCollect::Ready); }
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
        // SetWidth after the block was sealed: its lines read back Width cells wide, cut or
        // padded; their cells stay as added, for a wider width to show again.
        std::int32_t Width = -1;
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
    // from there on it has blocks unpacked ahead (TBlockServices::RunAhead), into a ring
    // of this many.
    static constexpr std::size_t ReadAheadFromBlock = 2;
    static constexpr std::size_t ReadAheadSlots = 3;
    // How far ahead of a flood's lines their block's memory is asked for, in a scrollback
    // long enough to be cold memory: a flood writes a line in a few dozen nanoseconds.
    static constexpr std::size_t FloodPrefetch = 1024;

    unsigned char* Reserve(std::size_t bytes);
    template <class TEncode>
    TEncodedLine AddEntry(std::size_t width, bool wrapped, const TEncode& encode);
    template <class TEncode>
    std::pair<TEncodedLine, std::size_t> EncodeEntry(std::size_t width, bool wrapped,
                                                     const TEncode& encode, unsigned char* at);
    // Keeps the cluster codes a line added met (see LineCodec::Encode) for the block.
    void NoteClusters(const TCellChar* met, std::size_t count);
    void Append(std::size_t entryBytes, std::uint64_t lines, std::int32_t width);
    void Seal();
    void Evict();
    void DropAll();
    // News: what the packer has ready, if it says so (cheap); Ready: what it has ready;
    // All: everything, packed now.
    enum class TCollect { News, Ready, All };
    void Collect(TCollect what);
    std::deque<TBlock>::const_iterator BlockOf(std::uint64_t line) const;
    const TOpened& Open(const TBlock& block) const;
    static void Unpack(const TBlock& block, TOpened& into, TBlockCodec& codec);
    std::unique_ptr<IBlockPacker> NewPacker() const;
    void TrimMemory() const {
        if (Services.Memory) Services.Memory->Trim();
    }

    struct TEntry;
    static TEntry GetEntry(const unsigned char* at);
    // stored: the line as added (its own width), not as the store's width reads it.
    void Rebuild(const TBlock& block, const TEntry& entry, TScreenLine& line,
                 bool stored = false) const;
    // Walk by line numbers; stored as for Rebuild.
    void WalkNumbers(std::uint64_t first, std::uint64_t last, bool stored,
                     const std::function<bool(const TScreenLine&)>& visit) const;
    // Puts the blocks of part in place of the lines [from, PendingEnd).
    void Splice(std::uint64_t from, TScrollBackBuffer& part);
    void ForgetReads();

    std::deque<TBlock> Blocks;         // front holds the oldest line, back takes new ones
    std::vector<TEntryAt> OpenEntries; // of the unsealed back block
    std::int32_t OpenMinWidth = std::numeric_limits<std::int32_t>::max();
    std::int32_t OpenMaxWidth = 0;
    std::uint64_t NextBlockId = 0;
    // Line numbers start high: a reflow to a narrower width numbers the oldest lines
    // further down.
    static constexpr std::uint64_t FirstNumber = std::uint64_t{1} << 40;
    std::uint64_t Added = FirstNumber; // names a line independent of its age
    std::uint64_t Front = FirstNumber; // the number of the oldest line kept
    // Lines numbered below wait to be cut again at Columns (see Reflow).
    std::uint64_t PendingEnd = 0;
    std::int32_t Columns = -1; // as SetWidth or Reflow last set it
    bool Packs = true;         // off: sealed blocks are not handed to the packer
    bool Keeping = false;      // see KeepAll
    // Rows a reflow holds: their style ids are in use.
    mutable std::array<const std::vector<std::unique_ptr<TScreenLine>>*, 2> Held{};

    std::vector<unsigned char> Aside;    // a line encoded before it is known to fit a block
    TRunStyles OpenStyles;               // of the unsealed back block
    std::vector<TCellChar> OpenClusters; // cluster codes of the unsealed back block
    std::vector<TCellChar> MetClusters;  // the codes the line being added met
    // A bit per pool code that OpenClusters holds already: lines repeat the same clusters,
    // and each is listed once. Emptied with OpenClusters.
    std::vector<std::uint64_t> NotedClusters;
    void ForgetOpenClusters();
    std::unique_ptr<TStyleTable> OwnStyles;
    TStyleTable* StyleIds;

    TBlockServices Services;
    std::unique_ptr<IBlockPacker> Packer; // made at the first seal
    mutable TBlockCodec Codec;

    mutable std::array<TOpened, OpenedBlocks> Opened;
    mutable std::uint64_t Clock = 0;
    mutable std::vector<TScreenLine> Reads;
    mutable TScreenLine Walked{0};
    mutable std::vector<std::uint64_t> ReadTags; // the line's number plus 1
};

} // namespace korvane
