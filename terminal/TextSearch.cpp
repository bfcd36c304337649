/*
 * Finds a query in terminal rows by two routes. TSearchPattern compiles the query with PCRE2 and
 * derives hints from it: one or two characters every match must begin with, and an ASCII prefix.
 * TLineMatcher is fed rows in order and joins soft-wrapped rows into lines, flushing each line, or
 * each piece of an overlong one, once its end or the row limit is reached. A flush first scans the
 * cells for the prefix (MatchCells), which is enough when the query is exactly that prefix.
 * Otherwise it builds the line's UTF-8 text with a byte-to-cell map (BuildText) and runs the regex
 * on it (MatchText), at once or later through a TLineBatch that TTextMatcher matches. Reported,
 * kept across flushes, stops a piece that is read again from reporting a match twice; End must
 * follow the last Row.
 */
#include "terminal/TextSearch.h"

#include "terminal/GraphemePool.h"
#include "terminal/Simd.h"
#include "terminal/Utf8Lead.h"

// Must be defined before pcre2.h is included: 8 selects the UTF-8 code unit width for every
// pcre2_* name used below.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <algorithm>
#include <cctype>
#include <limits>
#include <pcre2.h>
#include <unicode/uchar.h>

namespace korvane {

namespace {

// Bounds a pattern that backtracks without end (such as (a+)+b on a row of a's): its
// search of that stretch of text gives up instead of stalling the program.
constexpr std::uint32_t MatchLimit = 200000;

// Surrogates and values past U+10FFFF (from a cluster's codes) become U+FFFD.
void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    utf8::Append(out, c);
}

// The code point at byte at of well-formed UTF-8, and its length.
char32_t DecodeAt(std::string_view s, std::size_t at, std::size_t& length) {
    const auto b = static_cast<unsigned char>(s[at]);
    // The length comes from the lead byte alone; `at` must be a character's first byte, never a
    // continuation byte.
    length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of s is read only as far as s goes.
    length = std::min(length, s.size() - at);
    if (length == 1) return b;
    // 0x7F >> length keeps the lead byte's payload bits (0x1F, 0x0F, 0x07 for 2, 3, 4 bytes); "é"
    // = C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
    char32_t c = b & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        c = c << 6 | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    return c;
}

// Steps back over continuation bytes (10xxxxxx) to the first byte of the character before at; at
// must be above 0. For "aé" and at 3, byte 2 is A9 and byte 1 is C3, so it returns 1.
std::size_t CharStartBefore(std::string_view s, std::size_t at) {
    do
        --at;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80);
    return at;
}

// Letters, digits, marks and the underscore, as \w of Unicode.
bool IsWordChar(char32_t c) {
    return c == '_' || u_isalnum(static_cast<UChar32>(c)) ||
           (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

// The match [start, end) is a whole word when neither the character before start nor the one at
// end is a word character; either edge of s counts as a non-word side.
bool WholeWordAt(std::string_view s, std::size_t start, std::size_t end) {
    std::size_t length = 0;
    if (start > 0 && IsWordChar(DecodeAt(s, CharStartBefore(s, start), length))) return false;
    return end >= s.size() || !IsWordChar(DecodeAt(s, end, length));
}

// The two characters a match may begin with when it must begin with c; 0 when any may.
std::pair<char32_t, char32_t> FirstChars(char32_t c, bool caseless) {
    if (!caseless) return {c, c};
    // k and s are also the Kelvin sign and the long s.
    if (c < 0x80 && std::isalpha(static_cast<int>(c)) && c != 'k' && c != 'K' && c != 's' &&
        c != 'S')
        return {static_cast<char32_t>(std::tolower(static_cast<int>(c))),
                static_cast<char32_t>(std::toupper(static_cast<int>(c)))};
    // ASCII characters that reach here, and characters that no case mapping or folding changes,
    // give the pair {c, c}; any other gives {0, 0}, which turns the hint off.
    const auto u = static_cast<UChar32>(c);
    if (c < 0x80 || (u_tolower(u) == u && u_toupper(u) == u && u_foldCase(u, 0) == u))
        return {c, c};
    return {0, 0};
}

// The ASCII text every match begins with: a literal's ASCII beginning, or a regular
// expression's plain characters up to its first operator (a quantifier after the last one
// makes it optional). An alternation anywhere may begin otherwise: none.
std::string AsciiPrefix(const TSearchQuery& query) {
    const std::string& t = query.Text;
    std::string prefix;
    // A literal's prefix is its bytes up to the first non-ASCII one: "naïve" gives "na".
    if (!query.Regex) {
        for (const char c : t) {
            if (static_cast<unsigned char>(c) >= 0x80) break;
            prefix += c;
        }
        return prefix;
    }
    // A '|' anywhere, even escaped or inside a class, gives no prefix.
    if (t.find('|') != std::string::npos) return {};
    // Characters that stand for themselves in a regular expression outside a class.
    static const std::string plain = " :-_/,=@%\"'<>&!#~`;";
    // Characters whose backslash form stands for the character itself, so "\." adds ".".
    static const std::string escaped = ".^$*+?()[]{}|\\/-";
    std::size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (std::isalnum(static_cast<unsigned char>(c)) || plain.find(c) != std::string::npos) {
            prefix += c;
            ++i;
        } else if (c == '\\' && i + 1 < t.size() && escaped.find(t[i + 1]) != std::string::npos) {
            prefix += t[i + 1];
            i += 2;
        } else {
            break;
        }
    }
    // The character before an optional quantifier need not appear: "ab?c" stops at '?' with "ab"
    // and keeps "a"; "a*" keeps "".
    if (i < t.size() && !prefix.empty() && (t[i] == '?' || t[i] == '*' || t[i] == '{'))
        prefix.pop_back();
    return prefix;
}

} // namespace

