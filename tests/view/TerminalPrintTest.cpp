// Print Visible and Print All to PDF, read back as text and as a picture: one line per
// row, every line as wide as the terminal with its blanks, page breaks that lose no line,
// rows drawn as the view draws them.
#include "ViewFixture.h"
#include "view/TerminalFont.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>

namespace {

// Row n reads "rNN", blanks never written, and "|" in the last column.
std::string NumberedRows(int count, int columns) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text +=
            (i ? "\r\n" : "") + QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')).toStdString();
        text += "\x1b[" + std::to_string(columns - 4) + "C|";
    }
    return text;
}

struct TPrintedLine {
    QString Words;           // the words of the line, one space between them
    int LastWordColumn = -1; // cell column where the last word starts, from the first word's width
};

// The pages of a PDF as lines of words with their positions.
QList<QList<TPrintedLine>> PdfPages(const QString& pdf) {
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!tool.waitForFinished() || tool.exitCode() != 0) return {};
    const QRegularExpression wordPattern(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    struct TWord {
        double X, Y, Width, Height;
        QString Text;
    };
    QList<QList<TWord>> pageWords;
    for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split('\n')) {
        if (line.contains(QStringLiteral("<page"))) {
            pageWords.append(QList<TWord>());
            continue;
        }
        const QRegularExpressionMatch m = wordPattern.match(line);
        if (m.hasMatch() && !pageWords.isEmpty()) {
            const double x = m.captured(1).toDouble(), y = m.captured(2).toDouble();
            pageWords.last().append(
                {x, y, m.captured(3).toDouble() - x, m.captured(4).toDouble() - y, m.captured(5)});
        }
    }
    QList<QList<TPrintedLine>> pages;
    for (QList<TWord>& words : pageWords) {
        std::sort(words.begin(), words.end(), [](const TWord& a, const TWord& b) {
            return std::abs(a.Y - b.Y) > a.Height / 2 ? a.Y < b.Y : a.X < b.X;
        });
        QList<TPrintedLine> lines;
        double lineY = 0, firstX = 0, charWidth = 1;
        for (const TWord& w : words) {
            if (lines.isEmpty() || std::abs(w.Y - lineY) > w.Height / 2) {
                lineY = w.Y;
                firstX = w.X;
                charWidth = w.Width / w.Text.size();
                lines.append({w.Text, 0});
            } else {
                lines.last().Words += ' ' + w.Text;
                lines.last().LastWordColumn = qRound((w.X - firstX) / charWidth);
            }
        }
        pages.append(lines);
    }
    return pages;
}

QList<TPrintedLine> AllLines(const QList<QList<TPrintedLine>>& pages) {
    QList<TPrintedLine> lines;
    for (const auto& page : pages)
        lines += page;
    return lines;
}

void CompareLines(const QList<TPrintedLine>& lines, int firstRow, int count, int columns) {
    QCOMPARE(lines.size(), count);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(lines[i].Words,
                 QStringLiteral("r%1 |").arg(firstRow + i, 2, 10, QLatin1Char('0')));
        QCOMPARE(lines[i].LastWordColumn, columns - 1);
    }
}

// The first page of a PDF as a picture at 144 dpi.
QImage PdfPicture(const QString& pdf, const QString& folder) {
    QProcess tool;
    const QString prefix = folder + QStringLiteral("/page");
    tool.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-f"),
                QStringLiteral("1"), QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf,
                prefix});
    if (!tool.waitForFinished() || tool.exitCode() != 0) return {};
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

QString PdfTitle(const QString& pdf) {
    QProcess tool;
    tool.start(QStringLiteral("pdfinfo"), {pdf});
    tool.waitForFinished();
    for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QStringLiteral("Title:"))) return line.mid(6).trimmed();
    return {};
}

} // namespace

class TerminalPrintTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        for (const char* tool : {"pdftotext", "pdftoppm"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     "poppler-utils is needed");
    }

    void print_data() {
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("scrollPosition");
        QTest::addColumn<int>("firstRow"); // number of the first printed row
        QTest::addColumn<int>("lineCount");
        QTest::newRow("visible, live screen") << false << 0 << 40 << 25;
        QTest::newRow("visible, scrolled back") << false << -15 << 25 << 25;
        QTest::newRow("all rows") << true << -15 << 0 << 65;
    }

    void print() {
        QFETCH(bool, all);
        QFETCH(int, scrollPosition);
        QFETCH(int, firstRow);
        QFETCH(int, lineCount);
        constexpr int Columns = 30;
        TViewFixture f(Columns, 25);
        f.Write(NumberedRows(65, Columns));
        f.View.SetScrollPosition(scrollPosition);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        const QFont font = TerminalFont(QStringLiteral("DejaVu Sans Mono"), 11);
        const QString title = QStringLiteral("user@host - Korvane");
        QVERIFY(all ? f.View.PrintAll(printer, title, font)
                    : f.View.PrintVisible(printer, title, font));

        const auto pages = PdfPages(pdf);
        CompareLines(AllLines(pages), firstRow, lineCount, Columns);
        QCOMPARE(pages.size() > 1, lineCount > 60); // 65 lines of 11 pt do not fit one page
        QCOMPARE(PdfTitle(pdf), title);
    }

    // Rows print as the view draws them: a wide character once over its two cells, a
    // cluster whole, the special graphics set as joined lines; colours and reverse do not
    // print, text is black on white.
    void printsWhatTheViewDraws_data() {
        QTest::addColumn<int>("resolution");
        QTest::newRow("screen resolution") << int(QPrinter::ScreenResolution);
        QTest::newRow("high resolution") << int(QPrinter::HighResolution);
    }

    void printsWhatTheViewDraws() {
        QFETCH(int, resolution);
        TViewFixture f(20, 4);
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        f.Write("\xe4\xb8\xad\xe6\x96\x87|e\xcc\x81|\r\n"
                "\x1b(0lqqqqqqk\x1b(B\r\n"
                "\x1b[7mreverse\x1b[0m \x1b[41;38;2;0;200;0mcolour\x1b[0m");
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("draw.pdf"));
        QPrinter printer{QPrinter::PrinterMode(resolution)};
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QVERIFY(f.View.PrintVisible(printer, QStringLiteral("t"),
                                    TerminalFont(QStringLiteral("DejaVu Sans Mono"), 11)));
        const QList<TPrintedLine> lines = AllLines(PdfPages(pdf));
        QCOMPARE(lines.size(), 2);
        // Glyphs placed at their cells leave gaps that the reader may take for blanks.
        QCOMPARE(QString(lines[0].Words).remove(' '), QStringLiteral("\u4E2D\u6587|\u00E9|"));
        QCOMPARE(lines[1].Words, QStringLiteral("reverse colour")); // the lines are no text

        const QImage page = PdfPicture(pdf, dir.path());
        QVERIFY(!page.isNull());
        if (qEnvironmentVariableIsSet("KORVANE_SHOT_DIR"))
            page.copy(0, 0, page.width() / 2, page.height() / 8)
                .save(qEnvironmentVariable("KORVANE_SHOT_DIR") + "/printed.png");
        // The longest dark run along a pixel row: the joined line, far wider than a glyph.
        const int cell = qRound(
            CellSizeOf(TerminalFont(QStringLiteral("DejaVu Sans Mono"), 11)).width() * 144.0 / 96);
        int longest = 0, dark = 0, coloured = 0;
        for (int y = 0; y < page.height(); ++y) {
            int run = 0;
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                run = c.lightness() < 128 ? run + 1 : 0;
                longest = std::max(longest, run);
                dark += c.lightness() < 128;
                coloured += c.hsvSaturation() > 64;
            }
        }
        QVERIFY2(longest >= 6 * cell,
                 qPrintable(QStringLiteral("longest line %1 px").arg(longest)));
        QCOMPARE(coloured, 0);
        // No reversed background: the ink of a few short lines of text.
        QVERIFY2(dark < page.width() * page.height() / 200, qPrintable(QString::number(dark)));
    }

    void pageBreakKeepsLinesWhole() {
        // A font so large that a page ends within the visible rows.
        constexpr int Columns = 12;
        TViewFixture f(Columns, 25);
        f.Write(NumberedRows(25, Columns));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("big.pdf"));
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QVERIFY(f.View.PrintVisible(printer, QStringLiteral("t"),
                                    TerminalFont(QStringLiteral("DejaVu Sans Mono"), 40)));
        const auto pages = PdfPages(pdf);
        QVERIFY(pages.size() > 1);
        CompareLines(AllLines(pages), 0, 25, Columns);
    }
};

QTEST_MAIN(TerminalPrintTest)
#include "TerminalPrintTest.moc"

using namespace korvane;
