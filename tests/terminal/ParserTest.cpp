// The VT100 dialect, as a table of "bytes in -> screen, cursor, attributes out". Every row
// is also fed byte by byte and in random pieces and must give the same result.
#include "terminal/Terminal.h"
#include "tools/ScreenDump.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace korvane;

namespace {

// The value compared between feeding modes; the defaulted == compares every field, Transcript
// included, so feeding in pieces must reproduce the transcript exactly as well as the screen and
// cursor.
struct TResult {
    std::string Screen; // scrollback (oldest first), then the screen rows
    // AttrText's dump; the expected strings below read per row as a column range, then
    // foreground/background/letters, with d for a default colour and - for no letters, and stay
    // empty when no cell has a non-default rendition.
    std::string Attrs;
    // X can equal the column count: on a 10-column screen, 10 means a wrap is pending and the next
    // printed character goes to the next row.
    int X = 0, Y = 0;
    std::string Transcript; // of all chunks together
    bool operator==(const TResult&) const = default;
};

// Lets gtest print a TResult when EXPECT_EQ fails; Transcript is not printed, so a mismatch only
// in the transcript shows two identical-looking values.
std::ostream& operator<<(std::ostream& os, const TResult& r) {
    return os << "screen:\n" << r.Screen << "attrs:\n" << r.Attrs << "cursor " << r.X << ',' << r.Y;
}

// One terminal with transcribing switched on, collecting the transcript of every chunk it is fed
// so the whole stream's transcript can be compared.
struct TTerm {
    // The defaults of 10 columns, 4 rows and VT100 match those of Replay and TCase, so most cases
    // only state what differs.
    explicit TTerm(int columns = 10, int rows = 4, TTerminalType type = TTerminalType::VT100) {
        Term.Resize(columns, rows);
        Term.SetType(type);
        Term.SetTranscribing(true);
    }
    // Write returns only the transcript of this chunk; appending each chunk's part gives the
    // transcript of everything fed so far.
    void Feed(std::string_view bytes) { Transcript += Term.Write(bytes).Transcript; }
    TResult Result() const {
        // The expected screens in scrolling and erasing cases have more rows than the screen, so
        // this dump includes scrollback lines ahead of the visible rows.
        return {ScreenText(Buffer, true), AttrText(Buffer, true), Buffer.CursorX, Buffer.CursorY,
                Transcript};
    }
    TTerminal Term;
    // Declared after Term, so Term is already constructed when this reference is bound to its
    // screen buffer; reordering the members would bind it to an unconstructed terminal.
    TScreenBuffer& Buffer = Term.Screen();
    std::string Transcript;
};

// Rows joined as ScreenText prints them.
std::string Rows(std::initializer_list<const char*> rows) {
    // Every row, the last included, ends in a newline, so blank rows still count: Rows({"ab", ""})
    // is "ab\n\n".
    std::string s;
    for (const char* r : rows)
        s += std::string(r) + '\n';
    return s;
}

// Feeds the input whole, byte by byte and in random pieces; all must agree.
TResult Replay(const std::string& input, int columns = 10, int rows = 4,
               TTerminalType type = TTerminalType::VT100) {
    // The whole-input result is the reference that the byte-by-byte and random-piece runs must
    // equal.
    TTerm whole(columns, rows, type);
    whole.Feed(input);
    const TResult expected = whole.Result();

    TTerm bytes(columns, rows, type);
    // One byte at a time splits every escape sequence, parameter and UTF-8 character, so the
    // parser's state must carry across Write calls.
    for (char c : input)
        bytes.Feed(std::string_view(&c, 1));
    EXPECT_EQ(bytes.Result(), expected) << "byte by byte";

    // Seeded from the input length, so a given input is always cut the same way and a failing
    // round can be repeated.
    std::mt19937 random(static_cast<unsigned>(input.size()));
    for (int round = 0; round < 4; ++round) {
        TTerm pieces(columns, rows, type);
        // The last piece may ask for more bytes than remain; substr shortens it, and at then
        // passes the end and the loop stops.
        for (std::size_t at = 0; at < input.size();) {
            // Pieces of 1 to 7 bytes, so sequences are cut at varying points in each of the four
            // rounds.
            const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 7)(random);
            pieces.Feed(std::string_view(input).substr(at, n));
            at += n;
        }
        EXPECT_EQ(pieces.Result(), expected) << "random pieces, round " << round;
    }
    // Disagreements are non-fatal EXPECTs, so the caller still checks the whole-input result
    // against its expectations.
    return expected;
}