// Owns the compiled pattern, the match context carrying MatchLimit and the reusable match data;
// they are freed with the pattern.
struct TSearchPattern::TCode {
    pcre2_code* Code = nullptr;
    pcre2_match_context* Context = nullptr;
    // Matching writes into it, and a pattern is used by one thread at a time.
    pcre2_match_data* Data = nullptr;
    ~TCode() {
        pcre2_match_data_free(Data);
        pcre2_match_context_free(Context);
        pcre2_code_free(Code);
    }
};

TSearchPattern::TSearchPattern(const TSearchQuery& query) : Wanted(query) {
    if (query.Text.empty()) throw TSearchError("Nothing to find.");
    if (query.Text.find('\0') != std::string::npos)
        throw TSearchError("The text to find holds a NUL character.");
    // PCRE2_UTF reads pattern and subject as UTF-8; PCRE2_MATCH_INVALID_UTF lets a subject with
    // malformed sequences be matched rather than rejected.
    std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (!query.MatchCase) options |= PCRE2_CASELESS;
    // A literal text takes no Unicode property option; case folding of UTF-8 needs none.
    options |= query.Regex ? PCRE2_UCP : PCRE2_LITERAL;
    int error = 0;
    PCRE2_SIZE offset = 0;
    Code = std::make_unique<TCode>();
    Code->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(query.Text.data()), query.Text.size(),
                               options, &error, &offset, nullptr);
    if (!Code->Code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        std::string text = reinterpret_cast<const char*>(message);
        // PCRE2's messages begin in lower case; the first letter is raised for the user.
        if (!text.empty()) text[0] = static_cast<char>(std::toupper(text[0]));
        // The error offset is zero-based, so one is added for the user.
        throw TSearchError("Invalid regular expression: " + text + " (at character " +
                           std::to_string(offset + 1) + ").");
    }
    pcre2_jit_compile(Code->Code, PCRE2_JIT_COMPLETE); // without JIT it still matches
    Code->Context = pcre2_match_context_create(nullptr);
    // Applied to every pcre2_match call made with this context, so each search in Matches is
    // bounded on its own.
    pcre2_set_match_limit(Code->Context, MatchLimit);
    // Sized from the pattern's capture groups; Matches reads the whole match from its first pair
    // of offsets.
    Code->Data = pcre2_match_data_create_from_pattern(Code->Code, nullptr);

    const bool caseless = !query.MatchCase;
    Begins = AsciiPrefix(query);
    // The Kelvin sign and the long s fold to k and s: a prefix cannot be sought by its first
    // character then.
    if (caseless && !Begins.empty() &&
        std::string_view("kKsS").find(Begins[0]) != std::string::npos)
        Begins.clear();
    // A literal must begin with its first character, in either case when caseless.
    if (!query.Regex) {
        std::size_t length = 0;
        std::tie(First, First2) = FirstChars(DecodeAt(query.Text, 0, length), caseless);
        return;
    }
    // Type 1 means every match begins with one fixed code unit; other types leave First and First2
    // at 0, which turns the row hint off.
    std::uint32_t type = 0, unit = 0;
    pcre2_pattern_info(Code->Code, PCRE2_INFO_FIRSTCODETYPE, &type);
    pcre2_pattern_info(Code->Code, PCRE2_INFO_FIRSTCODEUNIT, &unit);
    // An ASCII first byte is the first character; (?i) inside may fold its case.
    if (type == 1 && unit < 0x80) std::tie(First, First2) = FirstChars(unit, true);
}

