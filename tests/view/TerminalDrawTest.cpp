// What the view draws: colour rules, line drawing, the scroll bar into the scrollback,
// the cell grid, and how often a flood of received text is drawn.
#include "ViewFixture.h"
#include "view/TerminalFont.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QtTest>
#include <string>

namespace {

bool HasPixel(const QImage& image, const QRect& rect, QColor colour) {
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

// Counts paints and remembers the last chunk the terminal had seen at each one.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(TViewFixture& f) : Fixture(f) { f.View.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++Paints;
            LastPainted = Fixture.LastTranscript;
        }
        return false;
    }
    TViewFixture& Fixture;
    int Paints = 0;
    std::string LastPainted;
};

// The grid painted into an image of the view's size at a device pixel ratio.
// Tiles go straight into such an image, or through an image of their own where a clip
// leaves pixels that must not change.
QImage Picture(TViewFixture& f, TTerminalPainter::TMode mode, qreal ratio, QRegion clip = {}) {
    QImage image((QSizeF(f.View.size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    if (!clip.isEmpty()) painter.setClipRegion(clip);
    f.View.PaintGrid(painter, mode);
    return image;
}

// Alike but for a few pixels that differ only slightly.
void ExpectAlike(const QImage& runs, const QImage& tiles) {
    QCOMPARE(tiles.size(), runs.size());
    int differ = 0, most = 0;
    for (int y = 0; y < runs.height(); ++y) {
        for (int x = 0; x < runs.width(); ++x) {
            const QColor a = runs.pixelColor(x, y), b = tiles.pixelColor(x, y);
            const int gap = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                      std::abs(a.blue() - b.blue())});
            differ += gap > 0;
            most = std::max(most, gap);
        }
    }
    QVERIFY2(most <= 24, qPrintable(QStringLiteral("a pixel differs by %1").arg(most)));
    QVERIFY2(differ * 1000 <= runs.width() * runs.height(),
             qPrintable(QStringLiteral("%1 pixels differ").arg(differ)));
}

// The first size from 10 pt on whose cell is even both ways.
int EvenCellFontSize() {
    for (int size = 10; size < 40; ++size) {
        const QSize cell = CellSizeOf(TerminalFont(QStringLiteral("DejaVu Sans Mono"), size));
        if (cell.width() % 2 == 0 && cell.height() % 2 == 0) return size;
    }
    return 0;
}

} // namespace

