// Printing: a run of text into cells at the cursor, wrapping at the right margin. ASCII
// goes straight into cells, one store each; the rest is decoded and placed by width.
#include "terminal/CharWidth.h"
#include "terminal/Simd.h"
#include "terminal/Utf8Lead.h"
#include "terminal/VT100Dispatch.h"
#include "terminal/WideCells.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

namespace korvane {

namespace {

// Decoded in blocks of this many bytes, so that the code points fit on the stack.
constexpr std::size_t DecodeBlock = 256;
constexpr char32_t ZeroWidthJoiner = 0x200D;

template <class T> T Load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Whether no byte of p has its top bit set. Text runs are mostly short, so the tail is
// read with overlapping loads rather than byte by byte.
bool AllAscii(const unsigned char* p, std::size_t n) {
    constexpr std::uint64_t high8 = 0x8080808080808080u;
    constexpr std::uint32_t high4 = 0x80808080u;
    if (n < 8) {
        if (n >= 4) return ((Load<std::uint32_t>(p) | Load<std::uint32_t>(p + n - 4)) & high4) == 0;
        unsigned char any = 0;
        for (std::size_t i = 0; i < n; ++i)
            any |= p[i];
        return any < 0x80;
    }
    std::uint64_t any = Load<std::uint64_t>(p + n - 8);
    std::size_t i = 0;
#if KORVANE_SIMD
    __m128i block = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16)
        block = _mm_or_si128(block, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    if (_mm_movemask_epi8(block) != 0) return false;
#endif
    for (; i + 8 <= n; i += 8)
        any |= Load<std::uint64_t>(p + i);
    return (any & high8) == 0;
}

// The four bytes from p[i] for a 4-byte read of a sequence; padded past n, so that a
// sequence the run cuts short ends in a zero, which no continuation byte is.
std::uint32_t Utf8Word(const unsigned char* p, std::size_t i, std::size_t n) {
    if (i + 4 <= n) return utf8::Load32(p + i);
    unsigned char last[4] = {};
    std::memcpy(last, p + i, n - i);
    return utf8::Load32(last);
}

} // namespace

// Characters of width 1 and 2 placed on the cursor's row, one or two 8-byte stores each:
// what the two direct paths (UTF-8 bytes, decoded code points) share.
class TRowFill {
public:
    TRowFill(TScreenBuffer& b, bool ambiguousWide)
        : Line(*b.Lines[static_cast<std::size_t>(b.CursorY)]), Cells(Line.Cells.data()),
          Columns(b.Columns), Start(b.CursorX), X(b.CursorX),
          SplitsLeft(detail::IsTail(Line, Start)), Pen(CellBits(TScreenCell{0, b.PenStyle()})),
          Tail(Pen | WideTailChar), Widths(detail::WidthTable()), Shift(ambiguousWide ? 2 : 0) {}

    // False when c is not for this path (a mark, a control) or does not fit on the row.
    bool Put(char32_t c) {
        const unsigned entry = detail::Widths(Widths, c);
        const int width = static_cast<int>(entry >> Shift & 3); // 0 for controls and marks too
        if (width == 0 || X + width > Columns || (entry & detail::JoinsBit) != 0) return false;
        const std::uint64_t bits = Pen | c;
        std::memcpy(static_cast<void*>(Cells + X), &bits, sizeof bits);
        if (width == 2) std::memcpy(static_cast<void*>(Cells + X + 1), &Tail, sizeof Tail);
        X += width;
        return true;
    }

    // A code point of no cells (a mark, a joiner, a variation selector).
    bool TakesNoCells(char32_t c) const { return detail::Width(Widths, c, Shift) == 0; }
    // The head of the character placed last, or null while nothing is.
    TScreenCell* Last() const {
        if (X == Start) return nullptr;
        return Cells[X - 1].Ch == WideTailChar ? Cells + X - 2 : Cells + X - 1;
    }
    int Head(const TScreenCell* cell) const { return static_cast<int>(cell - Cells); }
    int End() const { return X; }

    // Printable ASCII: one cell each, without the width table.
    bool PutAscii(unsigned char c) {
        if (X >= Columns) return false;
        const std::uint64_t bits = Pen | c;
        std::memcpy(static_cast<void*>(Cells + X), &bits, sizeof bits);
        ++X;
        return true;
    }