TSearchPattern::~TSearchPattern() = default;

void TSearchPattern::Matches(std::string_view text, std::size_t from, bool overlapping,
                             const std::function<bool(std::size_t, std::size_t)>& found) const {
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    // from may equal the text's size, so an empty match at the end is still tried and then
    // skipped.
    while (from <= text.size()) {
        const int rc = pcre2_match(Code->Code, subject, text.size(), from, PCRE2_NO_UTF_CHECK,
                                   Code->Data, Code->Context);
        if (rc < 0) return; // no match, or the match limit
        const PCRE2_SIZE* range = pcre2_get_ovector_pointer(Code->Data);
        const std::size_t start = range[0], end = range[1];
        std::size_t length = 1;
        // The length of the character at start, so that a retry moves by a whole UTF-8 character
        // and never lands inside one; at the end of text it stays 1, which ends the loop.
        if (start < text.size()) DecodeAt(text, start, length);
        // Empty matches and non-word matches are passed over by searching again one character on:
        // "a*" in "bab" is empty at 0, reports [1, 2), is empty at 2 and 3, then from reaches 4
        // and the loop ends.
        if (end <= start || (Wanted.WholeWord && !WholeWordAt(text, start, end))) {
            from = start + length;
            continue;
        }
        if (!found(start, end)) return;
        // With overlapping, "aa" in "aaa" gives [0, 2) and [1, 3); without it, only [0, 2).
        from = overlapping ? start + length : end;
    }
}

// An empty row, or one whose last cell was never written (Ch 0), ends its line.
bool GoesOn(const TScreenLine& line) {
    return !line.Cells.empty() && line.Cells.back().Ch != 0;
}

bool TLineMatcher::MayMatch(const TSearchPattern& pattern, const TScreenLine& line) {
    const char32_t c = pattern.FirstChar(), c2 = pattern.FirstChar2();
    // No first-character hint: every row may hold a match start.
    if (c == 0) return true;
    const TScreenCell* cells = line.Cells.data();
    const std::size_t width = line.Cells.size();
    std::size_t col = 0;
    // A cluster may begin with c: every cluster cell is a candidate. Cluster codes lie
    // above U+10FFFF and below 2^31; the tail code is -1 as a signed number.
#if KORVANE_SIMD
    const __m128i want = _mm_set1_epi32(static_cast<int>(c));
    const __m128i want2 = _mm_set1_epi32(static_cast<int>(c2));
    const __m128i lastCode = _mm_set1_epi32(0x10FFFF);
    for (; col + 4 <= width; col += 4) {
        // Each load covers two cells of 8 bytes whose first 4 hold Ch; lanes 0 and 2 of both loads
        // give the Ch of 4 cells.
        const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(cells + col));
        const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(cells + col + 2));
        const __m128i chars = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(chars, want), _mm_cmpeq_epi32(chars, want2)),
                         _mm_cmpgt_epi32(chars, lastCode));
        // Any set byte means one of the 4 cells is a candidate.
        if (_mm_movemask_epi8(hit) != 0) return true;
    }
#endif
    // The cells left after the groups of 4, or all of them without SIMD.
    for (; col < width; ++col) {
        const TCellChar ch = cells[col].Ch;
        if (ch == c || ch == c2 || (IsClusterCode(ch) && ch != WideTailChar)) return true;
    }
    return false;
}

