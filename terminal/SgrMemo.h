// What SGR sequences seen lately do to any pen: colour output repeats a few sequences (a
// theme's colours, attributes on and off), and a flood so skips reading them again.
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
    // The bytes of a sequence kept, up to its final: a 24-bit colour with its ESC [.
    static constexpr std::size_t KeyBytes = 32;

    // SGR sets some bits of the pen and keeps the rest: pen = (pen & Keep) | Set, as two
    // words each. Id: the style of the default pen after the sequence, interned while the
    // style table's sweeps were Sweeps.
    struct TEntry {
        std::array<std::uint64_t, KeyBytes / 8> Key{}; // zeros after the final
        std::uint64_t Keep[2] = {}, Set[2] = {};
        std::uint64_t Sweeps = 0;
        TStyleId Id = 0;
        bool IdKnown = false;

        TStyle Apply(const TStyle& pen) const {
            std::uint64_t w[2];
            std::memcpy(w, &pen, sizeof w);
            w[0] = (w[0] & Keep[0]) | Set[0];
            w[1] = (w[1] & Keep[1]) | Set[1];
            TStyle out;
            std::memcpy(&out, w, sizeof w);
            return out;
        }
    };
    static_assert(sizeof(TStyle) == 2 * sizeof(std::uint64_t));

    // What the effect depends on besides the sequence: the terminal type and the default
    // colours. Entries of another state are dropped.
    struct TState {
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
    // The entry for the sequence at p (KeyBytes readable) and its length, or null.
    TEntry* Find(const unsigned char* p, std::size_t& length) {
        // A sequence too long to keep counts as a miss too.
        if (TKey key; Key(p, key)) {
            // From the bytes, not the entry: what follows need not wait for the entry's load.
            length = key.Length;
            // Two places a sequence may stand; an empty entry never matches, a key starts
            // with ESC.
            const std::size_t slot = Slot(key);
            for (const std::size_t at : {slot, slot ^ 1}) {
                TEntry& entry = Entries[at];
                if (entry.Key == key.Words) {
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
    // Keeps the effect of the sequence of length bytes at p (KeyBytes readable): the pens
    // it makes of a pen of no bits and of all bits (pen = (pen & Keep) | Set).
    TEntry* Add(const unsigned char* p, std::size_t length, const TStyle& fromZeros,
                const TStyle& fromOnes);

private:
    static constexpr std::size_t Slots = 1024;
    static_assert(std::has_single_bit(Slots));

    struct TKey {
        std::array<std::uint64_t, KeyBytes / 8> Words{};
        std::size_t Length = 0;
    };
    // The sequence at p as a key: its bytes up to its first 'm' and zeros after, or false
    // for no 'm' in KeyBytes. The first 'm' after ESC [ is the final of an SGR sequence:
    // parameter and intermediate bytes lie below it.
    static bool Key(const unsigned char* p, TKey& key) {
#if KORVANE_SIMD
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i m = _mm_set1_epi8('m');
        const auto finals = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, m))) |
                            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, m)))
                                << 16;
        if (finals == 0) return false;
        const int length = std::countr_zero(finals) + 1;
        const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i lowKept =
            _mm_and_si128(low, _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(length))));
        const __m128i highKept = _mm_and_si128(
            high, _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(length - 16))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(key.Words.data()), lowKept);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(key.Words.data() + 2), highKept);
        key.Length = static_cast<std::size_t>(length);
#else
        const void* final = std::memchr(p, 'm', KeyBytes);
        if (final == nullptr) return false;
        unsigned char bytes[KeyBytes] = {};
        key.Length = static_cast<std::size_t>(static_cast<const unsigned char*>(final) - p) + 1;
        std::memcpy(bytes, p, key.Length);
        std::memcpy(key.Words.data(), bytes, KeyBytes);
#endif
        return true;
    }
    static std::size_t Slot(const TKey& key) {
        const std::uint64_t h =
            (key.Words[0] ^ key.Words[1] * 0xBF58476D1CE4E5B9u ^ key.Words[2] ^ key.Words[3]) *
            0x9E3779B97F4A7C15u;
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
