// Floods of plain lines are taken many at once (lines that would scroll off again go to
// the scrollback without being drawn). Whatever arrives in one read must leave the screen,
// the cursor, the selection and every scrollback line exactly as the same bytes fed one at
// a time, where every line goes the usual way.
#include "terminal/Terminal.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace korvane;

namespace {

struct TFlood {
    const char* Name;
    int Columns, Rows, Capacity;
    TTerminalType Type;
    std::string Before; // sent first, in one piece
    std::string Lines;  // sent in one read, then byte by byte to the other terminal
    bool AmbiguousWide = false;
    const char* Encoding = "UTF-8";
};

// Lines of 0 to 200 letters and spaces (the longer ones wrap), each ended by CR LF.
std::string Lines(int count, unsigned seed, int width = 200) {
    std::mt19937 random(seed);
    std::string s;
    for (int i = 0; i < count; ++i) {
        const int length = static_cast<int>(random() % static_cast<unsigned>(width + 1));
        for (int k = 0; k < length; ++k)
            s += "ab  ~x"[random() % 6];
        s += "\r\n";
    }
    return s;
}

// Lines of words in colours: SGR of every form before and between words, some lines
// wider than the screen.
std::string ColourLines(int count, unsigned seed) {
    static const char* const sgr[] = {"\x1b[0m",        "\x1b[m",           "\x1b[1;31m",
                                      "\x1b[38;5;208m", "\x1b[48;2;1;2;3m", "\x1b[38:2::9:8:7m",
                                      "\x1b[;4m",       "\x1b[7m",          "\x1b[39;49m"};
    std::mt19937 random(seed);
    std::string s;
    for (int i = 0; i < count; ++i) {
        const int words = static_cast<int>(random() % 12);
        for (int w = 0; w < words; ++w) {
            if (random() % 2) s += sgr[random() % std::size(sgr)];
            s += std::string(1 + random() % 9, "abc ~"[random() % 5]) + ' ';
        }
        if (random() % 3 == 0) s += sgr[random() % std::size(sgr)];
        s += "\r\n";
    }
    return s;
}

// A style change every few letters, as prompts and highlighters print them: a theme's
// 24-bit colours, attributes off and on, resets by an empty field, and one sequence too
// long to remember, each on whatever pen the ones before left.
std::string StyleChanges(int count, unsigned seed) {
    static const char* const sgr[] = {"\x1b[38;2;249;38;114m",
                                      "\x1b[48;2;230;219;116m",
                                      "\x1b[1;38;5;208;48;5;17m",
                                      "\x1b[22;24m",
                                      "\x1b[3m",
                                      "\x1b[23m",
                                      "\x1b[4:0m",
                                      "\x1b[21m",
                                      "\x1b[39m",
                                      "\x1b[;1m",
                                      "\x1b[7;49m",
                                      "\x1b[38;2;255;255;255;48;2;255;255;255m"};
    std::mt19937 random(seed);
    std::string s;
    for (int i = 0; i < count; ++i) {
        const int changes = static_cast<int>(random() % 16);
        for (int c = 0; c < changes; ++c)
            s += sgr[random() % std::size(sgr)] +
                 std::string(2 + random() % 5, "xy z"[random() % 4]);
        s += "\r\n";
    }
    return s;
}

// Sequences at the edges of what a flood takes as it came: a mark, a flag, stray and
// invalid bytes, C1, truncated, overlong, surrogate and out-of-range sequences, an
// ambiguous letter of the private planes, a replacement character, a narrow letter of
// three bytes, DEL, a tab, a variation selector, a joiner.
const char* const OddUtf8[] = {"e\xcc\x81",
                               "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa",
                               "\x80",
                               "\xbf\xbf",
                               "\xff",
                               "\xc2\x85",
                               "\xe4\xb8",
                               "\xed\xa0\x80",
                               "\xe0\x9f\xbf",
                               "\xf4\x90\x80\x80",
                               "\xf4\x8f\xbf\xbd",
                               "\xef\xbf\xbd",
                               "\xe0\xa4\xb9",
                               "\x7f",
                               "\t",
                               "\xe2\x9d\xa4\xef\xb8\x8f",
                               "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9"};

// Each odd sequence after 0 to 19 letters, so that it meets every place in a block of
// sixteen bytes, between text the flood takes; then the same without it. Box drawing is
// narrow, or wide where ambiguous characters are.
std::string OddUtf8Lines() {
    std::string s;
    for (const char* odd : OddUtf8) {
        for (int k = 0; k < 20; ++k) {
            const std::string before = std::string(static_cast<std::size_t>(k), 'a');
            s +=
                before + "\xe4\xb8\xad" + odd + "\xc3\xa9\xf0\x9f\x98\x80 \xce\xb1 plain words\r\n";
            s += before + "\xe4\xb8\xad\xc3\xa9\xf0\x9f\x98\x80 \xe2\x94\x9c\xe2\x94\x80 words\r\n";
        }
    }
    return s;
}

// UTF-8 lines in colours: CJK and emoji (two cells, some reaching the right margin),
// accented and Greek letters, box drawing; now and then one of the sequences above.
std::string Utf8Lines(int count, unsigned seed) {
    static const char* const words[] = {"\xe4\xb8\xad\xe6\x96\x87",
                                        "\xf0\x9f\x98\x80",
                                        "\xea\xb0\x80\xeb\x82\x98",
                                        "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",
                                        "caf\xc3\xa9",
                                        "\xce\xb1\xce\xb2\xce\xb3",
                                        "\xe2\x94\x80\xe2\x94\x80",
                                        "\xc2\xb1x",
                                        "plain",
                                        "plain",
                                        "\x1b[1;33m",
                                        "\x1b[0m"};
    std::mt19937 random(seed);
    std::string s;
    for (int i = 0; i < count; ++i) {
        const int n = static_cast<int>(random() % 30);
        const std::size_t start = s.size();
        for (int w = 0; w < n; ++w)
            s += std::string(words[random() % std::size(words)]) + (random() % 3 ? " " : "");
        if (random() % 10 == 0)
            s.insert(start + random() % (s.size() - start + 1),
                     OddUtf8[random() % std::size(OddUtf8)]);
        s += "\r\n";
    }
    return s;
}

// Every line in a colour of its own, so that the style table sweeps during the flood; each
// begins in the colour the line before left.
std::string RainbowLines(int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "line " + std::to_string(i) + "\x1b[38;2;" + std::to_string(i % 256) + ';' +
             std::to_string(i / 256 % 256) + ";7m colour\x1b[48;2;9;" + std::to_string(i % 200) +
             ";9m tail\x1b[49m\r\n";
    return s;
}

// What a user can see of a terminal: every cell as drawn, the cursor, the selection, and
// which rows wrapped; the rows a flood left waiting are written first.
std::vector<std::string> Seen(TTerminal& term) {
    const TScreenBuffer& b = term.Screen();
    std::vector<std::string> seen;
    for (int row = -b.ScrollBackCount(); row < b.Rows; ++row) {
        std::string line;
        for (const TScreenCell& cell : b.GetLine(row).Cells) {
            const TStyle& style = b.StyleOf(cell);
            line += std::to_string(cell.Ch) + '/' + std::to_string(style.Fg) + '/' +
                    std::to_string(style.Bg) + '/' + std::to_string(style.Attr) + '/' +
                    std::string(b.Links.Uri(style.Link)) + ' ';
        }
        // Where a line wrapped: a change of width cuts it again there.
        if (b.GetLine(row).Wrapped) line += "wrapped";
        seen.push_back(std::to_string(row) + ": " + line);
    }
    seen.push_back("cursor " + std::to_string(b.CursorX) + ',' + std::to_string(b.CursorY) +
                   " selection " + std::to_string(b.SelStartRow) + ',' +
                   std::to_string(b.SelEndRow));
    return seen;
}

// The first row that differs, or an empty string.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] == b[i]) continue;
        std::size_t at = 0;
        while (at < std::min(a[i].size(), b[i].size()) && a[i][at] == b[i][at])
            ++at;
        const std::size_t from = at > 60 ? at - 60 : 0;
        return a[i].substr(0, a[i].find(':')) + " ..." + a[i].substr(from, 120) +
               "\n  is not\n..." + b[i].substr(from, 120);
    }
    return a.size() == b.size() ? "" : "row counts differ";
}

