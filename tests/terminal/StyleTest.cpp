// Styles and links of a screen: ids swept from the style table while cells, the pen and the
// scrollback keep showing the right colours; links kept per cell run.
#include "terminal/Terminal.h"
#include "tools/ScreenDump.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace korvane;

namespace {

const std::string Esc = "\x1b", Csi = "\x1b[";

std::string Rgb(std::mt19937& random) {
    return std::to_string(random() % 256) + ';' + std::to_string(random() % 256) + ';' +
           std::to_string(random() % 256);
}

// Words in ever new colours, with erases that save rows in the pen's colours, a saved and
// restored pen, the alternate screen, a scroll region and line drawing in between.
std::string ColourfulStream() {
    std::mt19937 random(11);
    std::string s;
    for (int line = 0; line < 1500; ++line) {
        s += Csi + "38;2;" + Rgb(random) + 'm' + "w" + std::to_string(line);
        s += Csi + "48:2::" + Rgb(random) + "m " + Csi + "3;9mx" + Csi + "23m";
        switch (line % 9) {
        case 0:
            s += Esc + "7" + Csi + "38;5;" + std::to_string(line % 256) + "m";
            break;
        case 1:
            s += Esc + "8";
            break;
        case 2:
            s += Csi + "48;2;" + Rgb(random) + "m" + Csi + "1J";
            break;
        case 3:
            s += Csi + "?1049h" + Csi + "48;2;" + Rgb(random) + "mALT" + Csi + "2J";
            for (int word = 0; word < 60; ++word)
                s += Csi + "38;2;" + Rgb(random) + "ma";
            break;
        case 4:
            s += Csi + "?1049l";
            break;
        case 5:
            s += Csi + "2;4r" + Csi + "4;1H\n\n" + Csi + "r";
            break;
        case 6:
            s += Esc + "(0qqq" + Esc + "(B" + Csi + "K";
            break;
        default:
            break;
        }
        s += Csi + "0m\r\n";
    }
    return s;
}

TEST(Styles, SweepsKeepScreenAndScrollbackRight) {
    const std::string stream = ColourfulStream();
    TTerminal sweeping, keeping;
    for (TTerminal* t : {&sweeping, &keeping}) {
        t->SetType(TTerminalType::Xterm256Color);
        t->Resize(20, 6);
        t->SetScrollbackLines(100);
    }
    sweeping.Screen().Styles.SetSweepFloor(8);
    std::mt19937 random(3);
    for (std::size_t at = 0, chunk = 0; at < stream.size(); ++chunk) {
        const std::size_t n = 1 + random() % 300;
        sweeping.Write(std::string_view(stream).substr(at, n));
        keeping.Write(std::string_view(stream).substr(at, n));
        at += n;
        // Reading the scrollback back interns styles too, and sweeps in between.
        if (chunk % 5 == 0)
            ASSERT_EQ(AttrText(sweeping.Screen(), true), AttrText(keeping.Screen(), true));
    }
    EXPECT_EQ(DumpText(sweeping.Screen(), true, true, true),
              DumpText(keeping.Screen(), true, true, true));
    // Far fewer styles than were ever used: what both screens and the rows read back hold.
    EXPECT_GT(keeping.Screen().Styles.Live(), 700u);
    EXPECT_LT(sweeping.Screen().Styles.Live(), 4 * (2 * 20 * 6 + 64 * 20) + 8u);
}

// Output that gives every cell its own 24-bit colours, mixed with palette, default colours
// and attributes, reads back from a scrollback whose blocks were packed exactly as written.
TEST(Styles, ColourPerCellSurvivesPackedScrollback) {
    constexpr int width = 80, rows = 25, lines = TScrollBackBuffer::PackFromLines + 200;
    const auto expected = [](int line, int col) {
        TStyle style{RgbColor(line % 256, col * 3, (line * 7 + col) % 256),
                     RgbColor(col, line % 251, 255 - col)};
        if (col % 13 == 0) style.Fg = DefaultColor;
        if (col % 7 == 0) style.Bg = IndexColor((line + col) % 256);
        if (col % 11 == 0) style.Attr = attrBold | attrUnderline;
        return style;
    };
    const auto sgr = [](TColor c, int base) {
        if (c == DefaultColor) return std::to_string(base + 9);
        const std::uint32_t v = ColorValue(c);
        if (IsIndexColor(c)) return std::to_string(base + 8) + ";5;" + std::to_string(v);
        return std::to_string(base + 8) + ";2;" + std::to_string(v >> 16) + ';' +
               std::to_string(v >> 8 & 0xff) + ';' + std::to_string(v & 0xff);
    };
    std::string stream;
    for (int line = 0; line < lines; ++line) {
        for (int col = 0; col < width; ++col) {
            const TStyle style = expected(line, col);
            stream += Csi + (style.Attr ? "1;4;" : "22;24;") + sgr(style.Fg, 30) + ';' +
                      sgr(style.Bg, 40) + 'm' + static_cast<char>('A' + (line + col) % 26);
        }
        stream += "\r\n";
    }
    TTerminal term;
    term.SetType(TTerminalType::Xterm256Color);
    term.SetScrollbackLines(lines);
    term.Resize(width, rows);
    term.Write(stream);
    TScreenBuffer& screen = term.Screen();
    const std::size_t raw = screen.ScrollBack.StoredBytes();
    screen.ScrollBack.FinishPacking();
    EXPECT_LT(screen.ScrollBack.StoredBytes(), raw) << "no block was packed";
    const int count = screen.ScrollBackCount();
    ASSERT_EQ(count, lines + 1 - rows);
    for (int row = -count; row < 0; ++row) {
        const int line = lines + 1 - rows + row;
        const TScreenLine& read = screen.GetLine(row);
        for (int col = 0; col < width; ++col) {
            const TScreenCell cell = read.Cells[static_cast<std::size_t>(col)];
            ASSERT_EQ(cell.Ch, static_cast<TCellChar>('A' + (line + col) % 26));
            ASSERT_EQ(screen.Styles[cell.Style], expected(line, col))
                << "line " << line << " column " << col;
        }
    }
}

// With every id in use, a new style falls back to fewer colours instead of failing.
TEST(Styles, FullTableFallsBackToTheEight) {
    TStyleTable table;
    std::vector<TStyleId> ids;
    table.MarkUsed = [&ids](TStyleMarks& marks) {
        for (TStyleId id : ids)
            marks.Mark(id);
    };
    for (int n = 1; ids.size() + 1 < TStyleTable::MaxStyles; ++n)
        ids.push_back(table.Intern({RgbColor(n >> 16, n >> 8, n)}));
    EXPECT_EQ(table.Live(), TStyleTable::MaxStyles);
    const TStyleId last = ids.back();
    EXPECT_EQ(table[last].Fg, RgbColor(0, 0xff, 0xff));
    // Cube red nearest red, which holds an id of its own once room is made for it.
    ids.pop_back();
    const TStyleId red = table.Intern({IndexColor(1)});
    EXPECT_EQ(table[red].Fg, IndexColor(1));
    ids.push_back(red);
    const TStyleId mapped = table.Intern({RgbColor(250, 10, 10)});
    EXPECT_EQ(mapped, red);
    EXPECT_EQ(table.Intern({RgbColor(250, 10, 10), DefaultColor, attrBold}), 0);
}

struct TLinkTerm {
    TLinkTerm() {
        Term.SetType(TTerminalType::Xterm256Color);
        Term.Resize(20, 3);
    }
    std::string At(int row, int column) const { return std::string(Term.LinkAt(row, column)); }
    TTerminal Term;
};

std::string Link(const std::string& uri, const std::string& params = "") {
    return Esc + "]8;" + params + ';' + uri + Esc + "\\";
}

TEST(Styles, LinksBelongToTheirCells) {
    TLinkTerm t;
    t.Term.Write("see " + Link("http://a.example/x") + "here" + Link("") + " or " +
                 Link("file:///tmp/f", "id=7") + "t" + Csi + "1;31mh" + Csi + "0me" + Link("") +
                 "!");
    const std::string a = "http://a.example/x", f = "file:///tmp/f";
    const std::string expected[] = {"", "", "", "", a, a, a, a, "", "", "", "", f, f, f, ""};
    for (int col = 0; col < 16; ++col)
        EXPECT_EQ(t.At(0, col), expected[col]) << "column " << col;
    // Into the scrollback and back out as they were.
    t.Term.Write("\r\n\r\n\r\n");
    EXPECT_EQ(t.At(-1, 4), a);
    EXPECT_EQ(t.At(-1, 13), f);
    EXPECT_EQ(t.At(-1, 3), "");
    EXPECT_EQ(AttrText(t.Term.Screen(), true), "-1: 4-7 d/d/-@" + a + " 12-12 d/d/-@" + f +
                                                   " 13-13 1/d/B@" + f + " 14-14 d/d/-@" + f +
                                                   '\n');
}

TEST(Styles, LinksThatAreRefusedOrForgotten) {
    {
        TLinkTerm t; // longer than the tokenizer keeps: cut, so no link at all
        t.Term.Write(Link("http://h/" + std::string(TTokenizer::MaxStringLength, 'x')) + "a");
        EXPECT_EQ(t.At(0, 0), "");
    }
    {
        TTerminal vt100; // the VT100 type has no links
        vt100.Write(Link("http://h/") + "a");
        EXPECT_EQ(vt100.LinkAt(0, 0), "");
    }
    {
        TLinkTerm t; // a cell whose link left the table shows none, not a newer one
        t.Term.Write(Link("http://first/") + "a\r\n");
        for (std::size_t n = 0; n < TLinkTable::MaxLinks; ++n)
            t.Term.Write(Link("http://n/" + std::to_string(n)) + "b\r");
        EXPECT_EQ(t.At(0, 0), "");
        EXPECT_EQ(t.At(1, 0), "http://n/" + std::to_string(TLinkTable::MaxLinks - 1));
    }
}

} // namespace

