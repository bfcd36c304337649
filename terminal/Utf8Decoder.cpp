#include "terminal/Utf8Decoder.h"

#include "terminal/WidenBytes.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace korvane {

namespace {

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The number of leading ASCII bytes, sixteen (or eight) at a time; written out as they go.
// `out` has room for as many code points as bytes remain, so whole blocks may be stored
// even where the run ends inside one.
std::size_t AsciiRun(const unsigned char* p, std::size_t size, char32_t* out) {
    std::size_t n = 0;
#if defined(__SSE2__)
    for (; n + 16 <= size; n += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(block));
        Widen16(p + n, out + n);
        if (high != 0) return n + static_cast<std::size_t>(std::countr_zero(high));
    }
#else
    constexpr std::uint64_t highBits = 0x8080808080808080ull;
    for (; n + 8 <= size; n += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + n, 8);
        for (int i = 0; i < 8; ++i)
            out[n + i] = p[n + i];
        if (word & highBits)
            return n + static_cast<std::size_t>(std::countr_zero(word & highBits)) / 8;
    }
#endif
    for (; n < size && p[n] < 0x80; ++n)
        out[n] = p[n];
    return n;
}

} // namespace

bool TUtf8Decoder::Step(unsigned char byte, char32_t*& out) {
    if (Needed == 0) {
        if (byte < 0x80) {
            *out++ = byte;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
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
            *out++ = ReplacementChar; // a stray continuation byte, C0, C1 or F5..FF
        }
        return true;
    }
    if (byte < Lower || byte > Upper) {
        Reset();
        *out++ = ReplacementChar;
        return false;
    }
    Lower = 0x80;
    Upper = 0xBF;
    Partial = (Partial << 6) | (byte & 0x3F);
    if (--Needed == 0) *out++ = Partial;
    return true;
}

std::size_t TUtf8Decoder::Decode(std::string_view bytes, char32_t* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    char32_t* o = out;
    while (Needed != 0 && p < end) {
        if (Step(*p, o)) ++p;
    }
    while (p < end) {
        const std::size_t ascii = AsciiRun(p, static_cast<std::size_t>(end - p), o);
        p += ascii;
        o += ascii;
        if (p == end) break;

        // Whole well-formed sequences are decoded in one go; the table of valid second
        // bytes is the one Step() applies.
        const unsigned char lead = p[0];
        const std::size_t left = static_cast<std::size_t>(end - p);
        if (lead >= 0xC2 && lead <= 0xDF) {
            if (left >= 2 && IsContinuation(p[1])) {
                *o++ = (char32_t(lead & 0x1F) << 6) | (p[1] & 0x3F);
                p += 2;
                continue;
            }
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            const unsigned char lower = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned char upper = lead == 0xED ? 0x9F : 0xBF;
            if (left >= 3 && p[1] >= lower && p[1] <= upper && IsContinuation(p[2])) {
                *o++ = (char32_t(lead & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
                p += 3;
                continue;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            const unsigned char lower = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char upper = lead == 0xF4 ? 0x8F : 0xBF;
            if (left >= 4 && p[1] >= lower && p[1] <= upper && IsContinuation(p[2]) &&
                IsContinuation(p[3])) {
                *o++ = (char32_t(lead & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                       (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
                p += 4;
                continue;
            }
        }
        // Invalid, or cut by the end of the chunk: byte by byte until the state is idle.
        do {
            if (Step(*p, o)) ++p;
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
