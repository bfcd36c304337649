// Find in the scrollback and the screen: order, rows joined, case, direction,
// the start from the current selection, scrolling the match into view, no match.
#include "view/TerminalSearch.h"

#include "ViewFixture.h"
#include "view/SearchMarks.h"

#include <QtTest>

namespace {

// 10 x 4 with three scrollback lines; virtual rows:
// -3 "abc ABC", -2 "xx abc", -1 "12345678ab", 0 "c tail", 1 "aab aaab", 2 "zzz", 3 "last abc"
const char* const Lines =
    "abc ABC\r\nxx abc\r\n12345678ab\r\nc tail\r\naab aaab\r\nzzz\r\nlast abc";

using TRect = QList<int>; // start col, start row, end col, end row

} // namespace

class TerminalSearchTest : public QObject {
    Q_OBJECT

private slots:
    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("down");
        QTest::addColumn<TRect>("before"); // selection before the search
        QTest::addColumn<TRect>("after");  // selection after it; all 0 when nothing found
        QTest::addColumn<int>("topRow");
        const TRect none{0, 0, 0, 0};
        QTest::newRow("oldest first") << "abc" << true << none << TRect{0, -3, 3, -3} << -3;
        QTest::newRow("again: the next one")
            << "abc" << true << TRect{0, -3, 3, -3} << TRect{3, -2, 6, -2} << -2;
        QTest::newRow("across a row end")
            << "abc" << true << TRect{3, -2, 6, -2} << TRect{8, -1, 1, 0} << -1;
        QTest::newRow("case counts") << "ABC" << true << none << TRect{4, -3, 7, -3} << -3;
        QTest::newRow("other case not found") << "Abc" << true << none << none << 0;
        QTest::newRow("restart after a partial match")
            << "aab" << true << TRect{0, 1, 3, 1} << TRect{5, 1, 8, 1} << 0;
        QTest::newRow("upwards from the last cell")
            << "abc" << false << none << TRect{5, 3, 8, 3} << 0;
        QTest::newRow("upwards from the selection start")
            << "abc" << false << TRect{5, 3, 8, 3} << TRect{8, -1, 1, 0} << -1;
        QTest::newRow("upwards: the nearer match")
            << "aab" << false << none << TRect{5, 1, 8, 1} << 0;
        QTest::newRow("nothing after the last match")
            << "abc" << true << TRect{5, 3, 8, 3} << none << 0;
        QTest::newRow("selection right of the grid, upwards")
            << "abc" << false << TRect{15, 3, 20, 3} << TRect{5, 3, 8, 3} << 0;
        QTest::newRow("selection end right of the grid")
            << "abc" << true << TRect{3, -2, 14, -2} << TRect{8, -1, 1, 0} << -1;
        QTest::newRow("selection end at the row end")
            << "ab" << true << TRect{0, -2, 10, -2} << TRect{8, -1, 10, -1} << -1;
        QTest::newRow("selection below the grid")
            << "abc" << true << TRect{0, 1, 3, 9} << none << 0;
        QTest::newRow("never-written cells match nothing") << "b  A" << true << none << none << 0;
    }

    void search() {
        QFETCH(QString, text);
        QFETCH(bool, down);
        QFETCH(TRect, before);
        QFETCH(TRect, after);
        QFETCH(int, topRow);
        TViewFixture f(10, 4);
        f.Write(Lines);
        QCOMPARE(f.View.ScreenBuffer->ScrollBackCount(), 3);
        QStringList messages;
        f.View.ShowInfo = [&messages](const QString& message) { messages << message; };
        TScreenBuffer& b = *f.View.ScreenBuffer;
        SetSelection(b, {before[0], before[1]}, {before[2], before[3]});
        const bool found = f.View.SearchText(text, down);
        QCOMPARE(TRect({b.SelStartCol, b.SelStartRow, b.SelEndCol, b.SelEndRow}), after);
        QCOMPARE(f.View.CurrentTopRow(), topRow);
        QCOMPARE(found, !messages.contains(QStringLiteral("End of file")));
        QCOMPARE(messages.size(), found ? 0 : 1);
    }

    void wideCharactersMatchAcrossTheirTails() {
        TViewFixture f(10, 4);
        f.Write("ab\xe4\xb8\xad\xe6\x96\x87z");
        TScreenBuffer& b = *f.View.ScreenBuffer;
        SetSelection(b, {0, 0}, {0, 0});
        QVERIFY(f.View.SearchText(QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87z"), true));
        QCOMPARE(TRect({b.SelStartCol, b.SelStartRow, b.SelEndCol, b.SelEndRow}),
                 TRect({2, 0, 7, 0}));
        SetSelection(b, {9, 0}, {9, 0});
        QVERIFY(f.View.SearchText(QString::fromUtf8("b\xe4\xb8\xad"), false));
        QCOMPARE(TRect({b.SelStartCol, b.SelStartRow, b.SelEndCol, b.SelEndRow}),
                 TRect({1, 0, 4, 0}));
    }

    // Without "Match case", letters of any script match in either case (simple case
    // folding: final and other sigma alike); with it, exactly.
    void foldsCaseOfAnyScript() {
        TViewFixture f(20, 4);
        f.Write("\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xCE\xA3\xCE\x9F\xCE\xA6"
                "\xCE\x8A\xCE\x91\xCE\xA3\r\n" // "Ωμέγα ΣΟΦΊΑΣ"
                "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2 \xE4\xB8\xAD\r\n" // "ПРИВЕТ 中"
                "ABC");
        TScreenBuffer& b = *f.View.ScreenBuffer;
        f.View.ShowInfo = [](const QString&) {};
        const struct {
            const char* Text;
            bool MatchCase;
            TRect Found; // all 0 when not found
        } cases[] = {
            {"\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1\xCF\x82", false, {6, 0, 12, 0}},
            {"\xCF\x89\xCE\x9C\xCE\x88\xCE\x93\xCE\x91", false, {0, 0, 5, 0}}, // ωΜΈΓΑ
            {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xB8\xAD",
             false,
             {0, 1, 9, 1}}, // "привет 中", the wide character whole
            {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", true, {0, 0, 0, 0}},
            {"abc", false, {0, 2, 3, 2}},
            {"abc", true, {0, 0, 0, 0}},
        };
        for (const auto& c : cases) {
            SetSelection(b, {0, 0}, {0, 0});
            f.View.SearchText(QString::fromUtf8(c.Text), true, c.MatchCase);
            QCOMPARE(TRect({b.SelStartCol, b.SelStartRow, b.SelEndCol, b.SelEndRow}), c.Found);
        }
    }

    // Thousands of rows that each end in "nee" and go on in "dle" on the next row: a long
    // scrollback is kept in several packed blocks, and every join of two rows is found in
    // both directions, also where one block ends and the next begins.
    void acrossSoftWrapsAndStorageBlocks() {
        constexpr int rows = 12000;
        TViewFixture f(10, 4);
        TScreenBuffer& b = *f.View.ScreenBuffer;
        b.ScrollBack.SetMaxLines(20000);
        std::string text;
        for (int row = 0; row < rows; ++row)
            text += "dle" + std::to_string(1000 + row % 9000) + "nee";
        f.Write(text);
        b.ScrollBack.FinishPacking();
        QCOMPARE(b.ScrollBackCount(), rows - b.Rows);
        for (const bool matchCase : {true, false})
            for (const bool down : {true, false}) {
                SetSelection(b, {0, 0}, {0, 0});
                int found = 0;
                int row = down ? -b.ScrollBackCount() : b.Rows - 2; // where the next match begins
                while (const auto match =
                           FindText(b, matchCase ? U"needle" : U"NeeDLE", down, matchCase)) {
                    QCOMPARE(TRect({match->First.Col, match->First.Row, match->Last.Col,
                                    match->Last.Row}),
                             TRect({7, row, 2, row + 1}));
                    SetSelection(b, match->First, {match->Last.Col + 1, match->Last.Row});
                    row += down ? 1 : -1;
                    ++found;
                }
                QCOMPARE(found, rows - 1);
            }
    }

    void matchBelowTheViewScrollsDown() {
        TViewFixture f(10, 4);
        f.Write(Lines);
        f.View.SetScrollPosition(-3);
        SetSelection(*f.View.ScreenBuffer, {0, 0}, {1, 0});
        QVERIFY(f.View.SearchText(QStringLiteral("zzz"), true));
        QCOMPARE(f.View.CurrentTopRow(), -1); // row 2 is now the last row on view
    }

    // The highlights are drawn over the cells: the picture changes where the matches are,
    // the selected one otherwise than the rest, and the cells, so copy, stay as they were.
    void highlightsLeaveCellsAndCopyAlone() {
        TViewFixture f(10, 4);
        f.Write(Lines);
        f.View.SetScrollPosition(-3);
        TScreenBuffer& b = *f.View.ScreenBuffer;
        SelectAll(b);
        const QString copied = CopyCommandText(b, -3), released = CopyOnReleaseText(b, -3);
        SetSelection(b, {0, 0}, {0, 0});
        const QImage plain = f.Grab();
        f.View.SetHighlight({"abc", false, true, false});
        QTRY_VERIFY(f.View.Counter() && f.View.Counter()->Count() == 4);
        QVERIFY(f.View.SearchText(TSearchQuery{"abc", false, true, false}, true)); // row -3
        const QImage lit = f.Grab();
        const auto at = [&](const QImage& image, int col, int screenRow) {
            return image.pixel(f.CellRect(col, screenRow).center());
        };
        QVERIFY(at(lit, 3, 1) != at(plain, 3, 1)); // "abc" at -2: a match
        QVERIFY(at(lit, 0, 0) != at(plain, 0, 0)); // the selected one at -3
        QVERIFY(at(lit, 9, 0) == at(plain, 9, 0)); // no match there
        QVERIFY(at(lit, 8, 2) != at(lit, 0, 0));   // "ab" of -1: unselected look
        SelectAll(b);
        QCOMPARE(CopyCommandText(b, -3), copied);
        QCOMPARE(CopyOnReleaseText(b, -3), released);
        f.View.SetHighlight({});
        SetSelection(b, {0, 0}, {0, 0});
        QCOMPARE(f.Grab(), plain);
    }

    // Ticks over the scroll bar where the matches are, the oldest at the top, new output
    // counted as it comes; a bad pattern says why.
    void marksBesideTheScrollBar() {
        TViewFixture f(10, 4);
        f.Bar.resize(16, 400);
        TScreenBuffer& b = *f.View.ScreenBuffer;
        b.ScrollBack.SetMaxLines(1000);
        f.Write("hit\r\n");
        for (int i = 0; i < 400; ++i)
            f.Write("-\r\n");
        f.Write("hit");
        qulonglong counted = 0;
        bool done = false;
        connect(&f.View, &TTerminalView::MatchesCounted, this,
                [&](qulonglong, qulonglong count, bool finished, bool) {
                    counted = count;
                    done = finished;
                });
        f.View.SetHighlight({"hit", false, true, false});
        QTRY_VERIFY(done);
        QCOMPARE(counted, 2ull);
        auto* marks = f.Bar.findChild<TSearchMarks*>();
        QVERIFY(marks);
        const std::vector<int> ticks = marks->TickPositions();
        QCOMPARE(ticks.size(), std::size_t(2));
        QVERIFY(ticks[1] - ticks[0] > 200); // the oldest line and the screen's last row
        f.Write("\r\nhit again");
        QTRY_COMPARE(counted, 3ull);
        QString failure;
        connect(&f.View, &TTerminalView::SearchFailed, this,
                [&](const QString& message) { failure = message; });
        f.View.SetHighlight({"hit(", true, true, false});
        QVERIFY(failure.startsWith("Invalid regular expression: "));
        QVERIFY(!f.View.Counter());
        QVERIFY(marks->TickPositions().empty());
    }
};

QTEST_MAIN(TerminalSearchTest)
#include "TerminalSearchTest.moc"

using namespace korvane;
