// The screen model on its own: scrollback ring, scrolling, resizing.
#include "terminal/Buffer.h"
#include "terminal/Terminal.h"
#include "tools/ScreenDump.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using namespace korvane;

namespace {

// A line whose first cell holds the given character, so lines can be told apart.
TScreenLine Marked(char c, int columns = 4) {
    TScreenLine line(columns);
    line.Cells[0].Ch = static_cast<unsigned char>(c);
    return line;
}

// The first characters of the stored lines, oldest first.
std::string Ages(const TScrollBackBuffer& store) {
    std::string s;
    for (int age = store.Count(); age >= 1; --age)
        s += static_cast<char>(store.GetLine(age).Cells[0].Ch);
    return s;
}

// Each screen row gets its row number's letter in column 0.
void Letter(TScreenBuffer& b) {
    for (int row = 0; row < b.Rows; ++row)
        b.Lines[static_cast<std::size_t>(row)]->Cells[0].Ch = 'a' + row;
}

struct TSize {
    int columns, rows;
};

// An xterm-type terminal that keeps its bottom on shrinking, started at a size, given the
// text, then resized through the sizes in turn.
void WriteAndResize(TTerminal& term, TSize start, std::string_view text,
                    const std::vector<TSize>& sizes) {
    term.SetKeepBottomOnShrink(true);
    term.SetType(TTerminalType::Xterm256Color);
    term.Resize(start.columns, start.rows);
    term.Write(text);
    for (const TSize& size : sizes)
        term.Resize(size.columns, size.rows);
}

std::string FirstColumn(const TScreenBuffer& b, int from, int to) {
    std::string s;
    for (int row = from; row <= to; ++row) {
        const TCellChar c = b.GetLine(row).Cells[0].Ch;
        s += c == 0 ? '.' : static_cast<char>(c);
    }
    return s;
}

TEST(ScrollBack, KeepsNewestWithinCapacity) {
    struct Case {
        int capacity;
        const char* added;
        const char* kept; // oldest first
    };
    const Case cases[] = {
        {3, "ab", "ab"}, {3, "abcde", "cde"},
        {1, "abc", "c"}, {0, "abc", ""}, // a capacity of 0 or below keeps nothing
        {-5, "abc", ""},
    };
    for (const Case& c : cases) {
        TScrollBackBuffer store(c.capacity);
        for (const char* p = c.added; *p; ++p)
            store.Add(Marked(*p));
        EXPECT_EQ(Ages(store), c.kept) << "capacity " << c.capacity << " added " << c.added;
    }
}

TEST(ScrollBack, SetMaxLinesAfterTheRingWrapped) {
    TScrollBackBuffer store(4);
    for (char c : std::string("abcdefg"))
        store.Add(Marked(c)); // ring wrapped: defg
    store.SetMaxLines(2);
    EXPECT_EQ(Ages(store), "fg");
    store.SetMaxLines(5);
    for (char c : std::string("hijk"))
        store.Add(Marked(c));
    EXPECT_EQ(Ages(store), "ghijk");
    EXPECT_EQ(store.GetLine(1).Cells[0].Ch, 'k');
    store.SetMaxLines(0);
    EXPECT_EQ(store.Count(), 0);
    store.Add(Marked('z'));
    EXPECT_EQ(store.Count(), 0);
}

TEST(ScrollBack, SetWidthReachesEveryLine) {
    TScrollBackBuffer store(2);
    const TStyle bold{IndexColor(1), IndexColor(2), attrBold};
    for (char c : std::string("abc")) {
        TScreenLine line = Marked(c, 4);
        line.Cells[3] = TScreenCell{'z', store.Styles().Intern(bold)};
        store.Add(line);
    }
    store.SetWidth(6);
    EXPECT_EQ(store.GetLine(1).Cells.size(), 6u);
    EXPECT_EQ(store.GetLine(2).Cells.size(), 6u);
    EXPECT_EQ(store.GetLine(2).Cells[3].Ch, 'z');
    EXPECT_EQ(store.Styles()[store.GetLine(2).Cells[3].Style], bold);
    EXPECT_EQ(store.GetLine(2).Cells[5], TScreenCell{});
    // Cells a narrower width cut come back when it widens again.
    store.SetWidth(3);
    EXPECT_EQ(store.GetLine(1).Cells.size(), 3u);
    store.SetWidth(6);
    EXPECT_EQ(store.GetLine(1).Cells[0].Ch, 'c');
    EXPECT_EQ(store.GetLine(1).Cells[3].Ch, 'z');
}

// Thousands of wide lines fill many storage blocks; the oldest leave block by block while
// every kept line, and several read at once, stay intact.
TEST(ScrollBack, ManyLinesAcrossStorageBlocks) {
    constexpr int capacity = 3000, added = 7000, width = 200;
    TScrollBackBuffer store(capacity);
    const auto textOf = [](int n) {
        return "line " + std::to_string(n) + std::string(n % 150, '.');
    };
    for (int n = 0; n < added; ++n) {
        TScreenLine line(width);
        const std::string text = textOf(n);
        const TStyleId style = store.Styles().Intern({IndexColor(n % 8)});
        for (std::size_t i = 0; i < text.size(); ++i)
            line.Cells[i] = TScreenCell{static_cast<unsigned char>(text[i]), style};
        store.Add(line);
        if (n % 100 == 0) { // the oldest line lives in the block that leaves next
            ASSERT_EQ(RowText(store.GetLine(store.Count())), textOf(n + 1 - store.Count())) << n;
        }
    }
    ASSERT_EQ(store.Count(), capacity);
    for (int age = 1; age <= capacity; ++age) {
        const int n = added - age;
        ASSERT_EQ(RowText(store.GetLine(age)), textOf(n)) << "age " << age;
        ASSERT_EQ(store.Styles()[store.GetLine(age).Cells[0].Style].Fg, IndexColor(n % 8));
        ASSERT_EQ(store.GetLine(age).Cells.size(), static_cast<std::size_t>(width));
    }
    const TScreenLine& newest = store.GetLine(1);
    const TScreenLine& next = store.GetLine(2);
    EXPECT_EQ(RowText(newest), textOf(added - 1));
    EXPECT_EQ(RowText(next), textOf(added - 2));
    store.SetMaxLines(10);
    EXPECT_EQ(RowText(store.GetLine(10)), textOf(added - 10));
}

TEST(ScreenBuffer, NewBufferIsBlank80By25) {
    TScreenBuffer b;
    EXPECT_EQ(b.Columns, 80);
    EXPECT_EQ(b.Rows, 25);
    EXPECT_EQ(b.Lines.size(), 25u);
    EXPECT_EQ(b.ScrollTop, 1);
    EXPECT_EQ(b.ScrollBottom, 25);
    EXPECT_EQ(b.CursorX, 0);
    EXPECT_EQ(b.CursorY, 0);
    EXPECT_EQ(b.ScrollBackCount(), 0);
    EXPECT_EQ(b.ScrollBack.MaxLines, 1000);
    EXPECT_FALSE(b.KeepBottomOnShrink);
    for (const auto& line : b.Lines) {
        ASSERT_EQ(line->Cells.size(), 80u);
        for (const TScreenCell& cell : line->Cells)
            ASSERT_EQ(cell, TScreenCell{});
    }
}

TEST(ScreenBuffer, ScrollUpInsideARegion) {
    TScreenBuffer b;
    Letter(b);
    b.ScrollTop = 5;
    b.ScrollBottom = 20;
    b.SelStartRow = 7;
    b.SelEndRow = 9;
    b.ScrollUp();
    EXPECT_EQ(b.ScrollBackCount(), 1);
    EXPECT_EQ(b.GetLine(-1).Cells[0].Ch, 'e'); // old row 4, the region's first row
    EXPECT_EQ(FirstColumn(b, 0, 24), "abcdfghijklmnopqrst.uvwxy");
    EXPECT_EQ(b.SelStartRow, 6);
    EXPECT_EQ(b.SelEndRow, 8);
}

// Once the store is full, the line leaving it is reused as the new bottom line.
TEST(ScreenBuffer, ScrolledInLinesAreBlankWithAFullStore) {
    for (int capacity : {0, 2}) {
        TTerminal term;
        TScreenBuffer& b = term.Screen();
        term.SetScrollbackLines(capacity);
        for (int i = 0; i < 60; ++i)
            term.Write("\x1b[1;31;44mcoloured text\r\n");
        EXPECT_EQ(b.ScrollBackCount(), capacity);
        for (const TScreenCell& cell : b.GetLine(24).Cells) {
            ASSERT_EQ(cell, TScreenCell{}) << capacity;
        }
        if (capacity > 0) {
            EXPECT_EQ(RowText(b.GetLine(-1)), "coloured text");
        }
    }
}

TEST(ScreenBuffer, SelectionRowsStopAtTheirLimits) {
    TScreenBuffer b;
    b.SelStartRow = std::numeric_limits<std::int32_t>::min();
    b.SelEndRow = std::numeric_limits<std::int32_t>::max();
    b.ScrollUp();
    EXPECT_EQ(b.SelStartRow, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(b.SelEndRow, std::numeric_limits<std::int32_t>::max() - 1);
    b.ScrollDown();
    b.ScrollDown();
    EXPECT_EQ(b.SelEndRow, std::numeric_limits<std::int32_t>::max());
}

TEST(ScreenBuffer, ScrollDownDiscardsTheRegionBottom) {
    TScreenBuffer b;
    Letter(b);
    b.ScrollTop = 2;
    b.ScrollBottom = 4;
    b.SelStartRow = 1;
    b.ScrollDown();
    EXPECT_EQ(FirstColumn(b, 0, 5), "a.bcef");
    EXPECT_EQ(b.ScrollBackCount(), 0);
    EXPECT_EQ(b.SelStartRow, 2);
}

TEST(ScreenBuffer, ResizeWidthPadsAndCutsScrollbackToo) {
    TTerminal term;
    TScreenBuffer& b = term.Screen();
    std::string row(80, 'x');
    row[59] = 'L';
    row[60] = 'R';
    term.Write(row + "\r\n" + row + "\r\n");
    b.ScrollUp();
    ASSERT_EQ(b.ScrollBackCount(), 1);

    b.Resize(100, 25);
    for (int r = -1; r < b.Rows; ++r) {
        ASSERT_EQ(b.GetLine(r).Cells.size(), 100u);
        EXPECT_EQ(b.GetLine(r).Cells[99], TScreenCell{}) << "row " << r;
    }
    b.Resize(60, 25);
    EXPECT_EQ(RowText(b.GetLine(-1)), row.substr(0, 60));
    EXPECT_EQ(RowText(b.GetLine(0)), row.substr(0, 60));
    EXPECT_EQ(b.GetLine(0).Cells.size(), 60u);
    // The scrollback keeps what it cut.
    b.Resize(80, 25);
    EXPECT_EQ(RowText(b.GetLine(-1)), row);
}

// The buffer on its own: with no rows pushed before, a shrink keeps the cursor's row on
// view by pushing as few rows as that takes; rows below the new size go.
TEST(ScreenBuffer, ShrinkRowsKeepingTheCursorsRow) {
    struct Case {
        bool keepBottom;
        int cursorY, endCursorY;
        const char* screen;   // first column of the 10 rows left
        const char* scrolled; // first column of the scrollback, oldest first
    };
    const Case cases[] = {
        {true, 24, 9, "pqrstuvwxy", "abcdefghijklmno"},
        {true, 20, 9, "lmnopqrstu", "abcdefghijk"},
        {true, 3, 3, "abcdefghij", ""},
        {false, 20, 9, "abcdefghij", ""},
    };
    for (const Case& c : cases) {
        TScreenBuffer b;
        b.KeepBottomOnShrink = c.keepBottom;
        Letter(b);
        b.CursorY = c.cursorY;
        b.Resize(80, 10);
        EXPECT_EQ(b.CursorY, c.endCursorY) << c.cursorY;
        EXPECT_EQ(FirstColumn(b, 0, 9), c.screen) << c.cursorY;
        EXPECT_EQ(FirstColumn(b, -b.ScrollBackCount(), -1), c.scrolled) << c.cursorY;
        EXPECT_EQ(b.Lines.size(), 10u);
    }
}

// Rows of a screen as RowText gives them, joined by '|': virtual rows from..to.
std::string RowsText(const TScreenBuffer& b, int from, int to) {
    std::string s;
    for (int row = from; row <= to; ++row)
        s += (row == from ? "" : "|") + RowText(b.GetLine(row));
    return s;
}

// A terminal 20 columns wide and 6 rows high, as a connection's terminal is set up, fed
// text, then resized to each height in turn and fed more.
TEST(ScreenBuffer, HeightChangesKeepTheCursorsLine) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<int> heights;
        const char* after; // written after the resizes, before more resizes
        std::vector<int> thenHeights;
        const char* screen;   // the rows, '|' between them
        const char* scrolled; // the scrollback, oldest first
        int cursorY;
    };
    const char* full = "1\r\n2\r\n3\r\n4\r\n5\r\n$";
    const char* cleared = "1\r\n2\r\n3\r\n4\r\n5\r\n\x1b[H\x1b[2J$";
    const Case cases[] = {
        {"cursor at the bottom", full, {3}, "", {}, "4|5|$", "1|2|3", 2},
        {"blank rows below go first", "1\r\n2\r\n3\r\n4\r\n$", {3}, "", {}, "3|4|$", "1|2", 2},
        {"cursor at the top", "\x1b[2J\x1b[H$", {3}, "", {}, "$||", "", 0},
        // The erase kept the text in the scrollback; the prompt stays on the top row.
        {"after clear", cleared, {2}, "", {}, "$|", "1|2|3|4|5", 0},
        {"after clear, grown", cleared, {2, 8}, "", {}, "$|||||||", "1|2|3|4|5", 0},
        // Rows below the cursor that do not fit go; none above it has to.
        {"cursor in the middle",
         "1\r\n2\r\n3\r\n4\r\n5\r\n6\x1b[3;1H",
         {3},
         "",
         {},
         "1|2|3",
         "",
         2},
        {"round trip", full, {3, 6}, "", {}, "1|2|3|4|5|$", "", 5},
        {"round trip in steps", full, {4, 2, 5, 6}, "", {}, "1|2|3|4|5|$", "", 5},
        {"grown part of the way", full, {2, 4}, "", {}, "3|4|5|$", "1|2", 3},
        // Lines that scrolled since are not the rows the shrink pushed: none come back.
        {"output after the shrink", full, {3}, "\r\nx", {6}, "5|$|x|||", "1|2|3|4", 2},
        {"shrunk again after output", full, {3}, "\r\nx", {2}, "$|x", "1|2|3|4|5", 1},
        // The program's screen loses its top rows, never to the scrollback; the shell's
        // screen waits unchanged for the program to end.
        {"alternate screen", "1\r\n2\r\n$\x1b[?1049ha\r\nb\r\nc\r\nd", {3}, "", {}, "b|c|d", "", 2},
        {"alternate screen left",
         "1\r\n2\r\n$\x1b[?1049ha\r\nb\r\nc\r\nd",
         {3},
         "\x1b[?1049l",
         {},
         "1|2|$",
         "",
         2},
        {"alternate screen left, grown",
         "1\r\n2\r\n3\r\n4\r\n5\r\n$\x1b[?1049h",
         {3, 6},
         "\x1b[?1049l",
         {},
         "1|2|3|4|5|$",
         "",
         5},
    };
    for (const Case& c : cases) {
        TTerminal term;
        term.SetKeepBottomOnShrink(true);
        term.SetType(TTerminalType::Xterm256Color);
        term.Resize(20, 6);
        term.Write(c.text);
        for (int height : c.heights)
            term.Resize(20, height);
        term.Write(c.after);
        for (int height : c.thenHeights)
            term.Resize(20, height);
        const TScreenBuffer& b = term.Screen();
        EXPECT_EQ(RowsText(b, 0, b.Rows - 1), c.screen) << c.name;
        EXPECT_EQ(RowsText(b, -b.ScrollBackCount(), -1), b.ScrollBackCount() ? c.scrolled : "")
            << c.name;
        EXPECT_EQ(b.CursorY, c.cursorY) << c.name;
        EXPECT_EQ(b.Lines.size(), static_cast<std::size_t>(b.Rows)) << c.name;
    }
}