void Start(TTerminal& term, const TFlood& flood) {
    term.Screen().Styles.SetSweepFloor(64);
    term.SetType(flood.Type);
    term.SetAmbiguousWide(flood.AmbiguousWide);
    term.SetEncoding(std::string_view(flood.Encoding));
    term.SetScrollbackLines(flood.Capacity);
    term.Resize(flood.Columns, flood.Rows);
    term.Write(flood.Before);
    term.Screen().SelStartRow = 3;
    term.Screen().SelEndRow = flood.Rows - 1;
}

TEST(LineFlood, LeavesWhatLineByLineLeaves) {
    const auto xterm = TTerminalType::Xterm256Color;
    const std::string bottom = "\x1b[999;1H";
    const std::string reset = std::string("\x1b") + 'c'; // RIS
    const std::string full = std::string(80, 'q') + "\r\n" + std::string(77, 'r') + "sss\r\n";
    const TFlood floods[] = {
        {"plain", 80, 25, 1000, xterm, "earlier\r\n" + bottom, Lines(300, 1)},
        {"over a full screen", 80, 25, 1000, xterm, Lines(40, 2, 80), Lines(300, 3)},
        {"lines exactly as wide as the screen", 80, 25, 1000, xterm, bottom,
         full + Lines(60, 4) + "\x1b[H\x1b[2J"},
        {"red pen", 80, 25, 1000, xterm, bottom + "\x1b[1;31m", Lines(200, 5)},
        {"24-bit pen", 80, 25, 1000, xterm, bottom + "\x1b[38;2;1;2;3m", full + Lines(200, 6)},
        {"small store", 80, 25, 30, xterm, Lines(10, 7), Lines(300, 8)},
        {"no store", 80, 25, 0, xterm, bottom, Lines(300, 9)},
        {"one row", 80, 1, 1000, xterm, "", Lines(50, 10)},
        {"two rows", 10, 2, 1000, TTerminalType::VT100, "", Lines(50, 11, 30)},
        {"one column", 1, 5, 1000, xterm, bottom, Lines(50, 12, 3)},
        {"prompt on the bottom row", 80, 25, 1000, xterm, bottom + "$ ls\r", Lines(100, 13)},
        {"background pen", 80, 25, 1000, xterm, bottom + "\x1b[44m", Lines(100, 14)},
        {"scroll region", 80, 25, 1000, xterm, "\x1b[5;20r\x1b[20;1H", Lines(100, 15)},
        {"alternate screen", 80, 25, 1000, xterm, "\x1b[?1049h" + bottom, Lines(100, 16)},
        // Modes that change where text lands close the flood.
        {"autowrap off", 80, 25, 1000, xterm, bottom + "\x1b[?7l", Lines(100, 51)},
        {"line drawing set", 80, 25, 1000, xterm, bottom + "\x1b(0", Lines(100, 52)},
        {"line drawing shifted in", 80, 25, 1000, xterm, bottom + "\x1b)0\x0e", Lines(100, 53)},
        {"sequences and UTF-8 between", 80, 25, 1000, xterm, bottom,
         Lines(40, 17) + "\x1b[7mx\x1b[m\r\n" + Lines(40, 18) + "h\xc3\xa9\r\n" + Lines(40, 19)},
        {"line feeds alone", 80, 25, 1000, xterm, bottom, "ab\ncd\r\n" + Lines(60, 20) + "ef\n"},
        {"colours", 80, 25, 1000, xterm, bottom, ColourLines(300, 23)},
        {"colours, VT100", 80, 25, 1000, TTerminalType::VT100, bottom, ColourLines(300, 24)},
        {"colours over a small screen", 7, 3, 100, xterm, "", ColourLines(200, 25)},
        // The SGR before the erase must not stay in force when the line falls back.
        {"a line that falls back", 80, 25, 1000, xterm, bottom,
         ColourLines(40, 26) + "\x1b[1;32mgreen\x1b[Kafter\x1b[?25l\r\n" + ColourLines(40, 27)},
        {"more styles than a sweep keeps", 80, 25, 5000, xterm, bottom, RainbowLines(3000)},
        {"UTF-8 among the lines", 80, 25, 1000, xterm, bottom, Utf8Lines(300, 29)},
        {"UTF-8 among the lines, odd width", 7, 4, 1000, xterm, "", Utf8Lines(200, 30)},
        {"UTF-8 at the edges", 80, 25, 1000, xterm, bottom, OddUtf8Lines()},
        {"UTF-8 at the edges, narrow", 19, 5, 1000, xterm, bottom, OddUtf8Lines()},
        {"UTF-8 at the edges, ambiguous wide", 19, 5, 1000, xterm, bottom, OddUtf8Lines(), true},
        {"ambiguous characters wide", 80, 25, 1000, xterm, bottom, Utf8Lines(200, 33), true},
        {"text read as KOI8-R", 80, 25, 1000, xterm, bottom, Utf8Lines(100, 34), false, "KOI8-R"},
        {"styles every few letters", 80, 25, 1000, xterm, bottom, StyleChanges(300, 45)},
        {"styles every few letters, VT100", 80, 25, 1000, TTerminalType::VT100, bottom,
         StyleChanges(300, 46)},
        {"styles every few letters on a protected, linked pen", 80, 25, 1000, xterm,
         bottom + "\x1b[1\"q\x1b]8;;https://example.org/\x1b\\", StyleChanges(300, 47)},
        {"a link open through the flood", 80, 25, 1000, xterm,
         bottom + "\x1b]8;;https://example.org/\x1b\\", ColourLines(100, 28)},
        // The rows a flood leaves wait as text until they are reached: each of these reaches
        // them between floods.
        {"writing over rows that wait", 80, 25, 1000, xterm, bottom,
         Lines(60, 35, 80) + "\x1b[3;5Hover\x1b[1;1H\x1b[2K\x1b[10;1H\x1b[L\x1b[24;70H\x1b[1J" +
             bottom + Lines(60, 36, 80) + "\x1b[5;1H\x1b[M\x1b[1;1H\x1bM\x1b[12;3H\x1b[2P" +
             bottom + ColourLines(60, 37) + "\x1b[2J" + bottom + Lines(60, 38) + "\x1b#8" + bottom +
             Lines(60, 39) + "\x1b[2;1H\x1b[S\x1b[T" + reset + bottom + Lines(60, 40)},
        {"alternate screen between floods", 80, 25, 1000, xterm, bottom,
         Lines(60, 41) + "\x1b[?1049hon the other\x1b[?1049l" + Lines(60, 42) + "\x1b[?47h" +
             bottom + Lines(30, 43) + "\x1b[?47l" + Lines(60, 44)},
    };
    for (const TFlood& flood : floods) {
        TTerminal whole, bytes;
        Start(whole, flood);
        Start(bytes, flood);
        whole.Write(flood.Lines);
        for (char c : flood.Lines)
            bytes.Write(std::string_view(&c, 1));
        EXPECT_EQ(FirstDifference(Seen(whole), Seen(bytes)), "") << flood.Name;
    }
}

