// The colours the host sets are drawn in its own tab only, and reset to the settings'; the
// host is told the settings' colours until it changes them.
#include "ViewFixture.h"

#include <QtTest>

using namespace korvane;

class TerminalColoursTest : public QObject {
    Q_OBJECT

private slots:
    void backgroundOfOneTabOnly() {
        TViewFixture a(20, 3), b(20, 3);
        for (TViewFixture* f : {&a, &b})
            f->View.Terminal().SetType(TTerminalType::Xterm256Color);
        const QColor white(255, 255, 255), set(0x10, 0x20, 0x30);
        a.Write("\x1b]11;#102030\x07x");
        b.Write("x");
        const QImage changed = a.Grab();
        QCOMPARE(changed.pixelColor(a.CellRect(5, 1).center()), set);
        QCOMPARE(changed.pixelColor(0, 0), set); // the margins too
        QCOMPARE(b.Grab().pixelColor(b.CellRect(5, 1).center()), white);
        a.Write("\x1b]111\x07");
        const QImage restored = a.Grab();
        QCOMPARE(restored.pixelColor(a.CellRect(5, 1).center()), white);
        QCOMPARE(restored.pixelColor(0, 0), white);
    }

    // Palette entries: one of the eight, a bright one and one of the cube, until OSC 104.
    void paletteEntries() {
        TViewFixture f(20, 3);
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        f.Write("\x1b]4;1;#00ff80;9;#123456;200;#abcdef\x07");
        f.Write("\x1b[41m \x1b[101m \x1b[48;5;200m \x1b[45m \x1b[0m");
        QImage image = f.Grab();
        QCOMPARE(image.pixelColor(f.CellRect(0, 0).center()), QColor(0x00, 0xff, 0x80));
        QCOMPARE(image.pixelColor(f.CellRect(1, 0).center()), QColor(0x12, 0x34, 0x56));
        QCOMPARE(image.pixelColor(f.CellRect(2, 0).center()), QColor(0xab, 0xcd, 0xef));
        QCOMPARE(image.pixelColor(f.CellRect(3, 0).center()), QColor(0xff, 0x00, 0xff));
        f.Write("\x1b]104\x07");
        image = f.Grab();
        QCOMPARE(image.pixelColor(f.CellRect(0, 0).center()), QColor(0xff, 0x00, 0x00));
        QCOMPARE(image.pixelColor(f.CellRect(2, 0).center()), QColor(0xff, 0x00, 0xd7));
    }

    // A cursor and a highlight colour the host set are drawn instead of inverting, until
    // reset.
    void cursorAndHighlightColours() {
        TViewFixture f(10, 3);
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        f.Write("ab\x1b[2 q\x1b]12;#00ff00\x07\x1b]17;#0000ff\x07");
        f.View.HasFocus = true;
        TScreenBuffer& b = *f.View.ScreenBuffer;
        b.SelStartCol = 0;
        b.SelStartRow = 0;
        b.SelEndCol = 2;
        b.SelEndRow = 0;
        const QRect cursor = f.CellRect(2, 0), selected = f.CellRect(0, 0);
        QImage image = f.Grab();
        QCOMPARE(image.pixelColor(cursor.topLeft()), QColor(0, 255, 0));
        QCOMPARE(image.pixelColor(selected.topLeft()), QColor(0, 0, 255));
        f.Write("\x1b]112\x07\x1b]117\x07");
        image = f.Grab();
        QCOMPARE(image.pixelColor(cursor.topLeft()), QColor(0, 0, 0));
        QCOMPARE(image.pixelColor(selected.topLeft()), QColor(0, 0, 0));
    }

    // What vim asks at start: the background as the settings give it, then as set.
    void reportsTheSettingsColours() {
        TViewFixture f(20, 3);
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        struct TReplies : ITerminalEvents {
            std::string Text;
            void Reply(std::string_view bytes) override { Text += bytes; }
        } events;
        std::string& replies = events.Text;
        f.View.Terminal().SetEvents(&events);
        f.Write("\x1b]11;?\x07\x1b]10;?\x07");
        QCOMPARE(replies, std::string("\x1b]11;rgb:ffff/ffff/ffff\x1b\\"
                                      "\x1b]10;rgb:0000/0000/0000\x1b\\"));
        f.View.Palette[TViewFixture::White] = QColor(0xfd, 0xf6, 0xe3);
        f.Grab();
        replies.clear();
        f.Write("\x1b]11;?\x07\x1b]4;7;?\x07");
        QCOMPARE(replies, std::string("\x1b]11;rgb:fdfd/f6f6/e3e3\x1b\\"
                                      "\x1b]4;7;rgb:fdfd/f6f6/e3e3\x1b\\"));
    }
};

QTEST_MAIN(TerminalColoursTest)
#include "TerminalColoursTest.moc"