bool TLineMatcher::Row(const TScreenLine& line, std::int64_t row, const TSink& sink) {
    // No rows are held, so this row begins a new line.
    if (Held == 0) {
        PendingFrom = row;
        PendingMay = false;
    }
    // The line ends here: the held rows and this one are matched without copying this row, every
    // match is reported, and Held returns to 0.
    if (!GoesOn(line)) return Flush(&line, std::numeric_limits<std::int64_t>::max(), sink);
    // Pending only grows, so the copied rows reuse the cell vectors' capacity.
    if (Held == Pending.size()) Pending.emplace_back(0);
    Pending[Held].Cells.assign(line.Cells.begin(), line.Cells.end());
    ++Held;
    PendingMay = PendingMay || MayMatch(*Pattern, line);
    // Fewer than MaxJoinedRows rows are held: the line waits for more.
    if (Held < static_cast<std::size_t>(MaxJoinedRows)) return true;
    // Matches that begin in the rows carried on are reported with the next piece, which
    // sees how they end.
    const std::int64_t carried = row + 1 - CarriedRows;
    const bool goOn = Flush(nullptr, carried, sink);
    std::rotate(Pending.begin(), Pending.begin() + (MaxJoinedRows - CarriedRows),
                Pending.begin() + MaxJoinedRows);
    Held = CarriedRows;
    PendingFrom = carried;
    // The hint must now cover only the carried rows.
    PendingMay = std::any_of(Pending.begin(), Pending.begin() + CarriedRows,
                             [&](const TScreenLine& l) { return MayMatch(*Pattern, l); });
    return goOn;
}

bool TLineMatcher::End(const TSink& sink) {
    return Flush(nullptr, std::numeric_limits<std::int64_t>::max(), sink);
}

bool TLineMatcher::Flush(const TScreenLine* last, std::int64_t before, const TSink& sink) {
    // before is the maximum only when the line ends, and only then are its held rows released.
    const bool whole = before == std::numeric_limits<std::int64_t>::max();
    const bool may = PendingMay || (last && MayMatch(*Pattern, *last));
    // No row can hold a match start, or there are no rows: nothing is matched, and a piece that is
    // not the last keeps its rows for Row to rotate.
    if (!may || (Held == 0 && !last)) {
        if (whole) Held = 0;
        return true;
    }
    // FlushRows is reused, so only pointers are gathered; last is not copied.
    std::vector<const TScreenLine*>& rows = FlushRows;
    rows.clear();
    for (std::size_t i = 0; i < Held; ++i)
        rows.push_back(&Pending[i]);
    if (last) rows.push_back(last);
    bool goOn = true;
    // A match starting at row before or later stops this piece: the next piece reports it with its
    // true end. One starting at or before the last reported match's start (overlapping) or last
    // cell (otherwise) was seen in an earlier read of the same rows and is passed over.
    const TSink report = [&](const TTextMatch& m) {
        if (m.First.Row >= before) return false;
        if (Reported && (Overlapping ? m.First <= Reported->First : m.First <= Reported->Last))
            return true;
        Reported = m;
        goOn = sink(m);
        return goOn;
    };
    // Deferred: cell matches go into batch.Found unfiltered, as TTextMatcher filters them later,
    // and lines needing the regex are stored as text.
    if (Deferred) {
        TLineBatch& batch = *Deferred;
        const auto foundFrom = static_cast<std::uint32_t>(batch.Found.size());
        const TCells cells = MatchCells(rows, PendingFrom, [&](const TTextMatch& m) {
            if (m.First.Row >= before) return false;
            batch.Found.push_back(m);
            return true;
        });
        // Unknown means no prefix or a cluster in the rows; Some with a longer pattern means the
        // prefix only hints at a match. Either way the regex must read the text.
        if (cells == TCells::Unknown || (cells == TCells::Some && !Pattern->WholePrefix())) {
            // The cell matches added by this flush are dropped, since the text's matches replace
            // them.
            batch.Found.resize(foundFrom);
            BuildText(Clusters, rows, PendingFrom, before, batch);
        } else if (batch.Found.size() > foundFrom) {
            batch.Lines.push_back(
                {PendingFrom, before, static_cast<std::uint32_t>(batch.Text.size()),
                 static_cast<std::uint32_t>(batch.Chars.size()),
                 static_cast<std::uint32_t>(batch.Breaks.size()), foundFrom, false});
        }
        // The sink is not called on this path, so it never asks to stop.
        if (whole) Held = 0;
        return true;
    }
    const TCells cells = MatchCells(rows, PendingFrom, report);
    if (cells == TCells::Unknown || (cells == TCells::Some && !Pattern->WholePrefix()))
        MatchLine(*Pattern, Clusters, rows, PendingFrom, Overlapping, report, FlushText);
    if (whole) Held = 0;
    return goOn;
}

