// The xterm type's protected cells, rectangle functions, colour controls and the reports
// about them, as tables of "bytes in -> screen, cursor, attributes and replies out". Every
// row is also fed byte by byte and must agree.
#include "TerminalTables.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace korvane;
using namespace korvane::testing;

namespace {

// Osc opens an operating-system control. The colour rows end it either with BEL or with St.
const std::string Osc = "\x1b]";
// St is the two-byte string terminator. It closes both the OSC and the DCS strings here, and every
// expected reply below ends with it, even when the request ended with BEL.
const std::string St = "\x1b\\";

// One table row. The fields after screen are compared with Feed's result, and the defaulted ones
// let most rows leave them out. An empty attrs or replies means the row expects no styled span or
// no reply at all.
struct TCase {
    const char* name;
    std::string input;
    std::string screen;
    // x and y are the cursor's zero-based column and row. x may equal the column count while a
    // wrap is pending: the 80-column row expects x 80.
    int x, y;
    // Each line is one screen row's styled spans, as "row: first-last
    // foreground/background/flags". For example, SGR 1 and then DECFRA 88;2;3;3;5 gives "1: 2-4
    // d/d/B" and "2: 2-4 d/d/B". Rows without styles do not appear.
    std::string attrs = "";
    std::string replies = "";
    int columns = 6, rows = 4;
};

// Every row gets a fresh terminal of its own size. EXPECT_EQ, not ASSERT, lets all five mismatches
// of one row show. SCOPED_TRACE names the row in each failure.
void Check(const std::vector<TCase>& cases, TTerminalType type = TTerminalType::Xterm256Color) {
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TOut r = Feed(type, c.input, c.columns, c.rows);
        EXPECT_EQ(r.Screen, c.screen);
        EXPECT_EQ(r.X, c.x);
        EXPECT_EQ(r.Y, c.y);
        EXPECT_EQ(r.Attrs, c.attrs);
        EXPECT_EQ(r.Replies, c.replies);
    }
}

// Four rows of six distinct letters, the cursor home.
const std::string Letters = "abcdef\r\nghijkl\r\nmnopqr\r\nstuvwx" + Csi + "H";

// DECFRA takes the character code, then top, left, bottom and right, counted from one. For
// example, 88;3;0;0;2 reads left 0 as 1 and bottom 0 as the last row, so it fills rows 3 to 4 and
// columns 1 to 2 with 'X' (88).
TEST(XtermFunctions, Rectangles) {
    // a, a two-cell ideograph, then b: four cells, which is why the cursor ends at x 4. Copying
    // columns 1 to 2 takes 'a' and only the left half, so that half arrives blank.
    const std::string Wide = "a\u4e2d"
                             "b"; // the middle character takes two cells
    // DECCRA takes the source top, left, bottom, right and page, then the destination top, left
    // and page. For example, 1;1;2;3;1;2;2;1 moves rows 1 to 2, columns 1 to 3, one down and one
    // right. Reading after writing would repeat "abc", so the rows expect the source as it was
    // before the copy.
    Check({
        {"DECFRA fills in the pen's style", Csi + "1m" + Csi + "88;2;3;3;5$x",
         Rows({"", "  XXX", "  XXX", ""}), 0, 0, "1: 2-4 d/d/B\n2: 2-4 d/d/B\n"},
        {"DECFRA of a control or a wide character fills nothing",
         Csi + "7;1;1;2;2$x" + Csi + "20013;1;1;2;2$x", Rows({"", "", "", ""}), 0, 0},
        {"missing and zero corners are the page's edges", Csi + "88;3;0;0;2$x",
         Rows({"", "", "XX", "XX"}), 0, 0},
        {"corners beyond the page are cut to it", Csi + "88;4;5;9;99$x",
         Rows({"", "", "", "    XX"}), 0, 0},
        {"a rectangle ending before it starts does nothing",
         Csi + "88;3;1;2;5$x" + Csi + "88;1;4;2;3$x", Rows({"", "", "", ""}), 0, 0},
        {"DECERA blanks in the pen's colours", Letters + Csi + "41m" + Csi + "2;2;3;4$z",
         Rows({"abcdef", "g   kl", "m   qr", "stuvwx"}), 0, 0, "1: 1-3 d/1/-\n2: 1-3 d/1/-\n"},
        {"DECCRA copies overlapping rectangles as if at once", Letters + Csi + "1;1;2;3;1;2;2;1$v",
         Rows({"abcdef", "gabckl", "mghiqr", "stuvwx"}), 0, 0},
        {"DECCRA upwards", Letters + Csi + "3;4;4;6;1;1;1;1$v",
         Rows({"pqrdef", "vwxjkl", "mnopqr", "stuvwx"}), 0, 0},
        {"DECCRA is cut at the page's edge", Letters + Csi + "1;1;4;6;1;4;5;1$v",
         Rows({"abcdef", "ghijkl", "mnopqr", "stuvab"}), 0, 0},
        {"DECCRA keeps the styles", Csi + "4mab" + Csi + "0m" + Csi + "1;1;1;2;1;3;1;1$v",
         Rows({"ab", "", "ab", ""}), 2, 0, "0: 0-1 d/d/U\n2: 0-1 d/d/U\n"},
        {"origin mode counts from the region and stays in it",
         Csi + "2;3r" + Csi + "?6h" + Csi + "88;1;1;9;2$x", Rows({"", "XX", "XX", ""}), 0, 1},
        {"origin mode: DECCRA within the region",
         Letters + Csi + "2;3r" + Csi + "?6h" + Csi + "1;1;1;2;1;2;5;1$v",
         Rows({"abcdef", "ghijkl", "mnopgh", "stuvwx"}), 0, 1},
        {"a wide character cut by an edge is blanked whole",
         Wide + Csi + "1;1;1;2;1;2;1;1$v" + Csi + "1;3;1;4;1;3;5;1$v",
         Rows({Wide.c_str(), "a", "     b", ""}), 4, 0},
        {"DECFRA over half of a wide character blanks the other half",
         "\xe4\xb8\xad" + Csi + "88;1;2;1;2$x", Rows({" X", "", "", ""}), 2, 0},
    });
}

