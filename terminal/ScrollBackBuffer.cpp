#include "terminal/ScrollBackBuffer.h"

#include "terminal/GraphemePool.h"
#include "terminal/Rewrap.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace korvane {

namespace {

// An entry: its width, run bytes and how many equal lines it stands for (with whether the
// line wrapped into the next in the second bit and whether a fill cell follows in the
// lowest), as variable-length numbers, then the fill cell (character and packed style)
// unless it is a never-written one, then the runs.
constexpr std::size_t FillBytes = sizeof(TCellChar) + sizeof(std::uint32_t);
constexpr std::size_t MaxHeaderBytes = 3 * 5 + FillBytes;

std::size_t PutHeader(unsigned char* at, std::int32_t width, const TEncodedLine& line,
                      std::uint32_t repeat, bool wrapped) {
    // Most lines end in never-written cells: their fill takes no bytes.
    const bool blank = line.FillCh == 0 && line.FillStyle == 0;
    unsigned char* p = LineCodec::PutCount(at, static_cast<std::uint32_t>(width));
    p = LineCodec::PutCount(p, line.Bytes);
    p = LineCodec::PutCount(p, repeat << 2 | (wrapped ? 2 : 0) | (blank ? 0 : 1));
    if (blank) return static_cast<std::size_t>(p - at);
    std::memcpy(p, &line.FillCh, sizeof line.FillCh);
    std::memcpy(p + sizeof line.FillCh, &line.FillStyle, sizeof line.FillStyle);
    return static_cast<std::size_t>(p + FillBytes - at);
}

} // namespace

struct TScrollBackBuffer::TEntry {
    std::int32_t Width = 0;
    std::uint32_t Repeat = 0;
    bool Wrapped = false;
    TEncodedLine Line;
    const unsigned char* Runs = nullptr;
};

TScrollBackBuffer::TEntry TScrollBackBuffer::GetEntry(const unsigned char* at) {
    TEntry e;
    e.Width = static_cast<std::int32_t>(LineCodec::GetCount(at));
    e.Line.Bytes = LineCodec::GetCount(at);
    const std::uint32_t repeat = LineCodec::GetCount(at);
    e.Repeat = repeat >> 2;
    e.Wrapped = (repeat & 2) != 0;
    if (repeat & 1) {
        std::memcpy(&e.Line.FillCh, at, sizeof e.Line.FillCh);
        std::memcpy(&e.Line.FillStyle, at + sizeof e.Line.FillCh, sizeof e.Line.FillStyle);
        at += FillBytes;
    }
    e.Runs = at;
    return e;
}

TScrollBackBuffer::TScrollBackBuffer(int maxLines, TStyleTable* styles)
    : MaxLines(maxLines), OwnStyles(styles ? nullptr : std::make_unique<TStyleTable>()),
      StyleIds(styles ? styles : OwnStyles.get()), Reads(ReadSlots, TScreenLine(0)),
      ReadTags(ReadSlots, 0) {}

void TScrollBackBuffer::MarkStyles(TStyleMarks& marks) const {
    for (const TScreenLine& line : Reads)
        marks.MarkCells(line.Cells.data(), line.Cells.size());
    marks.MarkCells(Walked.Cells.data(), Walked.Cells.size());
    for (const auto* rows : Held) {
        if (!rows) continue;
        for (const auto& line : *rows) {
            if (line) marks.MarkCells(line->Cells.data(), line->Cells.size());
        }
    }
}

TScrollBackBuffer::~TScrollBackBuffer() {
    if (Packer) Packer->CancelAll();
}

std::unique_ptr<IBlockPacker> TScrollBackBuffer::NewPacker() const {
    if (Services.NewPacker) return Services.NewPacker();
    return std::make_unique<TPackWhenAsked>();
}