// A read through const paths writes nothing: the rows a flood left waiting read blank, by
// number and walked, until a reader fills them; then they read as printing the lines one
// by one leaves them.
TEST(LineFlood, ConstReadsShowWaitingRowsBlankUntilFilled) {
    TTerminal whole, bytes;
    const std::string text = Lines(60, 54, 70);
    for (TTerminal* term : {&whole, &bytes})
        term->Write("\x1b[999;1H");
    whole.Write(text);
    for (char c : text)
        bytes.Write(std::string_view(&c, 1));
    const auto blankRows = [](const TScreenBuffer& b) {
        int blank = 0;
        auto walked = b.Lines.begin();
        for (int row = 0; row < b.Rows; ++row, ++walked) {
            const TScreenLine& line = b.GetLine(row);
            EXPECT_EQ(*walked, &line) << row;
            EXPECT_EQ(line.Cells.size(), static_cast<std::size_t>(b.Columns)) << row;
            blank += std::all_of(line.Cells.begin(), line.Cells.end(),
                                 [](const TScreenCell& cell) { return cell.Ch == 0; });
        }
        return blank;
    };
    const TScreenBuffer& unfilled = std::as_const(whole).Screen();
    EXPECT_EQ(blankRows(unfilled), unfilled.Rows);
    EXPECT_EQ(blankRows(unfilled), unfilled.Rows); // the first read filled nothing
    EXPECT_LT(blankRows(whole.Screen()), 5);
    EXPECT_EQ(FirstDifference(Seen(whole), Seen(bytes)), "");
}

