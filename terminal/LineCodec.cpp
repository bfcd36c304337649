#include "terminal/LineCodec.h"

#include "terminal/CharWidth.h"
#include "terminal/Simd.h"
#include "terminal/Utf8Lead.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace korvane {

namespace {

// Run header: one tag byte, then the cell count as a variable-length number when the tag
// has no room for it. The tag's low two bits say how characters are stored (a byte each,
// UTF-8 as below, three bytes for a wide character and the tail cell after it, or one
// character for all cells, as a variable-length number: blanks between words, rules); the
// next three name the run's style: an index into the styles the line used so far (0 is
// the default style), or a new one that follows as its number in the block's TRunStyles
// (a byte), in four bytes once those are full, or field by field (see PutStyle); the top
// three hold a count below eight. A colour listing's words and the blanks between them so
// cost one byte a run beside their characters.
enum TRunKind : unsigned char { NarrowRun = 0, Utf8Run = 1, PairRun = 2, RepeatRun = 3 };
// In a UTF-8 run a character is a cell, and a tail cell after it where its width (with
// ambiguous characters narrow) is two: the flood's text (see TTextRun) as it came. Other
// cells take a mark first: a wide character without a tail, a tail alone, or any other
// cell's four bytes (grapheme cluster codes).
constexpr unsigned char Utf8NoTail = 0xFE, Utf8Tail = 0xFF, Utf8Raw = 0xFD;
constexpr unsigned KindBits = 2, StyleBits = 3;
constexpr unsigned CountShift = KindBits + StyleBits;
constexpr std::uint32_t ShortRun = 1u << (8 - CountShift);      // counts below it fit the tag
constexpr unsigned NewNumbered = 5, NewPacked = 6, NewFull = 7; // after the indexes
constexpr std::size_t LineStyles = NewNumbered;                 // indexes a line may give out
static_assert(TRunStyles::MaxStyles <= 256);                    // a number is one byte
constexpr std::uint32_t MaxRun = 0x3fffffffu;
constexpr std::size_t PairBytes = 3;
constexpr std::size_t HeaderBytes = 1 + 5 + 4; // tag, count, a packed style
constexpr std::size_t StyleBytes = sizeof(TStyle);

std::uint32_t Upper(std::uint64_t bits) {
    return static_cast<std::uint32_t>(bits >> 32);
}
std::uint32_t Lower(std::uint64_t bits) {
    return static_cast<std::uint32_t>(bits);
}

std::size_t CountBytes(std::uint32_t n) {
    std::size_t bytes = 1;
    for (; n >= 0x80; n >>= 7)
        ++bytes;
    return bytes;
}

// A style that has no four-byte form, field by field after a byte that says which follow:
// colours are mostly RGB that changes with every cell, and a run of one such cell then
// costs its colours' six bytes, not the whole style. Bits 0-1 the foreground (none for
// the default, one byte for an index, three for RGB, else four), 2-3 the background
// likewise, 4 two bytes of attributes, 5 four of the link. At most StyleBytes - 1 bytes.
enum TColorForm : unsigned {
    ColorDefaultForm = 0,
    ColorIndexForm = 1,
    ColorRgbForm = 2,
    ColorRawForm = 3
};
constexpr unsigned BgFormShift = 2, AttrFlag = 0x10, LinkFlag = 0x20;

// Arithmetic, not branches: whether a background is set changes from run to run.
unsigned FormOf(TColor c) {
    const std::uint32_t kind = c >> 24;
    const unsigned index = kind == (ColorKindIndex >> 24) && ColorValue(c) <= 0xff;
    const unsigned rgb = kind == (ColorKindRgb >> 24);
    return static_cast<unsigned>(c != DefaultColor) * (ColorRawForm - 2 * index - rgb);
}

// Writes four bytes whatever the form, and keeps those it needs: no branch per field on
// the printing path (the style's room covers the spare bytes). Little-endian: the value's
// low bytes first, as GetColor reads them.
unsigned char* PutColor(unsigned char* at, TColor c, unsigned form) {
    static constexpr unsigned char lengths[] = {0, 1, 3, 4};
    std::memcpy(at, &c, 4);
    return at + lengths[form];
}

TColor GetColor(const unsigned char*& at, unsigned form) {
    TColor c = DefaultColor;
    switch (form) {
    case ColorIndexForm:
        c = IndexColor(*at++);
        break;
    case ColorRgbForm:
        c = ColorKindRgb | at[0] | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16;
        at += 3;
        break;
    case ColorRawForm:
        std::memcpy(&c, at, 4);
        at += 4;
        break;
    default:
        break;
    }
    return c;
}

unsigned char* PutStyle(unsigned char* at, const TStyle& style) {
    const unsigned fg = FormOf(style.Fg), bg = FormOf(style.Bg);
    *at++ = static_cast<unsigned char>(fg | bg << BgFormShift | (style.Attr ? AttrFlag : 0) |
                                       (style.Link ? LinkFlag : 0));
    at = PutColor(at, style.Fg, fg);
    at = PutColor(at, style.Bg, bg);
    std::memcpy(at, &style.Attr, sizeof style.Attr);
    at += style.Attr ? sizeof style.Attr : 0;
    std::memcpy(at, &style.Link, sizeof style.Link);
    return at + (style.Link ? sizeof style.Link : 0);
}

TStyle GetStyle(const unsigned char*& at) {
    const unsigned forms = *at++;
    TStyle style;
    style.Fg = GetColor(at, forms & 3);
    style.Bg = GetColor(at, forms >> BgFormShift & 3);
    if (forms & AttrFlag) {
        std::memcpy(&style.Attr, at, sizeof style.Attr);
        at += sizeof style.Attr;
    }
    if (forms & LinkFlag) {
        std::memcpy(&style.Link, at, sizeof style.Link);
        at += sizeof style.Link;
    }
    return style;
}

// The styles a line's runs used so far, by id while encoding, in the order both sides
// number them.
class TLineStyles {
public:
    // The index of id, or LineStyles when it is new (and then given the next index while
    // there is one).
    std::size_t Find(TStyleId id) {
#if KORVANE_SIMD
        // All indexes at once, without a branch each: lines switch among their styles.
        const __m128i all = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Ids.data()));
        const auto match = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi16(all, _mm_set1_epi16(static_cast<short>(id)))));
        if (const unsigned found = match & ((1u << 2 * Count) - 1); found != 0)
            return static_cast<std::size_t>(std::countr_zero(found)) / 2;