unsigned char* TScrollBackBuffer::Reserve(std::size_t bytes) {
    if (Blocks.empty() || Blocks.back().Sealed || Blocks.back().Size - Blocks.back().Used < bytes) {
        if (!Blocks.empty() && !Blocks.back().Sealed) Seal();
        // Blocks packed meanwhile replace their raw bytes; asked once a block, not a line.
        Collect(TCollect::News);
        TBlock block;
        block.Id = NextBlockId++;
        block.First = Added;
        block.Size = std::max(BlockBytes, bytes);
        block.Raw = block.Size == BlockBytes && Services.Memory
                        ? Services.Memory->Take()
                        : std::make_shared_for_overwrite<unsigned char[]>(block.Size);
        Blocks.push_back(std::move(block));
        OpenEntries.clear();
        OpenStyles.Take(); // the numbers of a block that left unsealed
        ForgetOpenClusters();

        OpenMinWidth = std::numeric_limits<std::int32_t>::max();
        OpenMaxWidth = 0;
    }
    TBlock& back = Blocks.back();
    // A long scrollback is cold memory: ask for the next lines' bytes ahead of need.
    if (back.Used + bytes + 512 <= back.Size)
        __builtin_prefetch(back.Raw.get() + back.Used + 512, 1);
    return back.Raw.get() + back.Used;
}

// Counts an entry written at the open block's end as the newest lines.
void TScrollBackBuffer::Append(std::size_t entryBytes, std::uint64_t lines, std::int32_t width) {
    TBlock& back = Blocks.back();
    OpenEntries.push_back({Added, back.Used});
    OpenMinWidth = std::min(OpenMinWidth, width);
    OpenMaxWidth = std::max(OpenMaxWidth, width);
    back.Used += entryBytes;
    back.Lines += lines;
    Added += lines;
    Evict();
}

TEncodedLine TScrollBackBuffer::Add(const TScreenLine& line) {
    const TScreenCell* cells = line.Cells.data();
    const std::size_t width = line.Cells.size();
    if (MetClusters.size() <= width) MetClusters.resize(width + 1);
    const TEncodedLine encoded = AddEntry(width, line.Wrapped, [&](unsigned char* out) {
        return LineCodec::Encode(cells, width, out, *StyleIds, OpenStyles, MetClusters.data());
    });
    if (encoded.Clusters) NoteClusters(MetClusters.data(), encoded.Clusters);
    return encoded;
}

void TScrollBackBuffer::AddRows(const TTextRun* runs, const std::uint32_t* starts,
                                std::size_t count, int width, const std::uint32_t* wraps,
                                std::size_t wrapCount) {
    if (MaxLines <= 0 || count == 0) return;
    const auto cells = static_cast<std::size_t>(std::max(width, 0));
    std::uint32_t base = 0; // the number wraps give the first row stored
    // Rows that a later one of the same call pushes out again are never stored.
    const auto keep = static_cast<std::size_t>(MaxLines);
    if (count > keep) {
        DropAll();
        Added += count - keep;
        Front = Added;
        const auto skipped = static_cast<std::uint32_t>(count - keep);
        starts += skipped;
        for (; wrapCount != 0 && *wraps < skipped; ++wraps, --wrapCount) {
        }
        base = skipped;
        count = keep;
    }
    for (std::size_t row = 0; row < count; ++row) {
        const bool wrapped = wrapCount != 0 && *wraps == base + row;
        if (wrapped) ++wraps, --wrapCount;
        const TTextRun* first = runs + starts[row];
        const std::size_t n = starts[row + 1] - starts[row];
        std::size_t bytes = 0;
        for (std::size_t r = 0; r < n; ++r)
            bytes += first[r].Length;
        const auto encode = [&](unsigned char* out) {
            return LineCodec::EncodeRuns(first, n, cells, out, *StyleIds, OpenStyles);
        };
        // The open block in one piece while it has room; Add's way at its end.
        const std::size_t bound = MaxHeaderBytes + LineCodec::RunsBound(n, bytes);
        if (Blocks.empty() || Blocks.back().Sealed ||
            Blocks.back().Size - Blocks.back().Used < bound) {
            AddEntry(cells, wrapped, encode);
            continue;
        }
        TBlock& back = Blocks.back();
        if (MaxLines >= PackFromLines && back.Used + bound + FloodPrefetch <= back.Size)
            __builtin_prefetch(back.Raw.get() + back.Used + FloodPrefetch, 1);
        const std::size_t entry =
            EncodeEntry(cells, wrapped, encode, back.Raw.get() + back.Used).second;
        OpenEntries.push_back({Added, back.Used});
        back.Used += entry;
        ++back.Lines;
        ++Added;
    }
    OpenMinWidth = std::min(OpenMinWidth, static_cast<std::int32_t>(cells));
    OpenMaxWidth = std::max(OpenMaxWidth, static_cast<std::int32_t>(cells));
    Evict();
}

