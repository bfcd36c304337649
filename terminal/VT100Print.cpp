// Printing: a run of text into cells at the cursor, wrapping at the right margin. ASCII
// goes straight into cells, one store each; the rest is decoded and placed by width.
#include "terminal/CharWidth.h"
#include "terminal/VT100Dispatch.h"
#include "terminal/WideCells.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {

namespace {

// Decoded in blocks of this many bytes, so that the code points fit on the stack.
constexpr std::size_t DecodeBlock = 256;
constexpr char32_t ZeroWidthJoiner = 0x200D;

// Length of the ASCII run at p.
std::size_t AsciiRun(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const auto high = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
        if (high != 0) return i + static_cast<std::size_t>(std::countr_zero(high));
    }
#endif
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

// Length of the non-ASCII stretch at p (at least one byte), at most one block.
std::size_t EncodedRun(const unsigned char* p, std::size_t n) {
    const std::size_t limit = std::min(n, DecodeBlock);
    std::size_t i = 1;
    while (i < limit && p[i] >= 0x80)
        ++i;
    return i;
}

} // namespace

void TVT100Dispatch::Print(std::string_view run) {
    const auto* p = reinterpret_cast<const unsigned char*>(run.data());
    const std::size_t n = run.size();
    if (!Text) return PrintBytes(p, n);
    std::size_t done = 0;
    while (done < n) {
        if (!TextPending) {
            const std::size_t ascii = AsciiRun(p + done, n - done);
            if (ascii != 0) {
                PrintBytes(p + done, ascii);
                done += ascii;
                continue;
            }
        }
        // Also an ASCII byte right after an unfinished character: the decoder ends it.
        const std::size_t encoded = EncodedRun(p + done, n - done);
        PrintDecoded(p + done, encoded);
        done += encoded;
    }
}

void TVT100Dispatch::FinishText() {
    TextPending = false;
    if (!Text) return;
    char32_t replacement[1];
    if (Text->Flush(replacement) != 0) PrintCode(replacement[0]);
}

void TVT100Dispatch::WrapLine() {
    Screen.CursorX = 0;
    LineFeed();
    AtPrompt = false;
    Note("\r\n");
}

// Every byte one cell of its value.
void TVT100Dispatch::PrintBytes(const unsigned char* p, std::size_t n) {
    TScreenBuffer& b = Screen;
    const TScreenCell pen{0, b.CurFg, b.CurBg, b.CurAttr};
    std::size_t done = 0;
    while (done < n) {
        if (b.CursorX >= b.Columns) WrapLine(); // wrap pending
        TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
        TScreenCell* cell = &line.Cells[0] + b.CursorX;
        const std::size_t start = done;
        const std::size_t end =
            start +
            std::min<std::size_t>(static_cast<std::size_t>(b.Columns - b.CursorX), n - done);
        ClearWideHalves(line, b.CursorX, b.CursorX + static_cast<int>(end - start));
        if constexpr (std::endian::native == std::endian::little &&
                      offsetof(TScreenCell, Ch) == 0) {
            // Ch is the low word: one store per character.
            const std::uint64_t penBits = CellBits(pen);
            for (; done < end; ++done) {
                const std::uint64_t bits = penBits | p[done];
                std::memcpy(static_cast<void*>(cell++), &bits, sizeof bits);
            }
        } else {
            for (; done < end; ++done) {
                *cell = pen;
                (cell++)->Ch = p[done];
            }
        }
        b.CursorX += static_cast<std::int32_t>(done - start);
        Note({reinterpret_cast<const char*>(p) + start, done - start});
        HighestRow = std::max(HighestRow, b.CursorY);
    }
}

void TVT100Dispatch::PrintDecoded(const unsigned char* p, std::size_t n) {
    char32_t codes[ITextDecoder::MaxOutput(DecodeBlock)];
    const std::size_t count = Text->Decode({reinterpret_cast<const char*>(p), n}, codes);
    TextPending = Text->Pending();
    for (std::size_t i = 0; i < count; ++i)
        PrintCode(codes[i]);
    Note({reinterpret_cast<const char*>(p), n});
}

