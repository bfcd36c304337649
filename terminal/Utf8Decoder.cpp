#include "terminal/Utf8Decoder.h"

#include "terminal/WidenBytes.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <endian.h>

namespace korvane {

namespace {

// What a lead byte asks of the bytes after it, so that a whole sequence is checked and
// assembled without a branch on its length.
struct TLead {
    std::uint32_t ContinuationMask = 0; // over the four bytes read little-endian
    std::uint32_t ContinuationBits = 0;
    std::uint32_t ValueMask = 0;
    std::uint8_t Length = 0;                 // 0: not a lead byte
    std::uint8_t Shift = 0;                  // drops the bytes past Length from the assembled bits
    std::uint8_t Lower = 0x00, Upper = 0xFF; // the second byte's range, as Step() has it
};

constexpr std::array<TLead, 256> MakeLeads() {
    std::array<TLead, 256> leads{};
    for (int b = 0; b < 256; ++b) {
        TLead& lead = leads[b];
        const int length = b < 0x80                 ? 1
                           : b >= 0xC2 && b <= 0xDF ? 2
                           : b >= 0xE0 && b <= 0xEF ? 3
                           : b >= 0xF0 && b <= 0xF4 ? 4
                                                    : 0;
        if (length == 0) continue;
        lead.Length = static_cast<std::uint8_t>(length);
        lead.Shift = static_cast<std::uint8_t>(6 * (4 - length));
        lead.ValueMask = length == 1 ? 0x7F : length == 2 ? 0x7FF : length == 3 ? 0xFFFF : 0x1FFFFF;
        for (int i = 1; i < length; ++i) {
            lead.ContinuationMask |= 0xC0u << (8 * i);
            lead.ContinuationBits |= 0x80u << (8 * i);
        }
        if (length > 1) {
            lead.Lower = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
            lead.Upper = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
        }
    }
    return leads;
}

constexpr std::array<TLead, 256> Leads = MakeLeads();

// Writes the 16 bytes at `p` out as code points (`out` has room for as many code points as
// bytes remain) and returns a mask of those that are not ASCII.
unsigned WidenAscii16(const unsigned char* p, char32_t* out) {
#if defined(__SSE2__)
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    Widen16(p, out);
    return static_cast<unsigned>(_mm_movemask_epi8(block));
#else
    unsigned high = 0;
    for (int i = 0; i < 16; ++i) {
        out[i] = p[i];
        high |= unsigned{p[i] >> 7} << i;
    }
    return high;
#endif
}

std::uint32_t Load32(const unsigned char* p) {
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return le32toh(word);
}

// The lead byte's bits and those of the three bytes after it, aligned for TLead::Shift.
std::uint32_t AssembleBits(std::uint32_t word) {
    return ((word & 0xFF) << 18) | ((word & 0x3F00) << 4) | ((word & 0x3F0000) >> 10) |
           ((word >> 24) & 0x3F);
}

bool SecondInRange(const TLead& lead, std::uint32_t word) {
    const auto second = static_cast<unsigned char>(word >> 8);
    return static_cast<unsigned char>(second - lead.Lower) <= lead.Upper - lead.Lower;
}

// One well-formed sequence at `p` (4 bytes readable): its length, or 0 when it is not.
int DecodeSequence(const unsigned char* p, char32_t* out) {
    const std::uint32_t word = Load32(p);
    const TLead& lead = Leads[p[0]];
    if (lead.Length == 0 || (word & lead.ContinuationMask) != lead.ContinuationBits ||
        !SecondInRange(lead, word))
        return 0;
    *out = (AssembleBits(word) >> lead.Shift) & lead.ValueMask;
    return lead.Length;
}

} // namespace

TUtf8Decoder::TStep TUtf8Decoder::Step(unsigned char byte, char32_t* out) {
    if (Needed == 0) {
        if (byte < 0x80) {
            *out = byte;
            return {1, true};
        }
        if (byte >= 0xC2 && byte <= 0xDF) {
            Needed = 1;
            Partial = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            if (byte == 0xE0) Lower = 0xA0;
            if (byte == 0xED) Upper = 0x9F;
            Needed = 2;
            Partial = byte & 0x0F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            if (byte == 0xF0) Lower = 0x90;
            if (byte == 0xF4) Upper = 0x8F;
            Needed = 3;
            Partial = byte & 0x07;
        } else {
            *out = ReplacementChar; // a stray continuation byte, C0, C1 or F5..FF
            return {1, true};
        }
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