// Writes the entry of a line of width cells whose runs encode writes, and counts it as the
// newest line.
template <class TEncode>
TEncodedLine TScrollBackBuffer::AddEntry(std::size_t width, bool wrapped, const TEncode& encode) {
    if (MaxLines <= 0) { // nothing is kept
        TEncodedLine none;
        none.FillFrom = static_cast<std::int32_t>(width);
        none.FillStyle = LineCodec::Unpacked; // no blank tail to reuse
        return none;
    }
    // The bound allows for a style of sixteen bytes per cell; near a block's end the line is
    // encoded aside instead, so that the block fills up with what lines really take.
    const std::size_t bound = MaxHeaderBytes + LineCodec::Bound(width);
    const bool aside =
        !Blocks.empty() && !Blocks.back().Sealed && Blocks.back().Size - Blocks.back().Used < bound;
    if (aside) Aside.resize(std::max(Aside.size(), bound));
    const std::uint64_t block = aside ? Blocks.back().Id : 0;
    unsigned char* at = aside ? Aside.data() : Reserve(bound);
    auto [encoded, bytes] = EncodeEntry(width, wrapped, encode, at);
    if (aside) {
        unsigned char* to = Reserve(bytes);
        if (Blocks.back().Id == block) {
            std::memcpy(to, at, bytes);
        } else { // it named its styles by the sealed block's numbers
            std::tie(encoded, bytes) = EncodeEntry(width, wrapped, encode, Reserve(bound));
        }
    }
    Append(bytes, 1, static_cast<std::int32_t>(width));
    return encoded;
}

// Cluster codes are pool codes: the pool frees them once no line holds them.
void TScrollBackBuffer::NoteClusters(const TCellChar* met, std::size_t count) {
    constexpr std::uint32_t codes = TGraphemePool::MaxClusters;
    if (NotedClusters.empty()) NotedClusters.resize(codes / 64);
    for (std::size_t i = 0; i < count; ++i) {
        const TCellChar code = met[i];
        // Each code of the pool once per block; a code past the pool's is kept as met.
        if (const std::uint32_t slot = code - FirstClusterCode; slot < codes) {
            std::uint64_t& word = NotedClusters[slot / 64];
            const std::uint64_t bit = std::uint64_t{1} << (slot % 64);
            if (word & bit) continue;
            word |= bit;
        }
        OpenClusters.push_back(code);
    }
}

void TScrollBackBuffer::ForgetOpenClusters() {
    for (TCellChar code : OpenClusters) {
        const std::uint32_t slot = code - FirstClusterCode;
        if (slot < NotedClusters.size() * 64)
            NotedClusters[slot / 64] &= ~(std::uint64_t{1} << (slot % 64));
    }
    OpenClusters.clear();
}

void TScrollBackBuffer::MarkClusters(TGraphemePool& pool) const {
    for (const TBlock& block : Blocks) {
        for (TCellChar code : block.Clusters)
            pool.Mark(code);
    }
    for (TCellChar code : OpenClusters)
        pool.Mark(code);
    const auto markLine = [&pool](const TScreenLine& line) {
        for (const TScreenCell& cell : line.Cells)
            pool.Mark(cell.Ch);
    };
    for (const TScreenLine& line : Reads)
        markLine(line);
    markLine(Walked);
}