void TVT100Dispatch::PrintCode(char32_t c) {
    if (c < 0xA0) {
        // Below 0x20 and DEL: the controls this dialect prints. U+0080..U+009F: a cell in a
        // single-byte encoding (this dialect runs no 8-bit controls); from UTF-8, dropped.
        if (c >= 0x80 && !Text->C1Controls()) return;
        return PutCell(c, 1);
    }
    const int width = CharWidth(c, AmbiguousWide);
    if (width == 0) return Join(c);
    if (MayJoin) {
        // The second regional indicator of a flag, an emoji after a joiner: one cluster.
        MayJoin = false;
        if (const TScreenCell* base = CellBeforeCursor(); base && Clusters) {
            const TCellChar was = base->Ch;
            const bool flag = IsRegionalIndicator(was) && IsRegionalIndicator(c);
            const bool joined = width == 2 && IsClusterCode(was) && was != WideTailChar &&
                                Clusters->Lookup(was).ends_with(ZeroWidthJoiner);
            if (flag || joined) return Join(c);
        }
    }
    PutCell(c, width);
    MayJoin = IsRegionalIndicator(c);
}

// The cell a mark joins: the one left of the cursor (the last one while a wrap is
// pending), the head of a wide character; none at the start of a row.
TScreenCell* TVT100Dispatch::CellBeforeCursor() {
    TScreenBuffer& b = Screen;
    int x = std::min(b.CursorX, b.Columns) - 1;
    if (x < 0) return nullptr;
    auto& cells = b.Lines[static_cast<std::size_t>(b.CursorY)]->Cells;
    if (cells[static_cast<std::size_t>(x)].Ch == WideTailChar && x > 0) --x;
    return &cells[static_cast<std::size_t>(x)];
}

void TVT100Dispatch::Join(char32_t c) {
    if (!Clusters) return;
    MayJoin = c == ZeroWidthJoiner;
    TScreenCell* base = CellBeforeCursor();
    if (!base) { // nothing to join: the mark sits on a blank cell of its own
        const char32_t blank[] = {U' ', c};
        return PutCell(Clusters->Intern({blank, 2}), 1);
    }
    std::u32string cluster;
    const TCellChar was = base->Ch;
    if (was == 0 || was == WideTailChar)
        cluster = U" ";
    else if (IsClusterCode(was))
        cluster = Clusters->Lookup(was);
    else
        cluster = static_cast<char32_t>(was);
    cluster += c;
    base->Ch = Clusters->Intern(cluster);
}

void TVT100Dispatch::PutCell(TCellChar c, int width) {
    TScreenBuffer& b = Screen;
    if (b.CursorX >= b.Columns) WrapLine(); // wrap pending
    const TScreenCell pen{c, b.CurFg, b.CurBg, b.CurAttr};
    if (width == 2 && b.Columns < 2) width = 1; // nowhere to put the tail
    if (width == 2 && b.CursorX == b.Columns - 1) {
        // No room for both halves: the last cell stays blank and the character wraps.
        TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
        ClearWideHalves(line, b.CursorX, b.Columns);
        line.Cells[static_cast<std::size_t>(b.CursorX)] =
            TScreenCell{0, b.CurFg, b.CurBg, b.CurAttr};
        WrapLine();
    }
    TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
    ClearWideHalves(line, b.CursorX, b.CursorX + width);
    TScreenCell* cell = &line.Cells[static_cast<std::size_t>(b.CursorX)];
    cell[0] = pen;
    if (width == 2) {
        cell[1] = pen;
        cell[1].Ch = WideTailChar;
    }
    b.CursorX += width;
    HighestRow = std::max(HighestRow, b.CursorY);
}

} // namespace korvane
