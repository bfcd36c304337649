// Print Visible and Print All to PDF, read back as text: one line per row, every line
// as wide as the terminal with its blanks, page breaks that lose no line.
#include "ViewFixture.h"
#include "terminal/view/TerminalFont.h"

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
    // Each row writes "rNN", moves the cursor right over columns-4 cells with CSI C without
    // writing them, then writes "|". For 30 columns, "r05" fills cells 0 to 2, the move goes to
    // cell 29 and the bar lands in the last column.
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
    // With -bbox, pdftotext writes one element per word with its box, and "-" sends the output to
    // stdout.
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // If the tool fails, no pages are returned, so the line-count comparison fails.
    if (!tool.waitForFinished() || tool.exitCode() != 0) return {};
    const QRegularExpression wordPattern(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    struct TWord {
        double X, Y, Width, Height;
        QString Text;
    };
    QList<QList<TWord>> pageWords;
    for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split('\n')) {
        // Each page element starts a new list, and words seen before the first page are dropped by
        // the isEmpty check.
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
        // Words whose Y differs by more than half a word height are on different lines and are
        // ordered top to bottom. Words on the same line are ordered left to right.
        std::sort(words.begin(), words.end(), [](const TWord& a, const TWord& b) {
            return std::abs(a.Y - b.Y) > a.Height / 2 ? a.Y < b.Y : a.X < b.X;
        });
        QList<TPrintedLine> lines;
        double lineY = 0, firstX = 0, charWidth = 1;
        for (const TWord& w : words) {
            if (lines.isEmpty() || std::abs(w.Y - lineY) > w.Height / 2) {
                lineY = w.Y;
                firstX = w.X;
                // Since the font is monospaced, the first word's width divided by its character
                // count gives one cell. For example, "r05" 19.8 wide gives 6.6, and a "|" starting
                // 191.4 further right lands at column 29.
                charWidth = w.Width / w.Text.size();
                // A line with a single word keeps column 0.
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

// Each line must read exactly "rNN |", which means the blanks between were printed as space and
// not as words. The bar must sit in the last column, which shows the row was printed at its full
// width.
void CompareLines(const QList<TPrintedLine>& lines, int firstRow, int count, int columns) {
    QCOMPARE(lines.size(), count);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(lines[i].Words,
                 QStringLiteral("r%1 |").arg(firstRow + i, 2, 10, QLatin1Char('0')));
        QCOMPARE(lines[i].LastWordColumn, columns - 1);
    }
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
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext (poppler-utils) is needed");
    }

    void print_data() {
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("scrollPosition");
        QTest::addColumn<int>("firstRow"); // number of the first printed row
        QTest::addColumn<int>("lineCount");
        // With 65 rows on a 25-row screen, the live screen shows rows 40 to 64. Scrolled back by
        // 15, it shows rows 25 to 49. Print All starts at row 0 whatever the scroll position is.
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
        // Only the 65-line case is expected to span more than one page.
        QCOMPARE(pages.size() > 1, lineCount > 60); // 65 lines of 11 pt do not fit one page
        QCOMPARE(PdfTitle(pdf), title);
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
        // The pages are joined before comparing, so a row cut at a page break, or lost there,
        // would break the numbering.
        CompareLines(AllLines(pages), 0, 25, Columns);
    }
};

QTEST_MAIN(TerminalPrintTest)
#include "TerminalPrintTest.moc"

using namespace korvane;
