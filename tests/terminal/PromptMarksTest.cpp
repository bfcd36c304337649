// The shell's prompt marks (OSC 133): what each letter records, and that every mark stays
// on its own text while lines scroll, are packed, cut again at other widths, and leave.
#include "terminal/PromptMarks.h"

#include "terminal/Terminal.h"
#include "tools/ScreenDump.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace korvane;

namespace {

std::string Osc(const std::string& params) {
    return "\x1b]133;" + params + "\x07";
}

// The text of a line by its number.
std::string LineText(const TTerminal& term, std::uint64_t line) {
    const TScreenBuffer& b = term.Screen();
    const auto row = static_cast<std::int64_t>(line - b.ScrollBack.Serial());
    if (row < -b.ScrollBackCount() || row >= b.Rows) return "<gone>";
    return RowText(b.GetLine(static_cast<int>(row)));
}

// A session: prompts numbered from 0, each command printing `lines` lines of `width`
// characters that name it, every third command failing.
void RunCommands(TTerminal& term, int count, int lines, int width) {
    for (int n = 0; n < count; ++n) {
        const std::string id = std::to_string(n);
        std::string out;
        for (int k = 0; k < lines; ++k)
            out += "out" + id + "." + std::to_string(k) + std::string(width, '.') + "\r\n";
        term.Write(Osc("A") + "prompt" + id + "$ " + Osc("B") + "cmd" + id + "\r\n" + Osc("C") +
                   out + Osc("D;" + std::to_string(n % 3 == 0 ? 1 : 0)));
    }
    term.Write(Osc("A") + "last$ " + Osc("B"));
}

// Every record's prompt, command and output start still read what the shell printed there,
// and its status is its command's.
void ExpectOnTheirText(TTerminal& term, int count) {
    const TScreenBuffer& b = term.Screen();
    const auto& records = term.Screen().Prompts.Records(b);
    ASSERT_FALSE(records.empty());
    const auto& last = records.back();
    EXPECT_EQ(LineText(term, last.Prompt.Line), "last$");
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        const TPromptRecord& r = records[i];
        const std::string prompt = LineText(term, r.Prompt.Line);
        ASSERT_EQ(prompt.rfind("prompt", 0), 0u) << prompt;
        const std::string id = prompt.substr(6, prompt.find('$') - 6);
        const int n = std::stoi(id);
        ASSERT_LT(n, count);
        EXPECT_EQ(r.Command.Line, r.Prompt.Line);
        EXPECT_EQ(r.Command.Column, static_cast<int>(id.size()) + 8) << id;
        EXPECT_EQ(LineText(term, r.Output.Line).rfind("out" + id + ".0", 0), 0u) << id;
        EXPECT_EQ(r.End.Line, records[i + 1].Prompt.Line);
        EXPECT_EQ(r.Status, n % 3 == 0 ? 1 : 0);
    }
}

} // namespace

