// Full repaints of a screen of mixed colours and attributes, drawn by runs, by tiles (the
// view's own path) and, as the reference, with a fill and a text call per cell. Prints
// them, their ratios, and the time of a 240 x 70 repaint against its budget; tiles and
// runs also on a 200 % screen (device pixel ratio 2) beside the 100 % times, and tiles
// on a 200 % screen through a clip that leaves out a corner.
#include "view/TerminalView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <random>
#include <string>

using namespace korvane;

namespace {

constexpr double SpeedupTarget = 5.0;
constexpr double LargeRepaintBudgetMs = 4.0;
constexpr double HighDpiSlowdownLimit = 2.0; // ratio 2 against ratio 1, four times the pixels

// A screen the way colourful programs fill it (listings, editors with highlighting,
// monitors): words of their own colour and style, mostly on the default background,
// some reversed, dim, underlined or on a coloured background, some line drawing.
std::string MixedScreen(int columns, int rows, unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    std::string text = "\x1b[H";
    for (int row = 0; row < rows; ++row) {
        text += "\x1b[" + std::to_string(row + 1) + ";1H";
        for (int col = 0; col < columns;) {
            const int length = std::min(columns - col, 1 + pick(10));
            std::string sgr = "\x1b[0;" + std::to_string(30 + pick(8));
            if (pick(8) == 0) sgr += ";" + std::to_string(40 + pick(8));
            if (pick(4) == 0) sgr += ";1";
            for (const char* attr : {";2", ";4", ";7"})
                if (pick(10) == 0) sgr += attr;
            text += sgr + "m";
            const bool lineDraw = pick(20) == 0;
            if (lineDraw) text += "\x1b(0";
            for (int i = 0; i < length; ++i)
                text += lineDraw ? "lqkxmjtuvwn"[pick(11)] : char('!' + pick(94));
            if (lineDraw) text += "\x1b(B";
            text += "\x1b[0m ";
            col += length + 1;
        }
    }
    return text;
}

struct TScreen {
    TScreen(int columns, int rows, int scrollback, qreal ratio = 1) {
        View.SetFont(QStringLiteral("DejaVu Sans Mono"), 11, 1);
        View.SetDefaultBg(7);
        View.SetDefaultFg(0);
        View.ScreenBuffer->ScrollBack.SetMaxLines(scrollback);
        View.ScreenBuffer->Resize(columns, rows);
        for (int page = 0; page * rows < scrollback; ++page) {
            View.WriteText(MixedScreen(columns, rows, unsigned(page)));
            View.WriteText(std::string(std::size_t(rows), '\n'));
        }
        View.WriteText(MixedScreen(columns, rows, 1234));
        const QSize cell = View.CellSize();
        View.resize(columns * cell.width() + 4, rows * cell.height() + 4);
        Image = QImage(View.size() * ratio, QImage::Format_RGB32);
        Image.setDevicePixelRatio(ratio);
    }
    TTerminalView View;
    QImage Image;
};

void Repaint(benchmark::State& state, int columns, int rows, TTerminalPainter::TMode mode,
             qreal ratio, bool clipped) {
    TScreen screen(columns, rows, 0, ratio);
    if (mode == TTerminalPainter::TMode::Tiles &&
        screen.View.PaintModeAt(ratio) != TTerminalPainter::TMode::Tiles)
        state.SkipWithError("the cells do not span whole device pixels");
    for (auto _ : state) {
        QPainter painter(&screen.Image);
        // As a partly covered window is drawn: the clip leaves out a corner.
        if (clipped) painter.setClipRegion(QRegion(screen.View.rect()) - QRegion(0, 0, 100, 100));
        screen.View.PaintGrid(painter, mode);
    }
    state.counters["cells"] = columns * rows;
}

// Words of eight colours with an accent on every third letter: clusters all over the screen.
std::string MarkedScreen(int columns, int rows) {
    std::string text = "\x1b[H";
    for (int row = 0; row < rows; ++row) {
        text += "\x1b[" + std::to_string(row + 1) + ";1H";
        for (int col = 0; col < columns; ++col) {
            if (col % 6 == 0) text += "\x1b[" + std::to_string(30 + (row + col / 6) % 8) + "m";
            text += char('a' + (row + col) % 26);
            if (col % 3 == 0) text += "\xcc\x81";
        }
    }
    return text;
}

void RepaintMarked(benchmark::State& state, TTerminalPainter::TMode mode) {
    TScreen screen(200, 60, 0);
    screen.View.WriteText(MarkedScreen(200, 60));
    for (auto _ : state) {
        QPainter painter(&screen.Image);
        screen.View.PaintGrid(painter, mode);
    }
}

// Paging back and forth through 10,000 scrollback lines, one repaint per step.
void ScrollBack(benchmark::State& state) {
    constexpr int Columns = 240, Rows = 70, Lines = 10000;
    TScreen screen(Columns, Rows, Lines);
    int position = 0;
    for (auto _ : state) {
        position = position <= -Lines ? 0 : position - Rows;
        screen.View.TopRow = position;
        QPainter painter(&screen.Image);
        screen.View.PaintGrid(painter, TTerminalPainter::TMode::Tiles);
    }
}

// Keeps each benchmark's fastest CPU time per repaint over the repetitions for the
// summary: other work on the machine stretches the slow ones, not the drawing.
class TSummary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.function_name;
            const double ms = run.GetAdjustedCPUTime(); // every benchmark here counts in ms
            Ms[name] = Ms.count(name) ? std::min(Ms[name], ms) : ms;
        }
    }
    std::map<std::string, double> Ms;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    using TMode = TTerminalPainter::TMode;
    constexpr int Repetitions = 5;
    struct TCase {
        const char* Name;
        int Columns, Rows;
        TMode Mode;
        qreal Ratio;
        bool Clipped = false;
    };
    for (const TCase& c : {TCase{"Repaint200x60/runs", 200, 60, TMode::Runs, 1},
                           TCase{"Repaint200x60/cell_by_cell", 200, 60, TMode::CellByCell, 1},
                           TCase{"Repaint200x60/tiles", 200, 60, TMode::Tiles, 1},
                           TCase{"Repaint200x60/tiles@2", 200, 60, TMode::Tiles, 2},
                           TCase{"Repaint240x70/runs", 240, 70, TMode::Runs, 1},
                           TCase{"Repaint240x70/runs@2", 240, 70, TMode::Runs, 2},
                           TCase{"Repaint240x70/tiles", 240, 70, TMode::Tiles, 1},
                           TCase{"Repaint240x70/tiles@2", 240, 70, TMode::Tiles, 2},
                           TCase{"Repaint240x70/tiles@2_clipped", 240, 70, TMode::Tiles, 2, true}})
        benchmark::RegisterBenchmark(c.Name, Repaint, c.Columns, c.Rows, c.Mode, c.Ratio, c.Clipped)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(Repetitions)
            ->ReportAggregatesOnly(false);
    for (auto* b : {benchmark::RegisterBenchmark("ScrollBack240x70/tiles", ScrollBack)})
        b->Unit(benchmark::kMillisecond)->Repetitions(Repetitions)->ReportAggregatesOnly(false);
    benchmark::RegisterBenchmark("RepaintMarked200x60/runs", RepaintMarked, TMode::Runs)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(Repetitions);
    benchmark::RegisterBenchmark("RepaintMarked200x60/tiles", RepaintMarked, TMode::Tiles)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(Repetitions);
    benchmark::Initialize(&argc, argv);
    TSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);

    const auto& ms = summary.Ms;
    for (const char* mode : {"runs", "tiles"}) {
        const std::string name = std::string("Repaint200x60/") + mode;
        if (!ms.count(name) || !ms.count("Repaint200x60/cell_by_cell")) continue;
        const double fast = ms.at(name), cells = ms.at("Repaint200x60/cell_by_cell");
        std::printf("200x60 repaint (fastest of 5): %s %.3f ms, cell by cell %.3f ms, %.1fx faster "
                    "(target %.0fx): %s\n",
                    mode, fast, cells, cells / fast, SpeedupTarget,
                    cells / fast >= SpeedupTarget ? "met" : "MISSED");
    }
    for (const char* mode : {"runs", "runs@2", "tiles", "tiles@2", "tiles@2_clipped"}) {
        const std::string name = std::string("Repaint240x70/") + mode;
        if (!ms.count(name)) continue;
        const double large = ms.at(name);
        std::printf("240x70 repaint by %s (fastest of 5): %.3f ms (budget %.1f ms): %s\n", mode,
                    large, LargeRepaintBudgetMs, large <= LargeRepaintBudgetMs ? "met" : "MISSED");
    }
    // Tiles on a 200 % screen beside 100 %: the same cells, four times the pixels.
    for (const char* size : {"200x60", "240x70"}) {
        const std::string one = std::string("Repaint") + size + "/tiles", two = one + "@2";
        if (!ms.count(one) || !ms.count(two)) continue;
        const double slowdown = ms.at(two) / ms.at(one);
        std::printf("%s tiles (fastest of 5): ratio 1 %.3f ms, ratio 2 %.3f ms, %.2fx "
                    "(within %.0fx): %s; ratio 2 budget %.1f ms: %s\n",
                    size, ms.at(one), ms.at(two), slowdown, HighDpiSlowdownLimit,
                    slowdown <= HighDpiSlowdownLimit ? "met" : "MISSED", LargeRepaintBudgetMs,
                    ms.at(two) <= LargeRepaintBudgetMs ? "met" : "MISSED");
    }
    // Clusters are shaped by Qt each time the runs draw them, once per tile otherwise.
    for (const char* mode : {"runs", "tiles"}) {
        const std::string marked = std::string("RepaintMarked200x60/") + mode;
        const std::string plain = std::string("Repaint200x60/") + mode;
        if (!ms.count(marked) || !ms.count(plain)) continue;
        std::printf("200x60 repaint by %s with a mark on every third cell (fastest of 5): "
                    "%.3f ms, without marks %.3f ms\n",
                    mode, ms.at(marked), ms.at(plain));
    }
    benchmark::Shutdown();
    return 0;
}