    // Wide characters cut at either edge of what was written are blanked and the cursor
    // moves on; false when nothing was placed.
    bool Finish(TScreenBuffer& b) {
        if (X == Start) return false;
        if (SplitsLeft) Cells[Start - 1].Ch = ' ';
        if (X < Columns && Cells[X].Ch == WideTailChar) Cells[X].Ch = ' ';
        b.CursorX = X;
        return true;
    }

private:
    TScreenLine& Line;
    TScreenCell* Cells;
    const int Columns, Start;
    int X;
    const bool SplitsLeft; // the row held a wide character's tail where writing starts
    const std::uint64_t Pen, Tail;
    const detail::TWidthTable& Widths;
    const int Shift;
};

void TVT100Dispatch::Print(std::string_view run) {
    const auto* p = reinterpret_cast<const unsigned char*>(run.data());
    const std::size_t n = run.size();
    // Character sets, insert mode, autowrap off, side margins, or a wrap still pending at
    // margins just reset: the fast paths know none of them.
    if (!Mode.PlainPrint() || WrapX >= 0) return PrintSpecial(p, n);
    if (!Text || (!TextPending && AllAscii(p, n))) return PrintBytes(p, n);
    if (!Utf8) {
        for (std::size_t done = 0; done < n; done += DecodeBlock)
            PrintDecoded(p + done, std::min(DecodeBlock, n - done));
        return;
    }
    for (std::size_t done = 0; done < n;) {
        if (!TextPending) done += PlaceUtf8(p + done, n - done);
        if (done == n) break;
        // What the direct path leaves: a whole well-formed character (a mark, a joining
        // one, one at the margin) straight to PrintCode, as the decoder would hand it on;
        // an invalid or cut one to the decoder, byte by byte while it holds an unfinished one.
        if (!TextPending) {
            const utf8::TLead& lead = utf8::Leads[p[done]];
            if (const std::uint32_t word = Utf8Word(p, done, n); utf8::WellFormed(lead, word)) {
                PrintCode(utf8::Value(lead, word));
                done += lead.Length;
                continue;
            }
        }
        const std::size_t length =
            TextPending ? 1 : std::max<std::size_t>(utf8::Leads[p[done]].Length, 1);
        const std::size_t unit = std::min(length, n - done);
        PrintDecoded(p + done, unit);
        done += unit;
    }
}

// UTF-8 straight into cells, without the decoder: ASCII and the well-formed sequences
// (the decoder's own rules, utf8::Leads), while they fit on the cursor's row with width 1
// or 2. Returns the bytes used; the rest (a wrap, marks, characters that may join the one
// before, invalid input, a sequence cut by the end of the run) is the decoder's.
std::size_t TVT100Dispatch::PlaceUtf8(const unsigned char* p, std::size_t n) {
    TScreenBuffer& b = Screen;
    if (b.CursorX >= b.Columns || MayJoin) return 0;
    TRowFill row(b, AmbiguousWide);
    std::size_t i = 0;
    while (i < n) {
        const unsigned char first = p[i];
        if (first - 0x20u < 0x5Fu) { // the letters between the others, most of the text
            if (!row.PutAscii(first)) break;
            ++i;
            continue;
        }
        const std::uint32_t word = Utf8Word(p, i, n);
        const utf8::TLead& lead = utf8::Leads[first];
        if (!utf8::WellFormed(lead, word)) break;
        const char32_t c = utf8::Value(lead, word);
        if (!row.Put(c)) {
            if (!JoinInRow(row, c)) break;
            i += lead.Length;
            if (MayJoin) break; // a joiner: what follows may join the cluster
            continue;
        }
        i += lead.Length;
    }
    if (!row.Finish(b)) return 0;
    Erase.Written(b.CursorY);
    Note({reinterpret_cast<const char*>(p), i});
    return i;
}

// A code point of no cells joined to the character the row fill placed last, as Join
// would join it: the run goes on without leaving the direct path. Not where Join does
// more: a mark at a cluster just padded out (CellBeforeCursor's case), U+FE0F that widens
// a cluster while the host counts clusters, and without a pool.
bool TVT100Dispatch::JoinInRow(TRowFill& row, char32_t c) {
    if (c < 0xA0 || !Clusters || !row.TakesNoCells(c)) return false;
    TScreenCell* base = row.Last();
    if (!base || (c == 0xFE0F && Mode.GraphemeClusters())) return false;
    if (Padded.Code != 0 && Padded.Row == Screen.CursorY && Padded.End == row.End()) return false;
    const TCellChar was = base->Ch; // a code point or a cluster the row fill made
    base->Ch = Clusters->Extend(was, c);
    if (Padded.Code == was && Padded.Head == row.Head(base)) Padded.Code = base->Ch;
    MayJoin = c == ZeroWidthJoiner;
    return true;
}

// While character sets, insert mode or autowrap off are in force, ASCII goes through them
// byte by byte; other characters are decoded a byte at a time and placed as usual, so that
// where a chunk ends changes nothing.
void TVT100Dispatch::PrintSpecial(const unsigned char* p, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
        // ASCII ends a UTF-8 character; in the legacy multi-byte encodings it may be the
        // trail byte of one.
        if (Text && TextPending && !Utf8) {
            PrintDecoded(p + done, 1);
            ++done;
            continue;
        }
        if (Text && TextPending && p[done] < 0x80) FinishText();
        std::size_t ascii = 0;
        while (done + ascii < n && (p[done + ascii] < 0x80 || !Text))
            ++ascii;
        if (ascii != 0) {
            PrintSlow({reinterpret_cast<const char*>(p + done), ascii});
            done += ascii;
            continue;
        }
        PrintDecoded(p + done, 1);
        ++done;
    }
}