// Writes the entry of a line of width cells at at, which holds the bound AddEntry allows
// for; returns how it was stored and the entry's bytes.
template <class TEncode>
std::pair<TEncodedLine, std::size_t> TScrollBackBuffer::EncodeEntry(std::size_t width, bool wrapped,
                                                                    const TEncode& encode,
                                                                    unsigned char* at) {
    // The runs go where the usual header (three one-byte numbers, no fill) ends; the rare
    // longer or shorter header moves them.
    constexpr std::size_t usual = 3;
    const TEncodedLine encoded = encode(at + usual);
    if (width < 0x80 && encoded.Bytes < 0x80 && encoded.FillCh == 0 && encoded.FillStyle == 0) {
        // Stored straight: a header built aside and copied costs a stalled load per line.
        at[0] = static_cast<unsigned char>(width);
        at[1] = static_cast<unsigned char>(encoded.Bytes);
        at[2] = static_cast<unsigned char>(1 << 2 | (wrapped ? 2 : 0)); // one line, no fill cell
        return {encoded, usual + encoded.Bytes};
    }
    unsigned char header[MaxHeaderBytes];
    const std::size_t headerBytes =
        PutHeader(header, static_cast<std::int32_t>(width), encoded, 1, wrapped);
    std::memmove(at + headerBytes, at + usual, encoded.Bytes);
    std::memcpy(at, header, headerBytes);
    return {encoded, headerBytes + encoded.Bytes};
}

void TScrollBackBuffer::AddUniform(int width, const TScreenCell& fill, int count) {
    if (MaxLines <= 0 || count <= 0) return;
    // Lines beyond the capacity would only push each other out again, and everything
    // kept before them with them.
    if (count > MaxLines) {
        DropAll();
        Added += static_cast<std::uint64_t>(count - MaxLines);
        Front = Added;
        count = MaxLines;
    }
    const std::uint32_t packed = StyleIds->Packed(fill.Style);
    if (packed == LineCodec::Unpacked || (IsClusterCode(fill.Ch) && fill.Ch != WideTailChar)) {
        // The style needs bytes of its own (an erase in RGB), or the cell is a cluster whose
        // code the block must know: rare, so stored line by line.
        TScreenLine filled(std::max(width, 0));
        FillCells(filled.Cells.data(), filled.Cells.size(), fill);
        for (int i = 0; i < count; ++i)
            Add(filled);
        return;
    }
    TEncodedLine line;
    line.FillCh = fill.Ch;
    line.FillStyle = packed;
    width = std::max(width, 0);
    unsigned char* at = Reserve(MaxHeaderBytes);
    Append(PutHeader(at, width, line, static_cast<std::uint32_t>(count), false),
           static_cast<std::uint64_t>(count), width);
}

// The open block takes no more lines; the worker packs it when the store is long enough
// to be worth it.
void TScrollBackBuffer::Seal() {
    TBlock& back = Blocks.back();
    back.Sealed = true;
    back.Styles = OpenStyles.Take();
    std::sort(OpenClusters.begin(), OpenClusters.end());
    OpenClusters.erase(std::unique(OpenClusters.begin(), OpenClusters.end()), OpenClusters.end());
    back.Clusters.assign(OpenClusters.begin(), OpenClusters.end());
    ForgetOpenClusters();
    OpenEntries.clear();
    if (!Packs || MaxLines < PackFromLines || back.Used == 0) return;
    if (!Packer) Packer = NewPacker();
    Packer->Submit(back.Raw, back.Used, back.Id);
}