// Rows a scroll, IL or DL brings in take the pen's background in the xterm type ("bce" in
// its description); in the VT100 type, and with the default background, they stay unwritten.
TEST(Styles, NewRowsTakeThePensBackground) {
    const struct {
        const char* Name;
        std::string Stream; // after the pen turns blue on a 4x4 screen, cursor at row 2
        int Row;            // the new row
    } cases[] = {
        {"line feed at the bottom", Csi + "4;1H\n", 3},
        {"index in a region", Csi + "2;3r" + Csi + "3;1H" + Esc + "D", 2},
        {"reverse index at the top", Csi + "1;1H" + Esc + "M", 0},
        {"scroll up", Csi + "S", 3},
        {"scroll down", Csi + "2T", 1},
        {"insert line", Csi + "L", 1},
        {"delete line", Csi + "2M", 2},
    };
    for (const auto& c : cases) {
        for (const TTerminalType type : {TTerminalType::Xterm256Color, TTerminalType::VT100}) {
            TTerminal term;
            term.SetType(type);
            term.Resize(4, 4);
            term.Write("a\r\nb\r\nc\r\nd" + Csi + "44m" + Csi + "2;1H" + c.Stream);
            const TScreenBuffer& b = term.Screen();
            for (int col = 0; col < 4; ++col) {
                const TScreenCell& cell = b.GetLine(c.Row).Cells[static_cast<std::size_t>(col)];
                const TColor expected =
                    type == TTerminalType::Xterm256Color ? IndexColor(4) : DefaultColor;
                EXPECT_EQ(b.StyleOf(cell).Bg, expected) << c.Name << ", column " << col;
                if (type == TTerminalType::Xterm256Color) // the VT100 type has no IL, DL, SU, SD
                    EXPECT_TRUE(cell.Ch == 0 || cell.Ch == ' ') << c.Name;
            }
        }
    }
}
