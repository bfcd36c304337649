#include "terminal/ScrollBackBuffer.h"

#include <algorithm>
#include <cstring>

namespace korvane {

TScrollBackBuffer::TScrollBackBuffer(int maxLines, TStyleTable* styles)
    : MaxLines(maxLines), OwnStyles(styles ? nullptr : std::make_unique<TStyleTable>()),
      StyleIds(styles ? styles : OwnStyles.get()), Reads(ReadSlots, TScreenLine(0)),
      ReadTags(ReadSlots, 0) {}

void TScrollBackBuffer::MarkStyles(TStyleMarks& marks) const {
    for (const TScreenLine& line : Reads)
        marks.MarkCells(line.Cells.data(), line.Cells.size());
}

unsigned char* TScrollBackBuffer::Reserve(std::size_t bytes) {
    if (Blocks.empty() || Blocks.back().Size - Blocks.back().Used < bytes) {
        TBlock block;
        if (!Spares.empty() && Spares.back().Size >= bytes) {
            block = std::move(Spares.back());
            Spares.pop_back();
        } else {
            block.Size = std::max(BlockBytes, bytes);
            block.Data = std::make_unique_for_overwrite<unsigned char[]>(block.Size);
        }
        block.Used = 0;
        block.Lines = 0;
        Blocks.push_back(std::move(block));
    }
    TBlock& back = Blocks.back();
    // A long scrollback is cold memory: ask for the next lines' bytes ahead of need.
    if (back.Used + bytes + 512 <= back.Size)
        __builtin_prefetch(back.Data.get() + back.Used + 512, 1);
    return back.Data.get() + back.Used;
}

TEncodedLine TScrollBackBuffer::Add(const TScreenLine& line) {
    const std::size_t width = line.Cells.size();
    if (MaxLines <= 0) { // nothing is kept
        TEncodedLine none;
        none.FillFrom = static_cast<std::int32_t>(width);
        none.FillStyle = LineCodec::Unpacked; // no blank tail to reuse
        return none;
    }
    if (Ring.size() >= static_cast<std::size_t>(MaxLines)) DropOldest(Ring[Oldest]);

    // The bound allows for a style of sixteen bytes per cell; near a block's end the line is
    // encoded aside instead, so that the block fills up with what lines really take.
    const std::size_t bound = LineCodec::Bound(width);
    TRecord record;
    if (!Blocks.empty() && Blocks.back().Size - Blocks.back().Used < bound) {
        Aside.resize(std::max(Aside.size(), bound));
        record.Encoded = LineCodec::Encode(line.Cells.data(), width, Aside.data(), *StyleIds);
        unsigned char* at = Reserve(record.Encoded.Bytes);
        std::memcpy(at, Aside.data(), record.Encoded.Bytes);
        record.Data = at;
    } else {
        unsigned char* at = Reserve(bound);
        record.Data = at;
        record.Encoded = LineCodec::Encode(line.Cells.data(), width, at, *StyleIds);
    }
    record.Width = static_cast<std::int32_t>(width);
    record.Valid = record.Width;
    Blocks.back().Used += record.Encoded.Bytes;
    ++Blocks.back().Lines;
    Push(record);
    return record.Encoded;
}

void TScrollBackBuffer::AddUniform(int width, const TScreenCell& fill, int count) {
    if (MaxLines <= 0 || count <= 0) return;
    const std::uint32_t packed = StyleIds->Packed(fill.Style);
    if (packed == LineCodec::Unpacked) {
        // The style needs bytes of its own: rare (an erase in RGB), so stored line by line.
        TScreenLine filled(std::max(width, 0));
        FillCells(filled.Cells.data(), filled.Cells.size(), fill);
        for (int i = 0; i < std::min(count, MaxLines); ++i)
            Add(filled);
        return;
    }
    TRecord record;
    record.Encoded.FillCh = fill.Ch;
    record.Encoded.FillStyle = packed;
    record.Encoded.FillFrom = 0;
    record.Width = std::max(width, 0);
    record.Valid = record.Width;
    // Lines beyond the capacity would only push each other out again.
    const int skipped = std::max(count - MaxLines, 0);
    Added += static_cast<std::uint64_t>(skipped);
    auto left = static_cast<std::size_t>(count - skipped);
    for (; left > 0 && Ring.size() < static_cast<std::size_t>(MaxLines); --left)
        Push(record);
    // A full ring: the oldest slots take the new lines a stretch at a time.
    while (left > 0) {
        const std::size_t span = std::min(left, Ring.size() - Oldest);
        const auto first = Ring.begin() + static_cast<std::ptrdiff_t>(Oldest);
        for (auto slot = first; slot != first + static_cast<std::ptrdiff_t>(span); ++slot)
            if (slot->Data) DropOldest(*slot);
        std::fill_n(first, span, record);
        Oldest = (Oldest + span) % Ring.size();
        Added += span;
        left -= span;
    }
}

// Places a new record as the newest; a full ring's oldest was dropped by the caller.
void TScrollBackBuffer::Push(const TRecord& record) {
    if (Ring.size() < static_cast<std::size_t>(MaxLines)) {
        Linearize();
        Ring.push_back(record);
    } else {
        // DropOldest left the oldest slot free; it takes the newest, the next one is oldest.
        Ring[Oldest] = record;
        Oldest = (Oldest + 1) % Ring.size();
        __builtin_prefetch(&Ring[(Oldest + 16) % Ring.size()], 1);
    }
    ++Added;
}

// Frees the oldest line's bytes; its ring slot is reused or erased by the caller.
void TScrollBackBuffer::DropOldest(const TRecord& oldest) {
    if (!oldest.Data) return; // its bytes were never in a block
    TBlock& front = Blocks.front();
    if (--front.Lines == 0 && Blocks.size() > 1) {
        if (Spares.size() < MaxSpares) Spares.push_back(std::move(front));
        Blocks.pop_front();
    }
}

std::size_t TScrollBackBuffer::Slot(int age) const {
    return (Oldest + Ring.size() - static_cast<std::size_t>(age)) % Ring.size();
}

const TScreenLine& TScrollBackBuffer::GetLine(int age) const {
    const std::uint64_t tag = Added - static_cast<std::uint64_t>(age) + 1;
    const std::size_t slot = static_cast<std::size_t>(tag % ReadSlots);
    TScreenLine& line = Reads[slot];
    if (ReadTags[slot] != tag) {
        const TRecord& record = Ring[Slot(age)];
        line.Cells.resize(static_cast<std::size_t>(record.Width));
        const auto valid = static_cast<std::size_t>(record.Valid);
        LineCodec::Decode(record.Data, record.Encoded, line.Cells.data(), valid, *StyleIds);
        FillCells(line.Cells.data() + valid, line.Cells.size() - valid, TScreenCell{});
        ReadTags[slot] = tag;
    }
    return line;
}

void TScrollBackBuffer::ForgetReads() {
    std::fill(ReadTags.begin(), ReadTags.end(), 0);
}

void TScrollBackBuffer::SetWidth(int n) {
    n = std::max(n, 0);
    for (TRecord& record : Ring) {
        record.Valid = std::min(record.Valid, n);
        record.Width = n;
    }
    ForgetReads();
}

void TScrollBackBuffer::SetMaxLines(int n) {
    MaxLines = n;
    Linearize();
    const std::size_t keep = static_cast<std::size_t>(std::max(n, 0));
    if (Ring.size() > keep) {
        const std::size_t drop = Ring.size() - keep;
        for (std::size_t i = 0; i < drop; ++i)
            DropOldest(Ring[i]);
        Ring.erase(Ring.begin(), Ring.begin() + static_cast<std::ptrdiff_t>(drop));
        if (Ring.empty()) {
            Blocks.clear();
            Spares.clear();
        }
        Ring.shrink_to_fit();
    }
    ForgetReads();
}

void TScrollBackBuffer::Linearize() {
    if (Oldest == 0) return;
    std::rotate(Ring.begin(), Ring.begin() + static_cast<std::ptrdiff_t>(Oldest), Ring.end());
    Oldest = 0;
}

} // namespace korvane