// Lines beyond the capacity leave; a block goes when its last line has.
void TScrollBackBuffer::Evict() {
    const auto keep = static_cast<std::uint64_t>(std::max(MaxLines, 0));
    if (Keeping || Added - Front <= keep) return;
    Front = Added - keep;
    while (!Blocks.empty() && Blocks.front().First + Blocks.front().Lines <= Front) {
        if (Blocks.size() == 1) OpenEntries.clear();
        // Still waiting to be packed: it never will be.
        if (Packer && Blocks.front().Raw && Blocks.front().Raw.use_count() > 1)
            Packer->Cancel(Blocks.front().Id);
        Blocks.pop_front();
    }
}

void TScrollBackBuffer::DropAll() {
    if (Packer) Packer->CancelAll();
    Blocks.clear();
    OpenEntries.clear();
    ForgetOpenClusters();
    Front = Added;
}

// Swaps packed forms in for raw bytes; blocks that left meanwhile are forgotten.
void TScrollBackBuffer::Collect(TCollect what) {
    if (!Packer || (what == TCollect::News && !Packer->HasNews())) return;
    bool swapped = false;
    for (IBlockPacker::TPacked& packed :
         what == TCollect::All ? Packer->TakeAll() : Packer->Take()) {
        // A reflow puts new blocks among older ones: the ids are not in order.
        const auto found = std::find_if(Blocks.begin(), Blocks.end(), [&](const TBlock& block) {
            return block.Id == packed.Block;
        });
        if (found == Blocks.end() || packed.Bytes.empty()) continue;
        found->Packed = std::move(packed.Bytes);
        found->Raw.reset();
        swapped = true;
    }
    // The packing after a flood is done: the raw blocks' memory goes back.
    if (swapped && !Packer->Waiting()) TrimMemory();
}

void TScrollBackBuffer::FinishPacking() {
    Collect(TCollect::All);
    TrimMemory();
}

std::size_t TScrollBackBuffer::StoredBytes() const {
    std::size_t bytes = 0;
    for (const TBlock& block : Blocks)
        bytes += (block.Raw ? block.Size : block.Packed.capacity()) +
                 block.Styles.capacity() * sizeof(std::uint32_t);
    return bytes;
}

std::deque<TScrollBackBuffer::TBlock>::const_iterator
TScrollBackBuffer::BlockOf(std::uint64_t line) const {
    return std::upper_bound(Blocks.begin(), Blocks.end(), line,
                            [](std::uint64_t n, const TBlock& block) { return n < block.First; }) -
           1;
}

// A sealed block read into one of a few slots, the least recently read one replaced.
const TScrollBackBuffer::TOpened& TScrollBackBuffer::Open(const TBlock& block) const {
    ++Clock;
    TOpened* slot = &Opened[0];
    for (TOpened& o : Opened) {
        if (o.Id == block.Id) {
            o.Used = Clock;
            return o;
        }
        if (o.Used < slot->Used) slot = &o;
    }
    slot->Used = Clock;
    Unpack(block, *slot, Codec);
    return *slot;
}

// Touches nothing but its arguments: the read-ahead may run it on another thread.
void TScrollBackBuffer::Unpack(const TBlock& block, TOpened& into, TBlockCodec& codec) {
    into.Id = block.Id;
    if (block.Raw) {
        into.Bytes = block.Raw;
    } else {
        auto bytes = std::make_shared_for_overwrite<unsigned char[]>(block.Used);
        if (!codec.Unpack(block.Packed, bytes.get(), block.Used))
            std::memset(bytes.get(), 0, block.Used); // never seen: read as blank lines
        into.Bytes = std::move(bytes);
    }
    into.Entries.clear();
    std::uint64_t line = block.First;
    for (std::size_t at = 0; at < block.Used;) {
        const TEntry e = GetEntry(into.Bytes.get() + at);
        into.Entries.push_back({line, at});
        line += std::max<std::uint32_t>(e.Repeat, 1);
        at = static_cast<std::size_t>(e.Runs - into.Bytes.get()) + e.Line.Bytes;
    }
}

