// Sixteen panes of one tab flooding (`yes` of a long line) while a keystroke goes to a
// seventeenth pane running `cat`: the time until its echo shows, p50 and p95, beside the
// same with nothing flooding (the machine's own cost) and with sixteen `yes > /dev/null`
// loading the machine instead. Then a 1,000-character paste broadcast to 16
// panes running `cat > /dev/null`: the time to hand it to all, and until every pane
// shows its last line echoed.
#include "korvane/PaneArea.h"
#include "tests/korvane/MainWindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace korvane;
using namespace korvane::testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Flooders = 16;
constexpr int Keystrokes = 60;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void TypeInto(TPC& panel, const QString& text) {
    for (QChar c : text) {
        if (c == '\r')
            QTest::keyClick(TerminalWidget(panel), Qt::Key_Return);
        else
            QTest::keyClicks(TerminalWidget(panel), QString(c));
    }
}

// How often ch shows in the pane (screen and scrollback).
int CountOf(const TPC& panel, char ch) {
    const std::string text = ScreenText(panel);
    return static_cast<int>(std::count(text.begin(), text.end(), ch));
}

// Whether the pane shows text, also when a narrow pane wrapped it.
bool Shows(const TPC& panel, const std::string& text) {
    std::string all = ScreenText(panel);
    std::erase(all, '\n');
    return all.find(text) != std::string::npos;
}

// Keystroke to its echo in panel, which runs cat; ms per keystroke.
std::vector<double> Echoes(TMainForm& w, TPC& panel) {
    w.FocusPane(&panel);
    std::vector<double> times;
    for (int i = 0; i < Keystrokes; ++i) {
        const int before = CountOf(panel, 'k');
        QWidget* view = TerminalWidget(panel);
        const auto start = Clock::now();
        QTest::keyClicks(view, "k");
        while (CountOf(panel, 'k') <= before && Clock::now() - start < std::chrono::seconds(5))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        times.push_back(Ms(Clock::now() - start));
        if (i % 20 == 19) QTest::keyClick(view, Qt::Key_Return);
        QTest::qWait(20);
    }
    return times;
}

std::vector<pid_t> StartYes(int count) {
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        pid_t pid = 0;
        const char* argv[] = {"/bin/sh", "-c", "exec yes > /dev/null", nullptr};
        if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
            pids.push_back(pid);
    }
    return pids;
}

void Stop(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids)
        ::kill(pid, SIGTERM);
    for (pid_t pid : pids)
        ::waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    THome home;
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    f.Settings.DisconnectWarning = false;
    f.Settings.Show_DirTab = false;
    f.Settings.Maximize_OnStart = false;
    f.Settings.Size_X = 1900;
    f.Settings.Size_Y = 1100;
    TMainForm& w = f.Start({"--local-shell"});
    if (!WaitFor([&] { return w.IsConnected(); })) return 1;
    // 17 panes: the quiet one first, then the flooders.
    for (int i = 0; i < Flooders; ++i) {
        w.SplitPane(i % 2 ? TPaneSplit::Stacked : TPaneSplit::SideBySide);
        if (!WaitFor([&] { return w.IsConnected(); })) return 1;
    }
    const std::vector<TPC*> panes = w.AreaOf(w.PageControl1->currentWidget())->Panels();
    TPC& quiet = *panes.front();
    const std::vector<TPC*> flooders(panes.begin() + 1, panes.end());
    QTest::qWait(1000);
    w.FocusPane(&quiet);
    TypeInto(quiet, "cat\r");
    QTest::qWait(300);

    // The machine's own cost: the same keystrokes with nothing flooding, and with sixteen
    // processes writing as fast as they can (on a small machine far more than the panes'
    // floods cost, so only a reference).
    const std::vector<double> idle = Echoes(w, quiet);
    const std::vector<pid_t> load = StartYes(Flooders);
    const std::vector<double> loaded = Echoes(w, quiet);
    Stop(load);

    for (TPC* p : flooders) {
        w.FocusPane(p);
        TypeInto(*p, "yes 'flooding the pane with a line of text that is long enough to wrap twice "
                     "in a narrow pane, on and on'\r");
    }
    QTest::qWait(1000);
    // Each flooder's scrollback turns over while the keystrokes are measured.
    std::vector<std::string> before;
    for (TPC* p : flooders)
        before.push_back(ScreenText(*p));
    const std::vector<double> flood = Echoes(w, quiet);
    int turned = 0;
    for (std::size_t i = 0; i < flooders.size(); ++i) {
        std::string now = ScreenText(*flooders[i]);
        turned += now != before[i];
        std::erase(now, '\n');
        if (Occurrences(now, "on and on") < 100)
            std::printf("pane %zu: %s\n", i, now.substr(0, 300).c_str());
    }
    std::printf("(%d of %d panes flooding)\n", turned, Flooders);
    std::printf("keystroke to echo, ms, %d of them\n", Keystrokes);
    std::printf("  16 panes flooding:          p50 %6.1f  p95 %6.1f\n", Percentile(flood, 0.5),
                Percentile(flood, 0.95));
    std::printf("  nothing flooding:           p50 %6.1f  p95 %6.1f\n", Percentile(idle, 0.5),
                Percentile(idle, 0.95));
    std::printf("  16 yes>/dev/null instead:   p50 %6.1f  p95 %6.1f\n", Percentile(loaded, 0.5),
                Percentile(loaded, 0.95));
    std::printf("  p95 above the idle p95:     %6.1f (limit 50)\n",
                Percentile(flood, 0.95) - Percentile(idle, 0.95));

    // The flooders stop (Ctrl+C broadcast to them), then take a paste into cat.
    std::vector<int> members;
    for (TPC* p : flooders)
        members.push_back(p->Index);
    w.SetBroadcast(members);
    w.FocusPane(flooders.front());
    for (TPC* p : flooders)
        p->SendRaw("\x03");
    QTest::qWait(2000);
    TypeInto(*flooders.front(), "clear; cat > /dev/null\r");
    QTest::qWait(1000);
    std::vector<double> handed, shown;
    for (int round = 0; round < 20; ++round) {
        const std::string mark = "end-of-paste-" + std::to_string(round);
        QString text;
        while (text.size() < 1000 - static_cast<int>(mark.size()) - 1)
            text += "a line of pasted text\n";
        text.truncate(1000 - static_cast<int>(mark.size()) - 1);
        text += QString::fromStdString(mark) + "\n";
        QGuiApplication::clipboard()->setText(text);
        const auto start = Clock::now();
        w.Bars.btn_paste->trigger();
        handed.push_back(Ms(Clock::now() - start));
        while (
            Clock::now() - start < std::chrono::seconds(5) &&
            !std::all_of(flooders.begin(), flooders.end(), [&](TPC* p) { return Shows(*p, mark); }))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        shown.push_back(Ms(Clock::now() - start));
        QTest::qWait(100);
    }
    std::printf("1,000-character paste broadcast to %d panes, ms, 20 rounds\n", Flooders);
    std::printf("  handed to all sessions:     p50 %6.1f  p95 %6.1f  (limit 100)\n",
                Percentile(handed, 0.5), Percentile(handed, 0.95));
    std::printf("  echoed in every pane:       p50 %6.1f  p95 %6.1f\n", Percentile(shown, 0.5),
                Percentile(shown, 0.95));
    return 0;
}
