#include "terminal/TextSearch.h"

#include "terminal/GraphemePool.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <algorithm>
#include <limits>
#include <pcre2.h>
#include <unicode/uchar.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {

namespace {

// Bounds a pattern that backtracks without end (such as (a+)+b on a row of a's): its
// search of that stretch of text gives up instead of stalling the program.
constexpr std::uint32_t MatchLimit = 200000;

void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code point at byte at of well-formed UTF-8, and its length.
char32_t DecodeAt(std::string_view s, std::size_t at, std::size_t& length) {
    const auto b = static_cast<unsigned char>(s[at]);
    length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    length = std::min(length, s.size() - at);
    if (length == 1) return b;
    char32_t c = b & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        c = c << 6 | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    return c;
}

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
    const auto u = static_cast<UChar32>(c);
    if (c < 0x80 || (u_tolower(u) == u && u_toupper(u) == u && u_foldCase(u, 0) == u))
        return {c, c};
    return {0, 0};
}

} // namespace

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
        if (!text.empty()) text[0] = static_cast<char>(std::toupper(text[0]));
        throw TSearchError("Invalid regular expression: " + text + " (at character " +
                           std::to_string(offset + 1) + ").");
    }
    pcre2_jit_compile(Code->Code, PCRE2_JIT_COMPLETE); // without JIT it still matches
    Code->Context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(Code->Context, MatchLimit);
    Code->Data = pcre2_match_data_create_from_pattern(Code->Code, nullptr);

    const bool caseless = !query.MatchCase;
    if (!query.Regex) {
        std::size_t length = 0;
        std::tie(First, First2) = FirstChars(DecodeAt(query.Text, 0, length), caseless);
        return;
    }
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
    while (from <= text.size()) {
        const int rc = pcre2_match(Code->Code, subject, text.size(), from, PCRE2_NO_UTF_CHECK,
                                   Code->Data, Code->Context);
        if (rc < 0) return; // no match, or the match limit
        const PCRE2_SIZE* range = pcre2_get_ovector_pointer(Code->Data);
        const std::size_t start = range[0], end = range[1];
        std::size_t length = 1;
        if (start < text.size()) DecodeAt(text, start, length);
        if (end <= start || (Wanted.WholeWord && !WholeWordAt(text, start, end))) {
            from = start + length;
            continue;
        }
        if (!found(start, end)) return;
        from = overlapping ? start + length : end;
    }
}

bool GoesOn(const TScreenLine& line) {
    return !line.Cells.empty() && line.Cells.back().Ch != 0;
}

bool TLineMatcher::MayMatch(const TSearchPattern& pattern, const TScreenLine& line) {
    const char32_t c = pattern.FirstChar(), c2 = pattern.FirstChar2();
    if (c == 0) return true;
    const TScreenCell* cells = line.Cells.data();
    const std::size_t width = line.Cells.size();
    std::size_t col = 0;
    // A cluster may begin with c: every cluster cell is a candidate. Cluster codes lie
    // above U+10FFFF and below 2^31; the tail code is -1 as a signed number.
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi32(static_cast<int>(c));
    const __m128i want2 = _mm_set1_epi32(static_cast<int>(c2));
    const __m128i lastCode = _mm_set1_epi32(0x10FFFF);
    for (; col + 4 <= width; col += 4) {
        const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(cells + col));
        const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(cells + col + 2));
        const __m128i chars = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(chars, want), _mm_cmpeq_epi32(chars, want2)),
                         _mm_cmpgt_epi32(chars, lastCode));
        if (_mm_movemask_epi8(hit) != 0) return true;
    }
#endif
    for (; col < width; ++col) {
        const TCellChar ch = cells[col].Ch;
        if (ch == c || ch == c2 || (IsClusterCode(ch) && ch != WideTailChar)) return true;
    }
    return false;
}