// One table row: input, expected screen dump and cursor, and the attribute dump, which defaults to
// empty (every cell in default rendition); tab cases override columns to 16.
struct TCase {
    const char* name;
    std::string input;
    std::string screen;
    int x, y;
    std::string attrs = "";
    int columns = 10, rows = 4;
};

// SCOPED_TRACE puts the case name on every failure, including those raised inside Replay.
void Check(const std::vector<TCase>& cases, TTerminalType type = TTerminalType::VT100) {
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TResult r = Replay(c.input, c.columns, c.rows, type);
        EXPECT_EQ(r.Screen, c.screen);
        EXPECT_EQ(r.X, c.x);
        EXPECT_EQ(r.Y, c.y);
        EXPECT_EQ(r.Attrs, c.attrs);
    }
}

// Kept as std::string so that + can join them with plain string literals, as in Csi + "3HX".
const std::string Esc = "\x1b";
const std::string Csi = "\x1b[";

TEST(Parser, TextControlsAndWrapping) {
    // Inputs such as "a\x7f" + std::string("b") are built in parts because a hex escape takes
    // every following hex digit, so "\x7fb" would be one escape; the NUL case gives an explicit
    // length because a char literal stops at NUL.
    Check({
        {"plain lines", "ab\r\ncd", Rows({"ab", "cd", "", ""}), 2, 1},
        {"full line leaves the wrap pending", "0123456789", Rows({"0123456789", "", "", ""}), 10,
         0},
        {"next character wraps", "0123456789A", Rows({"0123456789", "A", "", ""}), 1, 1},
        {"line feed on the last row scrolls", "a\nb\nc\nd\ne",
         Rows({"a", " b", "  c", "   d", "    e"}), 5, 3},
        {"tab stops every 8", "\tx", Rows({"        x", "", "", ""}), 9, 0},
        {"tab past the last column wraps at once", "12345678\tx", Rows({"12345678", "x", "", ""}),
         1, 1},
        {"tab onto the last column leaves the wrap pending", "\t\t", Rows({"", "", "", ""}), 16, 0,
         "", 16},
        {"tab with a wrap pending wraps at once", "\t\t\tx", Rows({"", "x", "", ""}), 1, 1, "", 16},
        {"tab keeps skipped cells", "abcdefgh\r\t", Rows({"abcdefgh", "", "", ""}), 8, 0},
        {"backspace", "abc\b\bX", Rows({"aXc", "", "", ""}), 2, 0},
        {"backspace at column 0 goes to the last column above", "a\r\nb\r\b\bX",
         Rows({"a       X", "b", "", ""}), 9, 0},
        {"backspace at the home position stays", "\bX", Rows({"X", "", "", ""}), 1, 0},
        {"backspace with a wrap pending", "0123456789\bX", Rows({"012345678X", "", "", ""}), 10, 0},
        {"form feed and vertical tab feed lines", "a\x0c\x0b" + std::string("b"),
         Rows({"a", "", " b", ""}), 2, 2},
        {"DEL prints nothing", "a\x7f" + std::string("b"), Rows({"ab", "", "", ""}), 2, 0},
        {"NUL and BEL are ignored", std::string("a\0\x07", 3) + "b", Rows({"ab", "", "", ""}), 2,
         0},
        {"bytes from 0x80 up are UTF-8 text", "\xc3\xa9\xe4\xb8\xad",
         Rows({"\xc3\xa9\xe4\xb8\xad", "", "", ""}), 3, 0},
        {"CAN and SUB in text are cells", "\x18\x1a", Rows({"\x18\x1a", "", "", ""}), 2, 0},
    });
}