TEST(PromptMarks, LettersAreRecordedAtTheCursor) {
    struct TCase {
        std::string Bytes;
        std::size_t Records;
        std::optional<int> Status;
    };
    const TCase cases[] = {
        {Osc("A") + "$ " + Osc("B") + "ls\r\n" + Osc("C") + "x\r\n" + Osc("D;0"), 1, 0},
        {Osc("A") + Osc("D;130"), 1, 130},
        {Osc("A") + Osc("D;2;aid=77"), 1, 2},
        {Osc("A;cl=m;aid=1") + Osc("D;-1"), 1, -1},
        {Osc("A") + Osc("D"), 1, std::nullopt},
        {Osc("A") + Osc("D;x"), 1, std::nullopt},
        {Osc("A") + Osc("D;99999999999"), 1, std::nullopt},
        // Parts before any prompt, unknown letters and words are ignored.
        {Osc("D;1") + Osc("B") + Osc("Z") + Osc("Apple"), 0, std::nullopt},
        {Osc("A") + "\r\n" + Osc("A") + "\r\n" + Osc("A"), 3, std::nullopt},
        {Osc(""), 0, std::nullopt},
    };
    for (const TCase& c : cases) {
        TTerminal term;
        term.Write(c.Bytes);
        const auto& records = term.Screen().Prompts.Records(term.Screen());
        ASSERT_EQ(records.size(), c.Records) << c.Bytes;
        if (c.Records != 0) {
            EXPECT_EQ(records.back().Status, c.Status) << c.Bytes;
        }
    }

    TTerminal term;
    term.Write("\r\n\r\n" + Osc("A") + "$ " + Osc("B") + "ls\r\n" + Osc("C") + "a b\r\n" +
               Osc("D;0"));
    TScreenBuffer& b = term.Screen();
    const std::uint64_t top = b.ScrollBack.Serial();
    ASSERT_EQ(b.Prompts.RecordAt(b, top + 1), nullptr);
    ASSERT_NE(b.Prompts.RecordAt(b, top + 3), nullptr);
    const TPromptRecord r = *b.Prompts.RecordAt(b, top + 3);
    EXPECT_EQ(r.Prompt, (TTextPoint{top + 2, 0}));
    EXPECT_EQ(r.Command, (TTextPoint{top + 2, 2}));
    EXPECT_EQ(r.Output, (TTextPoint{top + 3, 0}));
    EXPECT_EQ(r.End, (TTextPoint{top + 4, 0}));
}

// The owner hears of each prompt mark of the shell's as it is read, on the normal screen
// only, and of its own marks, on which its prompt handling hangs.
TEST(PromptMarks, PromptsAreTold) {
    struct TCounter : ITerminalEvents {
        int Seen = 0;
        void PromptSeen() override { ++Seen; }
    };
    const struct {
        const char* Name;
        std::vector<std::string> Writes;
        int Seen;
    } cases[] = {
        {"prompt start", {Osc("A") + "$ "}, 1},
        {"prompt and command line", {Osc("A") + "$ " + Osc("B")}, 2},
        {"command line with no prompt before", {"$ " + Osc("B")}, 1},
        {"a mark split across writes", {"\x1b]13", "3;A\x07$ "}, 1},
        {"output and its end", {Osc("A") + Osc("B") + "ls\r\n" + Osc("C") + Osc("D;0")}, 2},
        {"output and end alone", {Osc("C") + "x\r\n" + Osc("D;0")}, 0},
        {"options after the letter", {Osc("A;aid=1;cl=m")}, 1},
        {"unknown letters", {Osc("P;k=v") + Osc("AB") + Osc("")}, 0},
        {"a full-screen program's", {"\x1b[?1049h" + Osc("A") + Osc("B")}, 0},
        {"back from the full-screen program", {"\x1b[?1049h\x1b[?1049l" + Osc("A")}, 1},
    };
    for (const auto& c : cases) {
        TTerminal t;
        t.SetType(TTerminalType::Xterm256Color);
        TCounter events;
        t.SetEvents(&events);
        for (const std::string& bytes : c.Writes)
            t.Write(bytes);
        EXPECT_EQ(events.Seen, c.Seen) << c.Name;
    }
    TTerminal t;
    TCounter events;
    t.SetEvents(&events);
    t.Write("$ ");
    t.MarkPrompt();
    EXPECT_EQ(events.Seen, 1);
    EXPECT_TRUE(t.AtPrompt());
}

TEST(PromptMarks, NotOnTheAlternateScreenAndClearedByAPromptAbove) {
    TTerminal term;
    term.SetType(TTerminalType::Xterm256Color);
    term.Write("\x1b[?1049h" + Osc("A") + "\x1b[?1049l");
    EXPECT_TRUE(term.Screen().Prompts.Records(term.Screen()).empty());
    // The cursor went up (a program drew over the screen): what the marks below marked is
    // gone.
    term.Write(Osc("A") + "a\r\n" + Osc("A") + "b\r\n" + Osc("A") + "c\x1b[H" + Osc("A"));
    const auto& records = term.Screen().Prompts.Records(term.Screen());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Prompt.Line, term.Screen().ScrollBack.Serial());
}

