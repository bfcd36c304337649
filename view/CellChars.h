// What a cell shows and copies: the tail of a wide character nothing (its head covers
// it), a cluster code the code points it stands for.
#pragma once

#include "terminal/GraphemePool.h"
#include "terminal/ScreenElements.h"

#include <string_view>

namespace korvane {

// The code point that stands for a cell where one is needed (word characters, line
// shapes): its own, or a cluster's base; 0 for nothing.
inline char32_t ShownChar(TCellChar ch, const TGraphemePool* clusters) {
    if (ch == WideTailChar) return 0;
    if (!IsClusterCode(ch)) return ch;
    const std::u32string_view cluster = clusters ? clusters->Lookup(ch) : std::u32string_view{};
    return cluster.empty() ? 0 : cluster.front();
}

// The code points a cell stands for when copied or searched; empty for none.
inline std::u32string_view CellCodes(const TCellChar& ch, const TGraphemePool* clusters) {
    if (ch == 0 || ch == WideTailChar) return {};
    if (IsClusterCode(ch)) return clusters ? clusters->Lookup(ch) : std::u32string_view{};
    return {reinterpret_cast<const char32_t*>(&ch), 1};
}

// The code points of a cell that is drawn as a cluster, shaped together: empty for a cell
// of one code point.
inline std::u32string_view ClusterCodes(TCellChar ch, const TGraphemePool* clusters) {
    if (!IsClusterCode(ch) || !clusters) return {};
    const std::u32string_view cluster = clusters->Lookup(ch);
    return cluster.size() > 1 ? cluster : std::u32string_view{};
}

} // namespace korvane