// Parameters are one-based: Csi + "2;3H" puts X at row index 1, column 2, leaving the cursor at
// 3,1; in "zero moves as one" abc leaves 3, 0D goes to 2, X to 3, 0C to 4, Y to 5, 2;2H to (1,1),
// 0A to row 0 column 1 where Z lands, giving "aZX Y" and cursor 2,0.
TEST(Parser, CursorMovement) {
    const std::string fill = "\r\n\r\n\r\n"; // cursor to row 3
    Check({
        {"lone row parameter homes", fill + Csi + "3HX", Rows({"X", "", "", ""}), 1, 0},
        {"row and column", Csi + "2;3HX", Rows({"", "  X", "", ""}), 3, 1},
        {"zeros count as one", fill + Csi + "0;0fX", Rows({"X", "", "", ""}), 1, 0},
        {"empty field gives no parameter", fill + Csi + ";5HX", Rows({"X", "", "", ""}), 1, 0},
        {"row beyond the screen", Csi + "200;1HX", Rows({"", "", "", "X"}), 1, 3},
        {"column beyond the screen", Csi + "1;200HX", Rows({"         X", "", "", ""}), 10, 0},
        {"up stops at the top", fill + Csi + "9AX", Rows({"X", "", "", ""}), 1, 0},
        {"down stops at the bottom", Csi + "9BX", Rows({"", "", "", "X"}), 1, 3},
        {"zero moves as one", "abc" + Csi + "0DX" + Csi + "0CY" + Csi + "2;2H" + Csi + "0AZ",
         Rows({"aZX Y", "", "", ""}), 2, 0},
        {"forward stops at the wrap position", Csi + "99C", Rows({"", "", "", ""}), 10, 0},
        {"forward to the wrap position then print wraps", Csi + "99CX", Rows({"", "X", "", ""}), 1,
         1},
        {"back from the wrap position", "0123456789" + Csi + "2DX",
         Rows({"01234567X9", "", "", ""}), 9, 0},
        {"number beyond 32 bits saturates", Csi + "99999999999999999999C", Rows({"", "", "", ""}),
         10, 0},
        {"save and restore", Csi + "2;2H" + Esc + "7" + Csi + "31m" + Csi + "4;4H" + Esc + "8X",
         Rows({"", " X", "", ""}), 2, 1},
    });
}

// Screen dumps longer than 4 rows show what the erase pushed into scrollback ahead of the screen:
// in "CSI J mid-line" the cursor sits at row 0 column 1, so " a", "bb" and "cc" are saved while
// the screen keeps "a" on row 0.
TEST(Parser, EraseSavesErasedTextInScrollback) {
    // Three written rows that leave the cursor at 2,2 after the last c.
    const std::string three = "aa\r\nbb\r\ncc";
    Check({
        {"CSI J from home saves rows up to the last written", three + Csi + "H" + Csi + "J",
         Rows({"aa", "bb", "cc", "", "", "", ""}), 0, 0},
        {"CSI J on a blank rest saves nothing", "aa" + Csi + "J", Rows({"aa", "", "", ""}), 2, 0},
        {"CSI J mid-line saves the rest of the cursor line", three + Csi + "1;2H" + Csi + "J",
         Rows({" a", "bb", "cc", "a", "", "", ""}), 1, 0},
        {"second CSI J saves only rows written since",
         three + Csi + "H" + Csi + "Jxx" + Csi + "H" + Csi + "J",
         Rows({"aa", "bb", "cc", "xx", "", "", "", ""}), 0, 0},
        {"CSI 0 J erases without saving", three + Csi + "1;2H" + Csi + "0J",
         Rows({"a", "", "", ""}), 1, 0},
        {"CSI 1 J saves everything above and through the cursor", three + Csi + "2;1H" + Csi + "1J",
         Rows({"aa", "b", "", " b", "cc", ""}), 0, 1},
        {"CSI 1 J with a wrap pending stays on the screen", "0123456789" + Csi + "1J",
         Rows({"0123456789", "", "", "", ""}), 10, 0},
        {"CSI 2 J saves rows up to the last written", three + Csi + "2J",
         Rows({"aa", "bb", "cc", "", "", "", ""}), 2, 2},
        {"CSI 3 J does nothing", three + Csi + "3J", Rows({"aa", "bb", "cc", ""}), 2, 2},
    });
}