// A prompt's closing blank survives width changes: prompt patterns ("# $") read it.
TEST(ScreenBuffer, WidthChangesKeepThePromptsBlank) {
    for (const int columns : {5, 40, 12}) {
        TTerminal term;
        term.SetKeepBottomOnShrink(true);
        term.SetType(TTerminalType::Xterm256Color);
        term.Resize(20, 4);
        term.Write("out\r\nhost:~# ");
        term.Resize(columns, 4);
        const TScreenBuffer& b = term.Screen();
        const TScreenLine& line = b.GetLine(b.CursorY);
        ASSERT_GE(b.CursorX, 1) << columns;
        EXPECT_EQ(line.Cells[static_cast<std::size_t>(b.CursorX - 1)].Ch, TCellChar(' '))
            << columns;
    }
}

// Width changes of a connection's terminal (xterm type): lines that wrapped are cut again
// at the new width, the cursor stays on its character, and narrowing then widening gives
// back what was there.
TEST(ScreenBuffer, WidthChangesCutWrappedLinesAgain) {
    struct Case {
        const char* name;
        TSize start;
        const char* text;
        std::vector<TSize> sizes;
        const char* screen;   // the rows, '|' between them
        const char* scrolled; // the scrollback, oldest first
        int cursorX, cursorY;
    };
    const char* five = "a123456789\r\nb123456789\r\nc123456789\r\nd123456789\r\ne123456789\r\n$";
    const Case cases[] = {
        {"narrowed", {10, 4}, "abcdefghijklm", {{5, 4}}, "abcde|fghij|klm|", "", 3, 2},
        {"narrowed and widened",
         {10, 4},
         "abcdefghijklm",
         {{5, 4}, {10, 4}},
         "abcdefghij|klm||",
         "",
         3,
         1},
        {"widened", {5, 4}, "abcdefghijklm", {{20, 4}}, "abcdefghijklm|||", "", 13, 0},
        // A line that ended before the margin stays a line of its own.
        {"hard line ends", {10, 4}, "abc\r\ndef", {{20, 4}, {2, 4}}, "ab|c|de|f", "", 1, 3},
        {"cursor on a character",
         {10, 4},
         "abcdefghijklm\x1b[1;4H",
         {{5, 4}, {3, 4}},
         "abc|def|ghi|jkl",
         "",
         0,
         1},
        // The line wraps onto more rows than the screen has: the rows above go to the
        // scrollback and come back.
        {"cursor pushed down",
         {10, 4},
         "1\r\n2\r\nabcdefghijklmno",
         {{5, 4}},
         "abcde|fghij|klmno|",
         "1|2",
         0,
         3},
        {"cursor pushed down and back",
         {10, 4},
         "1\r\n2\r\nabcdefghijklmno",
         {{5, 4}, {10, 4}},
         "1|2|abcdefghij|klmno",
         "",
         5,
         3},
        // The scrollback cuts its lines too, and shows them whole again.
        {"lines through the scrollback",
         {10, 4},
         five,
         {{5, 4}},
         "56789|e1234|56789|$",
         "a1234|56789|b1234|56789|c1234|56789|d1234",
         1,
         3},
        {"lines through the scrollback and back",
         {10, 4},
         five,
         {{5, 4}, {10, 4}},
         "c123456789|d123456789|e123456789|$",
         "a123456789|b123456789",
         1,
         3},
        // A line that wrapped across the screen's top is cut again whole.
        {"line across the top, widened",
         {10, 3},
         "1\r\nabcdefghijklmnopqrstuvwxyzABCDEFGHI",
         {{20, 3}},
         "abcdefghijklmnopqrst|uvwxyzABCDEFGHI|",
         "1",
         15,
         1},
        {"line across the top, narrowed",
         {10, 3},
         "1\r\nabcdefghijklmnopqrstuvwxyzABCDEFGHI",
         {{5, 3}},
         "zABCD|EFGHI|",
         "1|abcde|fghij|klmno|pqrst|uvwxy",
         0,
         2},
        // A wide character that would straddle the margin goes on whole, in both
        // directions, and the blank it leaves behind goes when the rows join again.
        {"wide character at the margin", {5, 4}, "abc\u4e2dd", {{4, 4}}, "abc|\u4e2dd||", "", 3, 1},
        {"wide character back",
         {5, 4},
         "abc\u4e2dd",
         {{4, 4}, {5, 4}, {6, 4}},
         "abc\u4e2dd|||",
         "",
         0,
         1},
        {"printed past the margin", {4, 4}, "abc\u4e2d", {{10, 4}}, "abc\u4e2d|||", "", 5, 0},
        {"one column", {4, 4}, "ab\u4e2d", {{1, 4}}, "a|b|\u4e2d|", "", 0, 2},
        // A wrap pending at the margin ends on the last column, also without a change.
        {"pending wrap", {5, 4}, "abcde", {{5, 4}}, "abcde|||", "", 4, 0},
        {"pending wrap, narrowed", {5, 4}, "abcde", {{3, 4}}, "abc|de||", "", 1, 1},
        // The shell's screen behind a program's: re-cut around its saved cursor; the
        // program's own screen is only cut.
        {"alternate screen",
         {10, 4},
         "abcdefghijklm\x1b[?1049h\x1b[Hxyz0123456",
         {{5, 4}},
         "xyz01|||",
         "",
         4,
         0},
        {"alternate screen left",
         {10, 4},
         "abcdefghijklm\x1b[?1049hxyz\x1b[?1049l",
         {{5, 4}},
         "abcde|fghij|klm|",
         "",
         3,
         2},
    };
    for (const Case& c : cases) {
        TTerminal term;
        WriteAndResize(term, c.start, c.text, c.sizes);
        const TScreenBuffer& b = term.Screen();
        EXPECT_EQ(RowsText(b, 0, b.Rows - 1), c.screen) << c.name;
        EXPECT_EQ(RowsText(b, -b.ScrollBackCount(), -1), b.ScrollBackCount() ? c.scrolled : "")
            << c.name;
        EXPECT_EQ(b.CursorX, c.cursorX) << c.name;
        EXPECT_EQ(b.CursorY, c.cursorY) << c.name;
        for (int row = 0; row < b.Rows; ++row)
            ASSERT_EQ(b.GetLine(row).Cells.size(), static_cast<std::size_t>(b.Columns)) << c.name;
    }
}

