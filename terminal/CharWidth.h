// How many cells a code point takes: what the C library's wcwidth says under a UTF-8
// locale, so that the host's line editors and ours agree, built from the Unicode data that
// ICU carries (never from the process's locale). 2 for East Asian Wide/Fullwidth, 0 for
// marks, format characters and conjoining medial/final jamo, 1 for the rest and for what
// wcwidth does not know. East Asian Ambiguous is 1, or 2 where the terminal is set to
// treat it as wide.
#pragma once

#include <cstdint>

namespace korvane {

namespace detail {
// Per code point: the width with ambiguous narrow in bits 0-1, with ambiguous wide in
// bits 2-3, JoinsBit. Built once from ICU on first use.
struct TWidthTable {
    static constexpr int BlockBits = 7;
    const std::uint16_t* Blocks; // block number of each 128 code points
    const std::uint8_t* Widths;  // the distinct blocks, 128 entries each
};
const TWidthTable& WidthTable();

// Set in an entry for a code point that takes cells yet may join the grapheme cluster
// before it (spacing marks, emoji modifiers, regional indicators): printing that places
// characters by width alone stops there.
inline constexpr unsigned JoinsBit = 0x10;
// The cluster properties printing asks of every joining code point, kept here so that no
// lookup in the Unicode data is made per character (see ExtendsCluster, IsPictographic).
inline constexpr unsigned ExtendsBit = 0x20;
inline constexpr unsigned PictographicBit = 0x40;

// Both widths of c <= U+10FFFF: ambiguous narrow in bits 0-1, wide in bits 2-3; JoinsBit.
inline unsigned Widths(const TWidthTable& table, char32_t c) {
    return table
        .Widths[(std::size_t{table.Blocks[c >> TWidthTable::BlockBits]} << TWidthTable::BlockBits) |
                (c & ((1u << TWidthTable::BlockBits) - 1))];
}

// The width of c <= U+10FFFF; shift 0 for ambiguous narrow, 2 for wide. For loops that
// fetch the table once.
inline int Width(const TWidthTable& table, char32_t c, int shift) {
    return static_cast<int>(Widths(table, c) >> shift & 3);
}
} // namespace detail

// Controls (below U+0020, U+007F..U+009F) take 0 cells: they are executed or dropped before
// anything is printed. Values past U+10FFFF (cluster codes among them) give 1. ASCII goes
// through the table too: a branch for it costs more in mixed text than the load it saves.
inline int CharWidth(char32_t c, bool ambiguousWide = false) {
    if (c > 0x10FFFF) return 1;
    static const detail::TWidthTable& table = detail::WidthTable();
    return detail::Width(table, c, ambiguousWide ? 2 : 0);
}

namespace detail {
inline bool HasBit(char32_t c, unsigned bit) {
    if (c > 0x10FFFF) return false;
    static const TWidthTable& table = WidthTable();
    return (Widths(table, c) & bit) != 0;
}
} // namespace detail

// Whether c takes cells yet may join the grapheme cluster before it (see JoinsBit).
inline bool JoinsWithWidth(char32_t c) {
    return detail::HasBit(c, detail::JoinsBit);
}

// Whether `c` joins the cluster before it rather than starting one: Grapheme_Cluster_Break
// Extend, ZWJ and SpacingMark (combining marks, variation selectors, emoji modifiers) and
// the conjoining medial and final jamo, which take no cell of their own.
inline bool ExtendsCluster(char32_t c) {
    return detail::HasBit(c, detail::ExtendsBit);
}

// Extended_Pictographic: what a zero width joiner joins into one emoji.
inline bool IsPictographic(char32_t c) {
    return detail::HasBit(c, detail::PictographicBit);
}

} // namespace korvane
