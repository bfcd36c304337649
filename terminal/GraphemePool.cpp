#include "terminal/GraphemePool.h"

#include "terminal/TextDecoder.h"

#include <unicode/uchar.h>

namespace korvane {

bool ExtendsCluster(char32_t c) {
    if (c < 0x300) return false; // nothing below the combining diacritics extends
    if (c > 0x10FFFF) return false;
    if (c == 0xFE0E || c == 0xFE0F) return true;
    switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_EXTEND:
    case U_GCB_ZWJ:
    case U_GCB_SPACING_MARK:
    case U_GCB_V:
    case U_GCB_T:
        return true;
    default:
        return false;
    }
}

bool IsPictographic(char32_t c) {
    return c <= 0x10FFFF &&
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EXTENDED_PICTOGRAPHIC);
}

char32_t TGraphemePool::Intern(std::u32string_view codePoints) {
    if (codePoints.empty()) return ReplacementChar;
    if (codePoints.size() == 1) return codePoints[0];
    std::u32string key(codePoints.substr(0, MaxCodePoints));
    if (auto found = Index.find(key); found != Index.end()) return FirstClusterCode + found->second;

    std::uint32_t slot;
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
        return codePoints[0];
    }
    auto [at, added] = Index.emplace(std::move(key), slot);
    Slots[slot] = {&at->first, false};
    return FirstClusterCode + slot;
}

std::u32string_view TGraphemePool::Lookup(char32_t code) const {
    if (!IsClusterCode(code)) return {};
    const std::size_t slot = code - FirstClusterCode;
    if (slot >= Slots.size() || Slots[slot].Text == nullptr) return {};
    return *Slots[slot].Text;
}

void TGraphemePool::Mark(char32_t code) {
    if (!IsClusterCode(code)) return;
    const std::size_t slot = code - FirstClusterCode;
    if (slot < Slots.size()) Slots[slot].Marked = true;
}

void TGraphemePool::Sweep() {
    ++FreeCount;
    for (std::uint32_t slot = 0; slot < Slots.size(); ++slot) {
        TEntry& entry = Slots[slot];
        if (entry.Text != nullptr && !entry.Marked) {
            Index.erase(Index.find(*entry.Text)); // by iterator: the key lives in the node
            entry.Text = nullptr;
            FreeSlots.push_back(slot);
        }
        entry.Marked = false;
    }
}

// Whether a sweep of the full pool freed a slot. One that freed less than a sixteenth of
// the pool waits that many turned-away clusters before the next.
bool TGraphemePool::SweepFull() {
    if (!MarkUsed) return false;
    if (SweepWait > 0) {
        --SweepWait;
        return false;
    }
    MarkUsed(*this);
    Sweep();
    constexpr std::size_t enough = MaxClusters / 16;
    SweepWait = FreeSlots.size() < enough ? enough : 0;
    return !FreeSlots.empty();
}

void TGraphemePool::Clear() {
    Index.clear();
    Slots.clear();
    FreeSlots.clear();
    SweepWait = 0;
    ++FreeCount;
}

} // namespace korvane