namespace {

// want is a byte of the ASCII prefix.
bool SameChar(TCellChar cell, char want, bool caseless) {
    if (cell == static_cast<unsigned char>(want)) return true;
    if (!caseless) return false;
    // Setting bit 0x20 lowers an ASCII letter: 'K' and 'k' both give 'k'.
    const auto folded = static_cast<unsigned char>(want) | 0x20u;
    if (cell < 0x80) return std::isalpha(static_cast<int>(cell)) && (cell | 0x20) == folded;
    // Only the Kelvin sign (U+212A) and the long s (U+017F) fold to an ASCII letter, to k and s.
    return (cell == 0x212A && folded == 'k') || (cell == 0x17F && folded == 's'); // as PCRE2
}

// The first column from col on whose cell is a or b or a cluster; the width when none is.
std::size_t NextCandidate(const TScreenLine& line, std::size_t col, char32_t a, char32_t b) {
    const TScreenCell* cells = line.Cells.data();
    const std::size_t width = line.Cells.size();
#if KORVANE_SIMD
    const __m128i wantA = _mm_set1_epi32(static_cast<int>(a));
    const __m128i wantB = _mm_set1_epi32(static_cast<int>(b));
    const __m128i lastCode = _mm_set1_epi32(0x10FFFF);
    for (; col + 4 <= width; col += 4) {
        const __m128 lo = _mm_loadu_ps(reinterpret_cast<const float*>(cells + col));
        const __m128 hi = _mm_loadu_ps(reinterpret_cast<const float*>(cells + col + 2));
        const __m128i chars = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(chars, wantA), _mm_cmpeq_epi32(chars, wantB)),
                         _mm_cmpgt_epi32(chars, lastCode));
        // One bit for each 32-bit lane; the lowest set bit is the first candidate column: m =
        // 0b0100 gives col + 2.
        if (const int m = _mm_movemask_ps(_mm_castsi128_ps(hit)))
            return col + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(m)));
    }
#endif
    for (; col < width; ++col) {
        const TCellChar ch = cells[col].Ch;
        if (ch == a || ch == b || (IsClusterCode(ch) && ch != WideTailChar)) return col;
    }
    return width;
}

// Never-written and wide-tail cells are not word characters.
bool IsWordCell(TCellChar ch) {
    // A cluster is a letter with its marks, or an emoji: counted as a word character.
    return ch != 0 && ch != WideTailChar && (IsClusterCode(ch) || IsWordChar(ch));
}

} // namespace

