/*
 * Stores each distinct style once under a dense 16-bit id. Intern's small cache falls through to
 * InternSlow, which probes an open-addressed hash of ids over Entries and either returns the id it
 * finds or inserts one, reusing ids a sweep freed. When the live count reaches SweepAt, Sweep asks
 * the owner's MarkUsed which ids cells still hold, frees the rest and rebuilds the hash. Entries
 * and Packs stay indexed alike.
 */
#include "terminal/StyleTable.h"

#include "terminal/NearestColor.h"
#include "terminal/PackedStyle.h"

#include <algorithm>
#include <cstring>

namespace korvane {

namespace {

constexpr std::size_t FirstHashSize = 256;

// The second word is multiplied before the xor, so the same two words swapped hash apart; the high
// bits are folded down because Probe keeps only the low ones.
std::size_t HashOf(const TStyle& s) {
    std::uint64_t a, b;
    std::memcpy(&a, &s, 8);
    std::memcpy(&b, reinterpret_cast<const char*>(&s) + 8, 8);
    std::uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15u)) * 0xBF58476D1CE4E5B9u;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

// An RGB colour or an indexed colour becomes the index that NearestColor or NearestColor256 picks;
// any other colour passes unchanged.
TColor Nearest8(TColor c) {
    if (IsRgbColor(c)) {
        const std::uint32_t v = ColorValue(c);
        return IndexColor(NearestColor(int(v >> 16 & 0xff), int(v >> 8 & 0xff), int(v & 0xff)));
    }
    if (IsIndexColor(c)) return IndexColor(NearestColor256(int(ColorValue(c))));
    return c;
}

} // namespace

TStyleTable::TStyleTable() {
    Clear();
}

void TStyleTable::Clear() {
    // Raising Frees tells holders of older ids that those ids may now stand for other styles.
    ++Frees;
    Entries.assign(1, TStyle{});
    Packs.assign(1, 0);
    FreeIds.clear();
    Count = 1;
    SweepAt = SweepFloor;
    // All zeros point at entry 0, the default style, and Intern returns 0 for that style before it
    // reads the cache, so no stale slot can match.
    Cache = {};
    Hash.assign(FirstHashSize, 0);
}

std::size_t TStyleTable::Probe(const TStyle& style) const {
    // The hash size starts at 256 and only doubles, so the mask works; the probe is linear and
    // stops at a 0, which never names a style.
    const std::size_t mask = Hash.size() - 1;
    std::size_t i = HashOf(style) & mask;
    while (Hash[i] != 0 && !(Entries[Hash[i]] == style))
        i = (i + 1) & mask;
    return i;
}

TStyleId TStyleTable::InternSlow(const TStyle& style) {
    std::size_t slot = Probe(style);
    if (Hash[slot] != 0) return Hash[slot];
    if (Count >= SweepAt) {
        Sweep();
        // Sweep rebuilt the hash, so the slot found above no longer holds.
        slot = NoSlot;
        // Still full: the same style with fewer colours may be there already or fit.
        if (Count >= MaxStyles) {
            TStyle simpler = style;
            simpler.Fg = Nearest8(style.Fg);
            simpler.Bg = Nearest8(style.Bg);
            if (!(simpler == style)) return Intern(simpler);
            // No simpler form exists, so the cell gets the default style.
            return 0;
        }
    }
    return Insert(style, slot);
}

TStyleId TStyleTable::Insert(const TStyle& style, std::size_t slot) {
    TStyleId id;
    // The back of FreeIds holds the lowest free id, because a sweep collects them from the top
    // down.
    if (!FreeIds.empty()) {
        id = FreeIds.back();
        FreeIds.pop_back();
        Entries[id] = style;
        Packs[id] = LineCodec::Pack(style);
    } else {
        id = static_cast<TStyleId>(Entries.size());
        Entries.push_back(style);
        Packs.push_back(LineCodec::Pack(style));
    }
    ++Count;
    // At most half full, so that probes stay short.
    if (Count * 2 > Hash.size()) {
        // Rehash places the new id itself, since Entries[id] already holds the style. Example:
        // with 256 slots, the 129th live style gives 258 > 256, and Rehash then sizes the hash for
        // max(129, 4096) * 2 = 8192 slots.
        Rehash();
    } else {
        Hash[slot == NoSlot ? Probe(style) : slot] = id;
    }
    return id;
}

void TStyleTable::Rehash() {
    // Room for all the styles up to the next sweep: no growing step by step in between.
    std::size_t size = FirstHashSize;
    while (size < std::max(Count, SweepAt) * 2)
        size *= 2;
    Hash.assign(size, 0);
    for (std::size_t id = 1; id < Entries.size(); ++id)
        if (!(Entries[id] == TStyle{})) Hash[Probe(Entries[id])] = static_cast<TStyleId>(id);
}

void TStyleTable::Sweep() {
    ++Frees;
    TStyleMarks marks(Entries.size());
    // Without MarkUsed, nothing is marked and every id but 0 is freed.
    if (MarkUsed) MarkUsed(marks);
    FreeIds.clear();
    Count = 1;
    // Lower ids first out of the free list: the table stays dense.
    for (std::size_t id = Entries.size(); id-- > 1;) {
        if (marks.Marked(static_cast<TStyleId>(id)) && !(Entries[id] == TStyle{})) {
            ++Count;
        } else {
            Entries[id] = TStyle{};
            Packs[id] = 0;
            FreeIds.push_back(static_cast<TStyleId>(id));
        }
    }
    // Trailing free ids need no entries.
    while (Entries.size() > 1 && Entries.back() == TStyle{} &&
           !marks.Marked(static_cast<TStyleId>(Entries.size() - 1))) {
        Entries.pop_back();
        Packs.pop_back();
    }
    // Collected from the top down, so already highest first.
    FreeIds.erase(std::remove_if(FreeIds.begin(), FreeIds.end(),
                                 [this](TStyleId id) { return id >= Entries.size(); }),
                  FreeIds.end());
    // Example: 1500 kept gives 6000; 500 kept gives 2000, raised to the default floor of 4096.
    SweepAt = std::clamp(Count * 4, SweepFloor, MaxStyles);
    // Cached ids may now be free or given to other styles.
    Cache = {};
    Rehash();
}

} // namespace korvane