const TScreenLine& TScrollBackBuffer::GetLine(int age) const {
    const std::uint64_t number = Added - static_cast<std::uint64_t>(age);
    const std::size_t slot = static_cast<std::size_t>((number + 1) % ReadSlots);
    TScreenLine& line = Reads[slot];
    if (ReadTags[slot] == number + 1) return line;

    const TBlock& block = *BlockOf(number);
    const unsigned char* bytes = block.Raw.get();
    const std::vector<TEntryAt>* entries = &OpenEntries;
    if (block.Sealed) {
        const TOpened& opened = Open(block);
        bytes = opened.Bytes.get();
        entries = &opened.Entries;
    }
    const auto after =
        std::upper_bound(entries->begin(), entries->end(), number,
                         [](std::uint64_t n, const TEntryAt& e) { return n < e.Line; });
    Rebuild(block, GetEntry(bytes + (after - 1)->Offset), line);
    ReadTags[slot] = number + 1;
    return line;
}

// The cells of an entry's line as the block reads it back after width changes.
void TScrollBackBuffer::Rebuild(const TBlock& block, const TEntry& e, TScreenLine& line,
                                bool stored) const {
    const std::int32_t width = !stored && block.Width >= 0 ? block.Width : e.Width;
    const auto valid = static_cast<std::size_t>(std::min(e.Width, width));
    line.Cells.resize(static_cast<std::size_t>(width));
    LineCodec::Decode(e.Runs, e.Line, line.Cells.data(), valid, *StyleIds,
                      block.Sealed ? block.Styles : OpenStyles.Packs);
    FillCells(line.Cells.data() + valid, line.Cells.size() - valid, TScreenCell{});
    line.Wrapped = e.Wrapped;
}

void TScrollBackBuffer::Walk(int from, int to,
                             const std::function<bool(const TScreenLine&)>& visit) const {
    if (from < 1 || to < 1 || from > Count() || to > Count()) return;
    // In line numbers: older lines have smaller ones.
    WalkNumbers(Added - static_cast<std::uint64_t>(from), Added - static_cast<std::uint64_t>(to),
                false, visit);
}

void TScrollBackBuffer::WalkNumbers(std::uint64_t first, std::uint64_t last, bool stored,
                                    const std::function<bool(const TScreenLine&)>& visit) const {
    const bool newer = first <= last;
    auto block = BlockOf(first);
    const auto lastBlock = BlockOf(last);
    // Unpacking costs about as much as reading the lines: a walk that goes on into more
    // sealed blocks has the rest unpacked ahead, in walking order, while it reads the last.
    // The job may run on another thread: it touches only the ring, the order and its codec.
    std::array<TOpened, ReadAheadSlots> ring;
    std::vector<const TBlock*> order;
    TBlockCodec aheadCodec;
    std::unique_ptr<IJobsAhead> ahead; // last: it ends before what its job uses
    std::size_t sealedSeen = 0, aheadAt = 0;
    for (std::uint64_t n = first;; block += newer ? 1 : -1) {
        const unsigned char* bytes = block->Raw.get();
        const std::vector<TEntryAt>* entries = &OpenEntries;
        if (block->Sealed) {
            if (!ahead && !stored && Services.RunAhead && ++sealedSeen == ReadAheadFromBlock) {
                for (auto b = block;; b += newer ? 1 : -1) {
                    if (b->Sealed) order.push_back(&*b);
                    if (b == lastBlock) break;
                }
                if (order.size() > 1)
                    ahead = Services.RunAhead(order.size(), ring.size(), [&](std::size_t i) {
                        Unpack(*order[i], ring[i % ring.size()], aheadCodec);
                    });
            }
            if (ahead) ahead->Wait(aheadAt);
            const TOpened& opened = ahead ? ring[aheadAt++ % ring.size()] : Open(*block);
            bytes = opened.Bytes.get();
            entries = &opened.Entries;
        }
        auto entry =
            std::upper_bound(entries->begin(), entries->end(), n,
                             [](std::uint64_t k, const TEntryAt& e) { return k < e.Line; }) -
            1;
        for (;; entry += newer ? 1 : -1) {
            const TEntry e = GetEntry(bytes + entry->Offset);
            Rebuild(*block, e, Walked, stored);
            // Lines past the block's count were taken back (DropNewest).
            const std::uint64_t end = std::min(entry->Line + std::max<std::uint32_t>(e.Repeat, 1),
                                               block->First + block->Lines);
            // Every line of a repeated entry is the same line.
            for (; n >= entry->Line && n < end; newer ? ++n : --n) {
                if (!visit(Walked) || n == last) return;
            }
            if (newer && n >= block->First + block->Lines) break;
            if (newer ? entry + 1 == entries->end() : entry == entries->begin()) break;
        }
    }
}