// DECSCA 1 ("1\"q") protects what is printed after it, and DECSCA 0 ends that. Only the selective
// erases, marked by '?' or DECSERA, spare such cells.
TEST(XtermFunctions, ProtectedCellsAndSelectiveErase) {
    // a is printed unprotected, b and c protected, d unprotected again. The cursor is left at x 4.
    const std::string protectedBc = "a" + Csi + "1\"qbc" + Csi + "0\"qd";
    // In the second row, CSI 1;5H lands on 'e', so ?0K clears e and f. CSI 1;2H then lands on 'b',
    // so ?1K clears only 'a', because b is protected. That leaves " bcd".
    Check({
        {"DECSEL erases all but protected cells and keeps each cell's look",
         Csi + "4m" + protectedBc + Csi + "?2K", Rows({" bc", "", "", ""}), 4, 0,
         "0: 0-0 d/d/U 1-2 d/d/UP 3-3 d/d/U\n"},
        {"DECSEL from and up to the cursor",
         protectedBc + "ef" + Csi + "1;5H" + Csi + "?0K" + Csi + "1;2H" + Csi + "?1K",
         Rows({" bcd", "", "", ""}), 1, 0, "0: 1-2 d/d/P\n"},
        {"SGR 0 keeps protection; DECSCA 2 and DECSTR end it",
         Csi + "1\"q" + Csi + "0mp" + Csi + "2\"qx" + Csi + "1\"q" + Csi + "!py" + Csi + "?2K",
         Rows({"p", "", "", ""}), 3, 0, "0: 0-0 d/d/P\n"},
        {"SPA and EPA protect as DECSCA does", "a" + Esc + "Vb" + Esc + "Wc" + Csi + "?2K",
         Rows({" b", "", "", ""}), 3, 0, "0: 1-1 d/d/P\n"},
        {"DECSED below, above and all",
         Letters + Csi + "1\"q" + Csi + "2;3HP" + Csi + "0\"q" + Csi + "2;2H" + Csi + "?J" + Csi +
             "3;1HQ" + Csi + "?1J",
         Rows({"", "  P", "", ""}), 1, 2, "1: 2-2 d/d/P\n"},
        {"from a wrap-pending cursor DECSEL 0 erases nothing, DECSED 0 the rows below",
         "a\r\nb" + Csi + "1;80HF" + Csi + "?K" + Csi + "?J",
         Rows({(std::string("a") + std::string(78, ' ') + "F").c_str(), "", "", ""}), 80, 0, "", "",
         80},
        {"DECSED 2 leaves the cursor and saves nothing in the scrollback",
         Letters + Csi + "1\"q" + Csi + "4;6HZ" + Csi + "?2J", Rows({"", "", "", "     Z"}), 6, 3,
         "3: 5-5 d/d/P\n"},
        {"DECSERA spares protected cells; DECERA does not",
         Letters + Csi + "1\"q" + Csi + "1;2HBC" + Csi + "3;2HBC" + Csi + "0\"q" + Csi +
             "1;1;2;6${" + Csi + "3;1;3;6$z",
         Rows({" BC", "", "", "stuvwx"}), 3, 2, "0: 1-2 d/d/P\n"},
        {"an ordinary erase takes protected cells too", Csi + "1\"qab" + Csi + "2K",
         Rows({"", "", "", ""}), 2, 0},
        {"a selective erase spares a protected wide character at its edge",
         Csi + "1\"q\xe4\xb8\xad" + Csi + "0\"q" + "ab" + Csi + "1;2H" + Csi + "?0K",
         Rows({"\xe4\xb8\xad", "", "", ""}), 1, 0, "0: 0-1 d/d/P\n"},
    });
}