#else
        for (std::size_t k = 0; k < Count; ++k) {
            if (Ids[k] == id) return k;
        }
#endif
        if (Count < LineStyles) Ids[Count++] = id;
        return LineStyles;
    }

private:
    std::array<TStyleId, 8> Ids{}; // 0 first: the default style; eight for one load
    std::size_t Count = 1;
};

// Cells before end that are not part of the run of cells equal to value ending at end.
std::size_t TrimRepeat(const TScreenCell* cells, std::size_t end, std::uint64_t value) {
#if KORVANE_SIMD
    const __m128i pattern = _mm_set1_epi64x(static_cast<long long>(value));
    while (end >= 8) {
        const auto* at = reinterpret_cast<const __m128i*>(cells + end - 8);
        const auto bits = [&](int k) {
            const __m128i match = _mm_cmpeq_epi32(_mm_loadu_si128(at + k), pattern);
            return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(match)))
                   << (16 * k);
        };
        // Eight bits a cell, the last cell highest: the run is the whole cells of the top
        // ones, and the first cell that differs ends it without a branch per cell.
        const std::uint64_t matched = bits(0) | bits(1) | bits(2) | bits(3);
        if (matched != ~std::uint64_t{0})
            return end - static_cast<std::size_t>(std::countl_one(matched)) / 8;
        end -= 8;
    }
#endif
    while (end > 0 && CellBits(cells[end - 1]) == value)
        --end;
    return end;
}

