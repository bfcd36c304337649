#include "terminal/SgrMemo.h"

namespace korvane {

void TSgrMemo::Add(const unsigned char* p, std::size_t length, const TStyle& pen, TStyleId id,
                   std::uint64_t sweeps) {
    TKey key;
    // Kept only where its final is the first 'm', as Find reads it.
    if (!Key(p, key) || key.Length != length) return;
    if (sweeps != Held.Sweeps) {
        Entries = {};
        Held.Sweeps = sweeps;
    }
    const std::size_t slot = Slot(key);
    const std::size_t at = Entries[slot].Low == 0 ? slot : slot ^ 1;
    Entries[at] = {key.Low, key.High, pen, id};
}

} // namespace korvane
