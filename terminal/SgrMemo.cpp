#include "terminal/SgrMemo.h"

namespace korvane {

TSgrMemo::TEntry* TSgrMemo::Add(const unsigned char* p, std::size_t length, const TStyle& fromZeros,
                                const TStyle& fromOnes) {
    TKey key;
    // Kept only where its final is the first 'm', as Find reads it.
    if (!Key(p, key) || key.Length != length) return nullptr;
    const std::size_t slot = Slot(key);
    const std::size_t at = Entries[slot].Key[0] == 0 ? slot : slot ^ 1;
    TEntry& entry = Entries[at];
    entry.Key = key.Words;
    std::uint64_t zeros[2], ones[2];
    std::memcpy(zeros, &fromZeros, sizeof zeros);
    std::memcpy(ones, &fromOnes, sizeof ones);
    for (int i = 0; i < 2; ++i) {
        entry.Keep[i] = ones[i] & ~zeros[i];
        entry.Set[i] = zeros[i];
    }
    entry.IdKnown = false;
    return &entry;
}

} // namespace korvane
