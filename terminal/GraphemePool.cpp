/*
 * Interns clusters of two or more code points into slots and hands out FirstClusterCode plus the
 * slot index, so a cell holds one 32-bit value per cluster. A linear-probing Index of slot + 1
 * values finds a cluster that is already pooled by its hash and text. Extend keeps a direct-mapped
 * cache of (cell code, next code point) results, which is emptied on every free. When the slots
 * run out, the owner's MarkUsed marks each code its cells still hold, then Sweep frees the
 * unmarked slots and rebuilds Index, so a code left unmarked may be handed out again.
 */
#include "terminal/GraphemePool.h"

#include "terminal/TextDecoder.h"

#include <algorithm>
#include <bit>

namespace korvane {

namespace {

// Index starts at this size and only doubles, so its size stays a power of two and Probe can use
// hash & mask.
constexpr std::size_t FirstIndexSize = 64;

// FNV-1a style hash over the code points; the final h ^ (h >> 31) folds high bits into the low
// ones, which are all that Probe's mask keeps.
std::size_t HashOf(std::u32string_view text) {
    std::uint64_t h = 0xCBF29CE484222325u;
    for (char32_t c : text)
        h = (h ^ c) * 0x100000001B3u;
    return static_cast<std::size_t>(h ^ (h >> 31));
}

} // namespace

// Needs a non-empty Index that is never full: the loop ends only at an empty place (0) or at an
// entry whose hash and text both match.
std::size_t TGraphemePool::Probe(std::u32string_view key, std::size_t hash) const {
    const std::size_t mask = Index.size() - 1;
    std::size_t i = hash & mask;
    for (; Index[i] != 0; i = (i + 1) & mask) {
        const TEntry& entry = Slots[Index[i] - 1];
        if (entry.Hash == hash && entry.Text == key) break;
    }
    return i;
}

// Index size is the smallest power of two from 64 up that is at least 2 * live: for example, live
// 40 gives 80, which rounds up to 128. Only used slots go back in, so freed ones need no
// tombstones.
void TGraphemePool::Reindex(std::size_t live) {
    std::size_t size = FirstIndexSize;
    while (size < 2 * live)
        size *= 2;
    Index.assign(size, 0);
    for (std::uint32_t slot = 0; slot < Slots.size(); ++slot) {
        if (Slots[slot].Used) Index[Probe(Slots[slot].Text, Slots[slot].Hash)] = slot + 1;
    }
}

char32_t TGraphemePool::Intern(std::u32string_view codePoints) {
    if (codePoints.empty()) return ReplacementChar;
    if (codePoints.size() == 1) return codePoints[0];
    // Longer input is cut to MaxCodePoints, so two clusters that share their first 32 code points
    // get the same code.
    const std::u32string_view key = codePoints.substr(0, MaxCodePoints);
    const std::size_t hash = HashOf(key);
    if (Index.empty()) Reindex(0);
    if (const std::uint32_t found = Index[Probe(key, hash)]; found != 0)
        return FirstClusterCode + (found - 1);

    // The key may be a pooled cluster's own text, which a sweep or a move of the slots frees.
    char32_t copy[MaxCodePoints];
    std::copy(key.begin(), key.end(), copy);
    const std::u32string_view kept(copy, key.size());
    std::uint32_t slot;
    // A freed slot is reused first, then the vector grows, and only a full pool tries a sweep.
    if (!FreeSlots.empty()) {
        slot = FreeSlots.back();
        FreeSlots.pop_back();
    } else if (Slots.size() < MaxClusters) {
        slot = static_cast<std::uint32_t>(Slots.size());
        Slots.emplace_back();
    } else if (SweepFull()) {
        slot = FreeSlots.back();
        FreeSlots.pop_back();
    } else {
        // The pool is full and no sweep freed a slot, so the cluster is reduced to its first code
        // point.
        return kept[0];
    }
    TEntry& entry = Slots[slot];
    entry.Text.assign(kept);
    entry.Hash = hash;
    entry.Used = true;
    entry.Marked = false;
    // Live already counts this entry. Crossing half full rebuilds Index, which inserts the new
    // slot too; otherwise Probe returns the empty place it stopped at.
    if (2 * ++Live > Index.size())
        Reindex(Live);
    else
        Index[Probe(kept, hash)] = slot + 1;
    return FirstClusterCode + slot;
}

char32_t TGraphemePool::Extend(char32_t was, char32_t c) {
    // Fibonacci hashing: the shift keeps the top log2(PairCount) bits, which is 10 bits for 1024,
    // giving a place in 0..1023.
    const std::uint64_t mix = (std::uint64_t{was} << 21 ^ c) * 0x9E3779B97F4A7C15u;
    TPair& pair = Pairs[mix >> (64 - std::countr_zero(PairCount))];
    if (pair.Result != 0 && pair.Was == was && pair.Code == c) return pair.Result;
    char32_t text[MaxCodePoints + 1];
    std::size_t n = 1;
    if (IsClusterCode(was)) {
        const std::u32string_view held = Lookup(was); // empty once freed: c stands alone
        // Capping n at MaxCodePoints leaves room in text for c. A freed code gives n = 0, so
        // Intern sees c alone and returns it.
        n = std::min(held.size(), MaxCodePoints);
        std::copy_n(held.begin(), n, text);
    } else {
        text[0] = was;
    }
    text[n++] = c;
    const char32_t code = Intern({text, n});
    // Only a pooled cluster: a full pool's stand-in must be asked for again, so that the
    // pool counts it towards its next sweep.
    if (IsClusterCode(code)) pair = {was, c, code};
    return code;
}

void TGraphemePool::Mark(char32_t code) {
    if (!IsClusterCode(code)) return;
    const std::size_t slot = code - FirstClusterCode;
    if (slot < Slots.size()) Slots[slot].Marked = true;
}

// The cached Results may name slots that are now freed, so the whole cache goes. The count lets
// callers see that old codes may have been reused.
void TGraphemePool::Freed() {
    ++FreeCount;
    Pairs = {};
}

// Every Marked flag is cleared, so the next sweep needs fresh marks. Freed text gives back its
// memory through the swap.
void TGraphemePool::Sweep() {
    Freed();
    for (std::uint32_t slot = 0; slot < Slots.size(); ++slot) {
        TEntry& entry = Slots[slot];
        if (entry.Used && !entry.Marked) {
            entry.Used = false;
            std::u32string().swap(entry.Text);
            FreeSlots.push_back(slot);
            --Live;
        }
        entry.Marked = false;
    }
    Reindex(Live);
}

// Whether a sweep of the full pool freed a slot. One that freed less than a sixteenth of
// the pool waits that many turned-away clusters before the next.
bool TGraphemePool::SweepFull() {
    // Without MarkUsed the full pool never sweeps and keeps turning clusters away.
    if (!MarkUsed) return false;
    if (SweepWait > 0) {
        --SweepWait;
        return false;
    }
    MarkUsed(*this);
    Sweep();
    constexpr std::size_t enough = MaxClusters / 16;
    // With 32768 slots, enough is 2048: a sweep that freed only 100 slots skips the next 2048
    // calls, though it still reports success here.
    SweepWait = FreeSlots.size() < enough ? enough : 0;
    return !FreeSlots.empty();
}

// MarkUsed is kept. The emptied Index is rebuilt by the next Intern.
void TGraphemePool::Clear() {
    Slots.clear();
    Index.clear();
    FreeSlots.clear();
    Live = 0;
    SweepWait = 0;
    Freed();
}

} // namespace korvane
