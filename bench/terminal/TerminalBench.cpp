// Throughput of the terminal core on generated streams (plain, SGR-dense, cursor
// redraws, UTF-8, truecolor, a build log, grapheme clusters, styles every few cells), in MB/s, each
// beside memcpy of the same bytes and, where libvterm is installed, beside libvterm fed the same
// stream in the same run; the heap the filled buffer holds; and a hostile stream of full-screen
// erases beside plain text at the same screen size.
#include "bench/support/Reference.h"
#include "bench/support/Streams.h"
#include "platform/BlockPool.h"
#include "platform/ThreadedServices.h"
#include "terminal/Terminal.h"

#if defined(KORVANE_HAVE_VTERM)
#include <vterm.h>
#endif

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace korvane;

namespace {

constexpr std::size_t StreamBytes = 4 << 20;
constexpr std::size_t ChunkBytes = 4096; // what one network read delivers
using bench::MB;
using bench::MemcpyMBps;
using bench::Word;

// Whole screens drawn with cursor addressing, as top or a full-screen editor draws them.
std::string Redraws(int columns, int rows) {
    std::mt19937 random(3);
    std::string s;
    while (s.size() < StreamBytes) {
        s += "\x1b[H";
        for (int row = 1; row <= rows; ++row) {
            s += "\x1b[" + std::to_string(row) + ";1H";
            if (row % 4 == 0) s += "\x1b[7m";
            if (row % 3 == 0) s += "\x1b[1;3" + std::to_string(random() % 8) + 'm';
            std::string text;
            while (static_cast<int>(text.size()) < columns - 10)
                text += Word(random) + ' ';
            s += text + "\x1b[m\x1b[K";
        }
        s += "\x1b[J";
    }
    return s;
}

// Cursor to the last cell, one character, erase the whole screen: each erase saves every
// row down to the last one into the scrollback.
std::string EraseFlood() {
    const std::string once = "\x1b[9999;9999HX\x1b[2J";
    std::string s;
    while (s.size() < StreamBytes)
        s += once;
    return s;
}

void AppendUtf8(std::string& s, char32_t c) {
    if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    s += static_cast<char>(0x80 | (c & 0x3F));
}

// Lines of 20 to 79 cells, as a log or a listing has them: piece(random, s) appends a
// piece to the line and says how many cells it takes, until the line is full; end ends it.
template <class TPiece>
std::string Lines(unsigned seed, std::string_view end, const TPiece& piece) {
    std::mt19937 random(seed);
    std::string s;
    while (s.size() < StreamBytes) {
        const std::size_t width = 20 + random() % 60;
        for (std::size_t cells = 0; cells < width;)
            cells += piece(random, s);
        s += end;
    }
    return s;
}

// UTF-8 lines: about 30 % of the words CJK, the rest Latin with accented letters, an emoji
// now and then, as a listing of international file names or a translated log prints them.
std::string Utf8Text() {
    static constexpr char32_t accented[] = {0xE9, 0xE8, 0xFC, 0xF6, 0xE4, 0xF1, 0xE7, 0xC5, 0xDF};
    return Lines(4, "\r\n", [](std::mt19937& random, std::string& s) -> std::size_t {
        std::size_t cells;
        const unsigned pick = random() % 100;
        if (pick < 30) {
            const int n = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < n; ++i)
                AppendUtf8(s, 0x4E00 + random() % 0x5000);
            cells = 2 * static_cast<std::size_t>(n) + 1;
        } else if (pick < 33) {
            AppendUtf8(s, 0x1F600 + random() % 0x40);
            cells = 3;
        } else {
            const std::string w = Word(random);
            cells = w.size() + 1;
            for (char c : w) {
                if (random() % 6 == 0)
                    AppendUtf8(s, accented[random() % std::size(accented)]);
                else
                    s += c;
            }
        }
        s += ' ';
        return cells;
    });
}

// Every word in a colour of its own, some on a background of their own, as a syntax
// highlighter or a colour-graded listing prints them in 24-bit colour.
std::string Truecolor() {
    return Lines(5, "\r\n", [](std::mt19937& random, std::string& s) -> std::size_t {
        const auto rgb = [&random] {
            return std::to_string(random() % 256) + ';' + std::to_string(random() % 256) + ';' +
                   std::to_string(random() % 256);
        };
        s += "\x1b[38;2;" + rgb() + 'm';
        if (random() % 4 == 0) s += "\x1b[48;2;" + rgb() + 'm';
        const std::string w = Word(random);
        s += w + "\x1b[0m ";
        return w.size() + 1;
    });
}