// The text fills row 0 and 1;5H puts the cursor at column 4, so 1K blanks columns 0 through 4
// inclusive, leaving five spaces before fghij.
TEST(Parser, EraseInLine) {
    const std::string text = "abcdefghij" + Csi + "1;5H";
    Check({
        {"to the end", text + Csi + "K", Rows({"abcd", "", "", ""}), 4, 0},
        {"explicit 0", text + Csi + "0K", Rows({"abcd", "", "", ""}), 4, 0},
        {"start through cursor", text + Csi + "1K", Rows({"     fghij", "", "", ""}), 4, 0},
        {"whole line", text + Csi + "2K", Rows({"", "", "", ""}), 4, 0},
        {"start through cursor with a wrap pending", "abcdefghij" + Csi + "1K",
         Rows({"", "", "", ""}), 10, 0},
        {"erased cells take the current colours", "abc\r" + Csi + "41m" + Csi + "K",
         Rows({"", "", "", ""}), 0, 0, "0: 0-9 d/1/-\n"},
    });
}

// In the first case 2;3r makes rows 1 and 2 the region; a line feed on row 2 scrolls b out of the
// region into scrollback, a stays on row 0, c moves up and X lands on row 2 above d.
TEST(Parser, ScrollRegion) {
    Check({
        {"line feed at the region bottom scrolls only the region",
         "a\r\nb\r\nc\r\nd" + Csi + "2;3r" + Csi + "3;1H\nX", Rows({"b", "a", "c", "X", "d"}), 1,
         2},
        {"line feed below the region scrolls the region",
         "a\r\nb\r\nc\r\nd" + Csi + "1;2r" + Csi + "4;1H\nX", Rows({"a", "b", "", "c", "X"}), 1, 3},
        {"reverse index at the region top scrolls down and drops its bottom",
         "a\r\nb\r\nc\r\nd" + Csi + "2;3r" + Csi + "2;1H" + Esc + "MX", Rows({"a", "X", "b", "d"}),
         1, 1},
        {"reverse index below the top only moves up",
         "a\r\nb\r\nc\r\nd" + Csi + "2;3r" + Csi + "3;1H" + Csi + "MX", Rows({"a", "X", "c", "d"}),
         1, 1},
        {"reverse index above the region scrolls the region",
         "a\r\nb\r\nc\r\nd" + Csi + "2;3r" + Csi + "1;1H" + Esc + "MX", Rows({"X", "", "b", "d"}),
         1, 0},
        {"top below bottom is refused", "a\r\nb\r\nc\r\nd" + Csi + "3;2r" + Csi + "4;1H\nX",
         Rows({"a", "b", "c", "d", "X"}), 1, 3},
        {"bounds beyond the screen are clamped",
         "a\r\nb\r\nc\r\nd" + Csi + "2;99r" + Csi + "4;1H\nX", Rows({"b", "a", "c", "d", "X"}), 1,
         3},
        {"one parameter resets to the whole screen",
         "a\r\nb\r\nc\r\nd" + Csi + "2;3r" + Csi + "2r" + Csi + "4;1H\nX",
         Rows({"a", "b", "c", "d", "X"}), 1, 3},
    });
}