void TScrollBackBuffer::ForgetReads() {
    std::fill(ReadTags.begin(), ReadTags.end(), 0);
}

void TScrollBackBuffer::SetWidth(int n) {
    n = std::max(n, 0);
    Columns = n;
    PendingEnd = 0; // lines not cut again yet stay as they are
    // Lines added later keep their own widths: the open block is sealed unless all its
    // lines are this wide already.
    if (!Blocks.empty() && !Blocks.back().Sealed && (OpenMinWidth != n || OpenMaxWidth != n))
        Seal();
    for (TBlock& block : Blocks) {
        if (!block.Sealed) continue;
        block.Width = n;
    }
    ForgetReads();
}

// A block keeps the bytes of lines taken back; it reads only its first Lines lines, and
// lines added later go to a new block.
void TScrollBackBuffer::DropNewest(int n) {
    n = std::clamp(n, 0, Count());
    if (n == 0) return;
    if (!Blocks.back().Sealed) Seal();
    Added -= static_cast<std::uint64_t>(n);
    while (!Blocks.empty() && Blocks.back().First >= Added) {
        if (Packer && Blocks.back().Raw && Blocks.back().Raw.use_count() > 1)
            Packer->Cancel(Blocks.back().Id);
        Blocks.pop_back();
    }
    if (!Blocks.empty()) Blocks.back().Lines = Added - Blocks.back().First;
    PendingEnd = std::min(PendingEnd, Added);
    ForgetReads();
}

void TScrollBackBuffer::Reflow(int n, std::size_t cells) {
    n = std::max(n, 1);
    if (n != Columns) {
        // Every line waits, those a reflow at another width left waiting too: their rows
        // are still as added, and the lines cut at the last width are cut again whole.
        if (!Blocks.empty() && !Blocks.back().Sealed) Seal();
        for (TBlock& block : Blocks)
            block.Width = n;
        Columns = n;
        PendingEnd = Added;
        ForgetReads();
    }
    ContinueReflow(cells);
}

