// The styles of one screen: each distinct combination of colours, attributes and link
// that cells carry is stored once here, and a cell holds its 16-bit id. The pen is
// interned only when text is written with it, so a run of SGR changes costs nothing.
#pragma once

#include "terminal/ScreenElements.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace korvane {

// Which ids are still in use: bit per id, filled by the table's owner during a sweep.
class TStyleMarks {
public:
    explicit TStyleMarks(std::size_t ids) : Used(ids, false) {}
    void Mark(TStyleId id) {
        if (id < Used.size()) Used[id] = true;
    }
    void MarkCells(const TScreenCell* cells, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            Mark(cells[i].Style);
    }
    bool Marked(TStyleId id) const { return id < Used.size() && Used[id]; }

private:
    std::vector<bool> Used;
};

class TStyleTable {
public:
    // Ids are 16 bits; 0 is the default style and always present.
    static constexpr std::size_t MaxStyles = 1u << 16;
    // A sweep is tried when this many styles are live, or four times what the last sweep
    // kept: a screen rarely shows more distinct styles than it has cells.
    static constexpr std::size_t MinSweepAt = 4096;

    TStyleTable();

    // An id the table does not hold reads as the default style.
    const TStyle& operator[](TStyleId id) const {
        return id < Entries.size() ? Entries[id] : Entries[0];
    }
    // The style's four-byte form in the scrollback (LineCodec::Pack), kept beside it since
    // every stored run needs it.
    std::uint32_t Packed(TStyleId id) const { return id < Packs.size() ? Packs[id] : 0; }
    // Whether id stands for a style: 0, or one interned and not swept since.
    bool Holds(TStyleId id) const {
        return id == 0 || (id < Entries.size() && !(Entries[id] == TStyle{}));
    }
    // The id of style; a new one is made, sweeping first when the table is due. With every
    // id in use the colours fall back to the nearest of the eight, then to the default.
    TStyleId Intern(const TStyle& style) {
        std::uint64_t low, high;
        Words(style, low, high);
        if ((low | high) == 0) return 0;
        const std::size_t slot = static_cast<std::size_t>(((low ^ high) * CacheMix) >> 60);
        const TStyleId id = Cache[slot];
        std::uint64_t cachedLow, cachedHigh;
        Words(Entries[id], cachedLow, cachedHigh);
        if (((cachedLow ^ low) | (cachedHigh ^ high)) == 0) return id;
        return Cache[slot] = InternSlow(style);
    }

    // Called during a sweep to mark the ids that cells still hold.
    std::function<void(TStyleMarks&)> MarkUsed;
    // Frees every id MarkUsed does not mark (the default style stays).
    void Sweep();
    // Frees everything but the default style: the owner's cells hold id 0 only.
    void Clear();

    std::size_t Live() const { return Count; }
    // Counts sweeps and clears: an id taken before holds its style while this stays the same.
    std::uint64_t Sweeps() const { return Frees; }
    // The live count below which Intern never sweeps; tests lower it to sweep often.
    void SetSweepFloor(std::size_t live) { SweepFloor = SweepAt = std::max<std::size_t>(live, 2); }

private:
    TStyleId InternSlow(const TStyle& style);
    static constexpr std::size_t NoSlot = ~std::size_t{0};
    // slot: where Probe found no style, if the hash has not changed since; else NoSlot.
    TStyleId Insert(const TStyle& style, std::size_t slot);
    std::size_t Probe(const TStyle& style) const; // the hash slot of style or an empty one
    void Rehash();

    std::vector<TStyle> Entries;      // by id; free ids hold the default style
    std::vector<std::uint32_t> Packs; // by id
    std::vector<TStyleId> Hash;       // open addressing, 0 for an empty slot
    std::vector<TStyleId> FreeIds;    // ids a sweep freed
    std::size_t Count = 1;            // live styles, the default included
    std::uint64_t Frees = 0;
    std::size_t SweepFloor = MinSweepAt;
    std::size_t SweepAt = MinSweepAt; // live count that makes the next Intern sweep
    // Styles interned lately, by a hash of the style: colour output switches among a few
    // pens, each found here with one comparison.
    static constexpr std::uint64_t CacheMix = 0x9E3779B97F4A7C15u;
    std::array<TStyleId, 16> Cache{};
    static void Words(const TStyle& style, std::uint64_t& low, std::uint64_t& high) {
        static_assert(sizeof(TStyle) == 2 * sizeof(std::uint64_t));
        std::memcpy(&low, &style, sizeof low);
        std::memcpy(&high, reinterpret_cast<const char*>(&style) + sizeof low, sizeof high);
    }
};

} // namespace korvane
