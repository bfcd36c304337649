// What highlighting rules and find cost, beside the plain figures: a build log flooding a
// 160 x 50 terminal is parsed and a frame drawn each frame interval's worth of parsing (as
// the view paces its paints), with no rules and with 20; the time the rules add is set
// against the whole flood's (budget: 10 % of its throughput). Then the scrollback it left
// is searched for a word and a regular expression, beside a walk that only reads its
// lines.
#include "terminal/BufferSearch.h"
#include "view/TerminalView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace korvane;

namespace {

// Scrollback caps the history each terminal keeps, so the search at the end walks at most 100000
// lines beside the 50 on screen.
constexpr int Columns = 160, Rows = 50, Scrollback = 100000;
constexpr std::size_t FloodBytes = 96u << 20;
// Flood counts every read as a full ReadBytes, even the shorter last one.
constexpr std::size_t ReadBytes = 64u << 10; // one read from the host
constexpr double RuleCostBudget = 0.10;

using TClock = std::chrono::steady_clock;
double Seconds(TClock::time_point since) {
    return std::chrono::duration<double>(TClock::now() - since).count();
}

// Compiler lines, warnings, errors, notes and an address now and then, every line unique.
std::string BuildLog(std::size_t bytes) {
    // A fixed seed gives the same log on every run, so figures from separate runs compare.
    std::mt19937 random(7);
    std::string log;
    // The loop stops only once the size reaches bytes, so the log can run past it by up to one
    // line.
    for (unsigned n = 0; log.size() < bytes; ++n) {
        const std::string file =
            "src/module" + std::to_string(n % 977) + "/part" + std::to_string(n) + ".cpp";
        switch (random() % 10) {
        case 0:
            log += file + ":" + std::to_string(n % 400) + ":7: warning: unused variable 'x" +
                   std::to_string(n) + "' [-Wunused-variable]\r\n";
            break;
        case 1:
            log += file + ":" + std::to_string(n % 300) + ":3: error: expected ';' before '}'\r\n";
            break;
        case 2:
            // ESC [1m and ESC [m wrap the file name in bold and reset, so the parser also meets
            // escape sequences.
            log += "\x1b[1m" + file + ":\x1b[m In function 'int f" + std::to_string(n) +
                   "()': note: declared here\r\n";
            break;
        case 3:
            log += "fetch 10." + std::to_string(n % 256) + ".3." + std::to_string(n % 200) +
                   " took " + std::to_string(n % 90) + "ms\r\n";
            break;
        default:
            log += "[" + std::to_string(n % 100) + "%] g++ -O2 -Wall -c " + file + " -o build/" +
                   std::to_string(n) + ".o\r\n";
        }
    }
    return log;
}

// The example rules, all switched on, plus seventeen patterns added below.
std::vector<THighlightRule> TwentyRules() {
    std::vector<THighlightRule> rules = ExampleHighlightRules();
    for (THighlightRule& r : rules)
        r.Enabled = true;
    for (const char* pattern :
         {R"(\bTODO\b)", R"(\bFIXME\b)", R"(\bdeprecated\b)", R"(^make(\[\d+\])?:)", R"(\.cpp\b)",
          R"(\.o\b)", R"(\bnote:)", R"(\bIn function\b)", R"(\bundefined reference\b)",
          R"(\bsegfault\b)", R"(\b0x[0-9a-f]+\b)", R"(\b\d+ms\b)", R"(\bPASS(ED)?\b)",
          R"(\bFAIL(ED)?\b)", R"(/usr/[a-z/]+)", R"(-W[a-z-]+)", R"(\[\s*\d+%\])"})
        rules.push_back({pattern, true, true, 0x2aa198, {}, false, false});
    return rules;
}

struct TRun {
    double ParseSeconds = 0, DrawSeconds = 0;
    int Frames = 0;
    // Read from the view's highlighter once the flood has finished.
    std::uint64_t Matched = 0, Reused = 0;
};

// frameBytes: parsed between two frames.
TRun Flood(const std::string& log, const std::vector<THighlightRule>& rules,
           std::size_t frameBytes) {
    TTerminalView view;
    view.SetFont(QStringLiteral("DejaVu Sans Mono"), 11, 1);
    view.ScreenBuffer->ScrollBack.SetMaxLines(Scrollback);
    view.ScreenBuffer->Resize(Columns, Rows);
    const QSize cell = view.CellSize();
    // The window fits the grid exactly, plus a 4-pixel margin each way.
    view.resize(Columns * cell.width() + 4, Rows * cell.height() + 4);
    view.SetHighlightRules(rules);
    // One offscreen image is reused for every frame, so allocation stays out of the draw time.
    QImage image(view.size(), QImage::Format_RGB32);
    TRun run;
    std::size_t sinceFrame = 0;
    for (std::size_t at = 0; at < log.size(); at += ReadBytes) {
        auto start = TClock::now();
        view.Terminal().Write(std::string_view(log).substr(at, ReadBytes));
        run.ParseSeconds += Seconds(start);
        sinceFrame += ReadBytes;
        // A frame is drawn once frameBytes have been parsed since the last one, and always after
        // the final read. For example, with frameBytes of 300 KiB a frame follows the fifth 64 KiB
        // read (320 KiB), and the count restarts.
        if (sinceFrame < frameBytes && at + ReadBytes < log.size()) continue;
        sinceFrame = 0;
        start = TClock::now();
        QPainter painter(&image);
        view.PaintGrid(painter, TTerminalPainter::TMode::Tiles);
        run.DrawSeconds += Seconds(start);
        ++run.Frames;
    }
    run.Matched = view.Highlighter().Matched;
    run.Reused = view.Highlighter().Reused;
    return run;
}

void Search(const std::string& log) {
    TTerminal term;
    term.SetScrollbackLines(Scrollback);
    term.Resize(Columns, Rows);
    term.Write(log);
    const TScreenBuffer& b = term.Screen();
    // Packing is finished before the clock starts, so neither the walk nor the searches pay for
    // it.
    term.Screen().ScrollBack.FinishPacking();
    auto start = TClock::now();
    std::size_t cells = 0;
    // The baseline: every scrollback line is visited and its cells counted, with no matching.
    b.ScrollBack.Walk(1, b.ScrollBackCount(), [&](const TScreenLine& line) {
        cells += line.Cells.size();
        return true;
    });
    const double walk = Seconds(start);
    std::printf("search over %d scrollback lines: plain walk %.1f ms\n", b.ScrollBackCount(),
                walk * 1e3);
    for (const TSearchQuery& query : {TSearchQuery{"error", false, true, false},
                                      TSearchQuery{R"(\b(error|warning): )", true, true, false}}) {
        TMatchCounter count(std::make_shared<TSearchPattern>(query), &term.Clusters());
        start = TClock::now();
        // Step is repeated with a budget of 1 << 20 until it reports done; the visible screen is
        // then counted too, inside the timing.
        while (!count.Step(b, 1 << 20)) {
        }
        count.Screen(b);
        const double took = Seconds(start);
        std::printf("  %-24s %8zu matches  %7.1f ms  (%.1f x the walk)\n", query.Text.c_str(),
                    count.Count(), took * 1e3, took / walk);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Without a display the offscreen platform is used, unless the caller has chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string log = BuildLog(FloodBytes);
    // Two floods warm the allocator and find how much one frame interval parses.
    const double parse =
        std::min(Flood(log, {}, log.size()).ParseSeconds, Flood(log, {}, log.size()).ParseSeconds);
    // This is the number of bytes parsed in one frame interval at the measured rate. If 96 MiB
    // parsed in 2 s and the interval were 16 ms, a frame would follow about 0.77 MiB.
    const auto frameBytes =
        static_cast<std::size_t>(double(log.size()) / parse * TTerminalView::FrameIntervalMs / 1e3);
    // The best of three runs each: the machine may be shared.
    const auto best = [&](const std::vector<THighlightRule>& rules) {
        // Only the two times take the minimum; Frames, Matched and Reused stay as the first run
        // left them.
        TRun kept = Flood(log, rules, frameBytes);
        for (int i = 0; i < 2; ++i) {
            const TRun again = Flood(log, rules, frameBytes);
            kept.ParseSeconds = std::min(kept.ParseSeconds, again.ParseSeconds);
            kept.DrawSeconds = std::min(kept.DrawSeconds, again.DrawSeconds);
        }
        return kept;
    };
    const TRun plain = best({}), lit = best(TwentyRules());
    // The size is in MiB (2^20 bytes), the unit of every MB/s printed below.
    const double mb = double(log.size()) / (1 << 20);
    std::printf("build-log flood, %.0f MB, %d x %d, a frame every %zu KB parsed (%d frames):\n", mb,
                Columns, Rows, frameBytes >> 10, plain.Frames);
    for (const auto& [name, run] : {std::pair{"no rules", plain}, {"20 rules", lit}})
        std::printf("  %-9s parse %6.1f MB/s   draw %6.3f ms/frame   flood %6.1f MB/s   rows "
                    "matched %llu, reused %llu\n",
                    name, mb / run.ParseSeconds, run.DrawSeconds / run.Frames * 1e3,
                    mb / (run.ParseSeconds + run.DrawSeconds),
                    static_cast<unsigned long long>(run.Matched),
                    static_cast<unsigned long long>(run.Reused));
    // Only the extra drawing counts, set against the plain flood's whole time. For example, plain
    // 2.0 s parse and 0.5 s draw, with the rules drawing 0.7 s, gives 0.2 / 2.5 = 8 %, within
    // budget.
    const double added =
        (lit.DrawSeconds - plain.DrawSeconds) / (plain.ParseSeconds + plain.DrawSeconds);
    std::printf(
        "  the rules' drawing against the plain flood's time: %.1f %% (budget %.0f %%) %s\n",
        added * 100, RuleCostBudget * 100, added <= RuleCostBudget ? "ok" : "OVER");
    // The same log is written again into a fresh terminal with the same size and scrollback, then
    // searched.
    Search(log);
    return 0;
}
