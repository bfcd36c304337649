// The shell's prompt marks in the view: ticks coloured by exit status, jumps between
// prompts, and a command's output selected and copied as the shell printed it.
#include "ViewFixture.h"
#include "view/SearchMarks.h"

#include <QApplication>
#include <QClipboard>
#include <QtTest>

namespace {

std::string Osc(const std::string& params) {
    return "\x1b]133;" + params + "\x07";
}

// One command: its prompt, its output lines and how it ended; an empty status: still
// running.
std::string Command(const std::string& name, const std::string& output, const std::string& status) {
    std::string bytes = Osc("A") + "$ " + Osc("B") + name + "\r\n" + Osc("C") + output;
    if (!status.empty()) bytes += Osc("D;" + status);
    return bytes;
}

} // namespace

class TerminalPromptsTest : public QObject {
    Q_OBJECT

private slots:
    void marksJumpsAndOutput() {
        TViewFixture f(20, 5);
        f.Bar.resize(16, 400);
        f.View.ScreenBuffer->ScrollBack.SetMaxLines(1000);
        std::string filler;
        for (int i = 0; i < 30; ++i)
            filler += "line " + std::to_string(i) + "\r\n";
        // The second command's output has a line that wraps, and blanks that end a line.
        f.Write(Command("ok", filler, "0") +
                Command("bad", "first   \r\n" + std::string(25, 'w') + "\r\nlast\r\n", "2") +
                Command("more", filler, "0") + Command("sleep", "zz", ""));
        f.Grab();
        auto* ticks = f.Bar.findChild<TSearchMarks*>(QStringLiteral("PromptMarks"));
        QVERIFY(ticks);
        const auto marks = ticks->Ticks();
        QCOMPARE(marks.size(), std::size_t(4));
        QCOMPARE(marks[0].second, QColor(60, 180, 75));
        QCOMPARE(marks[1].second, QColor(220, 50, 47));
        QCOMPARE(marks[3].second, QColor(150, 150, 150)); // still running
        // The search's ticks are another set.
        QVERIFY(f.Bar.findChild<TSearchMarks*>()->TickPositions().empty());

        // 31 rows each for the first and third command, 5 for the second.
        TScreenBuffer& b = *f.View.ScreenBuffer;
        const int sleepRow = b.CursorY - 1;
        const int moreRow = sleepRow - 31, badRow = moreRow - 5, okRow = badRow - 31;
        QCOMPARE(okRow, -b.ScrollBackCount());
        QVERIFY(f.View.JumpToPrompt(false));
        QCOMPARE(f.View.CurrentTopRow(), moreRow);
        QVERIFY(f.View.JumpToPrompt(false));
        QVERIFY(f.View.JumpToPrompt(false));
        QCOMPARE(f.View.CurrentTopRow(), okRow);
        QVERIFY(!f.View.JumpToPrompt(false));
        QVERIFY(f.View.JumpToPrompt(true));
        QCOMPARE(f.View.CurrentTopRow(), badRow);

        // A right click in the second command's output, then on its prompt.
        const auto rightClick = [&](int col, int screenRow) {
            QTest::mouseClick(&f.View, Qt::RightButton, {}, f.CellRect(col, screenRow).center());
        };
        rightClick(3, 3);
        QVERIFY(f.View.PopupOnCommandOutput());
        QVERIFY(f.View.CopyCommandOutput());
        QCOMPARE(QApplication::clipboard()->text(),
                 QString("first\n" + QString(25, 'w') + "\nlast\n"));
        rightClick(0, 0);
        QVERIFY(f.View.SelectCommandOutput());
        QCOMPARE(b.SelStartRow, badRow + 1);
        QCOMPARE(b.SelStartCol, 0);
        QCOMPARE(b.SelEndRow, badRow + 5);
        QCOMPARE(b.SelEndCol, 0);
        // The running command's output goes up to the cursor.
        f.View.SetScrollPosition(0);
        rightClick(1, b.CursorY);
        QVERIFY(f.View.CopyCommandOutput());
        QCOMPARE(QApplication::clipboard()->text(), QString("zz"));
        // A prompt with no command run yet.
        f.Write("\x1b[2J\x1b[H" + Osc("A") + "$ ");
        rightClick(1, 0);
        QVERIFY(!f.View.PopupOnCommandOutput());
        QVERIFY(!f.View.CopyCommandOutput());
    }
};

QTEST_MAIN(TerminalPromptsTest)
#include "TerminalPromptsTest.moc"
