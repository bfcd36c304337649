// A flood of plain lines (a log, a listing, cat of a file): lines of printable ASCII ended
// by CR LF that arrive together while the cursor waits at the start of a blank bottom row.
// The screen ends as printing them one by one would leave it, but the lines that would
// scroll off again before the last one go to the scrollback straight from their bytes.
#include "terminal/VT100Dispatch.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {

namespace {

// Lines taken at once; a longer flood takes more calls.
constexpr std::size_t MaxLines = 512;

// Length of the run of bytes from 0x20 to 0x7E at p, up to limit.
std::size_t AsciiRun(const unsigned char* p, std::size_t limit) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x1F);
    const __m128i del = _mm_set1_epi8(0x7F);
    for (; i + 16 <= limit; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Signed: bytes from 0x80 up are below 0x1F too.
        const __m128i ok = _mm_andnot_si128(_mm_cmpeq_epi8(v, del), _mm_cmpgt_epi8(v, below));
        const auto stop = static_cast<unsigned>(_mm_movemask_epi8(ok)) ^ 0xFFFFu;
        if (stop != 0) return i + static_cast<std::size_t>(std::countr_zero(stop));
    }
#endif
    while (i < limit && p[i] >= 0x20 && p[i] < 0x7F)
        ++i;
    return i;
}

bool NeverWritten(const TScreenLine& line) {
    return std::all_of(line.Cells.begin(), line.Cells.end(),
                       [](const TScreenCell& cell) { return CellBits(cell) == 0; });
}

} // namespace

TLinesRead TVT100Dispatch::ScrollLines(const unsigned char* p, std::size_t n) {
    TScreenBuffer& b = Screen;
    // The transcript and the alternate screen (no scrollback) take the usual way; so does a
    // region, and a scroll that brings in the pen's background.
    if (Transcript || b.OnAlternate() || b.ScrollTop != 1 || b.ScrollBottom != b.Rows ||
        !(NewRowFill() == TScreenCell{}))
        return {};
    if (FloodRows.empty()) FloodRows.resize(MaxLines);
    std::string_view* const rows = FloodRows.data(); // one a row: a wide line takes more
    std::size_t count = 0, at = 0;
    const auto columns = static_cast<std::size_t>(b.Columns);
    while (count < MaxLines) {
        const std::size_t run = AsciiRun(p + at, n - at);
        if (n - at - run < 2 || p[at + run] != '\r' || p[at + run + 1] != '\n') break;
        // A line wider than the screen wraps: one row for each screen width of it.
        const std::size_t wraps = std::max<std::size_t>(1, (run + columns - 1) / columns);
        if (count + wraps > MaxLines) break;
        for (std::size_t from = 0; from == 0 || from < run; from += columns)
            rows[count++] = {reinterpret_cast<const char*>(p + at + from),
                             std::min(columns, run - from)};
        at += run + 2;
    }
    // Fewer rows than the screen holds leave none unseen: the usual way costs the same.
    if (count < static_cast<std::size_t>(b.Rows) ||
        !NeverWritten(*b.Lines[static_cast<std::size_t>(b.CursorY)]))
        return {0, at};
    b.ScrollInText(rows, count, b.PenStyle());
    if (std::any_of(rows, rows + count, [](std::string_view row) { return !row.empty(); }))
        HighestRow = std::max(HighestRow, b.Rows - 1);
    AtPrompt = false;
    return {at, 0};
}

} // namespace korvane