// The plain VT100 type ignores every one of these controls. Only "ab" reaches the screen, and no
// reply is sent.
TEST(XtermFunctions, Vt100TypeKnowsNoneOfThem) {
    Check({{"rectangles, protection, selective erase, colour and position reports",
            "ab" + Csi + "88;1;1;2;2$x" + Csi + "1\"q" + Csi + "?2K" + Csi + "1;1;1;1$z" + Osc +
                "11;?\x07" + Osc + "4;1;#ff0000\x07" + Csi + "?6n",
            Rows({"ab", "", "", ""}), 2, 0}},
          TTerminalType::VT100);
}

TEST(XtermFunctions, Reports) {
    // A DCS opened with ESC P carries DECRQSS ("$q") and XTGETTCAP ("+q"). A reply starting "1"
    // answers a valid request and one starting "0" an invalid one.
    const std::string dcs = Esc + "P";
    // DECXCPR replies ?row;column;page R. After "ab" that is ?1;3;1R. With the region set to rows
    // 2 to 4 and origin mode on, CSI 2;3H goes to page row 3, which is y 2. The report still says
    // row 2, because it counts from the region.
    Check({
        {"DECXCPR gives the page; origin mode counts from the region",
         "ab" + Csi + "?6n" + Csi + "2;4r" + Csi + "?6h" + Csi + "2;3H" + Csi + "?6n",
         Rows({"ab", "", "", ""}), 2, 2, "", "\x1b[?1;3;1R\x1b[?2;3;1R"},
        {"DECRQSS of DECSCA and DECSCL",
         dcs + "$q\"q" + St + Csi + "1\"q" + dcs + "$q\"q" + St + dcs + "$q\"p" + St,
         Rows({"", "", "", ""}), 0, 0, "",
         "\x1bP1$r0\"q\x1b\\\x1bP1$r1\"q\x1b\\\x1bP1$r62;1\"p\x1b\\"},
        {"DECRQM of synchronized output",
         Csi + "?2026$p" + Csi + "?2026h" + Csi + "?2026$p" + Csi + "?2026l" + Csi + "?2026$p",
         Rows({"", "", "", ""}), 0, 0, "", "\x1b[?2026;2$y\x1b[?2026;1$y\x1b[?2026;2$y"},
        {"a DECRQSS that looks like DECSCA but is not: invalid",
         dcs + "$q\"q\x01x" + St + dcs + "$q1\"q" + St, Rows({"", "", "", ""}), 0, 0, "",
         "\x1bP0$r\x1b\\\x1bP0$r\x1b\\"},
        // XTGETTCAP: TN, Co; then kcuu1 in the normal and the application cursor-key mode.
        {"XTGETTCAP: the type's name, its colours, a key as it is sent now",
         dcs + "+q544E;436F" + St + dcs + "+q6B63757531" + St + Csi + "?1h" + dcs + "+q6b63757531" +
             St,
         Rows({"", "", "", ""}), 0, 0, "",
         "\x1bP1+r544E=787465726D2D323536636F6C6F72\x1b\\\x1bP1+r436F=323536\x1b\\"
         "\x1bP1+r6B63757531=1B5B41\x1b\\\x1bP1+r6B63757531=1B4F41\x1b\\"},
        // An unknown name ends the request; odd, empty or non-hex names are unknown too, and
        // nothing of them is sent back.
        {"XTGETTCAP: an unknown or malformed name is answered invalid, unechoed",
         dcs + "+q52474;436F" + St + dcs + "+q1B5B32316B" + St + dcs + "+q" + St + dcs +
             "+q544E;;436F" + St,
         Rows({"", "", "", ""}), 0, 0, "",
         "\x1bP0+r\x1b\\\x1bP0+r\x1b\\\x1bP0+r\x1b\\"
         "\x1bP1+r544E=787465726D2D323536636F6C6F72\x1b\\\x1bP0+r\x1b\\"},
    });
}

