// When received text is painted: an echo after a quiet spell at once, a flood at most once
// a frame, and paints that show nothing new never hold back the next.
#include "ViewFixture.h"
#include "view/PaintPacer.h"

#include <QtTest>

using namespace korvane;

namespace {

// Counts the paints a widget receives.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Paints;
        return false;
    }
    int Paints = 0;
};

} // namespace

class TerminalPacingTest : public QObject {
    Q_OBJECT

private slots:
    // The rule with a clock of the test's own: each step is a paint of new content at a
    // time, or new content arriving at a time with the delay expected before its paint.
    void pacerRule() {
        constexpr std::int64_t Paint = -1;
        struct TStep {
            std::int64_t At;
            std::int64_t Delay; // Paint: a content paint happens at At
        };
        const struct {
            const char* Name;
            std::vector<TStep> Steps;
        } cases[] = {
            {"the first content paints at once", {{0, 0}}},
            {"after a quiet frame: at once", {{100, Paint}, {116, 0}, {500, 0}}},
            {"a flood waits for the frame's end", {{100, Paint}, {101, 15}, {110, 6}}},
            {"frames follow the last content paint",
             {{100, Paint}, {116, Paint}, {120, 12}, {132, 0}}},
        };
        for (const auto& c : cases) {
            TPaintPacer pacer(16);
            for (const TStep& step : c.Steps) {
                if (step.Delay == Paint)
                    pacer.ContentPainted(step.At);
                else
                    QVERIFY2(pacer.DelayFor(step.At) == step.Delay, c.Name);
            }
        }
    }

    // The host's frames of synchronized output, with the test's clock: content waits for
    // the frame's end, but never longer than MaxHoldMs after it began.
    void syncHoldRule() {
        constexpr std::int64_t Begin = -1, End = -2, Paint = -3;
        constexpr std::int64_t Max = TPaintPacer::MaxHoldMs;
        struct TStep {
            std::int64_t At;
            std::int64_t Delay; // Begin, End, Paint: that happens at At
        };
        const struct {
            const char* Name;
            std::vector<TStep> Steps;
        } cases[] = {
            {"content waits for the frame's end",
             {{100, Begin}, {100, Max}, {200, Max - 100}, {210, End}, {210, 0}}},
            {"a frame that never ends holds for MaxHoldMs only",
             {{100, Begin}, {100 + Max - 1, 1}, {100 + Max, 0}, {400, Begin}, {400, 0}}},
            {"each new frame holds anew", {{0, Begin}, {10, End}, {500, Begin}, {500, Max}}},
            {"the frame pace holds after a frame",
             {{100, Paint}, {105, Begin}, {110, End}, {110, 6}}},
        };
        for (const auto& c : cases) {
            TPaintPacer pacer(16);
            for (const TStep& step : c.Steps) {
                if (step.Delay == Begin || step.Delay == End)
                    pacer.SetHostFrame(step.Delay == Begin, step.At);
                else if (step.Delay == Paint)
                    pacer.ContentPainted(step.At);
                else
                    QVERIFY2(pacer.DelayFor(step.At) == step.Delay, c.Name);
            }
        }
    }

    // The view paints nothing of a frame before it ends, then at once; a frame that never
    // ends is shown all the same.
    void syncOutputHoldsTheView() {
        TViewFixture f(40, 5);
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        f.View.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.View));
        TPaintCounter counter(f.View);
        f.Write("$ ");
        QTRY_VERIFY(counter.Paints > 0);
        QTest::qWait(2 * TTerminalView::FrameIntervalMs);
        QElapsedTimer clock;
        clock.start();
        int before = counter.Paints;
        f.Write("\x1b[?2026hhalf");
        QCoreApplication::processEvents();
        // Only where the hold cannot have run out meanwhile.
        if (clock.elapsed() < TPaintPacer::MaxHoldMs / 2) QCOMPARE(counter.Paints, before);
        f.Write(" whole\x1b[?2026l");
        QTRY_VERIFY(counter.Paints > before);

        QTest::qWait(2 * TTerminalView::FrameIntervalMs);
        before = counter.Paints;
        f.Write("\x1b[?2026hstuck");
        QTRY_VERIFY(counter.Paints > before);
    }

    // The view itself: a paint for the cursor or a key press right before the echo does
    // not make the echo wait for a timer.
    void echoAfterIdleIsPaintedAtOnce() {
        TViewFixture f(40, 5);
        f.View.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.View));
        TPaintCounter counter(f.View);
        f.Write("$ ");
        QTRY_VERIFY(counter.Paints > 0);
        QTest::qWait(2 * TTerminalView::FrameIntervalMs);
        // A paint of nothing new, as for a key press, then the echo a moment later.
        f.View.repaint();
        const int before = counter.Paints;
        f.Write("x");
        QCoreApplication::processEvents();
        QCOMPARE(counter.Paints, before + 1);
        // More output right after is painted too, by the frame's end at the latest.
        f.Write("y");
        QTRY_COMPARE(counter.Paints, before + 2);
    }
};

QTEST_MAIN(TerminalPacingTest)
#include "TerminalPacingTest.moc"
