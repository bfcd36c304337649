// Twenty tabs of local shells come back at start: the time from creating the main window
// until it shows all twenty (the budget is 300 ms), and until the shown tab's shell
// answers; the same with every tab connecting at once, until all twenty answer. Each five
// times in a fresh config folder: median and worst. The process's first window, which also
// creates the application object and reads the fonts, is reported on its own.
#include "tests/korvane/MainWindowFixture.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace korvane;
using namespace korvane::testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Tabs = 20;
constexpr int Runs = 5;
constexpr double BudgetMs = 300;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

bool AtPrompt(const TPC& panel) {
    const std::string text = ScreenText(panel);
    return panel.State == 3 &&
           (text.find("$ ") != std::string::npos || text.find("# ") != std::string::npos);
}

void Spin(const std::function<bool()>& done) {
    const auto start = Clock::now();
    while (!done() && Clock::now() - start < std::chrono::seconds(30))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

struct TRun {
    double Setup = 0;     // the application object (first run only) and the folder
    double Shown = 0;     // the window holds every tab
    double Connected = 0; // the shells that start have answered
};

TRun Run(bool connectAll) {
    const auto start = Clock::now();
    THome home;
    TMainWindowFixture f; // creates the application object on the first run
    f.Settings.MainFormCloseWarning = false;
    f.Settings.Show_DirTab = false;
    f.Settings.RestoreConnectAll = connectAll;
    TRestoreState state;
    for (int i = 0; i < Tabs; ++i) {
        TRestoredTab& tab = state.Tabs.emplace_back();
        tab.Name = "shell " + std::to_string(i);
        tab.Layout.Pane = 0;
        tab.Panes.emplace_back();
    }
    testpeers::WriteTextFile(f.Folder().File("tabs.state"), RestoreStateText(state));
    const auto begin = Clock::now();
    TRun run;
    run.Setup = Ms(begin - start);
    TMainForm& w = f.Start({});
    Spin([&] { return w.TabCount() == Tabs && w.isVisible(); });
    run.Shown = Ms(Clock::now() - begin);
    Spin([&] {
        for (const TPC* panel : w.Connections.Items)
            if (panel && (connectAll || panel == w.CurrentPanel) && !AtPrompt(*panel)) return false;
        return true;
    });
    run.Connected = Ms(Clock::now() - begin);
    return run;
}

void Report(const char* what, bool connectAll) {
    std::vector<double> shown, connected;
    for (int i = 0; i < Runs; ++i) {
        const TRun r = Run(connectAll);
        shown.push_back(r.Shown);
        connected.push_back(r.Connected);
    }
    std::sort(shown.begin(), shown.end());
    std::sort(connected.begin(), connected.end());
    std::printf("%-34s window with %d tabs: median %6.1f ms, worst %6.1f ms (budget %.0f)%s\n",
                what, Tabs, shown[Runs / 2], shown.back(), BudgetMs,
                shown.back() <= BudgetMs ? "" : "  OVER BUDGET");
    std::printf("%-34s shells answered:     median %6.1f ms, worst %6.1f ms\n", "",
                connected[Runs / 2], connected.back());
}

} // namespace

int main() {
    const TRun first = Run(false);
    std::printf("first window of the process: application object %.1f ms, then window with %d "
                "tabs %.1f ms\n",
                first.Setup, Tabs, first.Shown);
    Report("each tab connects when shown:", false);
    Report("all tabs connect at once:", true);
    return 0;
}