// Colour controls change nothing on the screen, so these rows compare only the replies.
TEST(XtermFunctions, ColourControls) {
    // Queries end with BEL and answers with ST. Colours come back as four hex digits per channel:
    // #102030 gives rgb:1010/2020/3030, and #abc gives rgb:a0a0/b0b0/c0c0.
    const auto query = [](const std::string& what) { return Osc + what + "\x07"; };
    const auto answer = [](const std::string& what) { return Osc + what + St; };
    // A row holds no screen or cursor, since the loop below checks only Replies.
    struct TRow {
        const char* name;
        std::string input, replies;
    };
    // After a value, each further item in one control addresses the next number in turn.
    // "10;rgb:1/2/3;?;?" sets 10 and then asks 11 and 12. In the last row, the final "4;1;?" shows
    // colour 1 still at its default after the broken controls before it.
    const std::vector<TRow> rows = {
        {"defaults: the settings' eight, xterm's others",
         query("10;?") + query("11;?") + query("4;1;?") + query("4;9;?") + query("4;196;?") +
             query("4;255;?"),
         answer("10;rgb:ffff/ffff/ffff") + answer("11;rgb:0000/0000/0000") +
             answer("4;1;rgb:ffff/0000/0000") + answer("4;9;rgb:ffff/5555/5555") +
             answer("4;196;rgb:ffff/0000/0000") + answer("4;255;rgb:eeee/eeee/eeee")},
        {"set and reset the background",
         query("11;#102030") + query("11;?") + query("111") + query("11;?"),
         answer("11;rgb:1010/2020/3030") + answer("11;rgb:0000/0000/0000")},
        {"one control sets and asks several in turn",
         query("10;rgb:1/2/3;?;?") + query("4;1;rgb:ff/80/00;2;?;1;?"),
         answer("11;rgb:0000/0000/0000") + answer("12;rgb:1111/2222/3333") +
             answer("4;2;rgb:0000/ffff/0000") + answer("4;1;rgb:ffff/8080/0000")},
        {"104 resets the numbers given, or all",
         query("4;1;#111;2;#222;3;#333") + query("104;1") + query("4;1;?;2;?") + query("104") +
             query("4;2;?;3;?"),
         answer("4;1;rgb:ffff/0000/0000") + answer("4;2;rgb:2020/2020/2020") +
             answer("4;2;rgb:0000/ffff/0000") + answer("4;3;rgb:ffff/ffff/0000")},
        {"special colours: OSC 5 and OSC 4 past the palette, 105 resets",
         query("5;1;#abc") + query("4;257;?") + query("5;1;?") + query("105") + query("5;1;?"),
         answer("4;257;rgb:a0a0/b0b0/c0c0") + answer("5;1;rgb:a0a0/b0b0/c0c0") +
             answer("5;1;rgb:ffff/ffff/ffff")},
        {"highlight colours follow the defaults inverted until set",
         query("17;?") + query("19;?") + query("17;#010203") + query("17;?") + query("117") +
             query("17;?"),
         answer("17;rgb:ffff/ffff/ffff") + answer("19;rgb:0000/0000/0000") +
             answer("17;rgb:0101/0202/0303") + answer("17;rgb:ffff/ffff/ffff")},
        {"ST ends a control as BEL does; RIS forgets the host's colours",
         Osc + "4;0;#fff" + St + query("4;0;?") + Esc + "c" + query("4;0;?"),
         answer("4;0;rgb:f0f0/f0f0/f0f0") + answer("4;0;rgb:0000/0000/0000")},
        {"hostile and broken controls: nothing echoed, nothing changed",
         query("4;1;?\x01[6n") + query("4;1;?;[21t;?") + query("4;999;?") + query("4;-1;?") +
             query("4;x;?") + query("11;[6n") + query("11;rgb:1/2") + query("11;#12345") +
             query("11;rgb:12345/0/0") + query("11;red") + query("4;1;rgb:g/0/0") + query("4") +
             query("110x") + query("11;?" + std::string(5000, 'z')) + query("4;1;?"),
         answer("4;1;rgb:ffff/0000/0000") + answer("4;1;rgb:ffff/0000/0000")},
    };
    // Each row feeds a new 6 by 4 terminal, so a colour set in one row never carries into the
    // next.
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Feed(TTerminalType::Xterm256Color, row.input, 6, 4).Replies, row.replies);
    }
}

} // namespace