// Under the VT100 type, colour numbers are the eight basic indices: 1;31;42 gives bold with
// foreground 1 and background 2, and 256-colour and RGB values come out as one of those eight.
TEST(Parser, Rendition) {
    Check({
        {"colours and attributes", Csi + "1;31;42mA" + Csi + "0mB", Rows({"AB", "", "", ""}), 2, 0,
         "0: 0-0 1/2/B\n"},
        {"every attribute", Csi + "1;2;4;5;7mA" + Csi + "27mB", Rows({"AB", "", "", ""}), 2, 0,
         "0: 0-0 d/d/BDUKR 1-1 d/d/BDUK\n"},
        {"22 24 25 clear their attributes", Csi + "1;2;4;5mA" + Csi + "22mB" + Csi + "24;25mC",
         Rows({"ABC", "", "", ""}), 3, 0, "0: 0-0 d/d/BDUK 1-1 d/d/UK\n"},
        {"bright colours map onto the eight", Csi + "91;104mA", Rows({"A", "", "", ""}), 1, 0,
         "0: 0-0 1/4/-\n"},
        {"256 colours", Csi + "38;5;196;48;5;21mA" + Csi + "38;5;10mB", Rows({"AB", "", "", ""}), 2,
         0, "0: 0-0 1/4/- 1-1 2/4/-\n"},
        {"24-bit colour", Csi + "38;2;250;250;10mA", Rows({"A", "", "", ""}), 1, 0,
         "0: 0-0 3/d/-\n"},
        {"unfinished extended colour is consumed", Csi + "31;38;5mA", Rows({"A", "", "", ""}), 1, 0,
         "0: 0-0 1/d/-\n"},
        {"bare 38 is the default index", Csi + "31;38;1mA", Rows({"A", "", "", ""}), 1, 0,
         "0: 0-0 0/d/B\n"},
        {"empty SGR resets", Csi + "7;33m" + Csi + "mA", Rows({"A", "", "", ""}), 1, 0},
        {"line drawing by designation", Esc + "(0qqq" + Esc + "(Bx", Rows({"qqqx", "", "", ""}), 4,
         0, "0: 0-2 d/d/L\n"},
        {"G1 is designated apart from G0 and chosen by SO",
         Esc + ")0q" + "\x0f" + "x" + "\x0e" + "q" + Esc + "Gx", Rows({"qxqx", "", "", ""}), 4, 0,
         "0: 2-3 d/d/L\n"},
        {"ESC F turns line drawing on", Esc + "Fq" + Esc + "Gx", Rows({"qx", "", "", ""}), 2, 0,
         "0: 0-0 d/d/L\n"},
        {"restore without a save gives default colours", Csi + "31;42m" + Csi + "2;2H" + Esc + "8X",
         Rows({"X", "", "", ""}), 1, 0},
        {"restore brings back position and colours",
         Csi + "32m" + Esc + "7" + Csi + "0;1mA" + Esc + "8B", Rows({"B", "", "", ""}), 1, 0,
         "0: 0-0 2/d/-\n"},
    });
}

// The xterm type keeps 256-colour indices and RGB; colon forms are one parameter group each,
// and a bad or short colour form never takes a parameter that is not its own.
TEST(Parser, ExtendedRendition) {
    // The expected screen whenever only A is printed.
    const std::string line = Rows({"A", "", "", ""});
    // With the xterm type, indices and RGB are kept: 38;2;250;0;7 shows as #fa0007, the channels
    // written in hex.
    Check(
        {
            {"256 colours", Csi + "38;5;196;48;5;21mA", line, 1, 0, "0: 0-0 196/21/-\n"},
            {"RGB", Csi + "38;2;250;0;7;48;2;0;0;0mA", line, 1, 0, "0: 0-0 #fa0007/#000000/-\n"},
            {"colon index", Csi + "38:5:196mA", line, 1, 0, "0: 0-0 196/d/-\n"},
            {"colon RGB with an empty colour space", Csi + "48:2::1:2:3mA", line, 1, 0,
             "0: 0-0 d/#010203/-\n"},
            {"colon RGB with a colour space", Csi + "48:2:0:1:2:3mA", line, 1, 0,
             "0: 0-0 d/#010203/-\n"},
            {"colon RGB without a colour space", Csi + "38:2:1:2:3;1mA", line, 1, 0,
             "0: 0-0 #010203/d/B\n"},
            {"bad colon form is ignored, the rest applies", Csi + "31;38:2:1:2;4mA", line, 1, 0,
             "0: 0-0 1/d/U\n"},
            {"colon index out of range", Csi + "32;38:5:256mA", line, 1, 0, "0: 0-0 2/d/-\n"},
            {"short index form takes the rest", Csi + "31;38;5mA", line, 1, 0, "0: 0-0 1/d/-\n"},
            {"short RGB form takes the rest", Csi + "32;38;2;1;4mA", line, 1, 0, "0: 0-0 2/d/-\n"},
            {"index out of range is skipped", Csi + "38;5;300;1mA", line, 1, 0, "0: 0-0 d/d/B\n"},
            {"channels beyond 255 are clamped", Csi + "38;2;300;0;999mA", line, 1, 0,
             "0: 0-0 #ff00ff/d/-\n"},
            {"an empty sub-parameter is no reset", Csi + "1;38:2::1:2:3mA", line, 1, 0,
             "0: 0-0 #010203/d/B\n"},
            {"bright colours", Csi + "91;104mA", line, 1, 0, "0: 0-0 9/12/-\n"},
            {"39 and 49 are the default", Csi + "31;41m" + Csi + "39;49mA", line, 1, 0},
            {"italic, strike, hidden and their ends",
             Csi + "3;9;8mA" + Csi + "23mB" + Csi + "29mC" + Csi + "28mD",
             Rows({"ABCD", "", "", ""}), 4, 0, "0: 0-0 d/d/IHS 1-1 d/d/HS 2-2 d/d/H\n"},
            {"4:0 ends the underline, 4:3 is one", Csi + "4mA" + Csi + "4:0mB" + Csi + "4:3mC",
             Rows({"ABC", "", "", ""}), 3, 0, "0: 0-0 d/d/U 2-2 d/d/U\n"},
            {"0 ends everything", Csi + "1;3;7;9;38;2;1;2;3m" + Csi + "0mA", line, 1, 0},
            // Not drawn, but its colour's numbers are no blink, dim, bold or italic.
            {"underline colour takes its own parameters",
             Csi + "4;58;5;9;58;2;1;2;3;58:2::1:2:3;59;58mA", line, 1, 0, "0: 0-0 d/d/U\n"},
        },
        TTerminalType::Xterm256Color);
}

