// Saving the scrollback with its colours: ANSI text that our own terminal turns back into
// the same cells, and an HTML page coloured as the view draws, with nothing of the host's
// left unescaped.
#include "view/ScrollbackExport.h"

#include "ViewFixture.h"

#include <QRegularExpression>
#include <QtTest>

using namespace korvane;

namespace {

// Colours of every kind, attributes, a wide character, the line-drawing set, characters
// HTML must escape, and more lines than the screen has, so that some are scrollback.
constexpr std::string_view Sample = "\x1b[31mred\x1b[0m plain \x1b[1;4;44mbold\x1b[0m end\r\n"
                                    "\x1b[38;5;200mx\x1b[38;2;1;2;3my\x1b[48;2;250;0;0mz\x1b[0m\r\n"
                                    "\x1b[92;103mbright\x1b[0m \x1b[3;9mgone\x1b[0m\r\n"
                                    "\xe4\xb8\xad\xe6\x96\x87 <&>\"\r\n"
                                    "\x1b(0lqk\x1b(B box\r\n"
                                    "\x1b[7mreverse\x1b[0m\r\n"
                                    "last";

std::string ToTty(std::string_view text) {
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

} // namespace

class ScrollbackExportTest : public QObject {
    Q_OBJECT

private slots:
    void AnsiTextComesBackAsTheSameCells() {
        TViewFixture first(40, 4);
        first.View.Terminal().SetType(TTerminalType::Xterm256Color);
        first.Write(Sample);
        const std::string ansi = first.View.AllAnsi();
        QVERIFY(first.View.ScreenBuffer->ScrollBackCount() > 0);

        // Our own SGRs and the characters, nothing else.
        const QString text = QString::fromStdString(ansi);
        const QRegularExpression escape(QStringLiteral("\x1b(?!\\[0(;[0-9]+)*m)"));
        QVERIFY2(!text.contains(escape), qPrintable(text));
        for (const char* piece :
             {"\x1b[0;31mred\x1b[0m plain ", "\x1b[0;1;4;44mbold",
              "\x1b[0;38;5;200mx\x1b[0;38;2;1;2;3my\x1b[0;38;2;1;2;3;48;2;250;0;0mz",
              "\x1b[0;92;103mbright", "\xe4\xb8\xad\xe6\x96\x87 <&>\"\n",
              "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 box\n", "last\n"})
            QVERIFY2(ansi.find(piece) != std::string::npos, piece);

        // Shown again by a terminal (through a tty, which adds the carriage returns), it is
        // saved again byte for byte, scrollback and all.
        TViewFixture second(40, 4);
        second.View.Terminal().SetType(TTerminalType::Xterm256Color);
        second.Write(ToTty(ansi));
        QCOMPARE(QString::fromStdString(second.View.AllAnsi()), text);
    }

    void HtmlPageIsColouredAsDrawnAndEscaped() {
        TViewFixture f(40, 8);
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        f.Write(Sample);
        const QString html = QString::fromStdString(f.View.AllHtml("a <title> & more"));
        QVERIFY(html.contains(QStringLiteral("<title>a &lt;title&gt; &amp; more</title>")));
        QVERIFY(html.contains(QStringLiteral(" &lt;&amp;&gt;&quot;</span>\n")));
        QVERIFY(!html.contains(QStringLiteral("<&>")));
        QVERIFY(html.contains(QStringLiteral("\u250c\u2500\u2510 box")));

        // The span around "bold" has the background the view paints under it.
        const QRegularExpression boldSpan(
            QStringLiteral("<span style=\"color:(#[0-9a-f]{6});background:(#[0-9a-f]{6});"
                           "font-weight:bold;text-decoration:underline\">bold</span>"));
        const auto match = boldSpan.match(html);
        QVERIFY2(match.hasMatch(), qPrintable(html));
        const QColor painted = f.Grab().pixelColor(f.CellRect(12, 0).topLeft() + QPoint(1, 1));
        QCOMPARE(match.captured(2), painted.name());
        // Red text in the palette's red.
        QVERIFY(html.contains(QStringLiteral("color:%1;").arg(f.View.Palette[1].name()) +
                              QStringLiteral("background:")));
    }
};

QTEST_MAIN(ScrollbackExportTest)
#include "ScrollbackExportTest.moc"