TEST(PromptMarks, FollowTheirLinesThroughScrollingPackingAndEviction) {
    TTerminal term;
    term.Resize(80, 24);
    term.SetScrollbackLines(TScrollBackBuffer::PackFromLines * 2);
    RunCommands(term, 1000, 10, 20);
    term.Screen().ScrollBack.FinishPacking();
    ExpectOnTheirText(term, 1000);
    // 11 lines a command: the oldest prompts left with their lines.
    const auto& records = term.Screen().Prompts.Records(term.Screen());
    EXPECT_NEAR(static_cast<double>(records.size()),
                (TScrollBackBuffer::PackFromLines * 2 + 24) / 11.0, 2);
    term.SetScrollbackLines(0);
    for (const TPromptRecord& r : term.Screen().Prompts.Records(term.Screen()))
        EXPECT_GE(r.Prompt.Line, term.Screen().ScrollBack.Serial());
}

TEST(PromptMarks, StayOnTheirTextThroughResizes) {
    TTerminal term;
    term.SetKeepBottomOnShrink(true);
    term.Resize(80, 24);
    term.SetScrollbackLines(20000);
    // Output lines of 60 cells: at 25 columns each takes three rows.
    RunCommands(term, 2500, 5, 50);
    bool inSteps = false;
    for (const auto& [columns, rows] : {std::pair{25, 10}, {200, 50}, {33, 7}, {80, 24}}) {
        // The newest lines are cut again at once, the rest in steps.
        term.Resize(columns, rows);
        SCOPED_TRACE(std::to_string(columns) + " columns");
        inSteps = inSteps || term.Screen().ScrollBack.Reflowing();
        while (term.ContinueReflow(4096)) {
        }
        ExpectOnTheirText(term, 2500);
    }
    EXPECT_TRUE(inSteps);
}

TEST(PromptMarks, StayOnTheirTextWhileTheAlternateScreenIsResized) {
    TTerminal term;
    term.SetType(TTerminalType::Xterm256Color);
    term.SetKeepBottomOnShrink(true);
    term.Resize(80, 24);
    RunCommands(term, 40, 3, 70);
    term.Write("\x1b[?1049hfull screen");
    term.Resize(30, 24);
    term.Write("\x1b[?1049l");
    ExpectOnTheirText(term, 40);
}

// Random sessions, sizes and scrollback lengths: the records stay in order, on lines the
// terminal still holds (two prompts a cursor move put in one line may share a row once it
// is cut wider).
TEST(PromptMarks, RandomSessionsKeepThemInOrderAndInRange) {
    std::mt19937 random(1);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int session = 0; session < 20; ++session) {
        TTerminal term;
        term.SetType(TTerminalType::Xterm256Color);
        term.SetKeepBottomOnShrink(pick(4) != 0);
        term.SetScrollbackLines(pick(3) == 0 ? 0 : 50 + pick(3000));
        for (int step = 0; step < 300; ++step) {
            std::string bytes;
            switch (pick(8)) {
            case 0:
                term.Resize(1 + pick(120), 1 + pick(40));
                break;
            case 1:
                while (term.ContinueReflow(1 + pick(5000))) {
                }
                break;
            case 2:
                bytes = pick(2) ? "\x1b[?1049h" : "\x1b[?1049l";
                break;
            case 3:
                bytes = "\x1b[" + std::to_string(pick(30)) + "A";
                break;
            default:
                bytes = Osc(std::string(1, "ABCD"[pick(4)]) +
                            (pick(2) ? ";" + std::to_string(pick(3)) : ""));
                bytes += std::string(static_cast<std::size_t>(pick(300)), 'x') + "\r\n";
            }
            term.Write(bytes);
            TScreenBuffer& b = term.Screen();
            const auto& records = b.Prompts.Records(b);
            const std::uint64_t front =
                b.ScrollBack.Serial() - static_cast<std::uint64_t>(b.ScrollBackCount());
            for (std::size_t i = 0; i < records.size(); ++i) {
                ASSERT_GE(records[i].Prompt.Line, front) << session << " " << step;
                if (i > 0)
                    ASSERT_GE(records[i].Prompt.Line, records[i - 1].Prompt.Line)
                        << session << " " << step;
            }
        }
    }
}