bool TScrollBackBuffer::ContinueReflow(std::size_t cells) {
    if (!Reflowing()) return false;
    cells = std::max<std::size_t>(cells, 1);
    // The rows from the waiting part's newest end back, as added, newest first. Rows of a
    // line that goes on past that end, or of one too long, are kept as they are (asIs).
    std::vector<std::unique_ptr<TScreenLine>> rows;
    std::vector<bool> asIs;
    Held = {&rows, nullptr};
    std::size_t taken = 0, lineCells = 0, lineFrom = 0;
    bool tail = false;
    WalkNumbers(PendingEnd - 1, Front, true, [&](const TScreenLine& line) {
        if (rows.empty()) tail = line.Wrapped;
        if (!line.Wrapped) { // the rows taken so far start a line
            tail = false;
            if (taken >= cells) return false;
            lineCells = 0;
            lineFrom = rows.size();
        }
        rows.push_back(std::make_unique<TScreenLine>(line));
        asIs.push_back(tail);
        // A blank row costs as much as a short one.
        taken += std::max<std::size_t>(line.Cells.size(), 16);
        if (tail) return taken < cells;
        lineCells += line.Cells.size();
        if (lineCells > LongestReflowed) {
            // Its older rows come next time and go on to a row kept as it is: kept too.
            std::fill(asIs.begin() + static_cast<std::ptrdiff_t>(lineFrom), asIs.end(), true);
            return false;
        }
        return true;
    });
    std::reverse(rows.begin(), rows.end());
    std::reverse(asIs.begin(), asIs.end());

    std::vector<std::unique_ptr<TScreenLine>> out;
    Held = {&rows, &out};
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j < rows.size() && asIs[j] == asIs[i])
            ++j;
        const auto from = rows.begin() + static_cast<std::ptrdiff_t>(i);
        const auto to = rows.begin() + static_cast<std::ptrdiff_t>(j);
        if (asIs[i]) {
            std::move(from, to, std::back_inserter(out));
        } else {
            std::vector<std::unique_ptr<TScreenLine>> lines(std::make_move_iterator(from),
                                                            std::make_move_iterator(to));
            TRowPlace nowhere{lines.size(), 0};
            for (auto& row : Rewrap(lines, Columns, nowhere))
                out.push_back(std::move(row));
        }
        i = j;
    }

    TScrollBackBuffer part(std::numeric_limits<int>::max(), StyleIds);
    part.Packs = false;
    part.Services.Memory = Services.Memory;
    for (const auto& row : out)
        part.Add(*row);
    Held = {};
    if (!part.Blocks.empty() && !part.Blocks.back().Sealed) part.Seal();
    Splice(PendingEnd - rows.size(), part);
    return Reflowing();
}

void TScrollBackBuffer::Splice(std::uint64_t from, TScrollBackBuffer& part) {
    const auto drop = [&](const TBlock& block) {
        if (Packer && block.Raw && block.Raw.use_count() > 1) Packer->Cancel(block.Id);
    };
    auto at = static_cast<std::size_t>(BlockOf(from) - Blocks.cbegin());
    if (Blocks[at].First < from) {
        Blocks[at].Lines = from - Blocks[at].First; // its bytes stay until it is cut again
        ++at;
    }
    std::size_t end = at;
    for (; end < Blocks.size() && Blocks[end].First < PendingEnd; ++end)
        drop(Blocks[end]);
    Blocks.erase(Blocks.begin() + static_cast<std::ptrdiff_t>(at),
                 Blocks.begin() + static_cast<std::ptrdiff_t>(end));
    // The new rows end where the old ones did; the older lines move by the difference.
    const std::uint64_t start = PendingEnd - static_cast<std::uint64_t>(part.Count());
    const std::uint64_t shift = start - from; // modulo 2^64: the lines may move down
    for (std::size_t i = 0; i < at; ++i)
        Blocks[i].First += shift;
    Front += shift;
    std::uint64_t next = start;
    for (TBlock& block : part.Blocks) {
        block.Id = NextBlockId++;
        block.First = next;
        block.Width = Columns;
        next += block.Lines;
        if (Packs && MaxLines >= PackFromLines && block.Used != 0) {
            if (!Packer) Packer = NewPacker();
            Packer->Submit(block.Raw, block.Used, block.Id);
        }
    }
    Blocks.insert(Blocks.begin() + static_cast<std::ptrdiff_t>(at),
                  std::make_move_iterator(part.Blocks.begin()),
                  std::make_move_iterator(part.Blocks.end()));
    part.Blocks.clear();
    PendingEnd = start;
    // A block whose lines before it had all left already.
    while (!Blocks.empty() && Blocks.front().First + Blocks.front().Lines <= Front) {
        drop(Blocks.front());
        Blocks.pop_front();
    }
    // Blocks opened before know their lines by the old numbers.
    for (TOpened& opened : Opened)
        opened = TOpened{};
    ForgetReads();
}

void TScrollBackBuffer::SetMaxLines(int n) {
    MaxLines = n;
    if (n <= 0)
        DropAll();
    else
        Evict();
    ForgetReads();
}

} // namespace korvane