class TerminalDrawTest : public QObject {
    Q_OBJECT

private slots:
    void cellColours_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("cursor");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("blinkPhase");
        QTest::addColumn<QColor>("bg");
        QTest::addColumn<QColor>("fg");
        const QColor black(0, 0, 0), white(255, 255, 255);
        QTest::newRow("default colours")
            << QByteArray("M") << false << false << false << white << black;
        QTest::newRow("cursor") << QByteArray("M") << true << false << false << black << white;
        QTest::newRow("red reversed is cyan on black")
            << QByteArray("\x1b[31;7mM") << false << false << false << black << QColor(0, 255, 255);
        QTest::newRow("reverse under cursor")
            << QByteArray("\x1b[7mM") << true << false << false << white << black;
        QTest::newRow("selected reverse")
            << QByteArray("\x1b[7mM") << false << true << false << white << black;
        QTest::newRow("selected") << QByteArray("M") << false << true << false << black << white;
        QTest::newRow("dim red from the fade palette")
            << QByteArray("\x1b[2;31mM") << false << false << false << QColor(0xC0, 0xC0, 0xC0)
            << QColor(0xC0, 0, 0);
        QTest::newRow("dim reversed") << QByteArray("\x1b[2;7mM") << false << false << false
                                      << black << QColor(0xC0, 0xC0, 0xC0);
        QTest::newRow("blink in its phase")
            << QByteArray("\x1b[5mM") << false << false << true << black << white;
        QTest::newRow("blink out of phase")
            << QByteArray("\x1b[5mM") << false << false << false << white << black;
        QTest::newRow("bold green on blue") << QByteArray("\x1b[1;32;44mM") << false << false
                                            << false << QColor(0, 0, 255) << QColor(0, 255, 0);
        QTest::newRow("underlined blank")
            << QByteArray("\x1b[4;34m ") << false << false << false << white << QColor(0, 0, 255);
        QTest::newRow("reverse, selected and cursor")
            << QByteArray("\x1b[7mM") << true << true << false << black << white;
    }

    void cellColours() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, cursor);
        QFETCH(bool, selected);
        QFETCH(bool, blinkPhase);
        QFETCH(QColor, bg);
        QFETCH(QColor, fg);
        TViewFixture f;
        f.Write(bytes.toStdString() + "\r"); // the cursor back on the cell
        f.View.CursorOn = cursor;
        f.View.BlinkOn = blinkPhase;
        if (selected) SetSelection(*f.View.ScreenBuffer, {0, 0}, {1, 0});
        const QImage image = f.Grab();
        const QRect cell = f.CellRect(0, 0);
        QCOMPARE(image.pixelColor(cell.topLeft()), bg);
        QVERIFY2(HasPixel(image, cell, fg), "no pixel of the text colour in the cell");
        // Neighbour cell and margin keep the defaults.
        QCOMPARE(image.pixelColor(f.CellRect(1, 0).center()), QColor(255, 255, 255));
        QCOMPARE(image.pixelColor(0, 0), QColor(255, 255, 255));
    }

    // Colours beyond the eight as the xterm type keeps them: the 256 palette, RGB, their
    // inversion to the complement, dim darkening them, hidden text in its background.
    void extendedColours_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("cursor");
        QTest::addColumn<QColor>("bg");
        QTest::addColumn<QColor>("fg");
        const QColor white(255, 255, 255);
        QTest::newRow("cube red on cube blue") << QByteArray("\x1b[38;5;196;48;5;21mM") << false
                                               << QColor(0, 0, 255) << QColor(255, 0, 0);
        QTest::newRow("grey ramp")
            << QByteArray("\x1b[48;5;240mM") << false << QColor(88, 88, 88) << QColor(0, 0, 0);
        QTest::newRow("bright blue")
            << QByteArray("\x1b[94mM") << false << white << QColor(0x5c, 0x5c, 0xff);
        QTest::newRow("RGB") << QByteArray("\x1b[38;2;10;200;30;48:2::250:240:100mM") << false
                             << QColor(250, 240, 100) << QColor(10, 200, 30);
        QTest::newRow("RGB under the cursor is the complement")
            << QByteArray("\x1b[38;2;10;200;30;48;2;250;240;100mM") << true << QColor(5, 15, 155)
            << QColor(245, 55, 225);
        QTest::newRow("faint RGB over its unchanged background")
            << QByteArray("\x1b[2;38;2;200;100;40mM") << false << white << QColor(227, 177, 147);
        QTest::newRow("italic keeps its colours")
            << QByteArray("\x1b[3;38;5;28mM") << false << white << QColor(0, 135, 0);
    }

    void extendedColours() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, cursor);
        QFETCH(QColor, bg);
        QFETCH(QColor, fg);
        TViewFixture f;
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        f.Write(bytes.toStdString() + "\r");
        f.View.CursorOn = cursor;
        const QImage image = f.Grab();
        const QRect cell = f.CellRect(0, 0);
        QCOMPARE(image.pixelColor(cell.topLeft()), bg);
        QVERIFY2(HasPixel(image, cell, fg), "no pixel of the text colour in the cell");
    }

    // The xterm type's bright eight come from a palette of their own and invert among
    // themselves; faint text is its colour halfway into the background, which stays.
    void brightAndFaintColours_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("cursor");
        QTest::addColumn<QColor>("bg");
        QTest::addColumn<QColor>("fg");
        const QColor white(255, 255, 255), black(0, 0, 0), brightRed(200, 40, 40);
        QTest::newRow("normal red")
            << QByteArray("\x1b[31mM") << false << white << QColor(255, 0, 0);
        QTest::newRow("bright red") << QByteArray("\x1b[91mM") << false << white << brightRed;
        QTest::newRow("bright red background")
            << QByteArray("\x1b[101mM") << false << brightRed << black;
        QTest::newRow("256-colour index 9 is the same")
            << QByteArray("\x1b[38;5;9mM") << false << white << brightRed;
        QTest::newRow("bright black, xterm's grey")
            << QByteArray("\x1b[90mM") << false << white << QColor(127, 127, 127);
        QTest::newRow("bright red under the cursor is bright cyan")
            << QByteArray("\x1b[91mM") << true << black << QColor(85, 255, 255);
        QTest::newRow("faint red")
            << QByteArray("\x1b[2;31mM") << false << white << QColor(255, 127, 127);
        QTest::newRow("faint black on blue")
            << QByteArray("\x1b[2;44mM") << false << QColor(0, 0, 255) << QColor(0, 0, 127);
        QTest::newRow("faint bright red")
            << QByteArray("\x1b[2;91mM") << false << white << QColor(227, 147, 147);
        QTest::newRow("faint reversed keeps the text's background")
            << QByteArray("\x1b[2;7mM") << false << black << QColor(127, 127, 127);
    }

    void brightAndFaintColours() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, cursor);
        QFETCH(QColor, bg);
        QFETCH(QColor, fg);
        TViewFixture f;
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        f.View.BrightPalette[1] = QColor(200, 40, 40);
        f.Write(bytes.toStdString() + "\r");
        f.View.CursorOn = cursor;
        for (auto mode : {TTerminalPainter::TMode::Runs, TTerminalPainter::TMode::Tiles}) {
            const QImage image = Picture(f, mode, 1);
            const QRect cell = f.CellRect(0, 0);
            QCOMPARE(image.pixelColor(cell.topLeft()), bg);
            QVERIFY2(HasPixel(image, cell, fg), "no pixel of the text colour in the cell");
        }
    }

    // A cursor on either half of a wide character covers both of its cells, whatever its
    // shape; on the next character it covers that one alone.
    void wideCharacterCursor_data() {
        QTest::addColumn<QByteArray>("move");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("bothCells");
        QTest::newRow("block on the first half") << QByteArray("\r") << 2 << true;
        QTest::newRow("block on the second half") << QByteArray("\r\x1b[C") << 2 << true;
        QTest::newRow("underline on the first half") << QByteArray("\r") << 4 << true;
        QTest::newRow("block after it") << QByteArray("") << 2 << false;
    }

    void wideCharacterCursor() {
        QFETCH(QByteArray, move);
        QFETCH(int, style);
        QFETCH(bool, bothCells);
        TViewFixture f(10, 3);
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        f.Write("\x1b[" + std::to_string(style) + " q" + "\xe4\xb8\xad" + move.toStdString());
        f.View.HasFocus = true;
        const QColor black(0, 0, 0), white(255, 255, 255);
        const bool block = style == 2;
        for (auto mode : {TTerminalPainter::TMode::Runs, TTerminalPainter::TMode::Tiles}) {
            const QImage image = Picture(f, mode, 1);
            // The corners a block fills and an underline reaches.
            const QRect first = f.CellRect(0, 0), second = f.CellRect(1, 0);
            const QColor expectFirst = bothCells ? black : white;
            QCOMPARE(image.pixelColor(block ? first.topLeft() : first.bottomLeft()), expectFirst);
            QCOMPARE(image.pixelColor(block ? second.topRight() : second.bottomRight()),
                     expectFirst);
            QCOMPARE(image.pixelColor(f.CellRect(2, 0).topLeft()), bothCells ? white : black);
        }
    }

    // Italic slants the glyph, strike draws a line through the cell, hidden draws nothing
    // but the background; by runs and by tiles alike.
    void italicStrikeAndHidden() {
        TViewFixture f(12, 2);
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        f.View.CursorOn = false;
        f.Write("MM\x1b[3mM\x1b[23;9m  \x1b[29;8;31mMM\x1b[28m\x1b[38;2;0;0;200mM");
        for (auto mode : {TTerminalPainter::TMode::Runs, TTerminalPainter::TMode::Tiles,
                          TTerminalPainter::TMode::CellByCell}) {
            const QImage image = Picture(f, mode, 1);
            const QRect upright = f.CellRect(1, 0), italic = f.CellRect(2, 0);
            QVERIFY2(image.copy(upright) != image.copy(italic), "italic looks upright");
            QVERIFY(HasPixel(image, italic, QColor(0, 0, 0)));
            // A struck blank: one full row of the text colour across both cells.
            const QRect struck = f.CellRect(3, 0).united(f.CellRect(4, 0));
            bool line = false;
            for (int y = struck.top(); y <= struck.bottom() && !line; ++y) {
                bool full = true;
                for (int x = struck.left(); x <= struck.right() && full; ++x)
                    full = image.pixelColor(x, y) == QColor(0, 0, 0);
                line = full;
            }
            QVERIFY2(line, "no strike line through the blanks");
            QVERIFY(!HasPixel(image, f.CellRect(5, 0), QColor(255, 0, 0)));
            QVERIFY(!HasPixel(image, f.CellRect(6, 0), QColor(255, 0, 0)));
            QVERIFY(HasPixel(image, f.CellRect(7, 0), QColor(0, 0, 200)));
        }
        if (!qEnvironmentVariableIsEmpty("KORVANE_SHOT_DIR"))
            f.Grab().save(qEnvironmentVariable("KORVANE_SHOT_DIR") + "/italic-strike.png");
    }

    // The host's reverse screen swaps the default colours, margins included; a cursor it
    // hid is not drawn.
    void reverseScreenAndHiddenCursor() {
        const QColor black(0, 0, 0), white(255, 255, 255);
        TViewFixture f;
        f.Write("\x1b[?5hM\x1b[31mN\r");
        f.View.CursorOn = false;
        QImage image = f.Grab();
        QCOMPARE(image.pixelColor(f.CellRect(0, 0).topLeft()), black);
        QVERIFY(HasPixel(image, f.CellRect(0, 0), white));
        QCOMPARE(image.pixelColor(f.CellRect(1, 0).topLeft()), black);
        QVERIFY(HasPixel(image, f.CellRect(1, 0), QColor(255, 0, 0)));
        QCOMPARE(image.pixelColor(0, 0), black);

        f.Write("\x1b[?5l\x1b[?25l");
        f.View.CursorOn = true;
        QCOMPARE(f.Grab().pixelColor(f.CellRect(0, 0).topLeft()), white);
        f.Write("\x1b[?25h");
        QCOMPARE(f.Grab().pixelColor(f.CellRect(0, 0).topLeft()), black);
    }

    // DECSCUSR: a block is the inverted cell; an underline or a bar is drawn over the cell in
    // its text colour. A steady cursor shows while the view has the focus, a blinking one in
    // the tick's on phase.
    void cursorShapes_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("focus");
        QTest::addColumn<bool>("phaseOn");
        QTest::addColumn<QString>("drawn"); // "block", "underline", "bar" or "none"
        QTest::newRow("default: blinking block, on phase") << 0 << true << true << "block";
        QTest::newRow("blinking block, off phase") << 1 << true << false << "none";
        QTest::newRow("steady block") << 2 << true << false << "block";
        QTest::newRow("blinking underline") << 3 << true << true << "underline";
        QTest::newRow("steady underline") << 4 << true << false << "underline";
        QTest::newRow("steady underline, no focus") << 4 << false << false << "none";
        QTest::newRow("blinking bar, off phase") << 5 << true << false << "none";
        QTest::newRow("steady bar") << 6 << true << false << "bar";
    }

    void cursorShapes() {
        QFETCH(int, style);
        QFETCH(bool, focus);
        QFETCH(bool, phaseOn);
        QFETCH(QString, drawn);
        const QColor black(0, 0, 0), white(255, 255, 255);
        TViewFixture f(10, 3);
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        f.Write("\x1b[" + std::to_string(style) + " q");
        f.View.HasFocus = focus;
        f.View.CursorOn = phaseOn;
        const QImage image = f.Grab();
        const QRect cell = f.CellRect(0, 0);
        const bool block = drawn == "block";
        QCOMPARE(image.pixelColor(cell.topLeft()), block || drawn == "bar" ? black : white);
        QCOMPARE(image.pixelColor(cell.topRight()), block ? black : white);
        QCOMPARE(image.pixelColor(cell.bottomRight()),
                 block || drawn == "underline" ? black : white);
        QCOMPARE(image.pixelColor(cell.center()), block ? black : white);
    }

    // A box of each kind of line, drawn by the view, joins at every font size; a double
    // line shows two strokes across its middle.
    void lineDrawingBoxJoins_data() {
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<QByteArray>("box");
        QTest::addColumn<int>("strokes");
        const struct {
            const char* Name;
            const char* Box;
            int Strokes;
        } boxes[] = {
            {"special graphics", "\x1b(0lqqk\r\nx  x\r\nmqqj\x1b(B", 1},
            {"light", "┌──┐\r\n│  │\r\n└──┘", 1},
            {"heavy", "┏━━┓\r\n┃  ┃\r\n┗━━┛", 1},
            {"double", "╔══╗\r\n║  ║\r\n╚══╝", 2},
            {"arcs and dashes", "╭┄╌╮\r\n┆  ┊\r\n╰┈┈╯", 1},
        };
        for (int size : {11, 17, 26})
            for (const auto& b : boxes)
                QTest::addRow("%s %d pt", b.Name, size) << size << QByteArray(b.Box) << b.Strokes;
    }

    void lineDrawingBoxJoins() {
        QFETCH(int, fontSize);
        QFETCH(QByteArray, box);
        QFETCH(int, strokes);
        TViewFixture f(10, 4, fontSize);
        f.Write(box.toStdString());
        const QImage image = f.Grab();
        const QColor black(0, 0, 0);
        // Find the horizontal stroke in the middle of the top edge, then follow it.
        const int midX = f.CellRect(1, 0).center().x();
        int strokeY = -1;
        for (int y = f.CellRect(1, 0).top(); y <= f.CellRect(1, 0).bottom() && strokeY < 0; ++y)
            if (image.pixelColor(midX, y) == black) strokeY = y;
        QVERIFY(strokeY >= 0);
        int runs = 0;
        for (int y = f.CellRect(1, 0).top(); y <= f.CellRect(1, 0).bottom(); ++y)
            runs += image.pixelColor(midX, y) == black && image.pixelColor(midX, y - 1) != black;
        QCOMPARE(runs, strokes);
        for (int x = f.CellRect(0, 0).center().x(); x <= f.CellRect(3, 0).center().x(); ++x)
            QVERIFY2(image.pixelColor(x, strokeY) == black,
                     qPrintable(QStringLiteral("gap at x=%1").arg(x)));
        // The left side runs down from the top corner to the bottom corner.
        const int midY = f.CellRect(0, 1).center().y();
        int strokeX = -1;
        for (int x = f.CellRect(0, 1).left(); x <= f.CellRect(0, 1).right() && strokeX < 0; ++x)
            if (image.pixelColor(x, midY) == black) strokeX = x;
        QVERIFY(strokeX >= 0);
        for (int y = f.CellRect(0, 0).center().y(); y <= f.CellRect(0, 2).center().y(); ++y)
            QVERIFY2(image.pixelColor(strokeX, y) == black,
                     qPrintable(QStringLiteral("gap at y=%1").arg(y)));
        // Corners stop at the box: nothing left of the top-left corner, nothing inside.
        QVERIFY(!HasPixel(image, f.CellRect(1, 1), black));
        QVERIFY(!HasPixel(image, QRect(0, strokeY, strokeX, 1), black));
        // Codes of the set that are not box pieces still show a glyph; other cells unchanged.
        QVERIFY(HasPixel(image, f.CellRect(3, 0), black));
    }

    // Blocks fill their part of the cell edge to edge; shades blend the colours. Each
    // text names the cell's quarters: X foreground, . background, s between the two.
    void blockElements_data() {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("quarters");
        QTest::newRow("upper half") << QStringLiteral("▀") << "XX..";
        QTest::newRow("lower half") << QStringLiteral("▄") << "..XX";
        QTest::newRow("left half") << QStringLiteral("▌") << "X.X.";
        QTest::newRow("right half") << QStringLiteral("▐") << ".X.X";
        QTest::newRow("full") << QStringLiteral("█") << "XXXX";
        QTest::newRow("lower one eighth") << QStringLiteral("▁") << "....";
        QTest::newRow("lower seven eighths") << QStringLiteral("▇") << "XXXX";
        QTest::newRow("quadrant upper left") << QStringLiteral("▘") << "X...";
        QTest::newRow("quadrants diagonal") << QStringLiteral("▚") << "X..X";
        QTest::newRow("three quadrants") << QStringLiteral("▟") << ".XXX";
        QTest::newRow("medium shade") << QStringLiteral("▒") << "ssss";
        QTest::newRow("checkerboard of the special set")
            << QStringLiteral("\x1b(0a\x1b(B") << "ssss";
    }

    void blockElements() {
        QFETCH(QString, block);
        QFETCH(QString, quarters);
        for (int size : {11, 26}) {
            TViewFixture f(6, 2, size);
            // Three in a row: neighbours must meet without a seam.
            f.Write((block + block + block).toStdString());
            const QImage image = f.Grab();
            const QColor black(0, 0, 0), white(255, 255, 255);
            const QRect cell = f.CellRect(1, 0);
            const int w = cell.width(), h = cell.height();
            const QPoint at[] = {
                {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
            for (int q = 0; q < 4; ++q) {
                const QColor c = image.pixelColor(cell.topLeft() + at[q]);
                const char want = quarters[q].toLatin1();
                if (want == 's')
                    QVERIFY2(c != black && c != white, qPrintable(c.name()));
                else
                    QCOMPARE(c, want == 'X' ? black : white);
            }
            // The full block covers its cells to the last pixel.
            if (block == QStringLiteral("█"))
                QVERIFY(!HasPixel(image, f.CellRect(0, 0).united(f.CellRect(2, 0)), white));
        }
    }

    void scrollBackView() {
        TViewFixture f(20, 25);
        std::string text;
        for (int i = 0; i < 65; ++i)
            text += (i ? "\r\n" : "") +
                    QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0')).toStdString();
        f.Write(text);
        QCOMPARE(f.View.ScreenBuffer->ScrollBackCount(), 40);
        QCOMPARE(f.Bar.minimum(), -40);
        QCOMPARE(f.Bar.pageStep(), 26);
        // The range ends at Rows + 1: the last page starts one position above 0.
        QCOMPARE(f.Bar.maximum() + f.Bar.pageStep() - 1, 25 + 1);
        QCOMPARE(f.Bar.maximum(), 1);
        f.View.HasFocus = true;
        f.View.SelectAll();
        auto rowsOnView = [&f](int position) {
            f.View.SetScrollPosition(position);
            f.Grab();
            f.View.CopySelection();
            return QGuiApplication::clipboard()->text().split(QLatin1Char('\r'),
                                                              Qt::SkipEmptyParts);
        };
        QStringList shown = rowsOnView(-40);
        QCOMPARE(shown.size(), 25);
        QCOMPARE(shown.first(), QStringLiteral("L00"));
        QCOMPARE(shown.last(), QStringLiteral("L24"));
        shown = rowsOnView(-10);
        QCOMPARE(shown.first(), QStringLiteral("L30"));
        QCOMPARE(shown.at(9), QStringLiteral("L39"));
        QCOMPARE(shown.last(), QStringLiteral("L54"));
        f.Bar.setValue(f.Bar.maximum()); // above 0: the live screen
        f.Grab();
        QCOMPARE(f.View.TopRow, 0);

        // The cursor (bottom row) is drawn only while its row is on view.
        f.View.SetScrollPosition(-10);
        f.View.CursorOn = false;
        const QImage without = f.Grab();
        f.View.CursorOn = true;
        QCOMPARE(f.Grab(), without);
        f.View.SetScrollPosition(0);
        f.View.CursorOn = false;
        const QImage liveWithout = f.Grab();
        f.View.CursorOn = true;
        QVERIFY(f.Grab() != liveWithout);
    }

    void cellGrid_data() {
        QTest::addColumn<QSize>("text"); // text height, width of sixteen hex digits
        QTest::addColumn<QSize>("view");
        QTest::addColumn<bool>("autoDetect");
        QTest::addColumn<QSize>("cell");
        QTest::addColumn<QSize>("terminal"); // columns, rows
        QTest::newRow("7.5 rounds to 8")
            << QSize(120, 16) << QSize(650, 410) << true << QSize(8, 16) << QSize(81, 25);
        QTest::newRow("8.5 rounds to 8")
            << QSize(136, 16) << QSize(650, 410) << true << QSize(8, 16) << QSize(81, 25);
        QTest::newRow("fixed width")
            << QSize(120, 16) << QSize(650, 410) << false << QSize(8, 16) << QSize(100, 25);
        QTest::newRow("9.0625 to 9")
            << QSize(145, 18) << QSize(100, 17) << true << QSize(9, 18) << QSize(11, 0);
    }

    void cellGrid() {
        QFETCH(QSize, text);
        QFETCH(QSize, view);
        QFETCH(bool, autoDetect);
        QFETCH(QSize, cell);
        QFETCH(QSize, terminal);
        QCOMPARE(CellSizeFrom(text.height(), text.width()), cell);
        const TTermSize fit = FitTerminal(view, cell, autoDetect, 100);
        QCOMPARE(QSize(fit.Columns, fit.Rows), terminal);
    }

    void pinnedFontCell() {
        TViewFixture f;
        QCOMPARE(f.View.TermFont().family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(f.View.CellSize(), QSize(9, 18));
        // A font that is not installed falls back to a monospace family.
        f.View.SetFont(QStringLiteral("Terminal"), 11, 1);
        QVERIFY(QFontInfo(f.View.TermFont()).fixedPitch());
        QCOMPARE(f.View.TermFontName, QStringLiteral("Terminal"));
    }

    // The view copies cells from pre-drawn tiles; the picture must be the one the runs
    // draw, also after the font changes, on a 200 % screen (tiles drawn at the device pixel
    // ratio), and with underlines, dim, reverse, line drawing, wide characters and clusters.
    // A tile cuts a glyph at its cell, so the faint edge of an underscore reaching into the
    // next cell may be missing: a few pixels may differ, and only slightly.
    void tilesDrawTheSamePicture_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("100 %") << qreal(1);
        QTest::newRow("200 %") << qreal(2);
    }

    void tilesDrawTheSamePicture() {
        QFETCH(qreal, ratio);
        TViewFixture f(40, 8);
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        f.Write("plain \x1b[1;31mbold red\x1b[0m \x1b[2;4;32mdim underlined\x1b[0m\r\n"
                "\x1b[7;44mreverse on blue\x1b[0m \x1b[43m \x1b[0m \x1b(0lqqk\x1b(B "
                "\xc3\xa9\xc3\xbc\r\n"
                "\x1b(0x  x\x1b(B ~!@#$%^&*()_+{}|:<>?\r\n"
                "wide \xe4\xb8\xad\xe6\x96\x87| e\xcc\x81 cluster\r\n"
                "\x1b[3;38;5;202mitalic\x1b[0m \x1b[9;48;2;20;60;90mstruck\x1b[0m "
                "\x1b[1;3;7;38:2::200:30:90mall\x1b[0m \x1b[8mhidden\x1b[0m\r\n"
                "┌─┬─┐┏━┳━┓╔═╦═╗"
                "╭─╮ ╱╲╳ \x1b[34m▀▄█▌▐▁▇\r\n"
                "└─┴─┘┗━┻━┛╚═╩═╝"
                "╰─╯ ░▒▓ ▖▗▘▙▚▛▜▝▞▟\x1b[0m\r\n"
                "a\u0308\u0323 \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1E9\U0001F1EA "
                "\x1b[1;3;35mo\u0302\u0301\x1b[0m \x1b[4;7m\u4E2D\u0300x\u0301\x1b[0m");
        for (int size : {11, 15}) {
            f.View.SetFont(QStringLiteral("DejaVu Sans Mono"), size, 1);
            QCOMPARE(f.View.PaintModeAt(ratio), TTerminalPainter::TMode::Tiles);
            const QImage runs = Picture(f, TTerminalPainter::TMode::Runs, ratio);
            const QImage tiles = Picture(f, TTerminalPainter::TMode::Tiles, ratio);
            QCOMPARE(tiles.size(), f.View.size() * ratio);
            ExpectAlike(runs, tiles);
            if (qEnvironmentVariableIsSet("KORVANE_SHOT_DIR"))
                tiles.save(QStringLiteral("%1/styles-%2pt-x%3.png")
                               .arg(qEnvironmentVariable("KORVANE_SHOT_DIR"))
                               .arg(size)
                               .arg(ratio));
            // Clips of one rectangle and of several (a window partly covered in its middle).
            const QRect leftHalf(0, 0, f.View.width() / 2, f.View.height());
            const QRect hole(f.View.width() / 3, 10, 40, 30);
            for (const QRegion& clip :
                 {QRegion(leftHalf), QRegion(f.View.rect()) - QRegion(hole)}) {
                const QImage clipped = Picture(f, TTerminalPainter::TMode::Tiles, ratio, clip);
                for (QPoint outside : {QPoint(f.View.width() - 1, 0), hole.center()})
                    if (!clip.contains(outside))
                        QCOMPARE(clipped.pixelColor(outside * ratio), QColor(Qt::magenta));
                ExpectAlike(Picture(f, TTerminalPainter::TMode::Runs, ratio, clip), clipped);
            }
        }
    }

    // A cluster is shaped whole: its marks show over the base, also where the font cannot
    // attach them (a decomposed e with acute looks like the precomposed one), a ZWJ sequence or a
    // flag is one picture over two cells. By runs and by tiles, at 100 % and 200 %.
    void clustersDrawnWhole_data() {
        QTest::addColumn<QString>("cluster");
        QTest::addColumn<QString>("other"); // drawn differently, or alike when "same"
        QTest::addColumn<bool>("same");
        const struct {
            const char* Name;
            const char* Cluster;
            const char* Other;
            bool Same;
        } cases[] = {
            {"acute differs from the base", "e\u0301", "e", false},
            {"acute like the precomposed e", "e\u0301", "\u00E9", true},
            {"marks above and below", "a\u0308\u0323", "a\u0308", false},
            {"mark on a wide base", "\u4E2D\u0301", "\u4E2D", false},
            {"ZWJ family differs from its first person",
             "\U0001F468\u200D\U0001F469\u200D\U0001F467", "\U0001F468", false},
            // A lone indicator takes one cell, as the C library counts it; another flag has
            // the same two.
            {"flag differs from another", "\U0001F1E9\U0001F1EA", "\U0001F1E9\U0001F1F0", false},
        };
        for (const auto& c : cases)
            QTest::newRow(c.Name) << QString::fromUtf8(c.Cluster) << QString::fromUtf8(c.Other)
                                  << c.Same;
    }

    void clustersDrawnWhole() {
        QFETCH(QString, cluster);
        QFETCH(QString, other);
        QFETCH(bool, same);
        TViewFixture f(12, 1, 15);
        f.View.CursorOn = false;
        // Both at columns 0 and 6: the same place in their tiles' cache and in the grid.
        f.Write((cluster + "\x1b[1;7H" + other).toStdString());
        const int columns = f.View.ScreenBuffer->GetLine(0).Cells[1].Ch == WideTailChar ? 2 : 1;
        const QRect first = f.CellRect(0, 0).united(f.CellRect(columns - 1, 0));
        const QRect second = first.translated(f.CellRect(6, 0).topLeft() - first.topLeft());
        for (qreal ratio : {1.0, 2.0}) {
            const QImage runs = Picture(f, TTerminalPainter::TMode::Runs, ratio);
            const QImage tiles = Picture(f, TTerminalPainter::TMode::Tiles, ratio);
            ExpectAlike(runs, tiles);
            for (const QImage& image : {runs, tiles}) {
                const QImage a =
                    image.copy(QRectF(first.topLeft() * ratio, first.size() * ratio).toRect());
                const QImage b =
                    image.copy(QRectF(second.topLeft() * ratio, second.size() * ratio).toRect());
                if (same)
                    ExpectAlike(a, b);
                else
                    QVERIFY2(a != b, "the cluster looks like its base alone");
                // Marks stay over their base, not in the cell after it.
                const QRect next = f.CellRect(columns, 0);
                QImage after =
                    image.copy(QRectF(next.topLeft() * ratio, next.size() * ratio).toRect());
                QImage blank = after;
                blank.fill(Qt::white);
                QVERIFY2(after == blank, "a mark landed in the next cell");
            }
        }
        if (qEnvironmentVariableIsSet("KORVANE_SHOT_DIR"))
            Picture(f, TTerminalPainter::TMode::Tiles, 2)
                .save(QStringLiteral("%1/cluster-%2.png")
                          .arg(qEnvironmentVariable("KORVANE_SHOT_DIR"))
                          .arg(QString(QTest::currentDataTag()).replace(' ', '-')));
    }

    // A cluster code freed and handed to another cluster: the tile drawn for the first must
    // not come back for the second.
    void reusedClusterCodeDrawsTheNewCluster() {
        TViewFixture f(10, 1, 15);
        f.View.CursorOn = false;
        f.Write("e\u0301");
        const TCellChar code = f.View.ScreenBuffer->GetLine(0).Cells[0].Ch;
        QVERIFY(IsClusterCode(code));
        Picture(f, TTerminalPainter::TMode::Tiles, 1);
        // As the terminal does once no cell holds the cluster any more.
        f.Write("\x1b[2J\x1b[H");
        const_cast<TGraphemePool&>(f.View.Terminal().Clusters()).Sweep();
        f.Write("o\u0308");
        QCOMPARE(f.View.ScreenBuffer->GetLine(0).Cells[0].Ch, code);
        ExpectAlike(Picture(f, TTerminalPainter::TMode::Runs, 1),
                    Picture(f, TTerminalPainter::TMode::Tiles, 1));
    }

    // A host that keeps sending new clusters: past the number the view keeps tiles for,
    // they are dropped and drawn again, never copied for another cluster.
    void endlessNewClustersStayRight() {
        constexpr int Columns = 100, Rows = 30;
        TViewFixture f(Columns, Rows);
        f.View.CursorOn = false;
        auto& pool = const_cast<TGraphemePool&>(f.View.Terminal().Clusters());
        int next = 0;
        QImage tiles;
        for (std::size_t drawn = 0; drawn <= TGraphemePool::MaxClusters + Columns * Rows;
             drawn += Columns * Rows) {
            pool.Sweep(); // every cell is written again below
            QString screen = QStringLiteral("\x1b[H");
            for (int cell = 0; cell < Columns * Rows; ++cell, ++next)
                for (int code :
                     {'a' + next % 26, 0x300 + next / 26 % 112, 0x300 + next / 26 / 112 % 112})
                    screen += QChar(char16_t(code));
            f.Write(screen.toStdString());
            tiles = Picture(f, TTerminalPainter::TMode::Tiles, 1);
        }
        ExpectAlike(Picture(f, TTerminalPainter::TMode::Runs, 1), tiles);
    }

    // Glyphs the terminal font lacks come from the fallback fonts: a CJK character differs
    // from the box drawn for a code no font has, an emoji shows in colour.
    void fallbackGlyphs() {
        TViewFixture f(12, 2, 15);
        f.Write("\xe4\xb8\xad \xf3\xb0\x80\x80 \xf0\x9f\x98\x80");
        for (auto mode : {TTerminalPainter::TMode::Runs, TTerminalPainter::TMode::Tiles}) {
            const QImage image = Picture(f, mode, 1);
            if (qEnvironmentVariableIsSet("KORVANE_SHOT_DIR"))
                image.save(qEnvironmentVariable("KORVANE_SHOT_DIR") + "/fallback.png");
            const QRect cjk = f.CellRect(0, 0).united(f.CellRect(1, 0));
            const QRect missing = f.CellRect(3, 0).united(f.CellRect(4, 0));
            QVERIFY(HasPixel(image, cjk, Qt::black));
            QVERIFY(image.copy(cjk) != image.copy(missing));
            bool coloured = false;
            const QRect emoji = f.CellRect(6, 0).united(f.CellRect(7, 0));
            for (int y = emoji.top(); y <= emoji.bottom(); ++y)
                for (int x = emoji.left(); x <= emoji.right(); ++x)
                    coloured |= image.pixelColor(x, y).hsvSaturation() > 128;
            QVERIFY(coloured);
        }
    }

    // Where cells do not span whole device pixels the view draws by runs; where they do
    // (even cells at 150 %), by tiles.
    void fractionalRatios_data() {
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("tiled");
        QTest::newRow("9x18 at 125 %") << 11 << qreal(1.25) << false;
        QTest::newRow("9x18 at 150 %") << 11 << qreal(1.5) << false;
        QTest::newRow("9x18 at 300 %") << 11 << qreal(3) << true;
        QTest::newRow("even cell at 150 %") << EvenCellFontSize() << qreal(1.5) << true;
        QTest::newRow("even cell at 125 %") << EvenCellFontSize() << qreal(1.25) << false;
    }

    void fractionalRatios() {
        QFETCH(int, fontSize);
        QFETCH(qreal, ratio);
        QFETCH(bool, tiled);
        TViewFixture f(30, 3, fontSize);
        f.Write("\x1b[1;31mbold red\x1b[0m \x1b[4munder\x1b[0m \x1b(0lqqk\x1b(B\r\n"
                "\x1b[7;44mreverse\x1b[0m \xe4\xb8\xad\xe6\x96\x87 e\xcc\x81");
        QCOMPARE(f.View.PaintModeAt(ratio),
                 tiled ? TTerminalPainter::TMode::Tiles : TTerminalPainter::TMode::Runs);
        const QImage runs = Picture(f, TTerminalPainter::TMode::Runs, ratio);
        const QImage tiles = Picture(f, TTerminalPainter::TMode::Tiles, ratio);
        if (tiled)
            ExpectAlike(runs, tiles);
        else
            QCOMPARE(tiles, runs);
    }

    void floodIsDrawnFewTimes() {
        TViewFixture f;
        f.View.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.View));
        TPaintCounter counter(f);
        constexpr int Chunks = 1000;
        std::string chunk;
        for (int i = 0; i < Chunks; ++i) {
            chunk = "output line " + std::to_string(i) + "\r\n";
            f.Write(chunk);
            QCoreApplication::processEvents();
        }
        // The last chunk is drawn, yet far fewer paints than chunks happened.
        QTRY_COMPARE(counter.LastPainted, chunk);
        QVERIFY2(counter.Paints < Chunks / 4, qPrintable(QString::number(counter.Paints)));
    }
};

QTEST_MAIN(TerminalDrawTest)
#include "TerminalDrawTest.moc"

using namespace korvane;
