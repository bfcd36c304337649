#include "terminal/FloodUtf8.h"

#include "terminal/Simd.h"
#include "terminal/Utf8Lead.h"

#include <array>
#include <bit>
#include <cstring>

namespace korvane {

struct TFloodUtf8::TBlock {
    std::size_t Length; // bytes of the whole characters from the block's start
    std::size_t Cells;  // that they fill if those of three and four bytes are wide
    unsigned Others;    // where characters above ASCII start
    bool Whole;         // every continuation byte where a lead byte wants it
};

namespace {

#if KORVANE_SIMD
// Sixteen set bytes, then sixteen clear ones: a mask of the first n bytes at 16 - n.
constexpr std::array<char, 32> Prefix = {-1, -1, -1, -1, -1, -1, -1, -1,
                                         -1, -1, -1, -1, -1, -1, -1, -1};
#endif

} // namespace

std::size_t TFloodUtf8::Take(const unsigned char* p, std::size_t limit, std::size_t room,
                             std::size_t& cells) const {
    std::size_t i = 0, used = 0;
#if KORVANE_SIMD
    // Sixteen bytes at a time while the three after them are readable: ASCII and
    // continuation bytes by their class alone, the characters above ASCII by the table.
    while (i + 19 <= limit) {
        TBlock block = Classify(p + i);
        if (block.Length == 0) break; // the text ends at i
        if (!block.Whole || !Checked(p + i, block.Others, block.Cells) || used + block.Cells > room)
            break; // the exact way below finds where it stops
        used += block.Cells;
        i += block.Length;
        if (block.Length < 13) { // ended inside the block: a control, an escape
            cells += used;
            return i;
        }
    }
#endif
    std::size_t taken = 1;
    while (i + 4 <= limit && (taken = Step(utf8::Load32(p + i), room, used)) != 0)
        i += taken;
    if (taken != 0 && i < limit) {
        // The last bytes, padded so that the same 4-byte read serves: a sequence they
        // cut short ends in a zero, which no continuation byte is.
        unsigned char last[8] = {};
        std::memcpy(last, p + i, limit - i);
        for (std::size_t j = 0;
             i < limit && (taken = Step(utf8::Load32(last + j), room, used)) != 0; j += taken)
            i += taken;
    }
    cells += used;
    return i;
}

std::size_t TFloodUtf8::Step(std::uint32_t word, std::size_t room, std::size_t& used) const {
    const utf8::TLead& lead = utf8::Leads[word & 0xFF];
    const auto width = Width(lead, word, utf8::WellFormed(lead, word));
    if (!((width != 0) & (used + width <= room))) return 0;
    used += width;
    return lead.Length;
}

// No branch on the kind of character: mixed text changes kind every few letters. The
// stored form reads a character back with its ambiguous-narrow width: an ambiguous one
// that the terminal makes wide is not taken.
std::size_t TFloodUtf8::Width(const utf8::TLead& lead, std::uint32_t word, bool formed) const {
    const char32_t c = utf8::Value(lead, word) & (0u - formed); // 0 has width 0
    const unsigned both = detail::Widths(Widths, c);
    const unsigned width = both >> Shift & 3;
    const bool joins = (both & detail::JoinsBit) != 0; // a flag's half, a skin tone
    return width & (0u - ((width == (both & 3)) & !joins));
}

#if KORVANE_SIMD
// The characters that start in the sixteen bytes at p and end in them, up to the first
// byte of no class.
TFloodUtf8::TBlock TFloodUtf8::Classify(const unsigned char* p) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                    _mm_set1_epi8(static_cast<char>(0x80)));
    // Signed after the flip: 0x20..0x7E is -96..-2, 0x80..0xBF 0..63, and so on.
    const auto in = [&v](int low, int high) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    const auto bits = [](__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); };
    const __m128i twoV = in(66, 95), wideV = in(96, 116);
    const __m128i startV = _mm_or_si128(_mm_or_si128(in(-96, -2), twoV), wideV);
    const unsigned continuation = bits(in(0, 63)), two = bits(twoV), three = bits(in(96, 111)),
                   four = bits(in(112, 116)), starts = bits(startV);
    // The first byte of no class ends the text; a character that runs past the block is
    // the next block's.
    unsigned end = static_cast<unsigned>(std::countr_one((starts | continuation) & 0xFFFFu));
    const std::uint32_t wanted = (two | three | four) << 1 | (three | four) << 2 | four << 3;
    if ((wanted >> 16) != 0 && end == 16)
        end = 31u - static_cast<unsigned>(std::countl_zero(starts));
    const unsigned keep = (1u << end) - 1;
    const std::uint32_t kept = (two | three | four) & keep;
    const std::uint32_t want =
        kept << 1 | (three & keep) << 2 | (four & keep) << 2 | (four & keep) << 3;
    // A cell per character and one more per wide one, summed over the kept bytes.
    const __m128i keepV =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(Prefix.data() + 16 - end));
    const __m128i one = _mm_set1_epi8(1);
    const __m128i weights =
        _mm_and_si128(keepV, _mm_add_epi8(_mm_and_si128(startV, one), _mm_and_si128(wideV, one)));
    const __m128i sums = _mm_sad_epu8(weights, _mm_setzero_si128());
    const auto cells = static_cast<std::size_t>(_mm_cvtsi128_si32(sums) +
                                                _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    return {end, cells, kept, want == (continuation & keep)};
}

bool TFloodUtf8::Checked(const unsigned char* p, unsigned others, std::size_t& cells) const {
    bool all = true;
    for (; others != 0; others &= others - 1) {
        const std::uint32_t word = utf8::Load32(p + std::countr_zero(others));
        const utf8::TLead& lead = utf8::Leads[word & 0xFF];
        const std::size_t width = Width(lead, word, utf8::WellFormed(lead, word));
        all &= width != 0;
        cells = cells + width - (1u + (lead.Length >= 3)); // a narrow symbol of three bytes
    }
    return all;
}
#endif

} // namespace korvane