void TVT100Dispatch::FinishText() {
    TextPending = false;
    if (!Text) return;
    char32_t rest[ITextDecoder::MaxOutput(0)];
    const std::size_t count = Text->Flush(rest);
    for (std::size_t i = 0; i < count; ++i)
        PrintCode(rest[i]);
}

// With side margins the next row starts at the left one; such a row is not one line of
// text with the next, so it is not marked as wrapped.
void TVT100Dispatch::WrapLine() {
    if (!Mode.Margins(Screen.Columns))
        Screen.Lines.AsIs(static_cast<std::size_t>(Screen.CursorY))->Wrapped = true;
    LineFeed();
    Screen.CursorX = Mode.LeftMargin(Screen.Columns);
    PromptMarked = false;
    Note("\r\n");
}

// Every byte one cell of its value.
void TVT100Dispatch::PrintBytes(const unsigned char* p, std::size_t n) {
    TScreenBuffer& b = Screen;
    const TScreenCell pen{0, b.PenStyle()};
    std::size_t done = 0;
    while (done < n) {
        ResolvePendingWrap();
        TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
        TScreenCell* cell = &line.Cells[0] + b.CursorX;
        const std::size_t start = done;
        const std::size_t end =
            start +
            std::min<std::size_t>(static_cast<std::size_t>(b.Columns - b.CursorX), n - done);
        ClearWideHalves(line, b.CursorX, b.CursorX + static_cast<int>(end - start));
        PutBytes(cell, p + start, end - start, pen);
        done = end;
        b.CursorX += static_cast<std::int32_t>(done - start);
        Note({reinterpret_cast<const char*>(p) + start, done - start});
        Erase.Written(b.CursorY);
    }
}

void TVT100Dispatch::PrintDecoded(const unsigned char* p, std::size_t n) {
    char32_t codes[ITextDecoder::MaxOutput(DecodeBlock)];
    const std::size_t count = Text->Decode({reinterpret_cast<const char*>(p), n}, codes);
    TextPending = Text->Pending();
    for (std::size_t i = 0; i < count;) {
        i += PlaceCodes(codes + i, count - i);
        if (i < count) PrintCode(codes[i++]);
    }
}

// Places code points of width 1 and 2 that fit on the cursor's row, one or two stores
// each, and returns how many; stops at anything else (a wrap, a mark, a joining
// character, a C1 code) for PrintCode to place.
std::size_t TVT100Dispatch::PlaceCodes(const char32_t* codes, std::size_t count) {
    TScreenBuffer& b = Screen;
    // Insert mode and autowrap off are PutCell's.
    if (b.CursorX >= b.Columns || MayJoin || !Mode.PlainPrint() || WrapX >= 0) return 0;
    TRowFill row(b, AmbiguousWide);
    std::size_t i = 0;
    for (; i < count; ++i) {
        const char32_t c = codes[i];
        if (c > 0x10FFFF || !row.Put(c)) break;
    }
    if (!row.Finish(b)) return 0;
    Erase.Written(b.CursorY);
    if (Transcript) NoteCodes(codes, i);
    return i;
}

