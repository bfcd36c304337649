// Grapheme clusters (a base with its marks, emoji ZWJ sequences, flags) interned per
// terminal, so that a cell keeps one 32-bit character: a cluster is stored in the cell as
// a code past U+10FFFF that the pool maps back to its code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvane {

inline constexpr char32_t FirstClusterCode = 0x110000;

inline bool IsClusterCode(char32_t c) {
    return c >= FirstClusterCode;
}

// Whether `c` joins the cluster before it rather than starting one: Grapheme_Cluster_Break
// Extend, ZWJ and SpacingMark (combining marks, variation selectors, emoji modifiers) and
// the conjoining medial and final jamo, which take no cell of their own.
bool ExtendsCluster(char32_t c);

// Extended_Pictographic: what a zero width joiner joins into one emoji.
bool IsPictographic(char32_t c);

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

    // The code points of a cluster code; empty for a code the pool does not hold (never
    // handed out, or freed by Sweep()) and for plain code points.
    [[nodiscard]] std::u32string_view Lookup(char32_t code) const;

    [[nodiscard]] std::size_t Count() const { return Index.size(); }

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
        const std::u32string* Text = nullptr; // the key in Index; null when free
        bool Marked = false;
    };
    bool SweepFull();

    std::unordered_map<std::u32string, std::uint32_t> Index; // cluster -> slot
    std::vector<TEntry> Slots;
    std::vector<std::uint32_t> FreeSlots;
    // Clusters to turn away before the next sweep: marking costs the whole store, so a
    // pool full of live clusters is not swept for each new one.
    std::size_t SweepWait = 0;
    std::uint64_t FreeCount = 0;
};

} // namespace korvane