// Width changes reach the scrollback's lines too (a connection's terminal, xterm type):
// the cursor's row stays on view wherever the cursor is, the alternate screen is only
// cut, and narrowing then widening gives back every line. The rows run from the oldest
// scrollback line to the screen's last row.
TEST(ScreenBuffer, WidthChangesReflowTheScrollback) {
    const struct {
        const char* name;
        TSize start;
        const char* text;
        std::vector<TSize> sizes;
        const char* rows;
        int cursorX, cursorY;
    } cases[] = {
        {"narrowed",
         {10, 4},
         "a123456789\r\nb12\r\nc123456789x\r\nd\r\ne\r\nf\r\n$",
         {{4, 4}},
         "a123|4567|89|b12|c123|4567|89x|d|e|f|$",
         1,
         3},
        {"narrowed and widened back",
         {10, 4},
         "a123456789\r\nb12\r\nc123456789x\r\nd\r\ne\r\nf\r\n$",
         {{4, 4}, {3, 4}, {10, 4}},
         "a123456789|b12|c123456789|x|d|e|f|$",
         1,
         3},
        {"widened",
         {10, 4},
         "a123456789\r\nb12\r\nc123456789x\r\nd\r\ne\r\nf\r\n$",
         {{20, 4}},
         "a123456789|b12|c123456789x|d|e|f|$",
         1,
         3},
        {"hard line ends kept",
         {6, 3},
         "abc\r\ndef\r\nghijklmn\r\n1\r\n2\r\n$",
         {{3, 3}},
         "abc|def|ghi|jkl|mn|1|2|$",
         1,
         2},
        {"hard line ends kept, widened",
         {6, 3},
         "abc\r\ndef\r\nghijklmn\r\n1\r\n2\r\n$",
         {{3, 3}, {12, 3}},
         "abc|def|ghijklmn|1|2|$",
         1,
         2},
        // The blank a wide character leaves at the margin goes again when rows join.
        {"wide character at the wrap point",
         {5, 2},
         "abc\u4e2dd\r\n1\r\n$",
         {{4, 2}},
         "abc|\u4e2dd|1|$",
         1,
         1},
        {"wide character back",
         {5, 2},
         "abc\u4e2dd\r\n1\r\n$",
         {{4, 2}, {5, 2}, {6, 2}},
         "abc\u4e2dd|1|$",
         1,
         1},
        {"wide character on one column",
         {5, 2},
         "abc\u4e2dd\r\n1\r\n$",
         {{1, 2}, {5, 2}},
         "abc\u4e2dd|1|$",
         1,
         1},
        // Rows below the cursor's row leave the screen before it does.
        {"cursor at the top",
         {10, 4},
         "a123456789\r\nb\r\nc\r\nd123456789e\r\n$\x1b[H",
         {{5, 4}},
         "a1234|56789|b|c|d1234|56789|e",
         0,
         0},
        {"cursor in the middle",
         {10, 4},
         "a123456789\r\nb\r\nc\r\nd123456789e\r\n$\x1b[3;1H",
         {{5, 4}},
         "a1234|56789|b|c|d1234|56789|e",
         0,
         3},
        {"cursor at the bottom",
         {10, 4},
         "a123456789\r\nb\r\nc\r\nd123456789e\r\n$",
         {{5, 4}},
         "a1234|56789|b|c|d1234|56789|e|$",
         1,
         3},
        // The program's screen is cut and pushes nothing; the shell's lines are cut again.
        {"alternate screen",
         {10, 4},
         "a123456789\r\nb\r\nc\r\nd\r\ne\r\n$\x1b[?1049h\x1b[Hxyz0123456",
         {{5, 4}},
         "a1234|56789|b|xyz01|||",
         4,
         0},
        {"alternate screen left",
         {10, 4},
         "a123456789\r\nb\r\nc\r\nd\r\ne\r\n$\x1b[?1049hxyz\x1b[?1049l",
         {{5, 4}},
         "a1234|56789|b|c|d|e|$",
         1,
         3},
    };
    for (const auto& c : cases) {
        TTerminal term;
        WriteAndResize(term, c.start, c.text, c.sizes);
        const TScreenBuffer& b = term.Screen();
        EXPECT_FALSE(b.ScrollBack.Reflowing()) << c.name;
        EXPECT_EQ(RowsText(b, -b.ScrollBackCount(), b.Rows - 1), c.rows) << c.name;
        EXPECT_EQ(b.CursorX, c.cursorX) << c.name;
        EXPECT_EQ(b.CursorY, c.cursorY) << c.name;
    }
}