// Writes the characters of cells [from, limit) while their top seven bytes equal high, and
// returns where that stopped. Eight cells at a time, read from cells [from, readable),
// where the processor allows: bytes past the run are written but not counted.
std::size_t PackNarrow(const TScreenCell* cells, std::size_t from, std::size_t limit,
                       std::size_t readable, std::uint64_t high, unsigned char* out) {
    std::size_t i = from;
#if KORVANE_SIMD
    const __m128i upper = _mm_set1_epi64x(static_cast<long long>(high));
    const __m128i low = _mm_set1_epi64x(0xff);
    const __m128i rest = _mm_set1_epi64x(static_cast<long long>(~std::uint64_t{0xff}));
    while (i + 8 <= readable) {
        const auto* at = reinterpret_cast<const __m128i*>(cells + i);
        const __m128i a = _mm_loadu_si128(at), b = _mm_loadu_si128(at + 1),
                      c = _mm_loadu_si128(at + 2), d = _mm_loadu_si128(at + 3);
        // Each 64-bit lane holds one character below 256: narrow them to bytes in order.
        const __m128i ab = _mm_packs_epi32(_mm_and_si128(a, low), _mm_and_si128(b, low));
        const __m128i cd = _mm_packs_epi32(_mm_and_si128(c, low), _mm_and_si128(d, low));
        const __m128i words = _mm_packs_epi32(ab, cd);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (i - from)),
                         _mm_packus_epi16(words, words));
        const auto match = [&](__m128i v) {
            return _mm_cmpeq_epi32(_mm_and_si128(v, rest), upper);
        };
        const __m128i ma = match(a), mb = match(b), mc = match(c), md = match(d);
        if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(ma, mb), _mm_and_si128(mc, md))) !=
            0xffff) {
            // A cell of the run sets all eight of its bits.
            const auto bits = [](__m128i m, int k) {
                return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(m)))
                       << (16 * k);
            };
            const std::uint64_t cellBits = bits(ma, 0) | bits(mb, 1) | bits(mc, 2) | bits(md, 3);
            return std::min(limit, i + static_cast<std::size_t>(std::countr_one(cellBits)) / 8);
        }
        i += 8;
        if (i >= limit) return limit;
    }
#endif
    for (; i < limit; ++i) {
        const std::uint64_t bits = CellBits(cells[i]);
        if ((bits & ~std::uint64_t{0xff}) != high) break;
        out[i - from] = static_cast<unsigned char>(bits);
    }
    return i;
}

// Grapheme cluster codes (see TGraphemePool) lie past the code points.
bool IsCluster(std::uint32_t ch) {
    return ch > 0x10FFFF && ch != WideTailChar;
}

// Whether the n bytes at p are all the same.
bool Repeats(const unsigned char* p, std::size_t n) {
    // Each byte equal to the next; the library compares long runs (erased rows) in blocks.
    if (n >= 16) return std::memcmp(p, p + 1, n - 1) == 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (p[k] != p[0]) return false;
    }
    return true;
}

// Whether cells k and k + 1 are a wide character and its tail in the run's colours.
[[gnu::always_inline]] inline bool PairAt(const TScreenCell* cells, std::size_t k,
                                          std::size_t limit, std::uint32_t upper) {
    if (k + 1 >= limit) return false;
    const std::uint64_t head = CellBits(cells[k]), tail = CellBits(cells[k + 1]);
    return Upper(head) == upper && Upper(tail) == upper && Lower(tail) == WideTailChar &&
           Lower(head) > 0xff && Lower(head) <= 0xffffff;
}

// A cell above 0xFF of a UTF-8 run whose next cell is not its tail.
unsigned char* PutUtf8Cell(unsigned char* at, std::uint32_t ch, const detail::TWidthTable& widths) {
    if (ch == WideTailChar) {
        *at++ = Utf8Tail;
    } else if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
        *at++ = Utf8Raw;
        std::memcpy(at, &ch, 4);
        at += 4;
    } else {
        if (detail::Width(widths, ch, 0) == 2) *at++ = Utf8NoTail;
        at = utf8::Put(at, ch);
    }
    return at;
}