// Lines of words whose characters join into clusters: Latin with combining marks (one or
// stacked), emoji ZWJ sequences (families, professions), skin tones, symbols asked for as
// emoji (U+FE0F) or as text (U+FE0E), flags, and some CJK between them.
std::string Clusters() {
    static const std::u32string joined[] = {
        U"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", // family
        U"\U0001F469\u200D\U0001F4BB", U"\U0001F468\u200D\U0001F373",
        U"\U0001F9D1\U0001F3FD\u200D\U0001F692", U"\U0001F3F3\uFE0F\u200D\U0001F308"};
    static constexpr char32_t toned[] = {0x1F44D, 0x1F44B, 0x1F64F, 0x1F91D, 0x270C};
    static constexpr char32_t symbols[] = {0x2764, 0x263A, 0x2600, 0x2708, 0x260E, 0x2614};
    static const char flags[][3] = {"DE", "FR", "JP", "US", "GB", "BR", "UA", "IN"};
    static constexpr char32_t marks[] = {0x301, 0x300, 0x308, 0x302, 0x303, 0x323, 0x327};
    return Lines(6, "\r\n", [](std::mt19937& random, std::string& s) -> std::size_t {
        std::size_t cells = 3; // an emoji, a flag or a symbol and its space
        const unsigned pick = random() % 100;
        if (pick < 30) {
            const std::string w = Word(random);
            cells = w.size() + 1;
            for (char c : w) {
                s += c;
                const unsigned m = random() % 12;
                if (m < 3) AppendUtf8(s, marks[random() % std::size(marks)]);
                if (m == 0) AppendUtf8(s, 0x323); // stacked: a second mark below
            }
        } else if (pick < 42) {
            const int n = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < n; ++i)
                AppendUtf8(s, 0x4E00 + random() % 0x5000);
            cells = 2 * static_cast<std::size_t>(n) + 1;
        } else if (pick < 52) {
            for (char32_t c : joined[random() % std::size(joined)])
                AppendUtf8(s, c);
        } else if (pick < 60) {
            AppendUtf8(s, toned[random() % std::size(toned)]);
            AppendUtf8(s, 0x1F3FB + random() % 5);
        } else if (pick < 67) {
            AppendUtf8(s, symbols[random() % std::size(symbols)]);
            AppendUtf8(s, random() % 2 ? 0xFE0F : 0xFE0E);
        } else if (pick < 74) {
            for (char letter : std::string_view(flags[random() % std::size(flags)]))
                AppendUtf8(s, 0x1F1E6 + static_cast<char32_t>(letter - 'A'));
        } else {
            const std::string w = Word(random);
            s += w;
            cells = w.size() + 1;
        }
        s += ' ';
        return cells;
    });
}

// A style change every 2 to 6 cells, as a prompt, a syntax highlighter or ls --color
// print them: 256-colour and 24-bit colours of a theme on either side, bold, italic and
// underline turned on and off, now and then a reset.
std::string Styles() {
    static const char* const theme[] = {"249;38;114", "166;226;46",  "230;219;116", "102;217;239",
                                        "253;151;31", "174;129;255", "117;113;94",  "248;248;242",
                                        "39;40;34",   "62;61;50",    "73;72;62",    "30;31;28"};
    static const char* const toggles[] = {"1", "22", "3", "23", "4", "24", "1;4", "22;24"};
    return Lines(7, "\x1b[0m\r\n", [](std::mt19937& random, std::string& s) -> std::size_t {
        const unsigned pick = random() % 100;
        if (pick < 25) {
            s += "\x1b[38;5;" + std::to_string(random() % 256) + 'm';
        } else if (pick < 35) {
            s += "\x1b[48;5;" + std::to_string(random() % 256) + 'm';
        } else if (pick < 60) {
            s += std::string("\x1b[38;2;") + theme[random() % std::size(theme)] + 'm';
        } else if (pick < 70) {
            s += std::string("\x1b[48;2;") + theme[random() % std::size(theme)] + 'm';
        } else if (pick < 92) {
            s += std::string("\x1b[") + toggles[random() % std::size(toggles)] + 'm';
        } else {
            s += random() % 2 ? "\x1b[0m" : "\x1b[m";
        }
        const std::size_t n = 2 + random() % 5;
        for (std::size_t i = 0; i < n; ++i)
            s += static_cast<char>(i + 1 == n && random() % 3 == 0 ? ' ' : 'a' + random() % 26);
        return n;
    });
}