void TVT100Dispatch::NoteCodes(const char32_t* codes, std::size_t count) {
    const bool bytes = Text->C1Controls(); // a single-byte encoding: the byte itself
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes && codes[i] <= 0xFF)
            Transcript->push_back(static_cast<char>(codes[i]));
        else
            utf8::Append(*Transcript, codes[i]);
    }
}

void TVT100Dispatch::PrintCode(char32_t c) {
    if (c < 0xA0) {
        // Below 0x20 and DEL: the controls this dialect prints. U+0080..U+009F: a cell in a
        // single-byte encoding (this dialect runs no 8-bit controls); from UTF-8, dropped.
        if (c >= 0x80 && !Text->C1Controls()) return;
        return PutCell(c, 1, c);
    }
    const int width = CharWidth(c, AmbiguousWide);
    if (width == 0) return Join(c, 0);
    const bool afterJoiner = MayJoin;
    MayJoin = false;
    if (Clusters && (afterJoiner || JoinsWithWidth(c))) {
        if (const TScreenCell* base = CellBeforeCursor(); base && JoinsCluster(base->Ch, c)) {
            // One unit when the host counts clusters; else the cells the code point takes
            // as its own, while they fit on the row.
            if (Mode.GraphemeClusters()) return Join(c, 0);
            if (Screen.CursorX + width <= RoomEnd()) return Join(c, width);
        }
    }
    PutCell(c, width, c);
    MayJoin = IsRegionalIndicator(c);
}

// Whether c, which takes cells of its own, joins the cluster in the cell was: the second
// half of a flag, a pictograph after a joiner, a skin tone; a spacing mark only while the
// host counts clusters.
bool TVT100Dispatch::JoinsCluster(TCellChar was, char32_t c) const {
    if (was == 0 || was == WideTailChar) return false;
    if (IsRegionalIndicator(c)) return IsRegionalIndicator(was);
    if (IsClusterCode(was) && Clusters->Lookup(was).ends_with(ZeroWidthJoiner))
        return IsPictographic(c);
    if (!ExtendsCluster(c)) return false;
    return IsEmojiModifier(c) || Mode.GraphemeClusters();
}

// The cell a mark joins: the head of the cluster just padded out, while the cursor is
// where that left it; else the one left of the cursor (the last one while a wrap is
// pending), the head of a wide character; none at the start of a row.
TScreenCell* TVT100Dispatch::CellBeforeCursor() {
    TScreenBuffer& b = Screen;
    auto& cells = b.Lines[static_cast<std::size_t>(b.CursorY)]->Cells;
    if (Padded.Code != 0 && Padded.Row == b.CursorY && Padded.End == b.CursorX &&
        cells[static_cast<std::size_t>(Padded.Head)].Ch == Padded.Code)
        return &cells[static_cast<std::size_t>(Padded.Head)];
    int x = (MarginWrapPending() ? b.CursorX + 1 : std::min(b.CursorX, b.Columns)) - 1;
    if (x < 0) return nullptr;
    if (cells[static_cast<std::size_t>(x)].Ch == WideTailChar && x > 0) --x;
    return &cells[static_cast<std::size_t>(x)];
}