bool TLineMatcher::Row(const TScreenLine& line, std::int64_t row, const TSink& sink) {
    if (Pending.empty()) {
        PendingFrom = row;
        PendingMay = false;
    }
    if (!GoesOn(line)) return Flush(&line, std::numeric_limits<std::int64_t>::max(), sink);
    Pending.push_back(line);
    PendingMay = PendingMay || MayMatch(*Pattern, line);
    if (Pending.size() < static_cast<std::size_t>(MaxJoinedRows)) return true;
    // Matches that begin in the rows carried on are reported with the next piece, which
    // sees how they end.
    const std::int64_t carried = row + 1 - CarriedRows;
    const bool goOn = Flush(nullptr, carried, sink);
    Pending.erase(Pending.begin(), Pending.end() - CarriedRows);
    PendingFrom = carried;
    PendingMay = std::any_of(Pending.begin(), Pending.end(),
                             [&](const TScreenLine& l) { return MayMatch(*Pattern, l); });
    return goOn;
}

bool TLineMatcher::End(const TSink& sink) {
    return Flush(nullptr, std::numeric_limits<std::int64_t>::max(), sink);
}

bool TLineMatcher::Flush(const TScreenLine* last, std::int64_t before, const TSink& sink) {
    const bool whole = before == std::numeric_limits<std::int64_t>::max();
    const bool may = PendingMay || (last && MayMatch(*Pattern, *last));
    if (!may || (Pending.empty() && !last)) {
        if (whole) Pending.clear();
        return true;
    }
    std::vector<const TScreenLine*> rows;
    rows.reserve(Pending.size() + 1);
    for (const TScreenLine& line : Pending)
        rows.push_back(&line);
    if (last) rows.push_back(last);
    bool goOn = true;
    MatchLine(*Pattern, Clusters, rows, PendingFrom, Overlapping, [&](const TTextMatch& m) {
        if (m.First.Row >= before) return false;
        if (Reported && (Overlapping ? m.First <= Reported->First : m.First <= Reported->Last))
            return true;
        Reported = m;
        goOn = sink(m);
        return goOn;
    });
    if (whole) Pending.clear();
    return goOn;
}

void TLineMatcher::MatchLine(const TSearchPattern& pattern, const TGraphemePool* clusters,
                             const std::vector<const TScreenLine*>& rows, std::int64_t first,
                             bool overlapping, const TSink& sink) {
    // Where each character's bytes begin in the text, and its cell.
    struct TCharAt {
        std::uint32_t Byte;
        std::uint32_t Row;
        std::int32_t Col;
    };
    thread_local std::string text;
    thread_local std::vector<TCharAt> chars;
    text.clear();
    chars.clear();
    std::size_t segment = 0; // where the run of written cells being read began
    bool goOn = true;
    const auto matchSegment = [&] {
        if (!goOn || text.size() == segment) return;
        const std::string_view piece(text.data() + segment, text.size() - segment);
        const auto cellOf = [&](std::size_t byte) {
            const auto at =
                std::upper_bound(chars.begin(), chars.end(), byte,
                                 [](std::size_t b, const TCharAt& c) { return b < c.Byte; }) -
                1;
            return TTextPos{first + at->Row, at->Col};
        };
        pattern.Matches(piece, 0, overlapping, [&](std::size_t start, std::size_t end) {
            goOn = sink({cellOf(segment + start), cellOf(segment + end - 1)});
            return goOn;
        });
        segment = text.size();
    };
    for (std::uint32_t r = 0; r < rows.size(); ++r) {
        const std::vector<TScreenCell>& cells = rows[r]->Cells;
        for (std::size_t col = 0; col < cells.size(); ++col) {
            const TCellChar ch = cells[col].Ch;
            if (ch == WideTailChar) continue;
            if (ch == 0) { // matches nothing: the text goes on in a new piece
                matchSegment();
                continue;
            }
            chars.push_back({static_cast<std::uint32_t>(text.size()), r, static_cast<int>(col)});
            if (ch < 0x80) {
                text += static_cast<char>(ch);
            } else if (IsClusterCode(ch)) {
                const std::u32string_view codes =
                    clusters ? clusters->Lookup(ch) : std::u32string_view{};
                if (codes.empty()) AppendUtf8(text, 0xFFFD);
                for (const char32_t c : codes)
                    AppendUtf8(text, c);
            } else {
                AppendUtf8(text, ch);
            }
        }
    }
    matchSegment();
}

} // namespace korvane
