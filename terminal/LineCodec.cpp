#include "terminal/LineCodec.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {

namespace {

// Run header: the packed style and the count, whose top bit marks four-byte characters
// and whose next bit marks wide-character pairs: three bytes for a character and the tail
// cell after it. An Unpacked style is followed by the whole TStyle.
constexpr std::uint32_t WideRun = 0x80000000u;
constexpr std::uint32_t PairRun = 0x40000000u;
constexpr std::uint32_t MaxRun = 0x3fffffffu;
constexpr std::size_t PairBytes = 3;
constexpr std::size_t HeaderBytes = 8;
constexpr std::size_t StyleBytes = sizeof(TStyle);

// Packed: bits 0-8 the foreground, 9-17 the background (0 default, 1 + palette index),
// 18-26 the attributes.
constexpr int BgShift = 9, AttrShift = 18;

std::uint32_t PackColor(TColor c) {
    return c == DefaultColor ? 0 : 1 + ColorValue(c);
}
TColor UnpackColor(std::uint32_t v) {
    return v == 0 ? DefaultColor : IndexColor(static_cast<int>(v - 1));
}

std::uint32_t Upper(std::uint64_t bits) {
    return static_cast<std::uint32_t>(bits >> 32);
}
std::uint32_t Lower(std::uint64_t bits) {
    return static_cast<std::uint32_t>(bits);
}

void WriteHeader(unsigned char* at, std::uint32_t upper, std::uint32_t count) {
    std::memcpy(at, &upper, 4);
    std::memcpy(at + 4, &count, 4);
}

#if defined(__SSE2__)
// Whether all eight cells in a..d, masked, equal the pattern word.
bool EightMatch(__m128i a, __m128i b, __m128i c, __m128i d, __m128i mask, __m128i pattern) {
    const auto match = [&](__m128i v) { return _mm_cmpeq_epi32(_mm_and_si128(v, mask), pattern); };
    const __m128i all =
        _mm_and_si128(_mm_and_si128(match(a), match(b)), _mm_and_si128(match(c), match(d)));
    return _mm_movemask_epi8(all) == 0xffff;
}
#endif

// Cells before end that are not part of the run of cells equal to value ending at end.
std::size_t TrimRepeat(const TScreenCell* cells, std::size_t end, std::uint64_t value) {
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi64x(static_cast<long long>(value));
    const __m128i every = _mm_set1_epi32(-1);
    while (end >= 8) {
        const auto* at = reinterpret_cast<const __m128i*>(cells + end - 8);
        if (!EightMatch(_mm_loadu_si128(at), _mm_loadu_si128(at + 1), _mm_loadu_si128(at + 2),
                        _mm_loadu_si128(at + 3), every, pattern))
            break;
        end -= 8;
    }
#endif
    while (end > 0 && CellBits(cells[end - 1]) == value)
        --end;
    return end;
}

// Writes the characters of cells [from, limit) while their top seven bytes equal high, and
// returns where that stopped. Eight cells at a time where the processor allows.
std::size_t PackNarrow(const TScreenCell* cells, std::size_t from, std::size_t limit,
                       std::uint64_t high, unsigned char* out) {
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i upper = _mm_set1_epi64x(static_cast<long long>(high));
    const __m128i low = _mm_set1_epi64x(0xff);
    const __m128i rest = _mm_set1_epi64x(static_cast<long long>(~std::uint64_t{0xff}));
    // A run shorter than eight cells, as between colour changes, goes straight to the tail.
    const bool eight = i + 8 <= limit && (CellBits(cells[i + 7]) & ~std::uint64_t{0xff}) == high;
    while (eight && i + 8 <= limit) {
        const auto* at = reinterpret_cast<const __m128i*>(cells + i);
        const __m128i a = _mm_loadu_si128(at), b = _mm_loadu_si128(at + 1),
                      c = _mm_loadu_si128(at + 2), d = _mm_loadu_si128(at + 3);
        if (!EightMatch(a, b, c, d, rest, upper)) break;
        // Each 64-bit lane holds one character below 256: narrow them to bytes in order.
        const __m128i ab = _mm_packs_epi32(_mm_and_si128(a, low), _mm_and_si128(b, low));
        const __m128i cd = _mm_packs_epi32(_mm_and_si128(c, low), _mm_and_si128(d, low));
        const __m128i words = _mm_packs_epi32(ab, cd);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (i - from)),
                         _mm_packus_epi16(words, words));
        i += 8;
    }
#endif
    for (; i < limit; ++i) {
        const std::uint64_t bits = CellBits(cells[i]);
        if ((bits & ~std::uint64_t{0xff}) != high) break;
        out[i - from] = static_cast<unsigned char>(bits);
    }
    return i;
}

// Whether cells k and k + 1 are a wide character and its tail in the run's colours.
[[gnu::always_inline]] inline bool PairAt(const TScreenCell* cells, std::size_t k,
                                          std::size_t limit, std::uint32_t upper) {
    if (k + 1 >= limit) return false;
    const std::uint64_t head = CellBits(cells[k]), tail = CellBits(cells[k + 1]);
    return Upper(head) == upper && Upper(tail) == upper && Lower(tail) == WideTailChar &&
           Lower(head) > 0xff && Lower(head) <= 0xffffff;
}

} // namespace