// The VT100 type had eight colours: every other colour shows as the nearest of them.
TEST(Parser, Vt100TypeMapsColoursOntoTheEight) {
    // A single A on row 0, as every case here prints.
    const std::string line = Rows({"A", "", "", ""});
    // Each case prints A in a colour outside the eight and expects the index of the nearest one,
    // as in 196 shown as 1.
    Check({
        {"cube red", Csi + "38;5;196mA", line, 1, 0, "0: 0-0 1/d/-\n"},
        {"light grey", Csi + "48;5;250mA", line, 1, 0, "0: 0-0 d/7/-\n"},
        {"bright black", Csi + "38;5;8mA", line, 1, 0, "0: 0-0 0/d/-\n"},
        {"colon RGB", Csi + "38:2::250:0:200mA", line, 1, 0, "0: 0-0 5/d/-\n"},
        {"RGB background", Csi + "48;2;0;200;200mA", line, 1, 0, "0: 0-0 d/6/-\n"},
        {"bright colours", Csi + "92;107mA", line, 1, 0, "0: 0-0 2/7/-\n"},
        {"italic and strike still show", Csi + "3;9mA", line, 1, 0, "0: 0-0 d/d/IS\n"},
    });
}

// Each case checks that a sequence's bytes never reach the screen and that text after it prints
// normally.
TEST(Parser, SequencesAreConsumedWhole) {
    Check({
        {"split SGR", Csi + "3" + "1mA", Rows({"A", "", "", ""}), 1, 0, "0: 0-0 1/d/-\n"},
        {"OSC title ended by BEL", Esc + "]0;my title\x07X", Rows({"X", "", "", ""}), 1, 0},
        {"OSC title ended by ST", Esc + "]2;t\x1b\\X", Rows({"X", "", "", ""}), 1, 0},
        {"DCS, PM and APC strings",
         Esc + "P1$r0m\x1b\\A" + Esc +
             "^pm\x07"
             "B" +
             Esc + "_apc\x1b\\C",
         Rows({"ABC", "", "", ""}), 3, 0},
        {"bracketed paste mode", Csi + "?2004hX" + Csi + "?2004l", Rows({"X", "", "", ""}), 1, 0},
        {"secondary attributes query", Csi + ">cX", Rows({"X", "", "", ""}), 1, 0},
        {"private SGR-like sequence sets nothing", Csi + ">4;1mX", Rows({"X", "", "", ""}), 1, 0},
        {"intermediate bytes", Csi + "2 qX" + Csi + "!pY", Rows({"XY", "", "", ""}), 2, 0},
        {"unknown escapes take one byte",
         Esc + "zA" + Esc + "#3B" + Esc + "nC" + Esc + "=D" + Esc + "#9E",
         Rows({"ABCDE", "", "", ""}), 5, 0},
        {"unknown CSI finals are ignored", Csi + "5XA" + Csi + "2@B", Rows({"AB", "", "", ""}), 2,
         0},
        {"ESC restarts a sequence", Csi + Csi + "1mA", Rows({"A", "", "", ""}), 1, 0,
         "0: 0-0 d/d/B\n"},
        {"CAN cancels a sequence", Csi + "31\x18X", Rows({"X", "", "", ""}), 1, 0},
        {"SUB cancels a string", Esc + "]0;t\x1aX", Rows({"X", "", "", ""}), 1, 0},
        {"controls inside a sequence are executed", "abc" + Csi + "\r2Cx",
         Rows({"abx", "", "", ""}), 3, 0},
        {"line feed inside a sequence", Csi + "\n31mA", Rows({"", "A", "", ""}), 1, 1,
         "1: 0-0 1/d/-\n"},
        {"marker inside the digits ends in an ignored sequence", Csi + "1?2hX",
         Rows({"X", "", "", ""}), 1, 0},
        {"sub-parameters outside SGR ignore the sequence", Csi + "2:1HX", Rows({"X", "", "", ""}),
         1, 0},
        {"more than 20 parameters keep the first 20",
         Csi + "1;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;1;31mX", Rows({"X", "", "", ""}), 1, 0,
         "0: 0-0 d/d/B\n"},
        {"8-bit byte ends a sequence", Csi + "3\xe9X", Rows({"X", "", "", ""}), 1, 0},
    });
}

