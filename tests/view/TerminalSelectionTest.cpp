// Mouse selection and the two copy forms: drags forwards and backwards, rows between,
// never-written cells, trailing blanks, rows off view.
#include "ViewFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QtTest>

namespace {

using TRect = QList<int>; // start col, start row, end col, end row

void SendMouse(TTerminalView& view, QEvent::Type type, Qt::MouseButton button,
               Qt::MouseButtons held, QPoint cell) {
    const QSize size = view.CellSize();
    const QPointF pos(cell.x() * size.width() + size.width() / 2,
                      cell.y() * size.height() + size.height() / 2);
    QMouseEvent event(type, pos, view.mapToGlobal(pos), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
}

void Drag(TTerminalView& view, QPoint from, QPoint to) {
    SendMouse(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
    SendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, (from + to) / 2);
    SendMouse(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
    SendMouse(view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
}

// Two lines go to the scrollback; the screen rows then read:
// 0 "0123456789abcdefghij", 1 "hello   world", 2 never written, 3 "  indented  ",
// 4 "tail", 5 "end".
const char* const Screen =
    "S0\r\nS1\r\n0123456789abcdefghij\r\nhello   world\r\n\r\n  indented  \r\ntail\r\nend";

QString ClipboardText() {
    return QGuiApplication::clipboard()->text();
}

} // namespace

class TerminalSelectionTest : public QObject {
    Q_OBJECT

private slots:
    void dragAndCopy_data() {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QString>("onRelease");
        QTest::addColumn<QString>("copied");
        QTest::newRow("one row forwards") << QPoint(5, 0) << QPoint(10, 0) << "56789"
                                          << "56789";
        QTest::newRow("one row backwards") << QPoint(10, 0) << QPoint(5, 0) << "56789"
                                           << "56789";
        QTest::newRow("three rows, never-written row between")
            << QPoint(3, 1) << QPoint(4, 3) << "lo   world\r\n\r\n  in"
            << "lo   world\r\r  in";
        QTest::newRow("three rows backwards")
            << QPoint(4, 3) << QPoint(3, 1) << "lo   world\r\n\r\n  in"
            << "lo   world\r\r  in";
        QTest::newRow("written trailing blanks") << QPoint(6, 3) << QPoint(0, 4) << "nted  \r\n"
                                                 << "nted\r";
        QTest::newRow("row end included to the last column")
            << QPoint(18, 0) << QPoint(2, 1) << "ij\r\nhe"
            << "ij\rhe";
    }

    void dragAndCopy() {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QString, onRelease);
        QFETCH(QString, copied);
        TViewFixture f(20, 6);
        f.Write(Screen);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Drag(f.View, from, to);
        QCOMPARE(ClipboardText(), onRelease);
        QVERIFY(!TTerminalView::Selecting);
        f.View.HasFocus = true;
        f.View.CopySelection();
        QCOMPARE(ClipboardText(), copied);
    }

    void clickLeavesClipboard() {
        TViewFixture f(20, 6);
        f.Write(Screen);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Drag(f.View, {4, 1}, {4, 1});
        QVERIFY(SelectionEmpty(*f.View.ScreenBuffer));
        QCOMPARE(ClipboardText(), QStringLiteral("before"));
        // Without copy-on-select a drag selects but copies nothing.
        f.View.CopyOnSelect = false;
        Drag(f.View, {0, 0}, {4, 0});
        QCOMPARE(ClipboardText(), QStringLiteral("before"));
        QCOMPARE(CopyOnReleaseText(*f.View.ScreenBuffer, 0), QStringLiteral("0123"));
        // Copy acts only while the view has the focus; an empty selection copies empty text.
        f.View.HasFocus = false;
        f.View.CopySelection();
        QCOMPARE(ClipboardText(), QStringLiteral("before"));
        SetSelection(*f.View.ScreenBuffer, {3, 2}, {3, 2});
        f.View.HasFocus = true;
        f.View.CopySelection();
        QCOMPARE(ClipboardText(), QString());
    }

    void onlyRowsOnViewAreCopied() {
        TViewFixture f(20, 6);
        f.Write(Screen);
        SetSelection(*f.View.ScreenBuffer, {1, -2}, {2, 0});
        QCOMPARE(CopyOnReleaseText(*f.View.ScreenBuffer, 0), QStringLiteral("01"));
        QCOMPARE(CopyOnReleaseText(*f.View.ScreenBuffer, -2), QStringLiteral("0\r\nS1\r\n01"));
        // A drag while scrolled back selects scrollback rows.
        f.View.SetScrollPosition(-2);
        Drag(f.View, {0, 1}, {3, 2});
        QCOMPARE(f.View.ScreenBuffer->SelStartRow, -1);
        QCOMPARE(f.View.ScreenBuffer->SelEndRow, 0);
        QCOMPARE(ClipboardText(), QStringLiteral("S1\r\n012"));
    }

    void wideCharactersAndClustersAreCopiedOnce() {
        TViewFixture f(20, 6);
        f.Write("\xe4\xb8\xad\xe6\x96\x87 e\xcc\x81\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa!");
        Drag(f.View, {0, 0}, {10, 0});
        QCOMPARE(ClipboardText(), QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87 "
                                                    "e\xcc\x81\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa!"));
        // Starting on the tail of a wide character copies what follows it.
        Drag(f.View, {1, 0}, {4, 0});
        QCOMPARE(ClipboardText(), QString::fromUtf8("\xe6\x96\x87"));
    }

    // The Copy command gives Unicode text: a wide character once, trailing blanks gone,
    // also from a legacy encoding's screen.
    void copyCommandGivesUnicodeText() {
        TViewFixture f(12, 4);
        f.View.Terminal().SetEncoding(std::string_view("GBK"));
        f.Write("\xC4\xE3\xBA\xC3 ok   \r\n   "); // "你好 ok", blanks after
        SetSelection(*f.View.ScreenBuffer, {0, 0}, {5, 1});
        QCOMPARE(CopyCommandText(*f.View.ScreenBuffer, 0), QString::fromUtf8("你好 ok\r"));
    }

    // A double click's word: letters, digits, marks and "_" of any script, within the row.
    void wordOfAnyScript() {
        TViewFixture f(30, 4);
        f.Write("ls \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82_1.txt "
                "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E e\xCC\x81t\xC3\xA9!"); // "ls привет_1.txt
                                                                             // 日本語 été!"
        TScreenBuffer& b = *f.View.ScreenBuffer;
        const struct {
            int Col;
            bool Word;
            int First, End;
        } cases[] = {
            {5, true, 3, 11},   // привет_1 (the dot ends it)
            {0, true, 0, 2},    // ls
            {2, false, 0, 0},   // a blank
            {19, true, 16, 22}, // on the tail of 本: all three wide characters
            {24, true, 23, 26}, // été with a combining accent
            {26, false, 0, 0},  // "!"
        };
        for (const auto& c : cases) {
            SetSelection(b, {0, 0}, {0, 0});
            QCOMPARE(SelectWordAt(b, {c.Col, 0}, &f.View.Terminal().Clusters()), c.Word);
            QCOMPARE(TRect({b.SelStartCol, b.SelStartRow, b.SelEndCol, b.SelEndRow}),
                     c.Word ? TRect({c.First, 0, c.End, 0}) : TRect({0, 0, 0, 0}));
        }
    }

    // Through the widget: the double click selects the word and copies it whole.
    void doubleClickCopiesTheWord() {
        TViewFixture f(30, 2);
        f.Write("ls \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt"); // ls 日本語.txt
        SendMouse(f.View, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {5, 0});
        SendMouse(f.View, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {5, 0});
        SendMouse(f.View, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, {5, 0});
        SendMouse(f.View, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {5, 0});
        f.View.HasFocus = true;
        f.View.CopySelection();
        QCOMPARE(ClipboardText(), QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"));
    }

    void selectionFollowsScrolledText() {
        TViewFixture f(20, 6);
        f.Write(Screen);
        Drag(f.View, {0, 3}, {4, 3});
        f.Write("\r\nnew\r\nnew"); // two more lines push the screen up
        QCOMPARE(f.View.ScreenBuffer->SelStartRow, 1);
        f.View.HasFocus = true;
        f.View.CopySelection();
        QCOMPARE(ClipboardText(), QStringLiteral("  in"));
    }
};

QTEST_MAIN(TerminalSelectionTest)
#include "TerminalSelectionTest.moc"

using namespace korvane;