TLineMatcher::TCells TLineMatcher::MatchCells(const std::vector<const TScreenLine*>& rows,
                                              std::int64_t first, const TSink& sink) const {
    const std::string& prefix = Pattern->Prefix();
    // Without a prefix no cell scan is possible; the text must be matched.
    if (prefix.empty()) return TCells::Unknown;
    const bool caseless = Pattern->PrefixCaseless();
    const bool exact = Pattern->WholePrefix();
    const bool wholeWord = Pattern->Query().WholeWord;
    const auto lead = static_cast<unsigned char>(prefix[0]);
    // When caseless, Begins never starts with k or s, so the lead's two ASCII cases are every cell
    // SameChar accepts for it.
    const char32_t lead2 =
        caseless && std::isalpha(lead) ? static_cast<char32_t>(lead ^ 0x20u) : char32_t(lead);
    const std::size_t rowCount = rows.size();
    // The cell after (r, c), tails passed over; r == rowCount past the end.
    const auto next = [&](std::size_t& r, std::size_t& c) {
        for (++c;; c = 0, ++r) {
            if (r == rowCount) return;
            for (; c < rows[r]->Cells.size(); ++c)
                if (rows[r]->Cells[c].Ch != WideTailChar) return;
        }
    };
    bool any = false;
    // c starts at the largest size_t, so ++c wraps to 0 and the first call lands on the first
    // character cell.
    std::size_t r = 0, c = static_cast<std::size_t>(-1);
    next(r, c);
    // prevR == rowCount means the line's start, which counts as a non-word side.
    std::size_t prevR = rowCount, prevC = 0; // the character cell before (r, c), if any
    while (r < rowCount) {
        // Most cells are passed over here, four at a time.
        const std::size_t at = NextCandidate(*rows[r], c, lead, lead2);
        if (at != c) {
            // No candidate in the rest of the row: the row's last character cell (the wide head
            // when the last cell is a tail) becomes the previous one, and the scan moves to the
            // next row.
            if (at >= rows[r]->Cells.size()) {
                prevR = r;
                prevC = rows[r]->Cells.size() - 1;
                if (rows[r]->Cells[prevC].Ch == WideTailChar) --prevC;
                c = rows[r]->Cells.size() - 1;
                next(r, c);
                continue;
            }
            c = at;
            prevR = r;
            // at is above c here, so at - 1 is in the row.
            prevC = c - 1;
            if (rows[r]->Cells[prevC].Ch == WideTailChar) --prevC;
        }
        const TCellChar ch = rows[r]->Cells[c].Ch;
        // A cluster's code points cannot be compared cell by cell, so the whole line is matched as
        // text.
        if (IsClusterCode(ch) && ch != WideTailChar) return TCells::Unknown; // the text's way
        if (SameChar(ch, prefix[0], caseless)) {
            // er, ec walk the prefix's cells; lr, lc keep its last matched cell.
            std::size_t er = r, ec = c, lr = r, lc = c;
            std::size_t i = 1;
            for (; i < prefix.size(); ++i) {
                next(er, ec);
                if (er == rowCount || !SameChar(rows[er]->Cells[ec].Ch, prefix[i], caseless)) break;
                lr = er;
                lc = ec;
            }
            if (i == prefix.size()) {
                // The pattern goes on past the prefix: a match may exist, and only the text can
                // tell.
                if (!exact) return TCells::Some;
                bool word = true;
                // The cell before the match and the cell after its last one must both not be word
                // cells.
                if (wholeWord) {
                    std::size_t ar = lr, ac = lc;
                    next(ar, ac);
                    word = (prevR == rowCount || !IsWordCell(rows[prevR]->Cells[prevC].Ch)) &&
                           (ar == rowCount || !IsWordCell(rows[ar]->Cells[ac].Ch));
                }
                if (word) {
                    any = true;
                    // A sink that asks to stop ends the scan with Some.
                    if (!sink({{first + static_cast<std::int64_t>(r), static_cast<int>(c)},
                               {first + static_cast<std::int64_t>(lr), static_cast<int>(lc)}}))
                        return TCells::Some;
                    // Without overlapping the scan resumes after the match's last cell; with it,
                    // at the cell after its start.
                    if (!Overlapping) { // on after the match
                        prevR = lr;
                        prevC = lc;
                        r = lr;
                        c = lc;
                        next(r, c);
                        continue;
                    }
                }
            }
        }
        prevR = r;
        prevC = c;
        next(r, c);
    }
    // Some when a whole-prefix match was found, else None.
    return any ? TCells::Some : TCells::None;
}

void TLineMatcher::BuildText(const TGraphemePool* clusters,
                             const std::vector<const TScreenLine*>& rows, std::int64_t first,
                             std::int64_t before, TLineBatch& out) {
    std::string& text = out.Text;
    const std::size_t base = text.size();
    // The TLine records where its parts begin in the shared buffers; the next line's entry marks
    // where they end.
    out.Lines.push_back({first, before, static_cast<std::uint32_t>(base),
                         static_cast<std::uint32_t>(out.Chars.size()),
                         static_cast<std::uint32_t>(out.Breaks.size()),
                         static_cast<std::uint32_t>(out.Found.size()), true});
    for (std::uint32_t r = 0; r < rows.size(); ++r) {
        const std::vector<TScreenCell>& cells = rows[r]->Cells;
        for (std::size_t col = 0; col < cells.size(); ++col) {
            const TCellChar ch = cells[col].Ch;
            if (ch == WideTailChar) continue;
            // The byte offset from the line's start.
            const auto at = static_cast<std::uint32_t>(text.size() - base);
            // A run of never-written cells gives one break, none at the line's start: cells "ab",
            // two unwritten, "c" give text "abc" with one break at 2, matched as "ab" and "c".
            if (ch == 0) { // matches nothing: the text goes on in a new piece
                // Breaks.size() equal to the line's Breaks start means the line has no break yet.
                if (at > 0 &&
                    (out.Breaks.size() == out.Lines.back().Breaks || out.Breaks.back() != at))
                    out.Breaks.push_back(at);
                continue;
            }
            // One entry per character cell, in byte order, mapping its first byte to its row and
            // column.
            out.Chars.push_back({at, r, static_cast<int>(col)});
            if (ch < 0x80) {
                text += static_cast<char>(ch);
            } else if (IsClusterCode(ch)) {
                const std::u32string_view codes =
                    clusters ? clusters->Lookup(ch) : std::u32string_view{};
                // A cluster with no codes is written as U+FFFD so its cell still has text.
                if (codes.empty()) AppendUtf8(text, 0xFFFD);
                for (const char32_t c : codes)
                    AppendUtf8(text, c);
            } else {
                AppendUtf8(text, ch);
            }
        }
    }
}