// A scrollback too long to cut again at once: the rows on view and the newest lines are
// cut at the resize, older ones by the owner's steps, and a resize between steps takes
// the rest along; no line is lost or cut, not even from a full scrollback that a narrower
// width spreads over more rows than it holds.
TEST(ScreenBuffer, LazyReflowOfALongScrollback) {
    TTerminal term;
    term.SetKeepBottomOnShrink(true);
    term.SetType(TTerminalType::Xterm256Color);
    // Every row the text takes at 40 columns, but the blank one of the cursor.
    constexpr int rowsAt40 = 80000 + 80000 / 7 + 1 - 4;
    term.SetScrollbackLines(rowsAt40);
    term.Resize(40, 5);
    std::string text;
    std::vector<std::string> lines;
    for (int n = 0; n < 80000; ++n) {
        // Every seventh line wraps once at 40 columns, in colour.
        lines.push_back(n % 7 ? "line " + std::to_string(n)
                              : std::to_string(n) + std::string(50, 'x'));
        text += (n % 7 ? "" : "\x1b[31m") + lines.back() + "\x1b[m\r\n";
    }
    term.Write(text);
    const TScreenBuffer& b = term.Screen();
    // The lines up to the cursor's blank row.
    const auto logical = [&] {
        std::vector<std::string> out(1);
        for (int row = -b.ScrollBackCount(); row < b.CursorY; ++row) {
            const TScreenLine& line = b.GetLine(row);
            EXPECT_EQ(line.Cells.size(), static_cast<std::size_t>(b.Columns)) << row;
            out.back() += RowText(line);
            if (!line.Wrapped) out.emplace_back();
        }
        out.pop_back();
        return out;
    };
    term.Resize(25, 5);
    ASSERT_TRUE(b.ScrollBack.Reflowing());
    // The line across the screen's top, cut again whole, in its colour.
    EXPECT_EQ(RowText(b.GetLine(0)), "xxxxx");
    EXPECT_EQ(RowText(b.GetLine(-1)), std::string(25, 'x'));
    EXPECT_EQ(RowText(b.GetLine(-2)), "79996" + std::string(20, 'x'));
    EXPECT_TRUE(b.GetLine(-2).Wrapped);
    EXPECT_EQ(RowText(b.GetLine(-3)), "line 79995");
    EXPECT_EQ(b.StyleOf(b.GetLine(-1).Cells[0]).Fg, IndexColor(1));
    const std::uint64_t moves = b.RowMoves;
    EXPECT_TRUE(term.ContinueReflow(100000));
    EXPECT_GT(b.RowMoves, moves);
    term.Resize(13, 5);
    int steps = 0;
    while (term.ContinueReflow(100000))
        ++steps;
    EXPECT_GT(steps, 3);
    EXPECT_GT(b.ScrollBackCount(), rowsAt40);
    EXPECT_EQ(logical(), lines);
    term.Resize(40, 5);
    while (term.ContinueReflow(1 << 20)) {
    }
    EXPECT_EQ(b.ScrollBackCount(), rowsAt40);
    EXPECT_EQ(logical(), lines);
}