// The cells of a UTF-8 run of n cells whose bytes end by stop: writes the first take of
// them (high: the style's bits) and returns where the run's bytes end. Bytes that follow
// no rule (the scrollback's own never do) are a cell each.
const unsigned char* DecodeUtf8Run(const unsigned char* at, const unsigned char* stop,
                                   std::size_t n, TScreenCell* cells, std::size_t take,
                                   std::uint64_t high) {
    const detail::TWidthTable& widths = detail::WidthTable();
    std::size_t k = 0;
    const auto put = [&](std::uint32_t ch) {
        if (k < take) {
            const std::uint64_t bits = high | ch;
            std::memcpy(static_cast<void*>(cells + k), &bits, sizeof bits);
        }
        ++k;
    };
    while (k < n && at < stop) {
        const unsigned char b = *at;
        if (b == Utf8Tail) {
            put(WideTailChar);
            ++at;
            continue;
        }
        if (b == Utf8Raw && stop - at >= 5) {
            std::uint32_t ch;
            std::memcpy(&ch, at + 1, 4);
            put(ch);
            at += 5;
            continue;
        }
        const bool noTail = b == Utf8NoTail && stop - at >= 2;
        const unsigned char* sequence = at + (noTail ? 1 : 0);
        unsigned char bytes[4] = {};
        std::memcpy(bytes, sequence,
                    std::min<std::size_t>(4, static_cast<std::size_t>(stop - sequence)));
        const std::uint32_t word = utf8::Load32(bytes);
        const utf8::TLead& lead = utf8::Leads[bytes[0]];
        if (!utf8::WellFormed(lead, word) || sequence + lead.Length > stop) {
            put(b);
            ++at;
            continue;
        }
        const char32_t c = utf8::Value(lead, word);
        put(c);
        if (!noTail && detail::Width(widths, c, 0) == 2) put(WideTailChar);
        at = sequence + lead.Length;
    }
    while (k < take) // bytes that ran out
        put(0);
    return at;
}

} // namespace

std::size_t TRunStyles::NumberNew(std::uint32_t packed, TStyleId id) {
    // A new id, or one the screen's table has since given another style.
    constexpr std::size_t mask = std::tuple_size_v<decltype(Index)> - 1;
    std::size_t at = (packed * 0x9E3779B1u) >> 23 & mask;
    while (Index[at] != 0 && Packs[Index[at] - 1u] != packed)
        at = (at + 1) & mask;
    if (Index[at] == 0) {
        if (Packs.size() == MaxStyles) return MaxStyles;
        Packs.push_back(packed);
        Index[at] = static_cast<std::uint16_t>(Packs.size());
    }
    if (id >= ById.size()) ById.resize(std::size_t{id} + 1, 0);
    ById[id] = Index[at];
    return Index[at] - 1u;
}

std::vector<std::uint32_t> TRunStyles::Take() {
    std::vector<std::uint32_t> taken = std::move(Packs);
    taken.shrink_to_fit();
    Packs.clear();
    ById.clear();
    Index = {};
    return taken;
}

