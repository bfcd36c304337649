// A scrollback of a million lines: the memory it holds for a build log and for SGR-dense
// text at 80 columns (beside the text's own bytes), a line's bytes before packing, paging
// through its oldest part at 240x70, a search through all of it (beside memchr over the
// same text): the step to the next match and the count of every match, for texts and
// regular expressions, and resizing the window over it (beside resizing over an empty one).
#include "bench/support/Reference.h"
#include "bench/support/Streams.h"
#include "platform/BlockPool.h"
#include "platform/ThreadedServices.h"
#include "terminal/Terminal.h"
#include "view/TerminalSearch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>
#include <utility>

using namespace korvane;

namespace {

constexpr int Lines = 1000000;
constexpr std::size_t ChunkBytes = 4096;
using bench::MB;

// The thread's CPU time: a loaded machine skews neither our figure nor the reference.
struct TClock {
    static double now() { return bench::CpuSeconds(); }
};

double Ms(double since) {
    return 1000 * (bench::CpuSeconds() - since);
}

double HeapMB() {
    return static_cast<double>(mallinfo2().uordblks + TBlockPool::Shared().HeldBytes()) / MB;
}

// Feeds the stream again and again until the scrollback holds Lines lines; returns the
// bytes fed.
std::size_t Fill(TTerminal& term, const std::string& stream) {
    std::size_t fed = 0;
    const std::string_view view(stream);
    const TScreenBuffer& counted = std::as_const(term).Screen(); // fills no waiting rows
    while (counted.ScrollBackCount() < Lines) {
        for (std::size_t at = 0; at < view.size() && counted.ScrollBackCount() < Lines;
             at += ChunkBytes) {
            term.Write(view.substr(at, ChunkBytes));
            fed += std::min(ChunkBytes, view.size() - at);
        }
    }
    term.Screen().ScrollBack.FinishPacking();
    return fed;
}

void Memory(const char* name, const std::string& stream, double target) {
    malloc_trim(0);
    const double before = HeapMB();
    {
        TTerminal term(ThreadedBlockServices());
        term.SetScrollbackLines(Lines);
        term.Resize(80, 25);
        const std::size_t fed = Fill(term, stream);
        const double held = HeapMB() - before;
        std::printf("%-10s 1,000,000 lines at 80 columns: %6.1f MB held (%.1f MB of text fed); "
                    "target <= %.0f MB: %s\n",
                    name, held, static_cast<double>(fed) / MB, target,
                    held <= target ? "met" : "MISSED");
    }
}

// What a line costs in the store's blocks before they are packed: a store too short to
// pack, filled once, plain text beside a 24-bit colour in every cell.
void Unpacked(const std::string& plain, const std::string& colours) {
    const auto perLine = [](const std::string& stream) {
        TTerminal term(ThreadedBlockServices());
        term.SetType(TTerminalType::Xterm256Color); // RGB kept, not mapped to the eight
        term.SetScrollbackLines(TScrollBackBuffer::PackFromLines - 1);
        term.Resize(80, 25);
        const std::string_view view(stream);
        for (std::size_t at = 0; at < view.size(); at += ChunkBytes)
            term.Write(view.substr(at, ChunkBytes));
        const TScreenBuffer& b = term.Screen();
        return static_cast<double>(b.ScrollBack.StoredBytes()) / b.ScrollBackCount();
    };
    const double text = perLine(plain), colour = perLine(colours);
    std::printf("bytes per scrollback line, unpacked, at 80 columns: plain text %.0f, a 24-bit "
                "colour per cell %.0f; target <= 1024: %s\n",
                text, colour, colour <= 1024 ? "met" : "MISSED");
}

// Pages of 70 rows from the oldest line on, each read whole as the view reads it to draw.
void Paging(const std::string& stream) {
    TTerminal term(ThreadedBlockServices());
    term.SetScrollbackLines(Lines);
    term.Resize(240, 70);
    Fill(term, stream);
    const TScreenBuffer& b = term.Screen();
    constexpr int pages = 2000;
    double total = 0, worst = 0;
    unsigned sum = 0;
    for (int page = 0; page < pages; ++page) {
        const auto start = TClock::now();
        const int top = -b.ScrollBackCount() + page * b.Rows;
        for (int row = top; row < top + b.Rows; ++row)
            for (const TScreenCell& cell : b.GetLine(row).Cells)
                sum += cell.Ch;
        const double ms = Ms(start);
        total += ms;
        worst = std::max(worst, ms);
    }
    std::printf("paging the oldest %d lines at 240x70: %.3f ms a page, worst %.3f ms; "
                "target < 4 ms: %s (%u)\n",
                pages * 70, total / pages, worst, worst < 4 ? "met" : "MISSED", sum % 10);
}

// Downwards from the first cell for a text that occurs only in the last line, and for one
// that occurs nowhere: both walk the whole scrollback.
void Search(const std::string& stream) {
    TTerminal term(ThreadedBlockServices());
    term.SetScrollbackLines(Lines);
    term.Resize(80, 25);
    const std::size_t fed = Fill(term, stream);
    term.Write("\r\nneedle in the last line");
    const std::size_t rounds = (fed + stream.size() - 1) / stream.size();
    const TScreenBuffer& b = term.Screen();
    for (const char32_t* text : {U"needle", U"absent text"}) {
        const auto wallStart = std::chrono::steady_clock::now();
        const auto start = TClock::now();
        const auto found = FindText(b, text, true);
        const double ms = Ms(start);
        // Blocks are unpacked ahead on another thread: the wait for the result, beside.
        const double wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
                .count();
        const auto ref = TClock::now();
        std::size_t hits = 0;
        for (std::size_t round = 0; round < rounds; ++round) // as often as it was fed
            for (const char* p = stream.data();
                 (p = static_cast<const char*>(
                      std::memchr(p, 'Q', stream.size() - (p - stream.data())))) != nullptr;
                 ++p)
                ++hits;
        const double memchrMs = Ms(ref);
        std::printf("search for \"%s\" through 1,000,000 lines: %.1f ms (%s; %.1f ms wall), "
                    "memchr over %.0f MB of text %.1f ms (%zu); target < 150 ms: %s\n",
                    text[0] == U'n' ? "needle" : "absent text", ms, found ? "found" : "not found",
                    wallMs, static_cast<double>(rounds * stream.size()) / MB, memchrMs, hits,
                    ms < 150 ? "met" : "MISSED");
    }
}

// Resizes as dragging a window's edge makes them, with the scrollback full: narrower and
// wider (the screen's lines cut again), shorter and taller (rows to the scrollback and
// back). The time on the calling thread, beside the same resizes over an empty scrollback.
void Resizing(const std::string& stream) {
    const auto drag = [](TTerminal& term, double& worst) {
        static constexpr int sizes[][2] = {{79, 25},  {70, 25},  {60, 24}, {60, 12}, {100, 12},
                                           {132, 40}, {120, 43}, {80, 30}, {80, 25}};
        constexpr int rounds = 20;
        double total = 0;
        for (int round = 0; round < rounds; ++round) {
            for (const auto& size : sizes) {
                const auto start = TClock::now();
                term.Resize(size[0], size[1]);
                const double ms = Ms(start);
                total += ms;
                worst = std::max(worst, ms);
            }
        }
        return total / (rounds * static_cast<int>(std::size(sizes)));
    };
    TTerminal full(ThreadedBlockServices()), empty(ThreadedBlockServices());
    for (TTerminal* term : {&full, &empty}) {
        term->SetKeepBottomOnShrink(true);
        term->Resize(80, 25);
    }
    full.SetScrollbackLines(Lines);
    Fill(full, stream);
    empty.SetScrollbackLines(0);
    empty.Write(std::string_view(stream).substr(0, 16 * ChunkBytes));
    // A minified file of 100,000 characters on one line, and the prompt's line, wrapped
    // twice at 80 columns.
    for (TTerminal* term : {&full, &empty})
        term->Write("\r\n" + std::string(100000, 'm') + "\r\n$ " + std::string(200, 'w'));
    double worst = 0, emptyWorst = 0;
    const double ms = drag(full, worst);
    const double emptyMs = drag(empty, emptyWorst);
    std::printf("resizing with 1,000,000 lines of scrollback: %.3f ms a resize, worst %.3f ms; "
                "with none %.3f ms, worst %.3f ms; target < 100 ms: %s\n",
                ms, worst, emptyMs, emptyWorst, worst < 100 ? "met" : "MISSED");
    // The rest of the scrollback cut again in the steps the owner takes after a resize
    // (about a million cells each): after the drag, then after one narrowing and one
    // widening.
    const auto reflow = [&full](const char* what, int columns) {
        const auto start = TClock::now();
        if (columns != 0) full.Resize(columns, 25);
        const double resizeMs = Ms(start);
        int steps = 0;
        double total = 0, worstStep = 0;
        for (bool more = full.Screen().ScrollBack.Reflowing(); more; ++steps) {
            const auto step = TClock::now();
            more = full.ContinueReflow(TScreenBuffer::ReflowCellsAtOnce);
            const double stepMs = Ms(step);
            total += stepMs;
            worstStep = std::max(worstStep, stepMs);
        }
        full.Screen().ScrollBack.FinishPacking();
        std::printf("reflow of 1,000,000 lines %s: %.1f ms in the resize, then %.1f ms in %d "
                    "steps, worst step %.1f ms; %d rows, %.1f MB held; target <= 100 ms on "
                    "the UI thread at once: %s\n",
                    what, resizeMs, total, steps, worstStep, full.Screen().ScrollBackCount(),
                    static_cast<double>(full.Screen().ScrollBack.StoredBytes()) / MB,
                    std::max(resizeMs, worstStep) <= 100 ? "met" : "MISSED");
    };
    reflow("after the drag, back at 80 columns", 0);
    reflow("narrowed to 60 columns", 60);
    reflow("widened to 80 columns again", 80);
}

// The whole count, in the slices the view reads between events, for a text, regular
// expressions that begin with a text and one that begins with none.
void Count(const std::string& stream) {
    TTerminal term(ThreadedBlockServices());
    term.SetScrollbackLines(Lines);
    term.Resize(80, 25);
    Fill(term, stream);
    const TScreenBuffer& b = term.Screen();
    const struct {
        TSearchQuery Query;
        double Target;
    } cases[] = {
        {{"warning", false, true, false}, 150},
        {{"dispatch", false, false, false}, 150},
        {{"warning: .*signedness", true, true, false}, 150},
        {{"\\d+:\\d+: warning", true, true, false}, 1000},
        {{"(?i)[a-z]+view\\.cpp\\.o$", true, true, false}, 1000},
    };
    for (const auto& c : cases) {
        const auto pattern = std::make_shared<const TSearchPattern>(c.Query);
        TMatchCounter counter(pattern, &term.Clusters());
        const auto wallStart = std::chrono::steady_clock::now();
        const auto start = TClock::now();
        int slices = 1;
        while (!counter.Step(b, 8192))
            ++slices;
        counter.Screen(b);
        const double ms = Ms(start);
        const double wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
                .count();
        // As the view counts: its thread reads and builds the texts, a worker matches them.
        TMatchCounter deferring(pattern, &term.Clusters());
        TTextMatcher apart(c.Query, false);
        TLineBatch batch;
        std::vector<TTextMatch> found;
        double readMs = 0, matchMs = 0;
        deferring.DeferTo(&batch);
        for (bool done = false; !done;) {
            const auto read = TClock::now();
            done = deferring.Step(b, 8192);
            readMs += Ms(read);
            const auto match = TClock::now();
            found.clear();
            apart.Match(batch, found);
            batch.Clear();
            matchMs += Ms(match);
            deferring.Add(found, b);
        }
        std::printf("count of %s \"%s\"%s through 1,000,000 lines: %.1f ms (%zu matches, %d "
                    "slices; %.1f ms wall); target < %.0f ms: %s; as the view splits it: "
                    "%.1f ms reading on its thread, %.1f ms matching on the worker\n",
                    c.Query.Regex ? "regex" : "text", c.Query.Text.c_str(),
                    c.Query.MatchCase ? "" : " (any case)", ms, counter.Count(), slices, wallMs,
                    c.Target, ms < c.Target ? "met" : "MISSED", readMs, matchMs);
    }
}

// Upwards from the last cell for a text that occurs only in the first line.
void SearchUp(const std::string& stream) {
    TTerminal term(ThreadedBlockServices());
    term.SetScrollbackLines(Lines + 1000); // the first line stays
    term.Resize(80, 25);
    term.Write("needle in the first line\r\n");
    Fill(term, stream);
    const auto start = TClock::now();
    const auto found = FindText(term.Screen(), U"needle", false);
    const double ms = Ms(start);
    std::printf("search upwards for \"needle\" through 1,000,000 lines: %.1f ms (%s); "
                "target < 150 ms: %s\n",
                ms, found ? "found" : "not found", ms < 150 ? "met" : "MISSED");
}

} // namespace

// With an argument, only that part: "resize" or "unpacked".
int main(int argc, char** argv) {
    const std::string build = bench::BuildLog(4 << 20);
    const auto unpacked = [] {
        Unpacked(bench::PlainText(1 << 20), bench::ColourPerCell(16 << 20));
    };
    if (argc > 1 && std::strcmp(argv[1], "resize") == 0) {
        Resizing(build);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "unpacked") == 0) {
        unpacked();
        return 0;
    }
    Memory("build log", build, 15);
    Memory("SGR-dense", bench::SgrDense(4 << 20), 40);
    unpacked();
    Paging(build);
    Search(build);
    Resizing(build);
    SearchUp(build);
    Count(build);
    return 0;
}