// A line too long to be cut again whole keeps every character through narrowing and
// widening; one that fits is cut again whole across the screen's top each time.
TEST(ScreenBuffer, LongLinesKeepEveryCharacter) {
    for (const int length : {3000, 9000}) { // 1500 and 4500 rows at 2 columns
        TTerminal term;
        term.SetKeepBottomOnShrink(true);
        term.SetScrollbackLines(20000);
        term.Resize(2, 3);
        term.Write(std::string(static_cast<std::size_t>(length), 'x'));
        for (const int columns : {4, 1, 3, 8})
            term.Resize(columns, 3);
        const TScreenBuffer& b = term.Screen();
        std::size_t kept = 0;
        for (int row = -b.ScrollBackCount(); row < b.Rows; ++row)
            kept += RowText(b.GetLine(row)).size();
        EXPECT_EQ(kept, static_cast<std::size_t>(length));
        // The cursor stays on the last character (its wrap was pending): 375 rows of 8.
        if (length == 3000) EXPECT_EQ(b.ScrollBackCount(), 375 - 3) << "not cut again whole";
    }
}

// Text a resize moved down is still saved by the next clear.
TEST(ScreenBuffer, ClearAfterAResizeSavesEveryRow) {
    TTerminal term;
    term.SetKeepBottomOnShrink(true);
    term.SetType(TTerminalType::Xterm256Color);
    term.Resize(10, 6);
    term.Write("abcdefghijklm");
    term.Resize(3, 6);
    term.Write("\x1b[H\x1b[2J");
    const TScreenBuffer& b = term.Screen();
    EXPECT_EQ(RowsText(b, -b.ScrollBackCount(), -1), "abc|def|ghi|jkl|m");
}