bool TLineMatcher::MatchText(const TSearchPattern& pattern, const TLineBatch& batch,
                             std::size_t index, bool overlapping, const TSink& sink) {
    const TLineBatch::TLine& line = batch.Lines[index];
    const bool last = index + 1 == batch.Lines.size();
    const std::size_t textEnd = last ? batch.Text.size() : batch.Lines[index + 1].Text;
    const std::size_t charsEnd = last ? batch.Chars.size() : batch.Lines[index + 1].Chars;
    const std::size_t breaksEnd = last ? batch.Breaks.size() : batch.Lines[index + 1].Breaks;
    const auto chars = batch.Chars.begin() + line.Chars;
    const auto charsStop = batch.Chars.begin() + static_cast<std::ptrdiff_t>(charsEnd);
    const std::string_view text(batch.Text.data() + line.Text, textEnd - line.Text);
    // upper_bound finds the first character starting after byte; the one before it holds byte.
    // With characters at bytes 0, 1, 3 ("aéb"), byte 2 maps to "é".
    const auto cellOf = [&](std::size_t byte) {
        const auto at = std::upper_bound(chars, charsStop, byte,
                                         [](std::size_t b, const TLineBatch::TCharAt& c) {
                                             return b < c.Byte;
                                         }) -
                        1;
        return TTextPos{line.First + at->Row, at->Col};
    };
    bool goOn = true;
    std::size_t segment = 0;
    // Each piece between breaks is matched on its own, so no match crosses never-written cells; i
    // == breaksEnd is the last piece, up to the text's end.
    for (std::size_t i = line.Breaks; goOn && i <= breaksEnd; ++i) {
        const std::size_t end = i < breaksEnd ? batch.Breaks[i] : text.size();
        if (end > segment) {
            const std::string_view piece = text.substr(segment, end - segment);
            pattern.Matches(piece, 0, overlapping, [&](std::size_t start, std::size_t stop) {
                // stop is one past the match, so stop - 1 is its last byte, inside the last
                // character's cell.
                goOn = sink({cellOf(segment + start), cellOf(segment + stop - 1)});
                return goOn;
            });
        }
        segment = end;
    }
    return goOn;
}

void TLineMatcher::MatchLine(const TSearchPattern& pattern, const TGraphemePool* clusters,
                             const std::vector<const TScreenLine*>& rows, std::int64_t first,
                             bool overlapping, const TSink& sink, TLineBatch& batch) {
    batch.Clear();
    BuildText(clusters, rows, first, std::numeric_limits<std::int64_t>::max(), batch);
    MatchText(pattern, batch, 0, overlapping, sink);
}

void TTextMatcher::Match(const TLineBatch& batch, std::vector<TTextMatch>& out) {
    for (std::size_t i = 0; i < batch.Lines.size(); ++i) {
        const TLineBatch::TLine& line = batch.Lines[i];
        // Filters as Flush's report does; Reported lasts across calls, so pieces of one line
        // deferred in separate batches report nothing twice.
        const TLineMatcher::TSink keep = [&](const TTextMatch& m) {
            // Returning false ends only this line; the next one goes on.
            if (m.First.Row >= line.Before) return false;
            if (Reported && (Overlapping ? m.First <= Reported->First : m.First <= Reported->Last))
                return true;
            Reported = m;
            out.push_back(m);
            return true;
        };
        if (line.HasText) {
            TLineMatcher::MatchText(Pattern, batch, i, Overlapping, keep);
            continue;
        }
        // A line without text replays the matches its cells gave, up to where the next line's
        // begin.
        const std::size_t end =
            i + 1 == batch.Lines.size() ? batch.Found.size() : batch.Lines[i + 1].Found;
        for (std::size_t k = line.Found; k < end; ++k)
            if (!keep(batch.Found[k])) break;
    }
}

} // namespace korvane