// Heap bytes in use and the scrollback's block chunks, so that a case's figure is its own
// store, not what the allocator kept.
double HeapMB() {
    return static_cast<double>(mallinfo2().uordblks + TBlockPool::Shared().HeldBytes()) / MB;
}

// The indices stay as they are (bench/terminal/compare filters by them): new ones go last.
enum Kind { Plain, Sgr, Redraw, Erase, Utf8, Rgb, Build, Cluster, Style };
const char* const KindNames[] = {"plain",     "sgr",   "redraw",   "erase", "utf8",
                                 "truecolor", "build", "clusters", "styles"};

std::string Stream(Kind kind, int columns, int rows) {
    switch (kind) {
    case Plain:
        return bench::PlainText(StreamBytes);
    case Sgr:
        return bench::SgrDense(StreamBytes);
    case Redraw:
        return Redraws(columns, rows);
    case Erase:
        return EraseFlood();
    case Utf8:
        return Utf8Text();
    case Build:
        return bench::BuildLog(StreamBytes);
    case Cluster:
        return Clusters();
    case Style:
        return Styles();
    default:
        return Truecolor();
    }
}

void Feed(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    const int columns = static_cast<int>(state.range(1));
    const int rows = static_cast<int>(state.range(2));
    const int capacity = static_cast<int>(state.range(3));
    const std::string stream = Stream(kind, columns, rows);

    const double heapBefore = HeapMB();
    TTerminal term(ThreadedBlockServices());
    term.SetType(TTerminalType::Xterm256Color); // the type of new connections
    term.SetScrollbackLines(capacity);
    term.Resize(columns, rows);
    const TScreenBuffer& buffer = term.Screen();
    const std::string_view view(stream);
    const auto feedAll = [&] {
        for (std::size_t at = 0; at < view.size(); at += ChunkBytes)
            term.Write(view.substr(at, ChunkBytes));
        benchmark::ClobberMemory();
    };
    // Measured from a full scrollback, the steady state of a long session; a stream that
    // scrolls nothing off stops the filling.
    for (int before = -1;
         buffer.ScrollBackCount() < capacity && buffer.ScrollBackCount() != before;) {
        before = buffer.ScrollBackCount();
        feedAll();
    }
    for (auto _ : state)
        feedAll();
    const double bytes =
        static_cast<double>(state.iterations()) * static_cast<double>(stream.size());
    state.counters["MB"] = benchmark::Counter(bytes / MB, benchmark::Counter::kIsRate);
    state.counters["memcpy_MB"] = benchmark::Counter(MemcpyMBps(stream));
    state.counters["scrollback"] = buffer.ScrollBackCount();
    term.Screen().ScrollBack.FinishPacking(); // its packed size, not the blocks in flight
    state.counters["heap_MB"] = HeapMB() - heapBefore;
    state.SetLabel(std::string(KindNames[kind]) + ' ' + std::to_string(columns) + 'x' +
                   std::to_string(rows) + " cap " + std::to_string(capacity));
}

#if defined(KORVANE_HAVE_VTERM)
// libvterm with its screen layer, fed the same stream in the same chunks; the lines it
// scrolls off are handed to a callback that keeps nothing (it has no store of its own).
void Reference(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    const int columns = static_cast<int>(state.range(1));
    const int rows = static_cast<int>(state.range(2));
    const std::string stream = Stream(kind, columns, rows);
    VTerm* vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    static VTermScreenCallbacks callbacks{};
    callbacks.sb_pushline = [](int, const VTermScreenCell*, void*) { return 1; };
    vterm_screen_set_callbacks(screen, &callbacks, nullptr);
    vterm_screen_reset(screen, 1);
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += ChunkBytes)
            vterm_input_write(vt, stream.data() + at, std::min(ChunkBytes, stream.size() - at));
        benchmark::ClobberMemory();
    }
    vterm_free(vt);
    const double bytes =
        static_cast<double>(state.iterations()) * static_cast<double>(stream.size());
    state.counters["MB"] = benchmark::Counter(bytes / MB, benchmark::Counter::kIsRate);
    state.SetLabel(std::string("libvterm ") + KindNames[kind] + ' ' + std::to_string(columns) +
                   'x' + std::to_string(rows));
}