// Line controls stay in the transcript, a wrap is written as \r\n, and escape sequences leave
// nothing behind.
TEST(Parser, TranscriptHoldsTextAndLineControls) {
    struct Case {
        std::string input, transcript;
    };
    // Worked cases: "0123456789A" gains \r\n at the wrap; "a\bb" keeps a and b but not the
    // backspace; a CR executed inside an unfinished CSI still appears as "\r".
    const Case cases[] = {
        {"ab\r\n" + Csi + "31mc" + Esc +
             "]0;t\x07"
             "d",
         "ab\r\ncd"},
        {"0123456789A", "0123456789\r\nA"},
        {"12345678\tx", "12345678\t\r\nx"},
        {"a\bb" + Esc + "(0q", "abq"},
        {Csi + "\r" + "C", "\r"},
    };
    // Replay also makes the transcript agree between whole, byte-by-byte and piecewise feeding.
    for (const Case& c : cases)
        EXPECT_EQ(Replay(c.input).Transcript, c.transcript) << c.input;

    // Each write returns its own chunk's transcript, and only while transcribing.
    TTerminal term;
    // A TTerminal starts with transcribing off, so its first write returns an empty transcript.
    EXPECT_EQ(term.Write("none").Transcript, "");
    term.SetTranscribing(true);
    EXPECT_EQ(term.Write("first").Transcript, "first");
    EXPECT_EQ(term.Write("x\r\n").Transcript, "x\r\n");
    // Turning it off again stops the next chunk's transcript at once.
    term.SetTranscribing(false);
    EXPECT_EQ(term.Write("skipped\r\n").Transcript, "");
}

// Each case marks a prompt, feeds bytes, and expects the mark to survive only edits that keep the
// cursor on the prompt's line.
TEST(Parser, AtPromptIsClearedByLineAndCursorChanges) {
    struct Case {
        std::string input;
        bool stays;
        TTerminalType type = TTerminalType::VT100;
    };
    // Only the xterm type carries out the line insert, delete and scroll functions, which is why
    // those cases are repeated with it.
    constexpr TTerminalType xterm = TTerminalType::Xterm256Color;
    const Case cases[] = {
        {"ls", true},
        {Csi + "31m" + Csi + "K" + Csi + "C" + Csi + "D", true},
        {"ab\b", true},
        {"\r", false},
        {"\n", false},
        {"0123456789x", false},
        {"\b", false},
        {"12345678\t", false},
        {Csi + "A", false},
        {Csi + "B", false},
        {Csi + "2;2H", false},
        {Csi + "f", false},
        {Esc + "D", false},
        {Esc + "M", false},
        {Csi + "M", false},
        // The xterm type's line functions move the prompt's row away from the cursor: each
        // of them clears it, inserting as deleting, scrolling either way.
        {Csi + "M", false, xterm},
        {Csi + "L", false, xterm},
        {Csi + "S", false, xterm},
        {Csi + "T", false, xterm},
        {Csi + "X" + Csi + "P" + Csi + "@", true, xterm},
    };
    // Each case gets a fresh terminal so one case's mark cannot carry into the next.
    for (const Case& c : cases) {
        TTerm term(10, 4, c.type);
        term.Term.MarkPrompt();
        term.Feed(c.input);
        EXPECT_EQ(term.Term.AtPrompt(), c.stays) << c.input;
    }
}

