#include "terminal/Utf8Decoder.h"

#include "terminal/Simd.h"
#include "terminal/Utf8Lead.h"
#include "terminal/WidenBytes.h"

#include <bit>
#include <cstdint>

namespace korvane {

namespace {

// Writes the 16 bytes at `p` out as code points (`out` has room for as many code points as
// bytes remain) and returns a mask of those that are not ASCII.
unsigned WidenAscii16(const unsigned char* p, char32_t* out) {
#if KORVANE_SIMD
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    Widen16(p, out);
    return static_cast<unsigned>(_mm_movemask_epi8(block));
#else
    unsigned high = 0;
    for (int i = 0; i < 16; ++i) {
        out[i] = p[i];
        high |= static_cast<unsigned>(p[i] >> 7) << i;
    }
    return high;
#endif
}

// One well-formed sequence at `p` (4 bytes readable): its length, or 0 when it is not.
int DecodeSequence(const unsigned char* p, char32_t* out) {
    const std::uint32_t word = utf8::Load32(p);
    const utf8::TLead& lead = utf8::Leads[p[0]];
    if (!utf8::WellFormed(lead, word)) return 0;
    *out = utf8::Value(lead, word);
    return lead.Length;
}

} // namespace

TUtf8Decoder::TStep TUtf8Decoder::Step(unsigned char byte, char32_t* out) {
    if (Needed == 0) {
        if (byte < 0x80) {
            *out = byte;
            return {1, true};
        }
        const utf8::TLead& lead = utf8::Leads[byte];
        if (lead.Length == 0) {
            *out = ReplacementChar; // a stray continuation byte, C0, C1 or F5..FF
            return {1, true};
        }
        Needed = lead.Length - 1;
        Lower = lead.Lower;
        Upper = lead.Upper;
        Partial = byte & (0xFFu >> (lead.Length + 1));
        return {0, true};
    }
    if (byte < Lower || byte > Upper) {
        Reset();
        *out = ReplacementChar;
        return {1, false};
    }
    Lower = 0x80;
    Upper = 0xBF;
    Partial = (Partial << 6) | (byte & 0x3F);
    if (--Needed != 0) return {0, true};
    *out = Partial;
    return {1, true};
}

std::size_t TUtf8Decoder::Decode(std::string_view bytes, char32_t* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    char32_t* o = out;
    while (Needed != 0 && p < end) {
        const TStep step = Step(*p, o);
        o += step.Written;
        p += step.Consumed;
    }
    while (p < end) {
        if (end - p >= 16) {
            // Advancing by a constant while the block is all ASCII keeps the next load
            // independent of this one's result.
            const unsigned high = WidenAscii16(p, o);
            if (high == 0) {
                p += 16;
                o += 16;
                continue;
            }
            const int ascii = std::countr_zero(high);
            p += ascii;
            o += ascii;
        }
        // A well-formed sequence with all its bytes in the chunk goes in one step.
        if (end - p >= 4) {
            if (const int used = DecodeSequence(p, o); used != 0) {
                p += used;
                ++o;
                continue;
            }
        }
        // Invalid, or the last bytes of the chunk: byte by byte until the state is idle.
        do {
            const TStep step = Step(*p, o);
            o += step.Written;
            p += step.Consumed;
        } while (Needed != 0 && p < end);
    }
    return static_cast<std::size_t>(o - out);
}

std::size_t TUtf8Decoder::Flush(char32_t* out) {
    if (Needed == 0) return 0;
    Reset();
    *out = ReplacementChar;
    return 1;
}

void TUtf8Decoder::Reset() {
    Partial = 0;
    Needed = 0;
    Lower = 0x80;
    Upper = 0xBF;
}

} // namespace korvane
