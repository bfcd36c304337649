// Grapheme clusters (a base with its marks, emoji ZWJ sequences, flags) interned per
// terminal, so that a cell keeps one 32-bit character: a cluster is stored in the cell as
// a code past U+10FFFF that the pool maps back to its code points.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline constexpr char32_t FirstClusterCode = 0x110000;

inline bool IsClusterCode(char32_t c) {
    return c >= FirstClusterCode;
}

inline bool IsEmojiModifier(char32_t c) {
    return c >= 0x1F3FB && c <= 0x1F3FF;
}

// Flags are pairs of regional indicators; the pairing is up to the caller.
inline bool IsRegionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

class TGraphemePool {
public:
    // Bounds against a host that sends endless marks or endless distinct clusters.
    // Longer than any real cluster (a family emoji with skin tones is 11; the stream-safe
    // text format caps marks at 30): marks past this are dropped.
    static constexpr std::size_t MaxCodePoints = 32;
    // More than two full 200x60 screens of distinct clusters. When the pool is full it
    // sweeps (see MarkUsed); while that frees nothing, a new cluster is stored as its first
    // code point alone.
    static constexpr std::size_t MaxClusters = 1 << 15;

    // The cell code for a cluster: a lone code point stands for itself, anything longer
    // gets a cluster code, the same one each time while it is interned. Empty gives U+FFFD.
    [[nodiscard]] char32_t Intern(std::u32string_view codePoints);

    // The code of the cluster in cell code `was` (a code point or a cluster code) with c
    // after it: what Intern gives for those code points. The same mark on the same letter
    // again is remembered by the pair, without reading or hashing the cluster.
    [[nodiscard]] char32_t Extend(char32_t was, char32_t c);

    // The code points of a cluster code; empty for a code the pool does not hold (never
    // handed out, or freed by Sweep()) and for plain code points.
    [[nodiscard]] std::u32string_view Lookup(char32_t code) const {
        if (!IsClusterCode(code)) return {};
        const std::size_t slot = code - FirstClusterCode;
        if (slot >= Slots.size() || !Slots[slot].Used) return {};
        return Slots[slot].Text;
    }

    [[nodiscard]] std::size_t Count() const { return Live; }

    // Frees the clusters no cell holds any more: the owner marks the codes its screen and
    // scrollback still hold, then sweeps. Unmarked codes may be handed out again.
    void Mark(char32_t code);
    void Sweep();
    // Called when a new cluster finds the pool full: marks every code cells still hold.
    // Intern then sweeps, unless a sweep freed too little so short a while ago.
    std::function<void(TGraphemePool&)> MarkUsed;

    // Frees everything, as when the terminal is reset and its cells are gone.
    void Clear();
    // Counts sweeps and clears: a code taken before stands for the same cluster while this
    // stays the same.
    [[nodiscard]] std::uint64_t Frees() const { return FreeCount; }

private:
    struct TEntry {
        std::u32string Text;
        std::size_t Hash = 0;
        bool Used = false;
        bool Marked = false;
    };
    // A pair Extend saw, valid until the next free; Result 0: none.
    struct TPair {
        char32_t Was = 0, Code = 0, Result = 0;
    };
    static constexpr std::size_t PairCount = 1024;
    static_assert(std::has_single_bit(PairCount));

    bool SweepFull();
    // Where key is in Index, or the empty place where it would go.
    std::size_t Probe(std::u32string_view key, std::size_t hash) const;
    // Index rebuilt from the used slots, with room for at least `live` clusters.
    void Reindex(std::size_t live);
    void Freed();

    std::vector<TEntry> Slots;
    // Open addressing over the used slots: slot + 1, 0 for an empty place; at most half
    // full. Rebuilt at a sweep rather than kept with tombstones: sweeps are rare.
    std::vector<std::uint32_t> Index;
    std::size_t Live = 0;
    std::vector<std::uint32_t> FreeSlots;
    std::array<TPair, PairCount> Pairs{};
    // Clusters to turn away before the next sweep: marking costs the whole store, so a
    // pool full of live clusters is not swept for each new one.
    std::size_t SweepWait = 0;
    std::uint64_t FreeCount = 0;
};

} // namespace korvane
