// Highlighting rules drawn over the text: the matched cells' looks change, the cells, the
// copied text and the capture log do not; rows are matched once while they stay the same.
#include "ViewFixture.h"
#include "view/TerminalSelection.h"

#include <QtTest>

namespace {

// The rule's background, where a glyph's edge may tint it.
bool IsGreen(const QColor& c) {
    return c.red() < 40 && c.blue() < 40 && c.green() > 200;
}

THighlightRule Rule(const std::string& pattern, std::optional<std::uint32_t> bg,
                    bool matchCase = true) {
    THighlightRule rule;
    rule.Pattern = pattern;
    rule.MatchCase = matchCase;
    rule.Bg = bg;
    rule.Bold = true;
    return rule;
}

// The screen's text as the host sent it, with a wide pair and a rule-breaking row.
const std::string Bytes = "make: *** [all] Error 2\r\n"
                          "host 10.0.0.1 up\r\n"
                          "\xE6\xBC\xA2\xE5\xAD\x97 wide\r\n"
                          "\x1b[31mplain red\x1b[m";

} // namespace

class TerminalHighlightTest : public QObject {
    Q_OBJECT

private slots:
    void overlayLeavesCopyAndCaptureAlone() {
        TViewFixture plain(30, 5), lit(30, 5);
        lit.View.SetHighlightRules({Rule("error", 0x00ff00, false),
                                    Rule(R"(\d+\.\d+\.\d+\.\d+)", 0x00ff00), Rule("bad(", 0xff0000),
                                    Rule("\xE5\xAD\x97", 0x00ff00)});
        QVERIFY(!lit.View.Highlighter().Errors()[2].isEmpty()); // the others still apply
        QVERIFY(lit.View.Highlighter().Errors()[0].isEmpty());
        plain.Write(Bytes);
        lit.Write(Bytes);
        QCOMPARE(lit.LastTranscript, plain.LastTranscript);
        const QImage before = plain.Grab(), after = lit.Grab();
        const auto background = [&](const QImage& image, int col, int row) {
            return QColor(image.pixel(lit.CellRect(col, row).topLeft() + QPoint(1, 1)));
        };
        QVERIFY(IsGreen(background(after, 16, 0))); // "Error", any case
        QVERIFY(IsGreen(background(after, 20, 0)));
        QCOMPARE(background(after, 21, 0), background(before, 21, 0));
        QVERIFY(IsGreen(background(after, 5, 1))); // the address
        QVERIFY(IsGreen(background(after, 12, 1)));
        QCOMPARE(background(after, 13, 1), background(before, 13, 1));
        QCOMPARE(background(after, 1, 2), background(before, 1, 2)); // the first wide one
        QVERIFY(IsGreen(background(after, 2, 2)));                   // the second, and
        QVERIFY(IsGreen(background(after, 3, 2)));                   // its tail
        QCOMPARE(after.copy(lit.CellRect(0, 3)), before.copy(plain.CellRect(0, 3)));

        TScreenBuffer& b = *lit.View.ScreenBuffer;
        SelectAll(b);
        SelectAll(*plain.View.ScreenBuffer);
        QCOMPARE(CopyCommandText(b, 0), CopyCommandText(*plain.View.ScreenBuffer, 0));
        QCOMPARE(lit.View.AllText(), plain.View.AllText());
        // A selected match shows as selected.
        SetSelection(b, {16, 0}, {17, 0});
        SetSelection(*plain.View.ScreenBuffer, {16, 0}, {17, 0});
        QCOMPARE(background(lit.Grab(), 16, 0), background(plain.Grab(), 16, 0));
    }

    void rowsAreMatchedOnceWhileTheyStayTheSame() {
        TViewFixture f(30, 5);
        f.View.SetHighlightRules({Rule("x+", 0x00ff00)});
        const TRowHighlighter& h = f.View.Highlighter();
        f.Write("xx\r\nyy\r\nxx");
        f.Grab();
        const std::uint64_t matched = h.Matched;
        QVERIFY(matched >= 2 && matched <= 3); // "xx" twice is one row's text
        f.Grab();
        QCOMPARE(h.Matched, matched);
        f.Write("x");
        f.Grab();
        QCOMPARE(h.Matched, matched + 1);
        // New rules match again, and none draw nothing.
        f.View.SetHighlightRules({});
        const QImage none = f.Grab();
        TViewFixture plain(30, 5);
        plain.Write("xx\r\nyy\r\nxxx");
        QCOMPARE(none, plain.Grab());
    }
};

QTEST_MAIN(TerminalHighlightTest)
#include "TerminalHighlightTest.moc"