// Both ?1h and the unprivate 1h turn application cursor keys on, either l form turns them off,
// other modes leave them alone, and a > marker sets nothing.
TEST(Parser, CursorKeyMode) {
    struct Case {
        std::string input;
        bool app;
    };
    const Case cases[] = {
        {Csi + "?1h", true},
        {Csi + "1h", true},
        {Csi + "?1h" + Csi + "?1l", false},
        {Csi + "?1h" + Csi + "1l", false},
        {Csi + "?25l" + Csi + "?1h" + Csi + "?25h", true},
        {Csi + "?1;1049h", true},
        {Csi + ">1h", false},
        {Csi + "?2004h", false},
    };
    for (const Case& c : cases) {
        TTerm term;
        term.Feed(c.input);
        EXPECT_EQ(term.Term.CursorKeysApp(), c.app) << c.input;
    }
}

// 39 and 49 write the buffer's default indices of that moment into the cells: B stores 7/4, while
// 0m leaves C plain and 39 with an out-of-palette default leaves D plain.
TEST(Parser, DefaultColourCodesTakeTheIndexOfTheirTime) {
    TTerm term;
    term.Buffer.DefaultFg = 7;
    term.Buffer.DefaultBg = 4;
    term.Feed(Csi + "31;41mA" + Csi + "39;49mB" + Csi + "0mC");
    term.Buffer.DefaultFg = 12; // outside the palette: never reaches a cell
    term.Feed(Csi + "39mD");
    EXPECT_EQ(AttrText(term.Buffer, false), "0: 0-0 1/1/- 1-1 7/4/-\n"); // C and D plain
}

// An OSC split over three writes must still be swallowed whole, so only x and A reach row 0.
TEST(Parser, StateContinuesAcrossChunksAndResets) {
    TTerm term;
    term.Feed("x" + Esc + "]0;long tit");
    term.Feed("le");
    term.Feed("\x07"
              "A");
    EXPECT_EQ(RowText(term.Buffer.GetLine(0)), "xA");

    // An unfinished CSI before Reset: afterwards 1mB prints as text instead of setting bold.
    term.Feed(Csi + "3");
    term.Term.Reset();
    term.Feed("1mB"); // after a reset the tokenizer starts in the ground state
    EXPECT_EQ(RowText(term.Buffer.GetLine(0)), "xA1mB");
}

// A 100000-byte OSC string spread over two writes; only the text after its BEL shows.
TEST(Parser, LongStringsAreConsumedWhole) {
    TTerm term;
    term.Feed(Esc + "]0;" + std::string(100000, 'x'));
    term.Feed("\x07ok");
    EXPECT_EQ(RowText(term.Buffer.GetLine(0)), "ok");
}

// The cursor saved at row 8, column 19 of a 20x10 screen lies outside the 5x3 screen after the
// resize, so restoring must bring it back within the rows.
TEST(Parser, RestoreAfterShrinkStaysOnScreen) {
    TTerm term(20, 10);
    term.Feed(Csi + "9;20H" + Esc + "7");
    term.Term.Resize(5, 3);
    term.Feed(Esc + "8X");
    EXPECT_EQ(RowText(term.Buffer.GetLine(2)), "X"); // pending wrap at (5, 2) then X
    EXPECT_LT(term.Buffer.CursorY, term.Buffer.Rows);
}

} // namespace