// Rows a flood left waiting, reached by a resize and by a sweep of the style table
// between reads; colours read again after the type and the default colours change.
TEST(LineFlood, WaitingRowsSurviveResizesAndSweeps) {
    TTerminal whole, bytes;
    for (TTerminal* term : {&whole, &bytes}) {
        term->SetType(TTerminalType::Xterm256Color); // the rainbow's colours stay apart
        term->Screen().Styles.SetSweepFloor(64);
        term->Write("\x1b[999;1H");
    }
    const auto both = [&](const std::string& text) {
        whole.Write(text);
        for (char c : text)
            bytes.Write(std::string_view(&c, 1));
    };
    std::string red;
    for (int i = 0; i < 30; ++i)
        red += "\x1b[0m\x1b[1;31mred\x1b[0m and not\r\n";
    both(red + ColourLines(100, 45));
    for (TTerminal* term : {&whole, &bytes})
        term->Resize(50, 20);
    both(Lines(100, 46) + RainbowLines(200));
    const std::string bottom = "\x1b[0m\x1b[999;1H";
    both(bottom + red);
    for (TTerminal* term : {&whole, &bytes})
        term->Resize(120, 30);
    both("\x1b[999;1H" + ColourLines(100, 47));
    for (TTerminal* term : {&whole, &bytes}) {
        term->SetType(TTerminalType::VT100);
        term->Screen().DefaultFg = 3;
    }
    both(bottom + ColourLines(100, 47));
    for (TTerminal* term : {&whole, &bytes})
        term->Screen().DefaultFg = 5;
    both(bottom + ColourLines(100, 47));
    EXPECT_EQ(FirstDifference(Seen(whole), Seen(bytes)), "");
    EXPECT_GT(whole.Screen().Styles.Sweeps(), 2u);
}

// A flood split across reads anywhere: the lines a read ends in go the usual way and the
// next read goes on from them.
TEST(LineFlood, AnySplitOfTheReads) {
    for (const std::string& text : {Lines(400, 21), Utf8Lines(400, 48)}) {
        std::mt19937 random(22);
        TTerminal whole, pieces;
        for (TTerminal* term : {&whole, &pieces})
            term->Write("\x1b[999;1H");
        for (char c : text)
            whole.Write(std::string_view(&c, 1));
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t piece = std::min<std::size_t>(1 + random() % 3000, text.size() - at);
            pieces.Write(std::string_view(text).substr(at, piece));
            at += piece;
        }
        EXPECT_EQ(FirstDifference(Seen(pieces), Seen(whole)), "");
    }
}

} // namespace