TEST(ScreenBuffer, ResizeResetsRegionAndEndsAPendingWrap) {
    TScreenBuffer b;
    b.ScrollTop = 3;
    b.ScrollBottom = 7;
    b.CursorX = 80; // wrap pending
    b.Resize(80, 25);
    EXPECT_EQ(b.ScrollTop, 1);
    EXPECT_EQ(b.ScrollBottom, 25);
    EXPECT_EQ(b.CursorX, 79);
    b.Resize(120, 30);
    EXPECT_EQ(b.ScrollBottom, 30);
    EXPECT_EQ(b.Lines.size(), 30u);
    EXPECT_EQ(b.GetLine(29).Cells.size(), 120u);
}

TEST(ScreenBuffer, ResizeKeepsSizesWithinBounds) {
    TScreenBuffer b;
    b.Resize(0, -3);
    EXPECT_EQ(b.Columns, TScreenBuffer::MinSize);
    EXPECT_EQ(b.Rows, TScreenBuffer::MinSize);
    EXPECT_EQ(b.CursorX, 0);
    b.Resize(1'000'000, 2);
    EXPECT_EQ(b.Columns, TScreenBuffer::MaxSize);
}

// A new connection: the tokenizer and the modes start afresh, the screen, the pen and
// the prompt flag stay.
TEST(Terminal, ResetKeepsTheScreenAndStartsModesAfresh) {
    TTerminal term;
    term.Write("");
    term.Write("abc\x1b[?1h\x1b[31m");
    term.MarkPrompt();
    term.Write("\x1b[3");
    ASSERT_TRUE(term.CursorKeysApp());
    term.Reset();
    EXPECT_FALSE(term.CursorKeysApp());
    EXPECT_TRUE(term.AtPrompt());
    term.Write("1mB");
    const TScreenBuffer& b = term.Screen();
    EXPECT_EQ(RowText(b.GetLine(0)), "abc1mB");
    EXPECT_EQ(b.StyleOf(b.GetLine(0).Cells[5]).Fg, IndexColor(1)); // the pen is the screen's
    EXPECT_EQ(b.CursorX, 6);
}

} // namespace