// advance: the cells the joining code point takes of its own, left blank after the
// cluster (a narrow one first becomes wide), or 0.
void TVT100Dispatch::Join(char32_t c, int advance) {
    if (Transcript) NoteCodes(&c, 1);
    if (!Clusters) return;
    MayJoin = c == ZeroWidthJoiner;
    TScreenCell* base = CellBeforeCursor();
    // Nothing to join: the mark sits on a blank cell of its own.
    if (!base) return PutCell(Clusters->Extend(U' ', c), 1, 0);
    const TCellChar was = base->Ch;
    base->Ch = Clusters->Extend(was == 0 || was == WideTailChar ? U' ' : was, c);
    TScreenBuffer& b = Screen;
    TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
    const int head = static_cast<int>(base - line.Cells.data());
    if (Padded.Code == was && Padded.Head == head) Padded.Code = base->Ch;
    const bool wide =
        head + 1 < b.Columns && line.Cells[static_cast<std::size_t>(head) + 1].Ch == WideTailChar;
    // A flag, or an emoji asked for with U+FE0F, is two cells as one unit too.
    if (Mode.GraphemeClusters() && !wide && head + 1 == b.CursorX && b.CursorX < RoomEnd() &&
        (IsRegionalIndicator(c) || c == 0xFE0F))
        advance = 1;
    if (advance > 0) {
        if (Mode.InsertMode()) Edit.InsertBlanks(advance);
        ClearWideHalves(line, b.CursorX, b.CursorX + advance);
        TScreenCell* cell = &line.Cells[static_cast<std::size_t>(b.CursorX)];
        for (int i = 0; i < advance; ++i)
            cell[i] = TScreenCell{0, base->Style};
        if (!wide && head + 1 == b.CursorX) cell[0].Ch = WideTailChar;
        if (Mode.Margins(b.Columns)) // a wrap pending at the margin, as printing leaves it
            Advance(advance, RightEdge());
        else
            b.CursorX += advance;
        Padded = {base->Ch, b.CursorY, head, b.CursorX};
    }
    Erase.Written(b.CursorY);
}

void TVT100Dispatch::PutCell(TCellChar c, int width, char32_t noted) {
    TScreenBuffer& b = Screen;
    Padded.Code = 0;
    ResolvePendingWrap();
    const TScreenCell pen{c, b.PenStyle()};
    if (width == 2 && b.Columns < 2) width = 1; // nowhere to put the tail
    int edge = RightEdge();
    if (width == 2 && b.CursorX == edge && !Mode.AutoWrap()) --b.CursorX;
    if (width == 2 && b.CursorX == edge) {
        // No room for both halves: the last cell stays blank and the character wraps.
        TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
        ClearWideHalves(line, b.CursorX, b.CursorX + 1);
        line.Cells[static_cast<std::size_t>(b.CursorX)] = TScreenCell{0, pen.Style};
        WrapLine();
        edge = RightEdge();
    }
    if (Transcript && noted != 0) NoteCodes(&noted, 1);
    if (Mode.InsertMode()) Edit.InsertBlanks(width);
    TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
    ClearWideHalves(line, b.CursorX, b.CursorX + width);
    TScreenCell* cell = &line.Cells[static_cast<std::size_t>(b.CursorX)];
    cell[0] = pen;
    if (width == 2) {
        cell[1] = pen;
        cell[1].Ch = WideTailChar;
    }
    Advance(width, edge);
    Erase.Written(b.CursorY);
}

void TVT100Dispatch::Advance(int width, int edge) {
    TScreenBuffer& b = Screen;
    if (b.CursorX + width <= edge) {
        b.CursorX += width;
    } else if (!Mode.AutoWrap()) {
        b.CursorX = edge;
    } else if (edge == b.Columns - 1) {
        b.CursorX = b.Columns;
    } else {
        b.CursorX = WrapX = edge;
        WrapY = b.CursorY;
    }
}

// Without autowrap (turned off since) the next character writes over the margin's cell.
void TVT100Dispatch::ResolveMarginWrap() {
    const bool pending = MarginWrapPending();
    WrapX = -1;
    if (pending && Mode.AutoWrap()) WrapLine();
}

// REP: the character left of the cursor (the last printed one) again, n times; a screen
// full at most.
void TVT100Dispatch::RepeatLast(int n) {
    TScreenBuffer& b = Screen;
    if (b.CursorX == 0) return;
    const TScreenCell last =
        b.Lines[static_cast<std::size_t>(b.CursorY)]
            ->Cells[static_cast<std::size_t>(std::min(b.CursorX, b.Columns) - 1)];
    if (last.Ch == 0 || last.Ch > 0xFF) return;
    n = std::min(n, b.Columns * b.Rows);
    const TStyle pen = b.Pen;
    b.Pen.Attr = b.StyleOf(last).Attr; // a drawing character repeats as one
    b.PenChanged();
    const TCharsets saved = Mode.Charsets();
    Mode.RestoreCharsets({});
    Print(std::string(static_cast<std::size_t>(n), static_cast<char>(last.Ch)));
    Mode.RestoreCharsets(saved);
    b.Pen = pen;
    b.PenChanged();
}

} // namespace korvane