namespace LineCodec {

std::size_t Bound(std::size_t cells) {
    return cells * (HeaderBytes + StyleBytes + sizeof(TCellChar)) + StyleBytes;
}

TEncodedLine Encode(const TScreenCell* cells, std::size_t count, unsigned char* out,
                    const TStyleTable& styles, TRunStyles& numbers) {
    std::vector<TCellChar> clusters(count + 1);
    return Encode(cells, count, out, styles, numbers, clusters.data());
}

TEncodedLine Encode(const TScreenCell* cells, std::size_t count, unsigned char* out,
                    const TStyleTable& styles, TRunStyles& numbers, TCellChar* clusters) {
    TEncodedLine line;
    if (count == 0) return line;
    // Every code is written, and only a cluster's moves the end on: no branch per cell.
    TCellChar* noted = clusters;
    const auto note = [&noted](std::uint32_t ch) {
        *noted = ch;
        noted += IsCluster(ch);
    };
    const std::uint64_t tail = CellBits(cells[count - 1]);
    std::size_t end = TrimRepeat(cells, count, tail);
    // A line ending in a wide character keeps the pair in one run.
    if (end > 0 && end < count && Lower(tail) == WideTailChar) ++end;
    line.FillCh = cells[count - 1].Ch;
    note(line.FillCh);
    line.FillStyle = styles.Packed(cells[count - 1].Style);
    line.FillFrom = static_cast<std::int32_t>(end);

    unsigned char* at = out;
    TLineStyles used;
    std::size_t i = 0;
    while (i < end) {
        const std::uint64_t first = CellBits(cells[i]);
        const std::uint32_t upper = Upper(first);
        const std::size_t limit = std::min(end, i + MaxRun);
        const TStyleId id = cells[i].Style;
        unsigned char* tag = at;
        unsigned style = static_cast<unsigned>(used.Find(id));
        std::uint32_t packed = 0;
        std::size_t number = 0;
        if (style == LineStyles) {
            packed = styles.Packed(id);
            number = packed == Unpacked ? TRunStyles::MaxStyles : numbers.Number(packed, id);
            style = packed == Unpacked                ? NewFull
                    : number == TRunStyles::MaxStyles ? NewPacked
                                                      : NewNumbered;
        }
        // The count is known last: the style and characters go where the count the run's
        // eighth cell suggests leaves them (none in the tag, else one byte), and move when
        // that was wrong.
        const bool longRun =
            i + ShortRun <= limit && Upper(CellBits(cells[i + ShortRun - 1])) == upper;
        unsigned char* const body = tag + (longRun ? 2 : 1);
        unsigned char* c = body;
        if (style == NewNumbered) {
            *c++ = static_cast<unsigned char>(number);
        } else if (style == NewPacked) {
            std::memcpy(c, &packed, 4);
            c += 4;
        } else if (style == NewFull) {
            c = PutStyle(c, styles[id]);
        }
        std::size_t stop;
        unsigned char kind;
        if (Lower(first) <= 0xff) {
            kind = NarrowRun;
            // Same colours and a one-byte character: the top seven bytes match.
            stop = PackNarrow(cells, i, limit, count, first & ~std::uint64_t{0xff}, c);
            if (stop - i >= 2 && c[1] == c[0] && Repeats(c, stop - i)) {
                kind = RepeatRun;
                *c++ = static_cast<unsigned char>(first);
                if (first & 0x80) *c++ = 1; // the character as a number: two bytes
            } else {
                c += stop - i;
            }
        } else if (PairAt(cells, i, limit, upper)) {
            kind = PairRun;
            for (stop = i; PairAt(cells, stop, limit, upper); stop += 2) {
                const std::uint32_t ch = Lower(CellBits(cells[stop]));
                note(ch);
                c[0] = static_cast<unsigned char>(ch);
                c[1] = static_cast<unsigned char>(ch >> 8);
                c[2] = static_cast<unsigned char>(ch >> 16);
                c += PairBytes;
            }
        } else {
            kind = Utf8Run;
            stop = i;
            for (; stop < limit && CellBits(cells[stop]) == first; ++stop) {
            }
            if (stop - i >= 2) {
                kind = RepeatRun;
                c = PutCount(c, Lower(first));
                note(Lower(first));
            } else {
                // No cell here is a wide character followed by its tail: such pairs end
                // the run.
                const detail::TWidthTable& widths = detail::WidthTable();
                for (stop = i; stop < limit && Upper(CellBits(cells[stop])) == upper &&
                               Lower(CellBits(cells[stop])) > 0xff &&
                               (stop == i || !PairAt(cells, stop, limit, upper));
                     ++stop) {
                    c = PutUtf8Cell(c, cells[stop].Ch, widths);
                    note(cells[stop].Ch);
                }
            }
        }
        const auto runCount = static_cast<std::uint32_t>(stop - i);
        std::size_t length = 0; // of the count after the tag
        if (runCount < ShortRun)
            *tag = static_cast<unsigned char>(runCount << CountShift | style << KindBits | kind);
        else
            *tag = static_cast<unsigned char>(style << KindBits | kind);
        if (runCount >= ShortRun) length = runCount < 0x80 ? 1 : CountBytes(runCount);
        unsigned char* const placed = tag + 1 + length;
        if (placed != body) std::memmove(placed, body, static_cast<std::size_t>(c - body));
        if (length == 1)
            tag[1] = static_cast<unsigned char>(runCount);
        else if (length > 1)
            PutCount(tag + 1, runCount);
        at = placed + (c - body);
        i = stop;
    }
    if (line.FillStyle == Unpacked) {
        std::memcpy(at, &styles[cells[count - 1].Style], StyleBytes);
        at += StyleBytes;
    }
    line.Bytes = static_cast<std::uint32_t>(at - out);
    line.Clusters = static_cast<std::uint32_t>(noted - clusters);
    return line;
}

namespace {

// A style's bytes after a run's tag and count: none for an index the line gave out, else
// the style's number in the block, its packed form or the whole style. Returns the style
// field of the tag.
[[gnu::always_inline]] inline unsigned PutRunStyle(TLineStyles& used, TStyleId id,
                                                   unsigned char*& at, const TStyleTable& styles,
                                                   TRunStyles& numbers) {
    const auto style = static_cast<unsigned>(used.Find(id));
    if (style != LineStyles) return style;
    const std::uint32_t packed = styles.Packed(id);
    const std::size_t number =
        packed == Unpacked ? TRunStyles::MaxStyles : numbers.Number(packed, id);
    if (packed == Unpacked) {
        at = PutStyle(at, styles[id]);
        return NewFull;
    }
    if (number == TRunStyles::MaxStyles) {
        std::memcpy(at, &packed, 4);
        at += 4;
        return NewPacked;
    }
    *at++ = static_cast<unsigned char>(number);
    return NewNumbered;
}

// Copies a run's text: most are a word, too short for the library's copy to pay.
inline void CopyText(unsigned char* to, const unsigned char* from, std::size_t n) {
    const auto twice = [&](auto word) {
        std::memcpy(&word, from, sizeof word);
        std::memcpy(to, &word, sizeof word);
        std::memcpy(&word, from + n - sizeof word, sizeof word);
        std::memcpy(to + n - sizeof word, &word, sizeof word);
    };
    if (n > 16)
        std::memcpy(to, from, n);
    else if (n >= 8)
        twice(std::uint64_t{});
    else if (n >= 4)
        twice(std::uint32_t{});
    else if (n != 0)
        for (std::size_t i = 0; i < n; ++i)
            to[i] = from[i];
}

// A row of one run that leaves never-written cells: the row of a plain flood.
TEncodedLine EncodeRun(const TTextRun& run, unsigned char* out, const TStyleTable& styles,
                       TRunStyles& numbers) {
    TEncodedLine line;
    const std::uint32_t n = run.Cells;
    line.FillFrom = static_cast<std::int32_t>(n);
    line.Bytes = 0;
    if (n == 0) return line;
    TLineStyles used;
    unsigned char* at = out + 1;
    if (n >= ShortRun) at = PutCount(at, n);
    const unsigned style = PutRunStyle(used, run.Style, at, styles, numbers);
    const unsigned char* text = run.Text;
    const bool utf8 = run.Length != run.Cells;
    const bool repeat = !utf8 && n >= 2 && text[1] == text[0] && Repeats(text, n);
    out[0] = static_cast<unsigned char>((n < ShortRun ? n << CountShift : 0) | style << KindBits |
                                        (repeat ? RepeatRun
                                         : utf8 ? Utf8Run
                                                : NarrowRun));
    std::memcpy(at, text, repeat ? 1 : run.Length);
    at += repeat ? 1 : run.Length;
    line.Bytes = static_cast<std::uint32_t>(at - out);
    return line;
}

// EncodeRuns for a row of `cells` cells whose last run with text is `last`; Utf8 when
// some run holds UTF-8, so that rows of ASCII pay nothing for it.
template <bool Utf8>
TEncodedLine EncodeRunsOf(const TTextRun* runs, std::size_t count, std::size_t width,
                          std::size_t cells, std::size_t last, unsigned char* out,
                          const TStyleTable& styles, TRunStyles& numbers) {
    TEncodedLine line;
    // The tail Encode finds: the never-written cells, or on a full row the last cell and
    // the equal cells (same character, same style) before it. A full row that ends in
    // UTF-8 keeps all its cells in runs.
    std::size_t end = cells;
    if (cells == width && last != count && runs[last].Length == runs[last].Cells) {
        const TTextRun& tail = runs[last];
        const unsigned char ch = tail.Text[tail.Length - 1];
        for (std::size_t r = last + 1; r-- > 0;) {
            if (runs[r].Length == 0) continue;
            if (runs[r].Style != tail.Style || runs[r].Length != runs[r].Cells) break;
            std::size_t k = runs[r].Length;
            while (k > 0 && runs[r].Text[k - 1] == ch) {
                --k;
                --end;
            }
            if (k > 0) break;
        }
        line.FillCh = ch;
        line.FillStyle = styles.Packed(tail.Style);
    }
    line.FillFrom = static_cast<std::int32_t>(end);
    unsigned char* at = out;
    TLineStyles used;
    std::size_t r = 0; // the next run; stored runs start at a run's start
    for (std::size_t i = 0; i < end;) {
        while (runs[r].Length == 0)
            ++r;
        // Runs of one style meet in one stored run, as their cells would; the tail cut at
        // end is not stored.
        const TStyleId id = runs[r].Style;
        const unsigned char first = runs[r].Text[0];
        std::size_t next = r, cells = 0;
        bool same = true, utf8 = false;
        for (; next < count && i + cells < end; ++next) {
            const TTextRun& run = runs[next];
            if (run.Length == 0) continue;
            if (run.Style != id) break;
            // The cut at end never falls in UTF-8: the tail is found in ASCII only.
            if constexpr (Utf8) utf8 = utf8 | (run.Length != run.Cells);
            const std::size_t take = std::min<std::size_t>(run.Cells, end - i - cells);
            // Bitwise: which runs repeat a character is a guess for the branch predictor.
            same = same & (run.Text[0] == first) & (take < 2 || run.Text[1] == first);
            if (same && take > 2) same = Repeats(run.Text, take);
            cells += take;
        }
        unsigned char* tag = at++;
        const auto runCount = static_cast<std::uint32_t>(cells);
        if (runCount >= ShortRun) at = PutCount(at, runCount);
        const unsigned style = PutRunStyle(used, id, at, styles, numbers);
        const bool repeat = runCount >= 2 && same && !utf8;
        *tag = static_cast<unsigned char>((runCount < ShortRun ? runCount << CountShift : 0) |
                                          style << KindBits |
                                          (repeat ? RepeatRun
                                           : utf8 ? Utf8Run
                                                  : NarrowRun));
        if (repeat) {
            *at++ = first;
        } else {
            for (std::size_t left = cells; r < next; ++r) {
                const TTextRun& run = runs[r];
                const std::size_t take = std::min<std::size_t>(run.Cells, left);
                const std::size_t bytes =
                    Utf8 ? take + run.Length - run.Cells : take; // all of UTF-8
                CopyText(at, run.Text, bytes);
                at += bytes;
                left -= take;
            }
        }
        i += cells;
        r = next;
    }
    if (line.FillStyle == Unpacked) {
        std::memcpy(at, &styles[runs[last].Style], StyleBytes);
        at += StyleBytes;
    }
    line.Bytes = static_cast<std::uint32_t>(at - out);
    return line;
}

} // namespace

TEncodedLine EncodeRuns(const TTextRun* runs, std::size_t count, std::size_t width,
                        unsigned char* out, const TStyleTable& styles, TRunStyles& numbers) {
    if (width == 0) return {};
    if (count == 1 && runs[0].Cells < width) return EncodeRun(runs[0], out, styles, numbers);
    std::size_t cells = 0, bytes = 0;
    std::size_t last = count; // the last run with text
    for (std::size_t r = 0; r < count; ++r) {
        cells += runs[r].Cells;
        bytes += runs[r].Length;
        if (runs[r].Length != 0) last = r;
    }
    return bytes != cells
               ? EncodeRunsOf<true>(runs, count, width, cells, last, out, styles, numbers)
               : EncodeRunsOf<false>(runs, count, width, cells, last, out, styles, numbers);
}

void PutText(TScreenCell* cells, const TTextRun& run) {
    if (run.Length == run.Cells)
        return PutBytes(cells, run.Text, run.Length, TScreenCell{0, run.Style});
    DecodeUtf8Run(run.Text, run.Text + run.Length, run.Cells, cells, run.Cells,
                  static_cast<std::uint64_t>(run.Style) << 32);
}

void Decode(const unsigned char* in, const TEncodedLine& line, TScreenCell* cells,
            std::size_t count, TStyleTable& styles, const std::vector<std::uint32_t>& numbers) {
    // The runs end where the bytes do, before the fill's whole style if it has one; the
    // fill takes the cells after them.
    const std::size_t fullFill = line.FillStyle == Unpacked ? StyleBytes : 0;
    const unsigned char* runsStop = in + (line.Bytes >= fullFill ? line.Bytes - fullFill : 0);
    const unsigned char* at = in;
    constexpr TStyleId defaultId = 0; // in every table
    std::array<TStyleId, LineStyles> ids{};
    std::size_t known = 1;
    std::size_t i = 0;
    while (i < count && at < runsStop) {
        const unsigned tag = *at++;
        const std::size_t n = tag >> CountShift != 0 ? tag >> CountShift : GetCount(at) & MaxRun;
        if (n == 0) break; // never written: bytes that are not a line
        const unsigned style = tag >> KindBits & ((1u << StyleBits) - 1);
        TStyleId id = defaultId;
        if (style >= NewNumbered) {
            TStyle full;
            if (style == NewNumbered) {
                const unsigned char number = *at++;
                full = Unpack(number < numbers.size() ? numbers[number] : 0);
            } else if (style == NewPacked) {
                std::uint32_t packed;
                std::memcpy(&packed, at, 4);
                full = Unpack(packed);
                at += 4;
            } else {
                full = GetStyle(at);
            }
            id = styles.Intern(full);
            if (known < LineStyles) ids[known++] = id;
        } else if (style < known) {
            id = ids[style];
        }
        const unsigned kind = tag & ((1u << KindBits) - 1);
        const bool pairs = kind == PairRun;
        const std::size_t take = std::min(n, count - i);
        const std::uint64_t high = static_cast<std::uint64_t>(id) << 32;
        if (kind == RepeatRun) {
            FillCells(cells + i, take, TScreenCell{GetCount(at), id});
            i += take;
            continue;
        }
        if (kind == Utf8Run) {
            at = DecodeUtf8Run(at, runsStop, n, cells + i, take, high);
            i += take;
            continue;
        }
        for (std::size_t k = 0; k < take; ++k, ++i) {
            std::uint32_t ch;
            if (pairs) {
                const unsigned char* pair = at + PairBytes * (k / 2);
                ch = k % 2 == 1 ? WideTailChar
                                : std::uint32_t{pair[0]} | std::uint32_t{pair[1]} << 8 |
                                      std::uint32_t{pair[2]} << 16;
            } else {
                ch = at[k];
            }
            const std::uint64_t bits = high | ch;
            std::memcpy(static_cast<void*>(cells + i), &bits, sizeof bits);
        }
        at += pairs ? PairBytes * (n / 2) : n;
    }
    if (i < count) {
        const unsigned char* full =
            line.FillStyle == Unpacked ? in + line.Bytes - StyleBytes : nullptr;
        TStyle style = line.FillStyle == Unpacked ? TStyle{} : Unpack(line.FillStyle);
        if (full) std::memcpy(&style, full, StyleBytes);
        const TScreenCell fill{line.FillCh, styles.Intern(style)};
        FillCells(cells + i, count - i, fill);
    }
}

} // namespace LineCodec

} // namespace korvane
