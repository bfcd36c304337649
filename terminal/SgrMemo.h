// The pens that SGR sequences seen lately made of the default pen, with their style ids:
// colour listings repeat a few sequences, each after a reset, and a flood so skips reading
// them again.
#pragma once

#include "terminal/ScreenElements.h"
#include "terminal/Simd.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

    void SetState(const TState& state) {
        if (state == Held) return;
        Entries = {};
        Held = state;
    }
    // Whether to look the next sequence up: after a streak of misses (every colour new, as
    // in 24-bit gradients) the memo rests for a while, since looking sequences up and
    // keeping them would cost more than reading them.
    bool ShouldLookUp() {
        if (Rest == 0) return true;
        --Rest;
        return false;
    }
    // The entry for the sequence at p (16 bytes readable) and its length, or null; sweeps:
    // the style table's now.
    const TEntry* Find(const unsigned char* p, std::uint64_t sweeps, std::size_t& length) {
        if (sweeps != Held.Sweeps) return nullptr; // Add starts afresh
        // A sequence too long to keep counts as a miss too.
        if (TKey key; Key(p, key)) {
            // From the bytes, not the entry: what follows need not wait for the entry's load.
            length = key.Length;
            // Two places a sequence may stand; an empty entry never matches, a key starts
            // with ESC.
            const std::size_t slot = Slot(key);
            for (const std::size_t at : {slot, slot ^ 1}) {
                const TEntry& entry = Entries[at];
                if (entry.Low == key.Low && entry.High == key.High) {
                    Misses = 0;
                    return &entry;
                }
            }
        }
        if (++Misses == MissStreak) {
            Misses = 0;
            Rest = RestLength;
        }
        return nullptr;
    }
    // The sequence of length bytes at p (16 readable) made pen, interned as id.
    void Add(const unsigned char* p, std::size_t length, const TStyle& pen, TStyleId id,
             std::uint64_t sweeps);

private:
    static constexpr std::size_t Slots = 32;
    static_assert(std::has_single_bit(Slots));

    struct TKey {
        std::uint64_t Low = 0, High = 0;
        std::size_t Length = 0;
    };
    // The sequence at p as a key: its bytes up to its first 'm' and zeros after, or false
    // for no 'm' in 16. The first 'm' after ESC [ is the final of an SGR sequence:
    // parameter and intermediate bytes lie below it.
    static bool Key(const unsigned char* p, TKey& key) {
#if KORVANE_SIMD
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto finals =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('m'))));
        if (finals == 0) return false;
        const int length = std::countr_zero(finals) + 1;
        const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i kept =
            _mm_and_si128(v, _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(length))));
        key.Low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(kept));
        key.High = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(kept, kept)));
        key.Length = static_cast<std::size_t>(length);
#else
        const void* final = std::memchr(p, 'm', 16);
        if (final == nullptr) return false;
        unsigned char bytes[16] = {};
        key.Length = static_cast<std::size_t>(static_cast<const unsigned char*>(final) - p) + 1;
        std::memcpy(bytes, p, key.Length);
        std::memcpy(&key.Low, bytes, 8);
        std::memcpy(&key.High, bytes + 8, 8);
#endif
        return true;
    }
    static std::size_t Slot(const TKey& key) {
        const std::uint64_t h = (key.Low ^ key.High) * 0x9E3779B97F4A7C15u;
        return static_cast<std::size_t>(h >> (64 - std::countr_zero(Slots)));
    }

    static constexpr unsigned MissStreak = 8;
    static constexpr unsigned RestLength = 256;

    std::array<TEntry, Slots> Entries{};
    TState Held;
    unsigned Misses = 0;
    unsigned Rest = 0;
};

} // namespace korvane