BENCHMARK(Reference)
    ->ArgsProduct({{Plain, Sgr, Redraw, Utf8, Rgb, Cluster, Style}, {80}, {25}})
    ->ArgNames({"stream", "cols", "rows"})
    ->Unit(benchmark::kMillisecond);
#endif

void Arguments(benchmark::internal::Benchmark* b) {
    for (int kind : {Plain, Sgr, Redraw, Utf8, Rgb, Build, Cluster, Style}) {
        for (auto [columns, rows] : {std::pair{80, 25}, std::pair{200, 60}}) {
            for (int capacity : {1000, 1000000})
                b->Args({kind, columns, rows, capacity});
        }
    }
}

// The erase flood and plain text at the same sizes; 80x25 plain is among the above.
void EraseArguments(benchmark::internal::Benchmark* b) {
    for (auto [columns, rows] : {std::pair{80, 25}, std::pair{250, 80}, std::pair{500, 200}}) {
        if (columns != 80) b->Args({Plain, columns, rows, 1000});
        b->Args({Erase, columns, rows, 1000});
    }
}

BENCHMARK(Feed)
    ->Apply(Arguments)
    ->Apply(EraseArguments)
    ->ArgNames({"stream", "cols", "rows", "capacity"})
    ->Unit(benchmark::kMillisecond);

// Prints, for each stream and size, both capacities side by side against the targets;
// with --benchmark_repetitions=N the median of the N runs is used.
class TSummary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.counters.count("MB"))
                Figures[run.report_label].push_back(
                    run.counters.at("MB").value); // already per second
        }
    }
    void Print() const {
        std::printf("\n");
        for (const char* size : {"80x25", "250x80", "500x200"}) {
            const double plain = Median(std::string("plain ") + size + " cap 1000");
            const double erase = Median(std::string("erase ") + size + " cap 1000");
            if (plain <= 0 || erase <= 0) continue;
            std::printf("erase flood %-7s %7.1f MB/s, plain text %7.1f MB/s (%.0f%%)\n", size,
                        erase, plain, 100 * erase / plain);
        }
        const std::map<std::string, double> floors = {{"plain", 1000},    {"sgr", 300},
                                                      {"redraw", 700},    {"utf8", 250},
                                                      {"truecolor", 200}, {"build", 150}};
        // Streams whose floor is a multiple of libvterm's figure in the same run.
        const std::map<std::string, double> timesReference = {{"clusters", 3}, {"styles", 3}};
        std::map<std::string, double> targets = floors;
        for (const auto& [stream, times] : timesReference) {
            const double reference = Median("libvterm " + stream + " 80x25");
            if (reference > 0) targets[stream] = times * reference;
        }
        for (const auto& [stream, floor] : targets) {
            for (const char* size : {"80x25", "200x60"}) {
                const std::string name = stream + ' ' + size + " cap ";
                const double small = Median(name + "1000"), large = Median(name + "1000000");
                if (small <= 0 || large <= 0) continue;
                const bool met = std::min(small, large) >= floor && large >= 0.9 * small;
                std::printf("%-16s cap 1000 %7.1f MB/s, cap 1000000 %7.1f MB/s (%.0f%%); target "
                            ">= %.0f MB/s and within 10%%: %s\n",
                            (stream + ' ' + size).c_str(), small, large, 100 * large / small, floor,
                            met ? "met" : "MISSED");
                const double reference = Median("libvterm " + stream + ' ' + size);
                if (reference > 0)
                    std::printf("%-16s libvterm %7.1f MB/s (cap 1000 at %.1fx)\n", "", reference,
                                small / reference);
            }
        }
    }

private:
    double Median(const std::string& label) const {
        auto found = Figures.find(label);
        if (found == Figures.end() || found->second.empty()) return 0;
        std::vector<double> v = found->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::map<std::string, std::vector<double>> Figures;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    summary.Print();
    benchmark::Shutdown();
    return 0;
}
