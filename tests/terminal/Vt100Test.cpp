// Full VT100 and the xterm type's functions, as tables of "bytes in -> screen, cursor,
// attributes and replies out". Every row is also fed byte by byte and must agree.
#include "TerminalTables.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace korvane;
using namespace korvane::testing;

namespace {

// Chooses which terminal types a table row runs under. Both feeds the row as VT100 and as
// Xterm256Color; the other two values limit it to one type, for behaviour the two dialects do not
// share.
enum TTypes { Both, VT100Only, XtermOnly };

// One table row holds the bytes to feed, the expected screen built with Rows, the expected cursor,
// the attribute dump and the reply bytes. An empty attrs or replies string expects that output to
// be empty too.
struct TCase {
    const char* name;
    std::string input;
    std::string screen;
    // The cursor column and row after the input, counted from zero. The column may equal the
    // width: when ten characters fill a ten-column row, the wrap is left pending and x reads 10.
    int x, y;
    std::string attrs = "";
    std::string replies = "";
    TTypes types = Both;
    // Screen size, 10 by 4 unless the row sets it. The initializer is positional, so a row that
    // changes the size must also spell out attrs, replies and types before it.
    int columns = 10, rows = 4;
};

// Runs every row under each type the row allows and compares all five outputs. EXPECT is used
// rather than ASSERT, so a failing field or row does not hide failures in the rest.
void Check(const std::vector<TCase>& cases) {
    for (const TCase& c : cases) {
        for (TTerminalType type : {TTerminalType::VT100, TTerminalType::Xterm256Color}) {
            // Skips the type a row excludes. A Both row falls through for both loop values.
            if ((c.types == VT100Only && type != TTerminalType::VT100) ||
                (c.types == XtermOnly && type != TTerminalType::Xterm256Color))
                continue;
            // Each row can run twice, so every failure message names the row and the type.
            SCOPED_TRACE(std::string(c.name) + " as " + TerminalTypeName(type));
            // Feeds the row's bytes to a terminal of the given type and size and collects the
            // outputs compared below.
            const TOut r = Feed(type, c.input, c.columns, c.rows);
            EXPECT_EQ(r.Screen, c.screen);
            EXPECT_EQ(r.X, c.x);
            EXPECT_EQ(r.Y, c.y);
            EXPECT_EQ(r.Attrs, c.attrs);
            EXPECT_EQ(r.Replies, c.replies);
        }
    }
}

// Puts a, b, c and d at column 0 of four rows and leaves the cursor at column 1 of row 3. Later
// rows then show which lines scrolled, moved or were erased.
const std::string FourRows = "a\r\nb\r\nc\r\nd";

TEST(Vt100, MarginsAndOriginMode) {
    // Origin mode, traced: CSI 2;3r makes zero-based rows 1..2 the region, and CSI ?6h homes to
    // row 1, where X lands at column 0. CSI 2;2H then counts from the region's top, so Y lands at
    // row 2, column 1, leaving the cursor at 2,2. The cursor report works the same way in reverse:
    // CSI 2;4H sits on screen row 2, column 3, yet the reply reads 2;4.
    Check({
        {"a region set homes the cursor", "abc" + Csi + "2;3rX", Rows({"Xbc", "", "", ""}), 1, 0},
        {"origin mode counts rows from the region top and homes",
         Csi + "2;3r" + Csi + "?6hX" + Csi + "2;2HY", Rows({"", "X", " Y", ""}), 2, 2},
        {"origin mode keeps the cursor in the region", Csi + "2;3r" + Csi + "?6h" + Csi + "9;1HX",
         Rows({"", "", "X", ""}), 1, 2},
        {"origin mode off homes to the screen", Csi + "2;3r" + Csi + "?6h" + Csi + "?6lX",
         Rows({"X", "", "", ""}), 1, 0},
        {"up stops at the top margin", Csi + "2;3r" + Csi + "3;1H" + Csi + "9AX",
         Rows({"", "X", "", ""}), 1, 1},
        {"down stops at the bottom margin", Csi + "2;3r" + Csi + "9BX", Rows({"", "", "X", ""}), 1,
         2},
        {"down from below the region stops at the screen bottom",
         Csi + "1;2r" + Csi + "3;1H" + Csi + "9BX", Rows({"", "", "", "X"}), 1, 3},
        {"up from above the region stops at the screen top",
         Csi + "3;4r" + Csi + "2;1H" + Csi + "9AX", Rows({"X", "", "", ""}), 1, 0},
        {"cursor report counts from the region top in origin mode",
         Csi + "2;3r" + Csi + "?6h" + Csi + "2;4H" + Csi + "6n", Rows({"", "", "", ""}), 3, 2, "",
         "\x1b[2;4R"},
        {"save and restore keep origin mode",
         Csi + "2;3r" + Csi + "?6h" + Esc + "7" + Csi + "?6l" + Esc + "8" + Csi + "9;1HX",
         Rows({"", "", "X", ""}), 1, 2},
    });
}

TEST(Vt100, LineAndScreenFunctions) {
    // In the DECALN row the first expected row is scrollback. The LF on row 3 scrolled all four
    // rows, with a blank row coming in at the bottom, which needs the 2;3 region gone. In the
    // DECCOLM row, three LFs take the cursor from row 0 to row 3 without a scrollback line, again
    // showing the region was reset. In the VT row, the VT runs in the middle of the sequence, and
    // CSI 3 C then moves from column 2 to column 5.
    Check({
        {"DECALN fills with E, resets the region and homes",
         Csi + "2;3r" + Csi + "3;3H" + Esc + "#8" + Csi + "4;1H\n",
         Rows({"EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE", ""}), 0, 3},
        {"DECCOLM clears, resets the region and homes, the width staying",
         FourRows + Csi + "2;3r" + Csi + "?3hX\n\n\nY", Rows({"X", "", "", " Y"}), 2, 3},
        {"NEL is CR LF", "ab" + Esc + "Ec", Rows({"ab", "c", "", ""}), 1, 1},
        {"IND and RI", "a" + Esc + "Db" + Esc + "Mc", Rows({"a c", " b", "", ""}), 3, 0},
        {"VT inside a sequence feeds a line", "ab" + Csi + "3\x0b" + "CX", Rows({"ab", "     X"}),
         6, 1, "", "", Both, 10, 2},
        {"RIS blanks the screen, homes and resets the pen",
         FourRows + Csi + "1;31m" + Csi + "2;3r" + Esc + "(0" + Esc + "cq\n\n\nx",
         Rows({"q", "", "", " x"}), 2, 3},
        {"DECSTR resets modes and pen but keeps the text and cursor",
         "ab" + Csi + "4h" + Csi + "1m" + Esc + "(0" + Csi + "!pq\rX", Rows({"Xbq"}), 1, 0, "", "",
         Both, 10, 1},
    });
}

TEST(Vt100, AutowrapInsertAndCharacterEditing) {
    // With autowrap off, twelve characters in ten columns put 0..8 in columns 0..8. The last
    // column is then overwritten by 9, A and finally B, and the cursor stays at 9. In the
    // wide-character row, seven digits take columns 0..6 and the first wide character takes 7..8.
    // The second one cannot fit, so it replaces the first at 8..9 and column 7 is left blank. In
    // the lone-lead-byte row, the q that ends the unfinished character leaves a replacement
    // character, and both q's still go through the set, as the 1-2 range in the dump shows.
    Check({
        {"autowrap off overwrites the last column", Csi + "?7l0123456789AB",
         Rows({"012345678B", "", "", ""}), 9, 0},
        {"autowrap back on wraps again", Csi + "?7l0123456789AB" + Csi + "?7hCD",
         Rows({"012345678C", "D", "", ""}), 1, 1},
        {"ICH pushes the rest right and drops the end", "abcdefghij" + Csi + "1;2H" + Csi + "2@",
         Rows({"a  bcdefgh", "", "", ""}), 1, 0},
        {"DCH pulls the rest left", "abcdefghij" + Csi + "1;2H" + Csi + "3P",
         Rows({"aefghij", "", "", ""}), 1, 0},
        {"DCH beyond the line clears to the end", "abcdef" + Csi + "1;3H" + Csi + "99P",
         Rows({"ab", "", "", ""}), 2, 0},
        {"insert mode shifts text right", "abc\r" + Csi + "4hXY" + Csi + "4lZ",
         Rows({"XYZbc", "", "", ""}), 3, 0},
        {"insert mode at the last column", "abcdefghi" + Csi + "4hXY",
         Rows({"abcdefghiX", "Y", "", ""}), 1, 1},
        {"DEL prints nothing, also in a character set", Esc + "(0a\x7f" + "b",
         Rows({"ab", "", "", ""}), 2, 0, "0: 0-1 d/d/L\n"},
        // UTF-8 text in these modes: ASCII goes through them, other characters too.
        {"insert mode shifts text right for wide and accented characters",
         "abcdef\r" + Csi + "4hX\xc3\xa9\xe6\x97\xa5" + Csi + "4l",
         Rows({"X\xc3\xa9\xe6\x97\xa5"
               "abcdef",
               "", "", ""}),
         4, 0},
        {"autowrap off keeps a wide character on the row",
         Csi + "?7l0123456\xe6\x97\xa5\xe6\x97\xa5", Rows({"0123456 \xe6\x97\xa5", "", "", ""}), 9,
         0},
        {"ASCII ending an unfinished character still goes through the character set",
         Esc + "(0\xe6qq" + Esc + "(B", Rows({"\xef\xbf\xbdqq", "", "", ""}), 3, 0,
         "0: 1-2 d/d/L\n"},
        {"a character set leaves UTF-8 text alone", Esc + "(0q\xc3\xa9q" + Esc + "(B",
         Rows({"q\xc3\xa9q", "", "", ""}), 3, 0, "0: 0-0 d/d/L 2-2 d/d/L\n"},
    });
}

// The VT100 type keeps the old dialect's ways at the right margin; xterm moves as a VT100.
TEST(Vt100, RightMargin) {
    // Ten characters fill the ten-column row exactly, so the cursor starts these rows with a wrap
    // pending.
    const std::string full = "0123456789";
    // From the pending wrap at column 9 (x reads 10), BS in the xterm type lands on column 8. In
    // the tab row, no stop lies within the screen after column 8, so the first tab goes to column
    // 9. The second tab, sent from the wrap position, stays there, and Y overwrites X. The VT100
    // type instead wraps that tab onto the next row.
    Check({
        {"backspace from the wrap position", full + "\bX", Rows({"01234567X9", "", "", ""}), 9, 0,
         "", "", XtermOnly},
        {"backspace stops at column 0", "a\r\nb\r\b\bX", Rows({"a", "X", "", ""}), 1, 1, "", "",
         XtermOnly},
        {"forward stops at the last column", Csi + "99CX", Rows({"         X", "", "", ""}), 10, 0,
         "", "", XtermOnly},
        {"back from the wrap position", full + Csi + "2DX", Rows({"0123456X89", "", "", ""}), 8, 0,
         "", "", XtermOnly},
        {"tab stops at the last column", "12345678\tX\tY", Rows({"12345678 Y", "", "", ""}), 10, 0,
         "", "", XtermOnly},
        {"VT100 dialect: tab past the last column wraps", "12345678\tx",
         Rows({"12345678", "x", "", ""}), 1, 1, "", "", VT100Only},
    });
}

TEST(Vt100, TabStops) {
    // Rows that need no stops clear them all first with CSI 3g. In the CHT and CBT row, on a
    // 20-column screen, CSI 2I goes from column 0 past the stop at 8 to the one at 16, where X
    // lands. CSI 2Z from column 17 then steps back two stops to column 8 for Y. In the TBC row,
    // CSI 1;9H puts the cursor on the stop at column 8 and CSI g removes it, so the tab from
    // column 0 finds no stop and ends at column 9.
    Check({
        {"HTS sets a stop", Csi + "3g" + Csi + "1;4H" + Esc + "H\r\tX", Rows({"   X", "", "", ""}),
         4, 0},
        {"no stop beyond: the last column", Csi + "3g\tX", Rows({"         X", "", "", ""}), 10, 0},
        {"TBC 0 clears the stop at the cursor", Csi + "1;9H" + Csi + "g\r\tX",
         Rows({"         X", "", "", ""}), 10, 0, "", "", Both, 10, 4},
        {"CHT and CBT", Csi + "2IX" + Csi + "2ZY", Rows({"        Y       X"}), 9, 0, "", "", Both,
         20, 1},
    });
}

TEST(Vt100, RenditionAndCharacterSets) {
    // Only cells printed while special graphics were in use appear in the attribute dump. That is
    // how the rows show that ESC ) 0 alone, or SO with ASCII in G1, changes nothing. ESC + 0 puts
    // special graphics in G3, and ESC O applies it to the next q only.
    Check({
        {"an empty field is 0", Csi + "1;4;;5;7mA" + Csi + "1m" + Csi + ";4mB",
         Rows({"AB", "", "", ""}), 2, 0, "0: 0-0 d/d/KR 1-1 d/d/U\n"},
        {"a trailing empty field is 0", Csi + "1;mA", Rows({"A", "", "", ""}), 1, 0},
        {"UK set gives a pound sign for #", Esc + "(A#a" + Esc + "(B#",
         Rows({"\xc2\xa3" // U+00A3, as the dump prints it
               "a#",
               "", "", ""}),
         3, 0},
        {"special graphics only where designated", Esc + "(0Aq" + Esc + "(B" + Esc + ")0q",
         Rows({"Aqq", "", "", ""}), 3, 0, "0: 1-1 d/d/L\n"},
        {"SO with ASCII in G1 draws no lines", "\x0eq", Rows({"q", "", "", ""}), 1, 0},
        {"a single shift takes one character", Esc + "+0" + Esc + "Oqq", Rows({"qq", "", "", ""}),
         2, 0, "0: 0-0 d/d/L\n"},
        {"save and restore carry the character sets",
         Esc + "(0" + Esc + "7" + Esc + "(B" + Esc + "8q", Rows({"q", "", "", ""}), 1, 0,
         "0: 0-0 d/d/L\n"},
    });
}

TEST(Vt100, XtermEditing) {
    const std::string text = "abcdefghij";
    // IL at row 1 pushes b and c down and drops d off the bottom, while DL 2 removes b and c so d
    // moves up to row 1. In the SU and SD row the first expected row is scrollback: SU on region
    // rows 1..2 sends b there and moves c up, then SD 2 blanks both region rows. In the CHA, HPA
    // and VPA row, CSI 4G puts X at column 3, CSI 2d moves to row 1 keeping column 4 for Y, and
    // CSI 1` returns to column 0 for Z.
    Check({
        {"ECH blanks without moving", text + Csi + "1;3H" + Csi + "3X",
         Rows({"ab   fghij", "", "", ""}), 2, 0, "", "", XtermOnly},
        {"IL inside the region", FourRows + Csi + "2;1H" + Csi + "L", Rows({"a", "", "b", "c"}), 0,
         1, "", "", XtermOnly},
        {"DL inside the region", FourRows + Csi + "2;1H" + Csi + "2M", Rows({"a", "d", "", ""}), 0,
         1, "", "", XtermOnly},
        {"CSI M is a reverse index in the VT100 type", FourRows + Csi + "2;1H" + Csi + "MX",
         Rows({"X", "b", "c", "d"}), 1, 0, "", "", VT100Only},
        {"SU and SD scroll the region; SU keeps its line as a line feed does",
         FourRows + Csi + "2;3r" + Csi + "S" + Csi + "2T", Rows({"b", "a", "", "", "d"}), 0, 0, "",
         "", XtermOnly},
        {"REP repeats the last character", "ab" + Csi + "3b", Rows({"abbbb", "", "", ""}), 5, 0, "",
         "", XtermOnly},
        {"CHA, HPA, VPA", Csi + "4GX" + Csi + "2dY" + Csi + "1`Z", Rows({"   X", "Z   Y", "", ""}),
         1, 1, "", "", XtermOnly},
        {"CNL and CPL", "ab" + Csi + "2EX" + Csi + "FY", Rows({"ab", "Y", "X", ""}), 1, 1, "", "",
         XtermOnly},
        {"the VT100 type ignores them", text + Csi + "1;3H" + Csi + "3X" + Csi + "5G" + Csi + "2b",
         Rows({text.c_str(), "", "", ""}), 2, 0, "", "", VT100Only},
    });
}

// Side margins (xterm type): a screen of distinct letters shows what moved. Every case was
// checked against xterm.
const std::string Fill = Csi + "1;1Habcdefghij" + Csi + "2;1Hklmnopqrst" + Csi + "3;1HABCDEFGHIJ" +
                         Csi + "4;1HKLMNOPQRST" + Csi + "5;1H0123456789" + Csi + "6;1Huvwxyz+-=#" +
                         Csi + "H";
// Mode 69 has to be on before CSI 3;7s is taken as margins. In the zero-based terms used by the
// traces below, these margins bound columns 2..6.
const std::string Margins = Csi + "?69h" + Csi + "3;7s"; // columns 3..7
// Zero-based rows 1..4. Together with Margins it makes a box of rows 1..4 by columns 2..6.
const std::string Region = Csi + "2;5r";

TEST(Vt100, SideMarginsBoundTextAndMoves) {
    // In the first row the cursor starts at row 4, column 4. X, Y and Z take columns 4..6, and W V
    // U T S continue at the left margin of row 5 in columns 2..6, leaving the rest of row 5
    // untouched. In the wide-character row, starting at column 3, two wide characters fill columns
    // 3..6. The third would need columns 7..8, so it moves to columns 2..3 of row 1. In the insert
    // row, X and Y enter at columns 3 and 4 and push n and o to 5 and 6. p and q fall off at the
    // margin, while r, s and t stay put. In the BS row, CSI 9a from column 3 reaches column 9,
    // past the right margin.
    Check({
        {"text wraps at the right margin to the left one; the bottom one scrolls only between them",
         Fill + Margins + Csi + "5;5HXYZWVUTS",
         Rows({"abcdefghij", "klmnopqrst", "ABCDEFGHIJ", "KLMNOPQRST", "0123XYZ789", "uvWVUTS-=#"}),
         6, 5, "", "", XtermOnly, 10, 6},
        {"text from left of the left margin wraps at the right one",
         Fill + Margins + Csi + "2;1HXYZWVUTS",
         Rows({"abcdefghij", "XYZWVUTrst", "ABSDEFGHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         3, 2, "", "", XtermOnly, 10, 6},
        {"text from right of the right margin runs to the screen's edge, then to the left margin",
         Fill + Margins + Csi + "2;9HXYZW",
         Rows({"abcdefghij", "klmnopqrXY", "ABZWEFGHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         4, 2, "", "", XtermOnly, 10, 6},
        {"a wide character that does not fit before the margin wraps",
         Fill + Margins + Csi + "1;4H" + "\u4e2d\u4e2d\u4e2d",
         Rows({"abc\xe4\xb8\xad\xe4\xb8\xadhij", "kl\xe4\xb8\xadopqrst", "ABCDEFGHIJ", "KLMNOPQRST",
               "0123456789", "uvwxyz+-=#"}),
         4, 1, "", "", XtermOnly, 10, 6},
        {"a mark after the character on the right margin joins it, the wrap still pending",
         Fill + Margins + Csi + "2;3Habcde\xcc\x81Z",
         Rows({"abcdefghij", "klabcd?rst", "ABZDEFGHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         3, 2, "", "", XtermOnly, 10, 6},
        {"lines fed at the bottom with a right margin scroll only its columns",
         "01234567890123456789012345678901234567890123456789" + Csi + "?69h" + Csi + ";5s" + Csi +
             "6;1HL0\r\nL1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6\r\nend",
         Rows({"L2   56789", "L3   56789", "L4   56789", "L5   56789", "L6   56789", "end"}), 3, 5,
         "", "", XtermOnly, 10, 6},
        {"CUF and CUB stop at the margins from inside",
         Fill + Margins + Csi + "2;4H" + Csi + "9CX" + Csi + "9DY",
         Rows({"abcdefghij", "klYnopXrst", "ABCDEFGHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         3, 1, "", "", XtermOnly, 10, 6},
        {"and at the screen's edges from outside",
         Fill + Margins + Csi + "2;9H" + Csi + "9CX" + Csi + "2;2H" + Csi + "9DY",
         Rows({"abcdefghij", "YlmnopqrsX", "ABCDEFGHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         1, 1, "", "", XtermOnly, 10, 6},
        {"CR goes to the left margin, or column 0 from left of it",
         Fill + Margins + Csi + "2;5HX\rY" + Csi + "3;2HZ\rW",
         Rows({"abcdefghij", "klYnXpqrst", "AZWDEFGHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         3, 2, "", "", XtermOnly, 10, 6},
        {"BS stops at the left margin; CNL and CPL go to it; HPR passes the right one",
         Fill + Margins + Csi + "2;3H\b\bX" + Csi + "3;5H" + Csi + "EY" + Csi + "FZ" + Csi + "9aW",
         Rows({"abcdefghij", "klXnopqrst", "ABZDEFGHIW", "KLYNOPQRST", "0123456789", "uvwxyz+-=#"}),
         10, 2, "", "", XtermOnly, 10, 6},
        {"HT stops at the right margin", Fill + Margins + Csi + "2;4H\tX",
         Rows({"abcdefghij", "klmnopXrst", "ABCDEFGHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         6, 1, "", "", XtermOnly, 10, 6},
        {"a wrap pending at the margin ends with CR, a move, or the margins",
         Fill + Margins + Csi + "2;6HXY\rZ" + Csi + "3;6HXY" + Csi + "3;7HZ" + Csi + "4;6HXY" +
             Csi + "?69lZ",
         Rows({"abcdefghij", "klZnoXYrst", "ABCDEXZHIJ", "KLMNOXYRST", "Z123456789", "uvwxyz+-=#"}),
         1, 4, "", "", XtermOnly, 10, 6},
        {"a wrap pending at the margin outlives DECLRMM off, before UTF-8 text too",
         Fill + Margins + Csi + "2;6HXY" + Csi + "?69l \xc3\xa9",
         Rows({"abcdefghij", "klmnoXYrst",
               " \xc3\xa9"
               "CDEFGHIJ",
               "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         2, 2, "", "", XtermOnly, 10, 6},
        {"autowrap off writes over the margin's cell, also with a wrap pending",
         Fill + Margins + Csi + "?7l" + Csi + "2;5HXYZWV" + Csi + "?7h" + Csi + "3;6HXY" + Csi +
             "?7lZ",
         Rows({"abcdefghij", "klmnXYVrst", "ABCDEXZHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         6, 2, "", "", XtermOnly, 10, 6},
        {"insert mode pushes cells out at the right margin",
         Fill + Margins + Csi + "4h" + Csi + "2;4HXY",
         Rows({"abcdefghij", "klmXYnorst", "ABCDEFGHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         5, 1, "", "", XtermOnly, 10, 6},
    });
}

TEST(Vt100, SideMarginsBoundEditingAndScrolling) {
    // In the IL and DL row, CSI L on row 2 shifts rows 2..3 down only within columns 2..6 and puts
    // the cursor at column 2 for X. CSI 2M from row 3 then clears rows 3..4 in those columns. In
    // the DECIC and DECDC row, two blank columns open at column 3 in rows 1..4, pushing p and q
    // past the margin. Deleting column 4 then turns mnopq into "m no ". In the rectangle row, the
    // origin-mode corner 1;2 is screen row 1, column 3, and 9;9 is clipped to row 4, column 6. The
    // later DECERA, sent with origin mode off, counts from the screen's corner. In the last row
    // the text wraps at column 6, leaving the wide character on columns 2..3. Inserting at its
    // second half blanks both halves.
    Check({
        {"IL and DL move only the margins' columns, the cursor going to the left margin",
         Fill + Margins + Region + Csi + "3;4H" + Csi + "LX" + Csi + "4;5H" + Csi + "2M",
         Rows({"abcdefghij", "klmnopqrst", "ABX    HIJ", "KL     RST", "01     789", "uvwxyz+-=#"}),
         2, 3, "", "", XtermOnly, 10, 6},
        {"IL outside the margins does nothing",
         Fill + Margins + Region + Csi + "3;2H" + Csi + "L" + Csi + "3;9H" + Csi + "M",
         Rows({"abcdefghij", "klmnopqrst", "ABCDEFGHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         8, 2, "", "", XtermOnly, 10, 6},
        {"ICH and DCH end at the right margin; outside the margins they do nothing",
         Fill + Margins + Csi + "2;4H" + Csi + "2@" + Csi + "3;4H" + Csi + "P" + Csi + "4;2H" +
             Csi + "2@" + Csi + "5;9H" + Csi + "P",
         Rows({"abcdefghij", "klm  norst", "ABCEFG HIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         8, 4, "", "", XtermOnly, 10, 6},
        {"ECH passes the right margin", Fill + Margins + Csi + "2;6H" + Csi + "4X",
         Rows({"abcdefghij", "klmno    t", "ABCDEFGHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         5, 1, "", "", XtermOnly, 10, 6},
        {"SU and SD scroll the region between the margins",
         Fill + Margins + Region + Csi + "S" + Csi + "3;1H" + Csi + "2T",
         Rows({"abcdefghij", "kl     rst", "AB     HIJ", "KLCDEFGRST", "01MNOPQ789", "uvwxyz+-=#"}),
         0, 2, "", "", XtermOnly, 10, 6},
        {"LF and IND at the bottom margin scroll between the margins; from outside they stop",
         Fill + Margins + Region + Csi + "5;4H\nX" + Csi + "5;9H" + Esc + "DY" + Csi + "5;5H" +
             Esc + "EZ",
         Rows({"abcdefghij", "klMNOPQrst", "AB23456HIJ", "KL X   RST", "01Z    7Y9", "uvwxyz+-=#"}),
         3, 4, "", "", XtermOnly, 10, 6},
        {"RI at the top margin scrolls between the margins; from outside it stops",
         Fill + Margins + Region + Csi + "2;4H" + Esc + "MX" + Csi + "2;9H" + Esc + "MY",
         Rows({"abcdefghij", "kl X   rYt", "ABmnopqHIJ", "KLCDEFGRST", "01MNOPQ789", "uvwxyz+-=#"}),
         9, 1, "", "", XtermOnly, 10, 6},
        {"DECIC and DECDC move the region's columns from the cursor's to the right margin",
         Fill + Margins + Region + Csi + "3;4H" + Csi + "2'}" + Csi + "4;5H" + Csi + "'~",
         Rows({"abcdefghij", "klm no rst", "ABC DE HIJ", "KLM NO RST", "012 34 789", "uvwxyz+-=#"}),
         4, 3, "", "", XtermOnly, 10, 6},
        {"DECIC and DECDC do nothing outside the margins or the region",
         Fill + Margins + Region + Csi + "3;8H" + Csi + "2'}" + Csi + "1;5H" + Csi + "'~",
         Rows({"abcdefghij", "klmnopqrst", "ABCDEFGHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         4, 0, "", "", XtermOnly, 10, 6},
        {"rectangles in origin mode count from the margins' corner and stay inside them",
         Fill + Margins + Region + Csi + "?6h" + Csi + "42;1;2;9;9$x" + Csi + "?6l" + Csi +
             "1;1;1;3$z",
         Rows({"   defghij", "klm****rst", "ABC****HIJ", "KLM****RST", "012****789", "uvwxyz+-=#"}),
         0, 0, "", "", XtermOnly, 10, 6},
        {"DECBI and DECFI move the cursor inside the margins",
         Fill + Margins + Csi + "2;5H" + Esc + "6X" + Esc + "9" + Esc + "9Y",
         Rows({"abcdefghij", "klmXopYrst", "ABCDEFGHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         6, 1, "", "", XtermOnly, 10, 6},
        {"DECBI at the left margin moves the region's columns right",
         Fill + Margins + Region + Csi + "3;3H" + Esc + "6",
         Rows({"abcdefghij", "kl mnoprst", "AB CDEFHIJ", "KL MNOPRST", "01 2345789", "uvwxyz+-=#"}),
         2, 2, "", "", XtermOnly, 10, 6},
        {"DECFI at the right margin moves them left",
         Fill + Margins + Region + Csi + "3;7H" + Esc + "9",
         Rows({"abcdefghij", "klnopq rst", "ABDEFG HIJ", "KLNOPQ RST", "013456 789", "uvwxyz+-=#"}),
         6, 2, "", "", XtermOnly, 10, 6},
        {"DECBI at column 0 without margins moves the whole rows",
         Fill + Region + Csi + "3;1H" + Esc + "6",
         Rows({"abcdefghij", " klmnopqrs", " ABCDEFGHI", " KLMNOPQRS", " 012345678", "uvwxyz+-=#"}),
         0, 2, "", "", XtermOnly, 10, 6},
        {"ICH splits a wide character at the left margin",
         Csi + "?69h" + Csi + "4;7s" + Csi + "1;1Hab\u4e2defghij" + Csi + "1;4H" + Csi + "@",
         Rows({"ab   ef", "   hij", "", "", "", ""}), 3, 0, "", "", XtermOnly, 10, 6},
    });
}

TEST(Vt100, SideMarginsModesAndReports) {
    const std::string dcs = Esc + "P", st = Esc + "\\";
    // With origin mode on, CSI 2;2H lands at screen row 2, column 3, and 9;9 is held at row 4,
    // column 6. CSI 3G is screen column 4 and CSI 1d is screen row 1. Both 5;5 and 9;3 are
    // refused, so text from column 4 still wraps at column 6. In the left-margin-only row, text
    // from row 5, column 7 wraps at the screen's bottom. Every row then scrolls within columns
    // 3..9 while columns 0..2 stay, and W lands at column 3.
    Check({
        {"origin mode counts from the margins' corner and keeps inside them",
         Fill + Margins + Region + Csi + "?6h" + Csi + "2;2HX" + Csi + "9;9HY" + Csi + "3GZ" + Csi +
             "1dW",
         Rows({"abcdefghij", "klmnoWqrst", "ABCXEFGHIJ", "KLMNOPQRST", "0123Z5Y789", "uvwxyz+-=#"}),
         6, 1, "", "", XtermOnly, 10, 6},
        {"CSI s saves the cursor without DECLRMM, and sets no margins with it",
         Fill + Csi + "2;3H" + Csi + "s" + Csi + "4;4H" + Csi + "uX" + Csi + "?69h" + Csi + "3;4H" +
             Csi + "s" + Csi + "5;5H" + Csi + "uY",
         Rows({"abcdefghij", "klYnopqrst", "ABCDEFGHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         3, 1, "", "", XtermOnly, 10, 6},
        {"DECLRMM off, DECSTR and DECALN put the margins back",
         Fill + Margins + Csi + "?69l" + Csi + "2;5HXYZWVU" + Csi + "?69h" + Csi + "3;7s" + Csi +
             "!p" + Csi + "3;5HXYZWVU" + Csi + "3;7s" + Esc + "#8" + Csi + "4;5HXYZWVU",
         Rows({"EEEEEEEEEE", "EEEEEEEEEE", "EEEEEEEEEE", "EEEEXYZWVU", "EEEEEEEEEE", "EEEEEEEEEE"}),
         10, 3, "", "", XtermOnly, 10, 6},
        {"margins must leave two columns, else stay as they were",
         Fill + Margins + Csi + "5;5s" + Csi + "9;3s" + Csi + "2;5HXYZWVU",
         Rows({"abcdefghij", "klmnXYZrst", "ABWVUFGHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         5, 2, "", "", XtermOnly, 10, 6},
        {"only a left margin", Fill + Csi + "?69h" + Csi + "4s" + Csi + "6;8HXYZW",
         Rows({"abcnopqrst", "klmDEFGHIJ", "ABCNOPQRST", "KLM3456789", "012xyz+XYZ", "uvwW"}), 4, 5,
         "", "", XtermOnly, 10, 6},
        {"DECRQSS and DECRQM report the margins and their mode",
         Csi + "?69$p" + dcs + "$qs" + st + Margins + Csi + "?69$p" + dcs + "$qs" + st + Csi +
             "?69l" + dcs + "$qs" + st,
         Rows({"", "", "", ""}), 0, 0, "",
         "\x1b[?69;2$y\x1bP1$r1;10s\x1b\\\x1b[?69;1$y\x1bP1$r3;7s\x1b\\\x1bP1$r1;10s\x1b\\",
         XtermOnly},
        {"the cursor report counts from the left margin in origin mode",
         Margins + Csi + "?6h" + Csi + "1;2H" + Csi + "6n", Rows({"", "", "", ""}), 3, 0, "",
         "\x1b[1;2R", XtermOnly},
        {"a cursor restored left of new margins in origin mode reports column 1, never less",
         Margins + Csi + "?6h" + Esc + "7" + Csi + "5;9s" + Esc + "8" + Csi + "6n",
         Rows({"", "", "", ""}), 2, 0, "", "\x1b[1;1R", XtermOnly},
        {"RIS turns DECLRMM off",
         Margins + Esc + "c" + Csi + "2;3H" + Csi + "s" + Csi + "4;4H" + Csi + "uX",
         Rows({"", "  X", "", ""}), 3, 1, "", "", XtermOnly},
        {"the VT100 type has no side margins", Margins + "\rXYZWVUTS",
         Rows({"XYZWVUTS", "", "", ""}), 8, 0, "", "", VT100Only},
    });
    // A resize puts the margins back.
    TTerm t(TTerminalType::Xterm256Color, 10, 4);
    t.Term.Write(Margins);
    // The resize clears the side margins. Eight characters from column 4 then fill columns 4..11
    // of row 0 instead of wrapping at column 6.
    t.Term.Resize(12, 4);
    t.Term.Write(Csi + "1;5HXYZWVUTS");
    EXPECT_EQ(t.Out().Screen, Rows({"    XYZWVUTS", "", "", ""}));
}

TEST(Vt100, ReverseWrap) {
    // In the first row, CUB 7 from row 3, column 3 steps to column 2, then to row 2's right margin
    // at column 6. It continues through 5, 4, 3 and 2 and then on to row 1's column 6, where Y
    // lands next to X. In the pending-wrap row, BS after Y at column 9 only clears the pending
    // wrap, so Z overwrites Y.
    Check({
        {"with 45 BS and CUB go on from the row above's right margin",
         Fill + Margins + Csi + "?45h" + Csi + "3;4H\b\b\bX" + Csi + "4;4H" + Csi + "7DY",
         Rows({"abcdefghij", "klmnoXYrst", "ABCDEFGHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         6, 1, "", "", XtermOnly, 10, 6},
        {"45 stops at the top left; 1045 goes on from the bottom row",
         Fill + Margins + Csi + "?45h" + Csi + "1;3H\b\bX" + Csi + "?45l" + Csi + "?1045h" + Csi +
             "1;4H\b\b\bY",
         Rows({"abXdefghij", "klmnopqrst", "ABCDEFGHIJ", "KLMNOPQRST", "0123456789", "uvwxyY+-=#"}),
         6, 5, "", "", XtermOnly, 10, 6},
        {"a pending wrap takes the first step",
         Fill + Csi + "?45h" + Csi + "2;9HXY\bZ" + Csi + "?69h" + Csi + "3;7s" + Csi + "3;6HXY\bW",
         Rows({"abcdefghij", "klmnopqrXZ", "ABCDEXWHIJ", "KLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         6, 2, "", "", XtermOnly, 10, 6},
        {"without autowrap or the mode BS stops at the edge",
         Fill + Csi + "3;2H\b\bX" + Csi + "?45h" + Csi + "?7l" + Csi + "4;2H\b\bY",
         Rows({"abcdefghij", "klmnopqrst", "XBCDEFGHIJ", "YLMNOPQRST", "0123456789", "uvwxyz+-=#"}),
         1, 3, "", "", XtermOnly, 10, 6},
        {"DECRQM of 45 and 1045", Csi + "?45h" + Csi + "?45$p" + Csi + "?1045$p",
         Rows({"", "", "", ""}), 0, 0, "", "\x1b[?45;1$y\x1b[?1045;2$y", XtermOnly},
    });
}

TEST(Vt100, AlternateScreen) {
    const std::string text = "ab\r\ncd";
    // Under 1049 the four LFs scroll the alternate screen, yet no scrollback row appears. Leaving
    // restores the saved cursor at column 2, row 1, so X follows cd. Under 1047 the cursor stays
    // where it is across both switches, so X lands at column 3, where y's write moved it.
    Check({
        {"1049 saves the cursor, clears, keeps no scrollback and comes back",
         text + Csi + "?1049h" + Csi + "2;2Hx\n\n\n\n" + Csi + "2J" + Csi + "?1049lX",
         Rows({"ab", "cdX", "", ""}), 3, 1, "", "", XtermOnly},
        {"1047 clears on entry and keeps the cursor where it is",
         text + Csi + "?1047hy" + Csi + "?1047lX", Rows({"ab", "cd X", "", ""}), 4, 1, "", "",
         XtermOnly},
        {"47 shows the alternate rows as they were left",
         text + Csi + "?47hy" + Csi + "?47l" + Csi + "?47h", Rows({"", "  y", "", ""}), 3, 1, "",
         "", XtermOnly},
        {"the VT100 type has one screen", text + Csi + "?1049hX", Rows({"ab", "cdX", "", ""}), 3, 1,
         "", "", VT100Only},
    });
}

TEST(Vt100, Replies) {
    // The DECRQM replies follow DECRPM: 1 is set, 2 is reset and 0 is a mode the type does not
    // know. In the last row CSI 21t gets no reply, and the 6n inside the title string is never
    // acted on.
    Check({
        {"DA1 as a VT100", Csi + "c" + Csi + "0c", Rows({"", "", "", ""}), 0, 0, "",
         "\x1b[?1;2c\x1b[?1;2c", VT100Only},
        {"DA1 as xterm", Csi + "c", Rows({"", "", "", ""}), 0, 0, "", "\x1b[?62;22c", XtermOnly},
        {"DA2", Csi + ">c", Rows({"", "", "", ""}), 0, 0, "", "\x1b[>1;10;0c"},
        {"DSR status and position", "ab" + Csi + "5n" + Csi + "6n", Rows({"ab", "", "", ""}), 2, 0,
         "", "\x1b[0n\x1b[1;3R"},
        {"position with a wrap pending is the last column", "0123456789" + Csi + "6n",
         Rows({"0123456789", "", "", ""}), 10, 0, "", "\x1b[1;10R"},
        {"DECRQM", Csi + "?7l" + Csi + "?7$p" + Csi + "?6$p" + Csi + "4$p" + Csi + "?2004$p",
         Rows({"", "", "", ""}), 0, 0, "", "\x1b[?7;2$y\x1b[?6;2$y\x1b[4;2$y\x1b[?2004;0$y",
         VT100Only},
        {"DECRQM of an xterm mode", Csi + "?2004h" + Csi + "?2004$p" + Csi + "?99$p",
         Rows({"", "", "", ""}), 0, 0, "", "\x1b[?2004;1$y\x1b[?99;0$y", XtermOnly},
        {"DECRQM of grapheme clustering", Csi + "?2027$p" + Csi + "?2027h" + Csi + "?2027$p",
         Rows({"", "", "", ""}), 0, 0, "", "\x1b[?2027;2$y\x1b[?2027;1$y", XtermOnly},
        {"DECRQM of the keypad and cursor blink modes", Esc + "=" + Csi + "?66$p" + Csi + "?12$p",
         Rows({"", "", "", ""}), 0, 0, "", "\x1b[?66;1$y\x1b[?12;1$y", XtermOnly},
        {"a title is never sent back", Esc + "]0;[6n\x07" + Csi + "21t", Rows({"", "", "", ""}), 0,
         0, "", ""},
    });
}

// Flags that the widget and the view read.
TEST(Vt100, ModeFlags) {
    // This TTerminal gets no SetType and is expected to act as the VT100 type. It takes the
    // reverse-screen and cursor modes from on but none of the xterm ones.
    TTerminal vt;
    // A single write turns on reverse screen, hides the cursor, and enables bracketed paste, focus
    // events, button-event mouse tracking and SGR mouse encoding. It also sets an OSC 2 title.
    const std::string on = Csi + "?5h" + Csi + "?25l" + Csi + "?2004h" + Csi + "?1004h" + Csi +
                           "?1002h" + Csi + "?1006h" + Esc + "]2;host: ~\x07";
    vt.Write(on);
    EXPECT_TRUE(vt.Screen().ReverseScreen);
    EXPECT_FALSE(vt.Screen().CursorVisible);
    EXPECT_FALSE(vt.BracketedPaste()); // beyond VT100
    EXPECT_EQ(vt.MouseMode(), TMouseMode::Off);
    EXPECT_EQ(vt.Title(), "");

    TTerminal xterm;
    xterm.SetType(TTerminalType::Xterm256Color);
    xterm.Write(on);
    EXPECT_TRUE(xterm.BracketedPaste());
    EXPECT_TRUE(xterm.FocusEvents());
    EXPECT_EQ(xterm.MouseMode(), TMouseMode::Button);
    EXPECT_EQ(xterm.MouseEncoding(), TMouseEncoding::Sgr);
    EXPECT_EQ(xterm.Title(), "host: ~");
    // Turning off mode 1002 alone is enough to bring the mouse mode back to Off.
    xterm.Write(Csi + "?1002l" + Csi + "?5l" + Csi + "?25h");
    EXPECT_EQ(xterm.MouseMode(), TMouseMode::Off);
    EXPECT_FALSE(xterm.Screen().ReverseScreen);
    EXPECT_TRUE(xterm.Screen().CursorVisible);

    xterm.Reset(); // a new connection
    EXPECT_FALSE(xterm.BracketedPaste());
    EXPECT_EQ(xterm.MouseEncoding(), TMouseEncoding::Default);
    // Reset drops the host's modes but keeps the type that SetType chose.
    EXPECT_EQ(xterm.Type(), TTerminalType::Xterm256Color);
}

// DECSCUSR and the keypad mode: the xterm type keeps them, the VT100 type ignores them.
TEST(Vt100, CursorStyleAndKeypad) {
    // The cursor style and keypad state expected after each input in the xterm type. An empty
    // DECSCUSR parameter gives a blinking block. The values 7 and 99 leave the earlier steady bar
    // unchanged, and ?12 changes only the blinking.
    struct {
        std::string Input;
        TCursorShape Shape;
        bool Blinking;
        bool Keypad;
    } cases[] = {
        {"", TCursorShape::Block, true, false},
        {Csi + "2 q", TCursorShape::Block, false, false},
        {Csi + "3 q", TCursorShape::Underline, true, false},
        {Csi + "4 q", TCursorShape::Underline, false, false},
        {Csi + "5 q", TCursorShape::Bar, true, false},
        {Csi + "6 q", TCursorShape::Bar, false, false},
        {Csi + "6 q" + Csi + " q", TCursorShape::Block, true, false},
        {Csi + "6 q" + Csi + "7 q" + Csi + "99 q", TCursorShape::Bar, false, false},
        {Csi + "6 q" + Csi + "?12h", TCursorShape::Bar, true, false},
        {Csi + "3 q" + Csi + "?12l", TCursorShape::Underline, false, false},
        {Csi + "6q", TCursorShape::Block, true, false}, // no space: not DECSCUSR
        {Esc + "=", TCursorShape::Block, true, true},
        {Esc + "=" + Esc + ">", TCursorShape::Block, true, false},
        {Csi + "?66h", TCursorShape::Block, true, true},
        {Esc + "=" + Csi + "!p", TCursorShape::Block, true, false},              // DECSTR
        {Csi + "5 q" + Esc + "=" + Esc + "c", TCursorShape::Block, true, false}, // RIS
    };
    // Each row gets fresh terminals, so no style or keypad state carries over from an earlier row.
    for (const auto& c : cases) {
        TTerminal xterm;
        xterm.SetType(TTerminalType::Xterm256Color);
        xterm.Write(c.Input);
        // substr(1) drops the leading ESC so the trace prints readably. The empty input is handled
        // separately because substr(1) would throw on an empty string.
        SCOPED_TRACE(c.Input.empty() ? "" : c.Input.substr(1));
        EXPECT_EQ(xterm.CursorStyle().Shape, c.Shape);
        EXPECT_EQ(xterm.CursorStyle().Blinking, c.Blinking);
        EXPECT_EQ(xterm.KeypadApp(), c.Keypad);
        TTerminal vt;
        vt.Write(c.Input);
        // The VT100 type must end every row with a default-constructed style, even after DECSCUSR
        // and ?12.
        EXPECT_EQ(vt.CursorStyle(), TCursorStyle{});
        EXPECT_FALSE(vt.KeypadApp());
    }
}

// OSC 52 hands decoded text to the owner; a query or anything malformed or cut hands nothing.
TEST(Vt100, ClipboardWrites) {
    // "eHh4" is "xxx": 1,500 of them fit the tokenizer's string, 3,300 do not.
    const auto xs = [](std::size_t n) {
        // Builds n / 3 groups of four base64 characters. xs(1500) is 2000 characters that decode
        // to 1500 bytes; xs(3300) is 4400 characters.
        std::string base64;
        for (std::size_t i = 0; i < n / 3; ++i)
            base64 += "eHh4";
        return base64;
    };
    const std::string fitting = xs(1500), longBase64 = xs(3300);
    // Each row pairs an input with the texts the xterm type must hand over, in order. An empty
    // data field hands over an empty string. Nothing is handed over for a lone ?, a one-character
    // payload, padding in the middle, a character outside base64, a missing selection field, or
    // the over-long payload.
    const struct {
        std::string Input;
        std::vector<std::string> Written;
    } cases[] = {
        {Esc + "]52;c;aGk=\x07", {"hi"}},
        {Esc + "]52;;w6k=" + Esc + "\\", {"\xc3\xa9"}}, // no target named, ended by ST
        {Esc + "]52;c;YWJj\x07" + Esc + "]52;p;\x07", {"abc", ""}},
        {Esc + "]52;c;?\x07", {}},
        {Esc + "]52;c;a\x07", {}},
        {Esc + "]52;c;a=b=\x07", {}},
        {Esc + "]52;c;aGk*\x07", {}},
        {Esc + "]52;aGk=\x07", {}},
        {Esc + "]52;c;" + longBase64 + "\x07", {}},
        {Esc + "]52;c;" + fitting + "\x07", {std::string(1500, 'x')}},
    };
    for (const auto& c : cases) {
        for (TTerminalType type : {TTerminalType::VT100, TTerminalType::Xterm256Color}) {
            // A fresh 80 by 24 terminal for every row and type, so clips from one row never show
            // up in the next.
            TTerm t(type, 80, 24);
            t.Term.Write(c.Input);
            const bool xterm = type == TTerminalType::Xterm256Color;
            // The VT100 type must hand over nothing, even for rows the xterm type accepts.
            EXPECT_EQ(t.Events.Clips, xterm ? c.Written : std::vector<std::string>())
                << c.Input.substr(1);
            // No row may produce reply bytes, not even the ? query.
            EXPECT_EQ(t.Replies, "");
            EXPECT_EQ(t.Events.Bells, 0) << "the BEL that ends a string rang";
        }
    }
}

// Where the user allows it, DECCOLM sets 132 or 80 columns (clearing and homing as when it
// may not); a new connection gives the width back to the owner.
TEST(Vt100, ColumnSwitchWhenAllowed) {
    // Run for both types, since DECCOLM belongs to the VT100 set.
    for (TTerminalType type : {TTerminalType::VT100, TTerminalType::Xterm256Color}) {
        TTerminal t;
        t.SetType(type);
        t.Resize(100, 4);
        t.SetAllowColumnSwitch(true);
        // The switch clears abc and the 2;3 region. Of the 140 x's, 132 fill row 0 and the other 8
        // wrap onto row 1.
        t.Write("abc" + Csi + "2;3r" + Csi + "?3h" + std::string(140, 'x'));
        EXPECT_EQ(t.Screen().Columns, 132);
        EXPECT_EQ(t.HostColumns(), 132);
        EXPECT_EQ(ScreenText(t.Screen(), false),
                  std::string(132, 'x') + "\n" + std::string(8, 'x') + "\n\n\n");
        // CSI ?3l gives 80 columns, not the 100 set by Resize, and clears the screen again.
        t.Write(Csi + "?3lend");
        EXPECT_EQ(t.Screen().Columns, 80);
        EXPECT_EQ(ScreenText(t.Screen(), false), "end\n\n\n\n");
        // Reset hands the width back to the owner, which reads as HostColumns 0.
        t.Reset();
        EXPECT_EQ(t.HostColumns(), 0);
        t.Write(Csi + "?3h"); // the user's permission outlives the connection
        EXPECT_EQ(t.Screen().Columns, 132);
        EXPECT_EQ(t.HostColumns(), 132);
        // Withdrawing permission sets HostColumns back to 0 at once. The owner resizes to 100
        // itself, and after that CSI ?3h leaves 100 columns.
        t.SetAllowColumnSwitch(false);
        EXPECT_EQ(t.HostColumns(), 0);
        t.Resize(100, 4);
        t.Write(Csi + "?3h");
        EXPECT_EQ(t.Screen().Columns, 100);
    }
}

TEST(Vt100, TypeNames) {
    EXPECT_STREQ(TerminalTypeName(TerminalTypeFromIndex(0)), "vt100");
    EXPECT_STREQ(TerminalTypeName(TerminalTypeFromIndex(1)), "xterm-256color");
    // A stored index outside the known types maps to vt100.
    EXPECT_STREQ(TerminalTypeName(TerminalTypeFromIndex(7)), "vt100"); // unknown stored value
}

} // namespace

// Outside the region a feed or reverse index only moves the cursor in the xterm type, up
// to the screen's edge; the VT100 type scrolls the region, as its dialect always did.
TEST(Vt100, FeedsOutsideTheRegion) {
    // (A line leaving the region's top goes to the scrollback, shown first.)
    Check({
        {"IND, NEL, VT, FF and LF below the region stop at the bottom without scrolling",
         FourRows + Csi + "1;2r" + Csi + "3;1H" + Esc + "D" + Esc + "E\x0b\x0c\nX",
         Rows({"a", "b", "c", "X"}), 1, 3, "", "", XtermOnly},
        {"a feed on the region's last row still scrolls it",
         FourRows + Csi + "2;3r" + Csi + "3;1H\nX", Rows({"b", "a", "c", "X", "d"}), 1, 2},
        {"RI above the region stops at the top without scrolling",
         FourRows + Csi + "3;4r" + Csi + "2;1H" + Esc + "M" + Esc + "MX",
         Rows({"X", "b", "c", "d"}), 1, 0, "", "", XtermOnly},
        {"RI on the region's top row scrolls it down",
         FourRows + Csi + "2;3r" + Csi + "2;1H" + Esc + "M", Rows({"a", "", "b", "d"}), 0, 1},
        {"the VT100 type scrolls the region from below it",
         FourRows + Csi + "2;3r" + Csi + "4;1H\nX", Rows({"b", "a", "c", "", "X"}), 1, 3, "", "",
         VT100Only},
    });
}

TEST(Vt100, XtermMovesAndModes) {
    // In the HPR and VPR row, CSI 2a moves to column 2 and CSI e to row 1, where X lands. CSI 99a
    // is held at column 9, so after Y, x reads 10. Under CSI 20h, LF and VT also return to column
    // 0. After CSI 20l, the FF only moves down and keeps column 1 for d. In the SCOSC row, column
    // 2 and the bold pen are saved. CSI 1;5s saves nothing, so CSI u brings back that place and
    // pen, and c is the only bold cell. The xterm type ignores CSI 2;2r and does not home. The
    // VT100 type accepts it and homes, so c overwrites a.
    Check({
        {"HPR and VPR move right and down", Csi + "2a" + Csi + "eX" + Csi + "99aY",
         Rows({"", "  X      Y", "", ""}), 10, 1, "", "", XtermOnly},
        {"LNM: LF and VT return too, until reset",
         Csi + "20ha\nb\x0b" + "c" + Csi + "20l\x0c" + "d", Rows({"a", "b", "c", " d"}), 2, 3, "",
         "", XtermOnly},
        {"CUP with one field: the row, or with an empty first field the column",
         Csi + "3HX" + Csi + ";4HY" + Csi + "2;HZ", Rows({"   Y", "Z", "X", ""}), 1, 1, "", "",
         XtermOnly},
        {"a lone row homes the cursor in the VT100 type", "ab" + Csi + "3HX",
         Rows({"Xb", "", "", ""}), 1, 0, "", "", VT100Only},
        {"SCOSC and SCORC save and restore position and pen; CSI s with parameters saves nothing",
         "ab" + Csi + "1m" + Csi + "s" + Csi + "0m" + Csi + "3;5H" + Csi + "1;5s" + Csi + "uc",
         Rows({"abc", "", "", ""}), 3, 0, "0: 2-2 d/d/B\n", "", XtermOnly},
        {"each screen keeps its own saved cursor",
         Csi + "3;2H" + Csi + "?1049h" + Csi + "4;6H" + Esc + "7" + Csi + "?1049lX",
         Rows({"", "", " X", ""}), 2, 2, "", "", XtermOnly},
        {"the alternate screen's saved cursor outlives a visit to the main screen",
         Csi + "?47h" + Csi + "2;3H" + Esc + "7" + Csi + "?47l" + Csi + "4;1H" + Esc + "7" + Csi +
             "?47h" + Csi + "H" + Esc + "8X",
         Rows({"", "  X", "", ""}), 3, 1, "", "", XtermOnly},
        {"a region of one row is refused", "ab" + Csi + "2;2rc", Rows({"abc", "", "", ""}), 3, 0,
         "", "", XtermOnly},
        {"the VT100 type takes a region of one row", "ab" + Csi + "2;2rc", Rows({"cb", "", "", ""}),
         1, 0, "", "", VT100Only},
        {"RIS clears the alternate screen too",
         Csi + "?1049halt" + Csi + "?1049l" + Esc + "c" + Csi + "?47h", Rows({"", "", "", ""}), 0,
         0, "", "", XtermOnly},
        {"DECID is answered as DA1", Esc + "Z", Rows({"", "", "", ""}), 0, 0, "", "\x1b[?62;22c",
         XtermOnly},
        {"the VT100 type ignores them", Csi + "2a" + Csi + "20h" + Esc + "Zab\nc",
         Rows({"ab", "  c", "", ""}), 3, 1, "", "", VT100Only},
        {"the UK set's pound sign", Esc + "(Aa#", Rows({"a\xc2\xa3", "", "", ""}), 2, 0},
    });
}

// Erased cells take the pen's colours but none of its attributes in the xterm type (a
// reverse or underlined pen leaves no bar); the VT100 type gives them the whole pen.
TEST(Vt100, ErasedCellsTakeThePensColours) {
    // abcdef on row 0 and ghij on row 1, with the cursor left at column 4 of row 1.
    const std::string text = "abcdef\r\nghij";
    // The pen is set to reverse, underline and bold. At row 0, column 1, ECH blanks b, DCH removes
    // that blank and ICH puts one back, giving "a cdef". EL at row 1, column 2 and ED then remove
    // ij and everything below. The empty dump shows that no erased cell kept any of the pen's
    // attributes. In the colour row, all ten erased cells carry colour fields but no flag letters.
    // In the VT100 row the same cells carry flag letters as well.
    Check({
        {"EL, ED, ECH, DCH and ICH",
         text + Csi + "7;4;1m" + Csi + "1;2H" + Csi + "X" + Csi + "P" + Csi + "@" + Csi + "2;3H" +
             Csi + "K" + Csi + "J",
         Rows({"a cdef", "gh", "", ""}), 2, 1, "", "", XtermOnly},
        {"with a colour", "abc" + Csi + "7;31;42m\r" + Csi + "K", Rows({"", "", "", ""}), 0, 0,
         "0: 0-9 1/2/-\n", "", XtermOnly},
        {"the VT100 type erases with the whole pen", "abc" + Csi + "7;1m\r" + Csi + "K",
         Rows({"", "", "", ""}), 0, 0, "0: 0-9 d/d/BR\n", "", VT100Only},
    });
}

TEST(Vt100, XtermReports) {
    const std::string dcs = Esc + "P", st = Esc + "\\";
    // CSI 18t reports 4 rows of 10 columns. CSI 16t gives the cell as 16 high by 8 wide, so CSI
    // 14t reports 4 × 16 = 64 by 10 × 8 = 80. The DECRQM values follow DECRPM, with 3 and 4
    // meaning permanently set and permanently reset. In the invalid row, each of the four requests
    // gets the invalid reply, no request text is echoed, and the only other reply is a single
    // cursor report at 1;1.
    Check({
        {"text area in cells and pixels, cell in pixels", Csi + "18t" + Csi + "14t" + Csi + "16t",
         Rows({"", "", "", ""}), 0, 0, "", "\x1b[8;4;10t\x1b[4;64;80t\x1b[6;16;8t", XtermOnly},
        {"DECRQM of LNM, the screens, and modes that never change",
         Csi + "20$p" + Csi + "20h" + Csi + "20$p" + Csi + "?1049$p" + Csi + "?1005$p" + Csi +
             "12$p" + Csi + "?3$p",
         Rows({"", "", "", ""}), 0, 0, "",
         "\x1b[20;2$y\x1b[20;1$y\x1b[?1049;2$y\x1b[?1005;4$y\x1b[12;3$y\x1b[?3;2$y", XtermOnly},
        {"DECRQSS of SGR, DECSTBM and DECSCUSR",
         Csi + "1;4;31;48;5;200m" + dcs + "$qm" + st + Csi + "0;38;2;1;2;3;102m" + dcs + "$qm" +
             st + Csi + "2;3r" + dcs + "$qr" + st + Csi + "4 q" + dcs + "$q q" + st,
         Rows({"", "", "", ""}), 0, 0, "",
         "\x1bP1$r0;1;4;31;48;5;200m\x1b\\\x1bP1$r0;38;2;1;2;3;102m\x1b\\\x1bP1$r2;3r\x1b\\"
         "\x1bP1$r4 q\x1b\\",
         XtermOnly},
        {"a request it does not know, a long one or one full of controls: invalid, nothing echoed",
         dcs + "$qx" + st + dcs + "$q" + std::string(5000, 'm') + st + dcs + "$q\x01[6n\x02" + Csi +
             "21t" + st + dcs + "$q\x1b[6n" + st,
         Rows({"", "", "", ""}), 0, 0, "",
         "\x1bP0$r\x1b\\\x1bP0$r\x1b\\\x1bP0$r\x1b\\\x1bP0$r\x1b\\\x1b[1;1R", XtermOnly},
        {"the VT100 type answers none of them",
         Csi + "18t" + dcs + "$qm" + st + Csi + ">0q" + Csi + "20$p", Rows({"", "", "", ""}), 0, 0,
         "", "\x1b[20;0$y", VT100Only},
    });
}

TEST(Vt100, XtermVersionCellPixelsAndTitleStack) {
    TTerm t(TTerminalType::Xterm256Color, 10, 4);
    // With this cell size, CSI 16t reports 20 high by 9 wide, and CSI 14;2t gives 4 × 20 = 80 by
    // 10 × 9 = 90.
    t.Term.SetCellPixels(9, 20);
    t.Term.Write(Csi + ">0q" + Csi + ">q" + Csi + "16t" + Csi + "14;2t");
    // CSI >0q and CSI >q each get this reply.
    const std::string version = "\x1bP>|Korvane " KORVANE_TEST_VERSION "\x1b\\";
    EXPECT_EQ(t.Replies, version + version + "\x1b[6;20;9t\x1b[4;80;90t");

    // Writes the bytes and returns the title as it stands afterwards.
    const auto title = [&t](const std::string& bytes) {
        t.Term.Write(bytes);
        return t.Term.Title();
    };
    // CSI 22t pushes one before two is set.
    EXPECT_EQ(title(Esc + "]2;one\x07" + Csi + "22t" + Esc + "]2;two\x07"), "two");
    // CSI 22;2t pushes the window title two. The matching pop then undoes the change to three.
    EXPECT_EQ(title(Csi + "22;2t" + Esc + "]2;three\x07" + Csi + "23;2t"), "two");
    EXPECT_EQ(title(Csi + "23t"), "one");
    EXPECT_EQ(title(Csi + "23t"), "one"); // an empty stack changes nothing
    // The stack is bounded: the oldest titles go first.
    for (int i = 0; i < 15; ++i)
        title(Esc + "]2;t" + std::to_string(i) + "\x07" + Csi + "22t");
    // Titles t0 to t14 are each set and pushed. After fifteen pops the title is t5, so only the
    // newest ten stayed, and the last five pops found the stack empty.
    for (int i = 0; i < 15; ++i)
        title(Csi + "23t");
    EXPECT_EQ(t.Term.Title(), "t5");
}

// The title and the host's width are told once the write's bytes are in, each change once;
// an owner may resize from the call, as the window does for DECCOLM, and the rest of the
// write is not cut at the old width.
TEST(Vt100, ChangesAreToldAfterTheWrite) {
    // Records the screen at the moment the width change is told, then resizes as the window would.
    // The 0 that Reset hands back becomes 100.
    struct TResizing : TEvents {
        // Set before SetEvents, so the handler always has a terminal to read and resize.
        TTerminal* Term = nullptr;
        std::string Seen; // the screen when told
        void HostColumnsChanged(int columns) override {
            // Lets the base record the width in Columns before the screen is copied.
            TEvents::HostColumnsChanged(columns);
            Seen = ScreenText(Term->Screen(), false);
            Term->Resize(columns > 0 ? columns : 100, 4);
        }
    } events;
    TTerminal t;
    events.Term = &t;
    t.SetType(TTerminalType::Xterm256Color);
    t.SetEvents(&events);
    t.Resize(100, 4);
    t.SetAllowColumnSwitch(true);
    // Two titles and a width change arrive in one write.
    t.Write(Esc + "]2;one\x07" + Esc + "]2;two\x07" + Csi + "?3h" + std::string(140, 'x'));
    // Only the last title of the write is told, and only once.
    EXPECT_EQ(events.Titles, std::vector<std::string>{"two"});
    EXPECT_EQ(events.Columns, std::vector<int>{132});
    const std::string wide = std::string(132, 'x') + "\n" + std::string(8, 'x') + "\n\n\n";
    // The 140 x's were already laid out at 132 columns when the change was told. This shows the
    // owner's resize did not cut the write at the old width.
    EXPECT_EQ(events.Seen, wide) << "told before the write was in";
    EXPECT_EQ(ScreenText(t.Screen(), false), wide);
    // A second switch to 132 is no change, so it is not told again. Each BEL still counts.
    t.Write(Csi + "?3h" + "\x07\x07"); // the same width again, and the bell twice
    EXPECT_EQ(events.Columns.size(), 1u);
    EXPECT_EQ(events.Bells, 2);
    // A pop that brings back the title is a change; an icon name is not.
    t.Write(Csi + "22t" + Esc + "]2;three\x07" + Csi + "23t" + Esc + "]1;icon\x07");
    EXPECT_EQ(events.Titles, (std::vector<std::string>{"two", "two"}));
    t.Reset(); // a new connection: the owner's width again
    // Reset tells 0, and the handler's resize to 100 takes effect.
    EXPECT_EQ(events.Columns, (std::vector<int>{132, 0}));
    EXPECT_EQ(t.Screen().Columns, 100);
}
