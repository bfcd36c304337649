// What a repaint covers: new output and the cursor's blink repaint the rows they changed,
// and what the window shows stays the picture a full paint draws.
#include "ViewFixture.h"

#include <QPaintEvent>
#include <QScreen>
#include <QtTest>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace korvane;

namespace {

// The parts of a widget its paints covered.
class TPaintRegions : public QObject {
public:
    explicit TPaintRegions(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion Painted;
};

// The window's pixels as the paints so far left them, not a fresh paint.
QImage OnScreen(QWidget& widget) {
    return widget.screen()
        ->grabWindow(widget.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Lets the pacer's frame pass and the paints it asked for happen.
void Settle() {
    QTest::qWait(3 * TTerminalView::FrameIntervalMs);
}

// Shown with the focus, as the xterm type, which takes cursor shapes from the host.
void ShowFocused(TViewFixture& f) {
    f.View.Terminal().SetType(TTerminalType::Xterm256Color);
    f.View.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.View));
    f.View.activateWindow();
    f.View.setFocus();
    QTRY_VERIFY(f.View.hasFocus());
    f.View.Tick(); // takes the focus in
    Settle();
}

using TStep = std::function<void(TViewFixture&)>;

TStep Output(std::string bytes) {
    return [bytes](TViewFixture& f) { f.Write(bytes); };
}

const TStep Tick = [](TViewFixture& f) { f.View.Tick(); };

} // namespace

class TerminalRepaintTest : public QObject {
    Q_OBJECT

private slots:
    // Each case: output shown and settled, then one step; the rows on screen its paints
    // covered, whole rows from edge to edge.
    void stepRepaintsItsRows() {
        const struct {
            const char* Name;
            std::string Before;
            TStep Step;
            std::set<int> Rows;
        } cases[] = {
            {"an echo", "$ ", Output("x"), {0}},
            {"a line feed: the cursor's old and new row", "$ ", Output("\r\n"), {0, 1}},
            {"output below, the cursor back where it was",
             "$ ",
             Output("\x1b[4;1Hhi\x1b[1;3H"),
             {3}},
            {"a title only", "$ ", Output("\x1b]0;title\x07"), {}},
            {"a steady cursor's tick", "\x1b[2 q$ ", Tick, {}},
            {"a blinking cursor's tick", "\x1b[1 q\r\n$ ", Tick, {1}},
            {"blinking text on a tick", "\x1b[2 q\x1b[3;1H\x1b[5mblink\x1b[m\x1b[1;1H", Tick, {2}},
            {"a scroll moves every row", "1\r\n2\r\n3\r\n4\r\n5", Output("\r\n6"), {0, 1, 2, 3, 4}},
        };
        for (const auto& c : cases) {
            TViewFixture f(20, 5);
            ShowFocused(f);
            f.Write(c.Before);
            Settle();
            TPaintRegions regions(f.View);
            c.Step(f);
            Settle();
            QRegion expected;
            const int h = f.View.CellSize().height();
            for (const int row : c.Rows)
                expected += QRect(0, TTerminalPainter::Margin + row * h, f.View.width(), h);
            QVERIFY2(regions.Painted == expected, c.Name);
        }
    }

    // Steps whose paints are partial; after each, the window shows what a full paint draws.
    void partialRepaintsKeepThePicture() {
        const auto sweepClusters = [](TViewFixture& f) {
            // In one chunk, as the terminal does once no cell holds the cluster: its code
            // goes to the next one, in the same cell.
            f.View.Terminal().Write("\x1b[2J\x1b[H");
            const_cast<TGraphemePool&>(f.View.Terminal().Clusters()).Sweep();
            f.Write("o\u0308");
        };
        const auto resize = [](TViewFixture& f) {
            f.View.ScreenBuffer->Resize(15, 4);
            f.View.resize(f.View.width() - 20, f.View.height() - 10);
            f.Write("z");
        };
        const struct {
            const char* Name;
            std::vector<TStep> Steps;
        } cases[] = {
            {"typing, erasing, moving the cursor",
             {Output("$ "), Output("l"), Output("s"), Output("\b \b"), Output("\x1b[3;5H"),
              Output("x")}},
            {"a blinking cursor and blinking text",
             {Output("\x1b[1 q\x1b[5mblink\x1b[m\r\n$ "), Tick, Tick, Output("a"), Tick}},
            {"lines scrolling up",
             {Output("a\r\nb\r\nc\r\nd\r\ne"), Output("\r\nf"), Output("\r\ng\r\nh")}},
            {"wide characters overwritten by halves",
             {Output("漢字"), Output("\x1b[1;2Hx"), Output("\x1b[1;1H字")}},
            {"clearing and writing again",
             {Output("text\r\nmore"), Output("\x1b[2J\x1b[H"), Output("again")}},
            {"the alternate screen and back",
             {Output("main"), Output("\x1b[?1049hfull screen"), Output("\x1b[?1049l")}},
            {"a reverse screen",
             {Output("x"), Output("\x1b[?5h"), Output("y"), Output("\x1b[?5l")}},
            {"a hidden cursor",
             {Output("ab"), Output("\x1b[?25l"), Output("c"), Output("\x1b[?25h")}},
            {"a cluster code handed to another cluster",
             {Output("\x1b[2J\x1b[He\u0301"), sweepClusters}},
            {"output while scrolled back",
             {Output("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8"),
              [](TViewFixture& f) { f.View.SetScrollPosition(-2); }, Output("\r\n9"), Output("x")}},
            {"a selection, then output",
             {Output("select me"), [](TViewFixture& f) { f.View.SelectAll(); }, Output("!")}},
            {"highlighted matches, then output",
             {Output("x y"),
              [](TViewFixture& f) {
                  TSearchQuery query;
                  query.Text = "x";
                  f.View.SetHighlight(query);
              },
              Output("\r\nx"), Output("\b y")}},
            {"a resize", {Output("abc"), resize, Output("d")}},
        };
        for (const auto& c : cases) {
            TViewFixture f(20, 5);
            ShowFocused(f);
            for (std::size_t i = 0; i < c.Steps.size(); ++i) {
                c.Steps[i](f);
                Settle();
                const QImage shown = OnScreen(f.View);
                QVERIFY2(shown == f.Grab(),
                         qPrintable(QStringLiteral("%1, step %2").arg(c.Name).arg(i + 1)));
            }
        }
    }

    // The rows a flood of lines leaves waiting are drawn and copied as printing the lines
    // one by one leaves them: the view reads its screen with them written.
    void floodRowsAreDrawn() {
        TViewFixture flooded(30, 6), typed(30, 6);
        std::string lines;
        for (int i = 0; i < 20; ++i)
            lines += "line " + std::to_string(i) + "\r\n";
        // No transcript: it would keep the lines from being taken as a flood.
        for (TViewFixture* f : {&flooded, &typed})
            f->View.Terminal().Write("\x1b[99;1H");
        flooded.View.Terminal().Write(lines);
        for (char c : lines)
            typed.View.Terminal().Write(std::string_view(&c, 1));
        QCOMPARE(std::as_const(flooded.View.Terminal()).Screen().GetLine(0).Cells[0].Ch, 0u);
        for (TViewFixture* f : {&flooded, &typed})
            f->View.TerminalChanged();
        QVERIFY(flooded.Grab() == typed.Grab());
        QCOMPARE(flooded.View.AllText(), typed.View.AllText());
        QVERIFY(flooded.View.AllText().contains(QStringLiteral("line 19")));
    }
};

QTEST_MAIN(TerminalRepaintTest)
#include "TerminalRepaintTest.moc"