namespace LineCodec {

std::uint32_t Pack(const TStyle& style) {
    const auto packable = [](TColor c) { return c == DefaultColor || IsIndexColor(c); };
    if (!packable(style.Fg) || !packable(style.Bg) || style.Link != 0 ||
        (style.Attr & ~attrAll) != 0)
        return Unpacked;
    return PackColor(style.Fg) | PackColor(style.Bg) << BgShift |
           std::uint32_t{style.Attr} << AttrShift;
}

TStyle Unpack(std::uint32_t packed) {
    constexpr std::uint32_t field = 0x1ff;
    TStyle style;
    style.Fg = UnpackColor(packed & field);
    style.Bg = UnpackColor(packed >> BgShift & field);
    style.Attr = static_cast<TAttr>(packed >> AttrShift & field);
    return style;
}

std::size_t Bound(std::size_t cells) {
    return cells * (HeaderBytes + StyleBytes + sizeof(TCellChar)) + StyleBytes;
}

TEncodedLine Encode(const TScreenCell* cells, std::size_t count, unsigned char* out,
                    const TStyleTable& styles) {
    TEncodedLine line;
    if (count == 0) return line;
    const std::uint64_t tail = CellBits(cells[count - 1]);
    std::size_t end = TrimRepeat(cells, count, tail);
    // A line ending in a wide character keeps the pair in one run.
    if (end > 0 && end < count && Lower(tail) == WideTailChar) ++end;
    line.FillCh = cells[count - 1].Ch;
    line.FillStyle = styles.Packed(cells[count - 1].Style);
    line.FillFrom = static_cast<std::int32_t>(end);

    unsigned char* at = out;
    std::size_t i = 0;
    while (i < end) {
        const std::uint64_t first = CellBits(cells[i]);
        const std::uint32_t upper = Upper(first);
        const std::size_t limit = std::min(end, i + MaxRun);
        const std::uint32_t packed = styles.Packed(cells[i].Style);
        unsigned char* header = at;
        at += HeaderBytes;
        if (packed == Unpacked) {
            std::memcpy(at, &styles[cells[i].Style], StyleBytes);
            at += StyleBytes;
        }
        std::size_t stop;
        if (PairAt(cells, i, limit, upper)) {
            for (stop = i; PairAt(cells, stop, limit, upper); stop += 2) {
                const std::uint32_t ch = Lower(CellBits(cells[stop]));
                at[0] = static_cast<unsigned char>(ch);
                at[1] = static_cast<unsigned char>(ch >> 8);
                at[2] = static_cast<unsigned char>(ch >> 16);
                at += PairBytes;
            }
            WriteHeader(header, packed, static_cast<std::uint32_t>(stop - i) | PairRun);
        } else if (Lower(first) > 0xff) {
            stop = i;
            for (; stop < limit && Upper(CellBits(cells[stop])) == upper &&
                   Lower(CellBits(cells[stop])) > 0xff &&
                   (stop == i || !PairAt(cells, stop, limit, upper));
                 ++stop) {
                std::memcpy(at, &cells[stop].Ch, 4);
                at += 4;
            }
            WriteHeader(header, packed, static_cast<std::uint32_t>(stop - i) | WideRun);
        } else {
            // Same colours and a one-byte character: the top seven bytes match.
            stop = PackNarrow(cells, i, limit, first & ~std::uint64_t{0xff}, at);
            at += stop - i;
            WriteHeader(header, packed, static_cast<std::uint32_t>(stop - i));
        }
        i = stop;
    }
    if (line.FillStyle == Unpacked) {
        std::memcpy(at, &styles[cells[count - 1].Style], StyleBytes);
        at += StyleBytes;
    }
    line.Bytes = static_cast<std::uint32_t>(at - out);
    return line;
}

void Decode(const unsigned char* in, const TEncodedLine& line, TScreenCell* cells,
            std::size_t count, TStyleTable& styles) {
    const std::size_t runsEnd = std::min(count, static_cast<std::size_t>(line.FillFrom));
    const unsigned char* at = in;
    std::uint32_t lastPacked = 0;
    TStyleId lastId = 0;
    const auto intern = [&](std::uint32_t packed, const unsigned char* full) -> TStyleId {
        if (packed == Unpacked) {
            TStyle style;
            std::memcpy(&style, full, StyleBytes);
            return styles.Intern(style);
        }
        if (packed != lastPacked) {
            lastPacked = packed;
            lastId = styles.Intern(Unpack(packed));
        }
        return lastId;
    };
    std::size_t i = 0;
    while (i < runsEnd) {
        std::uint32_t packed, header;
        std::memcpy(&packed, at, 4);
        std::memcpy(&header, at + 4, 4);
        at += HeaderBytes;
        const TStyleId id = intern(packed, at);
        if (packed == Unpacked) at += StyleBytes;
        const bool wide = (header & WideRun) != 0;
        const bool pairs = (header & PairRun) != 0;
        const std::size_t n = header & MaxRun;
        const std::size_t take = std::min(n, runsEnd - i);
        const std::uint64_t high = static_cast<std::uint64_t>(id) << 32;
        for (std::size_t k = 0; k < take; ++k, ++i) {
            std::uint32_t ch;
            if (pairs) {
                const unsigned char* pair = at + PairBytes * (k / 2);
                ch = k % 2 == 1 ? WideTailChar
                                : std::uint32_t{pair[0]} | std::uint32_t{pair[1]} << 8 |
                                      std::uint32_t{pair[2]} << 16;
            } else if (wide) {
                std::memcpy(&ch, at + 4 * k, 4);
            } else {
                ch = at[k];
            }
            const std::uint64_t bits = high | ch;
            std::memcpy(static_cast<void*>(cells + i), &bits, sizeof bits);
        }
        at += pairs ? PairBytes * (n / 2) : wide ? 4 * n : n;
    }
    if (runsEnd < count) {
        const unsigned char* full =
            line.FillStyle == Unpacked ? in + line.Bytes - StyleBytes : nullptr;
        const TScreenCell fill{line.FillCh, intern(line.FillStyle, full)};
        FillCells(cells + runsEnd, count - runsEnd, fill);
    }
}

} // namespace LineCodec

} // namespace korvane
