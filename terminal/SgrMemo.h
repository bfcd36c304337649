// The pens that SGR sequences seen lately made of the default pen, with their style ids:
// colour listings repeat a few sequences, each after a reset, and a flood so skips reading
// them again.
#pragma once

#include "terminal/ScreenElements.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvane {

class TSgrMemo {
public:
    struct TEntry {
        std::uint64_t Low = 0, High = 0; // the sequence's bytes, zeros after its final
        TStyle Pen;
        TStyleId Id = 0;
    };
    // What the pen depends on besides the sequence: the terminal type, the default colours
    // and, for the ids, the style table's sweeps. Entries of another state are dropped.
    struct TState {
        std::uint64_t Sweeps = 0;
        std::int32_t DefaultFg = 0;
        std::int32_t DefaultBg = 0;
        std::uint8_t Type = 0;
        friend bool operator==(const TState&, const TState&) = default;
    };

    void Keep(const TState& state) {
        if (state == Held) return;
        Entries = {};
        Held = state;
    }
    // The entry for the sequence at p (16 bytes readable) and its length, or null; sweeps:
    // the style table's now.
    const TEntry* Find(const unsigned char* p, std::uint64_t sweeps, std::size_t& length) const;
    // The sequence of length bytes at p (16 readable) made pen, interned as id.
    void Add(const unsigned char* p, std::size_t length, const TStyle& pen, TStyleId id,
             std::uint64_t sweeps);

private:
    static constexpr std::size_t Slots = 32;
    std::array<TEntry, Slots> Entries{};
    TState Held;
};

} // namespace korvane
