// UTF-8 text through the whole terminal: decoding, widths, joined clusters. Every case is
// also fed split at each byte boundary and byte by byte, and must give the same cells.
#include "terminal/Encodings.h"
#include "terminal/Terminal.h"
#include "terminal/WideCells.h"
#include "tools/ScreenDump.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace korvane;

namespace {

const std::string Csi = "\x1b[";

struct TShot {
    std::vector<TScreenCell> Cells; // scrollback (oldest first), then the screen
    std::string Text;               // the dump, clusters resolved
    int X = 0, Y = 0;
    bool operator==(const TShot&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TShot& s) {
    return os << s.Text << "cursor " << s.X << ',' << s.Y;
}

struct TOptions {
    int Columns = 6;
    int Rows = 3;
    bool AmbiguousWide = false;
    std::string_view Encoding = {}; // UTF-8 when empty
    bool Clusters = false;          // the host turned grapheme clustering on (xterm type)
};

TShot Shoot(const TTerminal& term) {
    const TScreenBuffer& b = term.Screen();
    TShot s;
    for (int row = -b.ScrollBackCount(); row < b.Rows; ++row) {
        const auto& cells = b.GetLine(row).Cells;
        s.Cells.insert(s.Cells.end(), cells.begin(), cells.end());
    }
    s.Text = ScreenText(b, true, &term.Clusters());
    s.X = b.CursorX;
    s.Y = b.CursorY;
    return s;
}

// The input fed in the given pieces, then the end of the connection.
TShot Feed(const std::vector<std::string_view>& pieces, const TOptions& o) {
    TTerminal term;
    term.SetScrollbackLines(10);
    term.Resize(o.Columns, o.Rows);
    term.SetAmbiguousWide(o.AmbiguousWide);
    if (!o.Encoding.empty()) term.SetEncoding(o.Encoding);
    if (o.Clusters) {
        term.SetType(TTerminalType::Xterm256Color);
        term.Write("\x1b[?2027h");
    }
    for (std::string_view piece : pieces)
        term.Write(piece);
    term.Finish();
    return Shoot(term);
}

// Fed whole, in two pieces at every byte boundary, and byte by byte: all must agree.
TShot Replay(std::string_view input, const TOptions& o = {}) {
    const TShot whole = Feed({input}, o);
    for (std::size_t at = 1; at < input.size(); ++at)
        EXPECT_EQ(Feed({input.substr(0, at), input.substr(at)}, o), whole) << "split at " << at;
    std::vector<std::string_view> bytes;
    for (std::size_t at = 0; at < input.size(); ++at)
        bytes.push_back(input.substr(at, 1));
    EXPECT_EQ(Feed(bytes, o), whole) << "byte by byte";
    return whole;
}

// One character per cell of the top row: '.' unwritten, '>' the tail of a wide character,
// '+' a cluster, '#' any other code point past ASCII, else the ASCII character.
std::string Layout(const TShot& s, int columns) {
    std::string out;
    for (int col = 0; col < columns; ++col) {
        const TCellChar c = s.Cells[static_cast<std::size_t>(col)].Ch;
        out += c == 0              ? '.'
               : c == WideTailChar ? '>'
               : IsClusterCode(c)  ? '+'
               : c >= 0x80         ? '#'
                                   : static_cast<char>(c);
    }
    return out;
}

std::string Rows(std::initializer_list<std::string> rows) {
    std::string s;
    for (const std::string& r : rows)
        s += r + '\n';
    return s;
}

struct TCase {
    const char* Name;
    std::string Input;
    std::string Screen;
    std::string TopRow; // Layout of the top row
    int X, Y;
    TOptions Options = {};
};

void Check(const std::vector<TCase>& cases) {
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TShot s = Replay(c.Input, c.Options);
        EXPECT_EQ(s.Text, c.Screen);
        EXPECT_EQ(Layout(s, c.Options.Columns), c.TopRow);
        EXPECT_EQ(s.X, c.X);
        EXPECT_EQ(s.Y, c.Y);
    }
}

TEST(Utf8Terminal, DecodesTextAndReplacesInvalidInput) {
    const std::string fffd = "\xef\xbf\xbd";
    Check({
        {"two, three and four bytes", "h\xc3\xa9\xe2\x80\x94\xf0\x9d\x84\x9e",
         Rows({"h\xc3\xa9\xe2\x80\x94\xf0\x9d\x84\x9e", "", ""}), "h###..", 4, 0},
        {"a lone continuation byte", "a\x80z", Rows({"a" + fffd + "z", "", ""}), "a#z...", 3, 0},
        {"a lead byte cut by ASCII", "\xc3z", Rows({fffd + "z", "", ""}), "#z....", 2, 0},
        {"overlong: one replacement per byte", "\xc0\xaf", Rows({fffd + fffd, "", ""}), "##....", 2,
         0},
        {"overlong three bytes", "\xe0\x80\xaf", Rows({fffd + fffd + fffd, "", ""}), "###...", 3,
         0},
        {"a surrogate", "\xed\xa0\x80", Rows({fffd + fffd + fffd, "", ""}), "###...", 3, 0},
        {"past U+10FFFF", "\xf4\x90\x80\x80", Rows({fffd + fffd + fffd + fffd, "", ""}), "####..",
         4, 0},
        {"a truncated sequence is one replacement", "\xe4\xb8z", Rows({fffd + "z", "", ""}),
         "#z....", 2, 0},
        {"a control ends an unfinished character before it acts", "\xe4\xb8\r\nz",
         Rows({fffd, "z", ""}), "#.....", 1, 1},
        {"so does a sequence", "\xe4\xb8" + Csi + "2Cz", Rows({fffd + "  z", "", ""}), "#..z..", 4,
         0},
        {"the end of the connection flushes it", "ab\xf0\x9f\x98", Rows({"ab" + fffd, "", ""}),
         "ab#...", 3, 0},
        {"decoded C1 controls do nothing",
         "a\xc2\x9b"
         "2Cb\xc2\x85z",
         Rows({"a2Cbz", "", ""}), "a2Cbz.", 5, 0},
        {"bytes no encoding uses", "\xfe\xff", Rows({fffd + fffd, "", ""}), "##....", 2, 0},
    });
}

TEST(Utf8Terminal, WidthRules) {
    const TOptions narrow{.Columns = 1};
    const TOptions wideAmbiguous{.AmbiguousWide = true};
    Check({
        {"a wide character takes two cells",
         "\xe4\xb8\xad"
         "a",
         Rows({"\xe4\xb8\xad"
               "a",
               "", ""}),
         "#>a...", 3, 0},
        {"at the last column it wraps first and leaves that cell blank", "abcde\xe4\xb8\xad",
         Rows({"abcde", "\xe4\xb8\xad", ""}), "abcde.", 2, 1},
        {"with a wrap pending it wraps as any character", "abcdef\xe4\xb8\xad",
         Rows({"abcdef", "\xe4\xb8\xad", ""}), "abcdef", 2, 1},
        {"overwriting the head blanks the tail", "\xe4\xb8\xad\xe6\x96\x87\rx",
         Rows({"x \xe6\x96\x87", "", ""}), "x #>..", 1, 0},
        {"overwriting the tail blanks the head", "\xe4\xb8\xad\xe6\x96\x87\r" + Csi + "Cy",
         Rows({" y\xe6\x96\x87", "", ""}), " y#>..", 2, 0},
        {"a wide character over two halves blanks both others",
         "\xe4\xb8\xad\xe6\x96\x87\r" + Csi + "C\xe5\xad\x97", Rows({" \xe5\xad\x97", "", ""}),
         " #> ..", 3, 0},
        {"a mark joins the cell before the cursor", "e\xcc\x81x", Rows({"e\xcc\x81x", "", ""}),
         "+x....", 2, 0},
        {"a mark joins a wide character", "\xe4\xb8\xad\xcc\x81",
         Rows({"\xe4\xb8\xad\xcc\x81", "", ""}), "+>....", 2, 0},
        {"with a wrap pending a mark joins the last cell", "abcdef\xcc\x81",
         Rows({"abcdef\xcc\x81", "", ""}), "abcde+", 6, 0},
        {"a mark with no base sits on a blank cell", "\xcc\x81z", Rows({" \xcc\x81z", "", ""}),
         "+z....", 2, 0},
        {"a mark after the cursor moved joins an unwritten cell", Csi + "1;3H\xcc\x81",
         Rows({"  \xcc\x81", "", ""}), ".+....", 2, 0},
        {"several marks make one cluster", "a\xcc\x81\xcc\xa3", Rows({"a\xcc\x81\xcc\xa3", "", ""}),
         "+.....", 1, 0},
        {"a conjoining vowel joins its leading jamo", "\xe1\x84\x80\xe1\x85\xa1",
         Rows({"\xe1\x84\x80\xe1\x85\xa1", "", ""}), "+>....", 2, 0},
        {"ambiguous width is narrow by default", "\xc2\xb1\xce\xb1",
         Rows({"\xc2\xb1\xce\xb1", "", ""}), "##....", 2, 0},
        {"and wide when the terminal is set so", "\xc2\xb1\xce\xb1",
         Rows({"\xc2\xb1\xce\xb1", "", ""}), "#>#>..", 4, 0, wideAmbiguous},
        {"a one-column screen holds a wide character alone", "\xe4\xb8\xad\xe6\x96\x87",
         Rows({"\xe4\xb8\xad", "\xe6\x96\x87", ""}), "#", 1, 1, narrow},
    });
}

// Clusters that take cells of their own parts: per code point as the C library's wcwidth
// counts them, so that the host's line editor and the screen agree, drawn whole in their
// first cell or two with the rest left unwritten; as one unit of one or two cells once the
// host turns grapheme clustering on.
TEST(Utf8Terminal, ClusterWidthsInBothModes) {
    const std::string man = "\xf0\x9f\x91\xa8", woman = "\xf0\x9f\x91\xa9",
                      girl = "\xf0\x9f\x91\xa7", zwj = "\xe2\x80\x8d";
    const std::string family = man + zwj + woman + zwj + girl;
    const std::string thumbsTone = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
    const std::string de = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", fr = "\xf0\x9f\x87\xab";
    const std::string heart = "\xe2\x9d\xa4\xef\xb8\x8f"; // U+2764 U+FE0F
    const std::string ka = "\xe0\xa4\x95\xe0\xa4\xbf";    // KA, the spacing vowel sign I
    const std::string accent = "e\xcc\x81";
    const TOptions wide{.Columns = 8};
    const TOptions one{.Columns = 8, .Clusters = true};
    const TOptions narrow{.Columns = 5};
    Check({
        {"a family takes 6 cells", family + "z", Rows({family + "    z", "", ""}), "+>....z.", 7, 0,
         wide},
        {"and 2 as one unit", family + "z", Rows({family + "z", "", ""}), "+>z.....", 3, 0, one},
        {"a skin tone takes its own 2 cells", thumbsTone + "z", Rows({thumbsTone + "  z", "", ""}),
         "+>..z...", 5, 0, wide},
        {"and none as one unit", thumbsTone + "z", Rows({thumbsTone + "z", "", ""}), "+>z.....", 3,
         0, one},
        {"a flag takes its indicators' cells; a third starts anew", de + fr + "z",
         Rows({de + fr + "z", "", ""}), "+>#z....", 4, 0, wide},
        {"and is 2 as one unit", de + fr + "z", Rows({de + fr + "z", "", ""}), "+>#z....", 4, 0,
         one},
        {"U+FE0F adds no cell", heart + "z", Rows({heart + "z", "", ""}), "+z......", 2, 0, wide},
        {"but makes a wide unit", heart + "z", Rows({heart + "z", "", ""}), "+>z.....", 3, 0, one},
        {"a spacing mark takes its own cell", ka + "z", Rows({ka + "z", "", ""}), "##z.....", 3, 0,
         wide},
        {"and joins as one unit", ka + "z", Rows({ka + "z", "", ""}), "+z......", 2, 0, one},
        {"combining marks take none either way", accent + "z", Rows({accent + "z", "", ""}),
         "+z......", 2, 0, wide},
        {"one unit too", accent + "z", Rows({accent + "z", "", ""}), "+z......", 2, 0, one},
        {"a mark after a padded cluster joins it", thumbsTone + "\xef\xb8\x8fz",
         Rows({thumbsTone + "\xef\xb8\x8f  z", "", ""}), "+>..z...", 5, 0, wide},
        {"in insert mode a part's cells push the row on", "xy\r" + Csi + "4h" + thumbsTone,
         Rows({thumbsTone + "  xy", "", ""}), "+>..xy..", 4, 0, wide},
        // A part that does not fit on the row goes to the next, where the host's editor puts
        // it too.
        {"a part past the margin wraps alone", "ab" + family,
         Rows({"ab" + man + zwj, woman + zwj + girl, ""}), "ab+>.", 4, 1, narrow},
    });
}

// Marks and joiners inside a run of text join where they would one code point at a time
// (Replay feeds each case whole, cut at every byte and byte by byte): at the margin, after
// a wide character, after a padded cluster the cursor came back to, across a style change.
TEST(Utf8Terminal, MarksInARunJoinAsOneAtATime) {
    const std::string acute = "\xcc\x81", below = "\xcc\xa3", zwsp = "\xe2\x80\x8b";
    const std::string zwj = "\xe2\x80\x8d", vs16 = "\xef\xb8\x8f", heart = "\xe2\x9d\xa4";
    const std::string han = "\xe4\xb8\xad", man = "\xf0\x9f\x91\xa8", woman = "\xf0\x9f\x91\xa9";
    const std::string thumbsTone = "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd";
    const std::string de = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa";
    const TOptions wide{.Columns = 8};
    const TOptions narrow{.Columns = 5};
    const TOptions units{.Columns = 5, .Clusters = true};
    Check({
        {"stacked marks on letters", "ae" + acute + below + "b" + acute + "c",
         Rows({"ae" + acute + below + "b" + acute + "c", "", ""}), "a++c....", 4, 0, wide},
        {"a mark on a wide character in the last column", "abc" + han + acute,
         Rows({"abc" + han + acute, "", ""}), "abc+>", 5, 0, narrow},
        {"a mark with a wrap pending joins the last cell", "abcde" + acute + "f",
         Rows({"abcde" + acute, "f", ""}), "abcd+", 1, 1, narrow},
        {"a mark at the start of a row has a blank of its own", "abcde\r\n" + acute,
         Rows({"abcde", " " + acute, ""}), "abcde", 1, 1, narrow},
        {"a zero width space joins as a mark does", "a" + zwsp + "b",
         Rows({"a" + zwsp + "b", "", ""}), "+b......", 2, 0, wide},
        {"a joiner in a run: the emoji after it padded", "a" + man + zwj + woman + "z",
         Rows({"a" + man + zwj + woman + "  z", "", ""}), "a+>..z..", 6, 0, wide},
        {"letters back over a padded cluster's blanks: the mark is the cluster's",
         thumbsTone + "\b\bxy" + acute, Rows({thumbsTone + acute + "xy", "", ""}), "+>xy....", 4, 0,
         wide},
        {"a style changed between letter and mark", "e\x1b[31m" + acute + "x",
         Rows({"e" + acute + "x", "", ""}), "+x......", 2, 0, wide},
        {"U+FE0F in the last column leaves a unit narrow", "abcd" + heart + vs16,
         Rows({"abcd" + heart + vs16, "", ""}), "abcd+", 5, 0, units},
        {"and widens it before", "abc" + heart + vs16 + "z", Rows({"abc" + heart + vs16, "z", ""}),
         "abc+>", 1, 1, units},
        {"a flag cut by the margin", "abcd" + de,
         Rows({"abcd" + de.substr(0, 4), de.substr(4), ""}), "abcd#", 1, 1, narrow},
    });
}

// Layouts: 'W' a wide character, '>' its tail, letters narrow ones, ' ' a blanked cell.
TEST(WideCells, ClearWideHalvesBlanksOnlyPairsCutByTheRange) {
    struct TRange {
        const char* Before;
        int From, To;
        const char* After;
    };
    const TRange ranges[] = {
        {"W>W>ab", 0, 2, "W>W>ab"}, // whole pairs: nothing to do
        {"W>W>ab", 1, 3, "    ab"}, // both edges cut a pair
        {"aW>b", 2, 2, "a  b"},     // an empty range on a tail: the split of an insertion
        {"aW>b", 4, 4, "aW>b"},     // the end of the line
        {"ab W>", 0, 4, "ab   "},   // erase up to the tail
        {">abc", 0, 1, ">abc"},     // a tail with no head in column 0 is left alone
    };
    for (const TRange& r : ranges) {
        TScreenLine line(static_cast<int>(std::strlen(r.Before)));
        for (std::size_t i = 0; r.Before[i]; ++i)
            line.Cells[i].Ch = r.Before[i] == 'W'   ? 0x4E2D
                               : r.Before[i] == '>' ? WideTailChar
                                                    : static_cast<TCellChar>(r.Before[i]);
        ClearWideHalves(line, r.From, r.To);
        std::string after;
        for (const TScreenCell& c : line.Cells)
            after += c.Ch == 0x4E2D ? 'W' : c.Ch == WideTailChar ? '>' : static_cast<char>(c.Ch);
        EXPECT_EQ(after, r.After) << r.Before << ' ' << r.From << ".." << r.To;
    }
}

TEST(Utf8Terminal, ScrollbackKeepsWideCharactersAndClusters) {
    const std::string line = Csi + "1;31m\xe4\xb8\xad" + Csi +
                             "me\xcc\x81\xf0\x9f\x87\xa9"
                             "\xf0\x9f\x87\xaa\r\n";
    TTerminal term;
    term.SetScrollbackLines(10);
    term.Resize(6, 2);
    term.Write(line);
    const std::vector<TScreenCell> before = term.Screen().GetLine(0).Cells;
    term.Write("\r\n\r\n\r\nx");
    ASSERT_EQ(term.Screen().ScrollBackCount(), 3);
    EXPECT_EQ(term.Screen().GetLine(-3).Cells, before);
    EXPECT_EQ(RowText(term.Screen().GetLine(-3), &term.Clusters()),
              "\xe4\xb8\xad"
              "e\xcc\x81\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa");
}

std::string Utf8(std::u32string_view text) {
    std::string s;
    for (char32_t c : text) {
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | c >> 6);
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xE0 | c >> 12);
            s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// A host that sends ever new clusters, each on a line of its own, wide and narrow ones in
// turn: the pool frees those that scrolled out of the scrollback, so that a new one still
// shows whole, while every cluster on the screen and in the scrollback (open, sealed and
// packed blocks) keeps reading back as it was sent.
TEST(Utf8Terminal, ClustersScrolledAwayMakeRoomForNewOnes) {
    constexpr int lines = 100000, kept = 5000, columns = 80, rows = 25;
    const auto cluster = [](int k) -> std::u32string {
        const auto j = static_cast<char32_t>(k / 2);
        if (k % 2 == 0) return {0x4E00 + j % 20000, 0x300 + j / 20000};
        return {0x100 + j / 12544, 0x300 + j % 112, 0x300 + j / 112 % 112};
    };
    TTerminal term;
    term.SetScrollbackLines(kept);
    term.Resize(columns, rows);
    const TScreenBuffer& b = term.Screen();
    const auto expectHeld = [&](int written) {
        // Row -ScrollBackCount() holds the oldest line still kept.
        for (int row = -b.ScrollBackCount(); row < rows - 1; ++row) {
            const int k = written - (rows - 1) + row;
            const TCellChar code = b.GetLine(row).Cells[7].Ch;
            ASSERT_EQ(std::u32string(term.Clusters().Lookup(code)), cluster(k))
                << "line " << k << " of " << written;
        }
    };
    std::string text;
    for (int k = 0; k < lines; ++k) {
        char number[16];
        std::snprintf(number, sizeof number, "%06d ", k);
        text += number + Utf8(cluster(k)) + " " + std::string(40, 'x') + "\r\n";
        if (k % 4096 == 4095 || k == lines - 1) {
            term.Write(text);
            text.clear();
            ASSERT_NO_FATAL_FAILURE(expectHeld(k + 1));
        }
    }
    EXPECT_LT(term.Clusters().Count(), TGraphemePool::MaxClusters);
    term.Write(Utf8(U"new e\u0301"));
    const TCellChar code = b.GetLine(rows - 1).Cells[4].Ch;
    EXPECT_EQ(std::u32string(term.Clusters().Lookup(code)), U"e\u0301");
}

TEST(Utf8Terminal, EncodingCanBeLatin1) {
    TTerminal term;
    term.Resize(6, 2);
    term.Write("\xe4\xb8");
    term.SetEncoding(TTextEncoding::Latin1); // ends the unfinished character
    term.Write("\xe9\x9b\xb1");
    const auto& cells = term.Screen().GetLine(0).Cells;
    EXPECT_EQ(cells[0].Ch, ReplacementChar);
    EXPECT_EQ(cells[1].Ch, 0xE9u);
    EXPECT_EQ(cells[2].Ch, 0x9Bu); // this dialect prints 8-bit bytes; it never executes them
    EXPECT_EQ(cells[3].Ch, 0xB1u);
    EXPECT_EQ(term.Screen().CursorX, 4);
}

TEST(Utf8Terminal, TranscriptKeepsTheBytesAndLineBreaksOfWraps) {
    TTerminal term;
    term.Resize(6, 3);
    term.SetTranscribing(true);
    const std::string transcript(term.Write("ab\xc3\xa9"
                                            "cd\xe4\xb8\xad")
                                     .Transcript);
    EXPECT_EQ(term.Screen().CursorY, 1);
    EXPECT_EQ(transcript, "ab\xc3\xa9"
                          "cd\r\n\xe4\xb8\xad");
}

} // namespace

// Legacy encodings: controls stay the tokenizer's, so a lead byte never swallows an ESC and
// no byte becomes a C1 control; ASCII trail bytes (Shift_JIS, GBK) join their lead also
// while insert mode or a character set is in force.
TEST(LegacyTerminal, DecodesTextAroundControls) {
    const std::string fffd = "\xEF\xBF\xBD";
    TOptions koi8{.Encoding = "KOI8-R"}, gbk{.Encoding = "GBK"}, sjis{.Encoding = "Shift_JIS"},
        latin1{.Encoding = "ISO-8859-1"}, gb18030{.Encoding = "GB18030"};
    Check({
        {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", Rows({"Привет", "", ""}), "######", 6, 0, koi8},
        {"GBK wide", "\xC4\xE3\xBA\xC3!", Rows({"你好!", "", ""}), "#>#>!.", 5, 0, gbk},
        {"Shift_JIS trail 0x5C", "a\x95\x5C", Rows({"a表", "", ""}), "a#>...", 3, 0, sjis},
        {"trail in insert mode", Csi + "4h\x95\x5C" + Csi + "4l", Rows({"表", "", ""}), "#>....", 2,
         0, sjis},
        {"trail under a character set", "\x1b(0\x95\x5Cq\x1b(B", Rows({"表q", "", ""}), "#>q...", 3,
         0, sjis},
        {"ESC ends a lead byte", "\xC4\x1b[1mA", Rows({fffd + "A", "", ""}), "#A....", 2, 0, gbk},
        {"CR ends a lead byte", "\xC4\rB", Rows({"B", "", ""}), "B.....", 1, 0, gbk},
        {"C1 bytes are not controls",
         "a\x85\x9B"
         "b",
         Rows({"a" + fffd + fffd + "b", "", ""}), "a##b..", 4, 0, latin1},
        {"four-byte character cut short", "\x81\x30\x81X", Rows({fffd + "0\xE4\xB9\x86", "", ""}),
         "#0#>..", 4, 0, gb18030},
        {"unfinished at the end", "ab\x81", Rows({"ab" + fffd, "", ""}), "ab#...", 3, 0, gbk},
    });
}

// Every offered encoding carries a sample of its script out and back: what the encoder
// makes of the text, the terminal shows as that text.
TEST(LegacyTerminal, EveryOfferedEncodingRoundTrips) {
    const std::pair<std::string_view, std::string> samples[] = {
        {"ISO-8859-1", "café"}, {"ISO-8859-2", "łódź"},  {"ISO-8859-5", "жук"},
        {"ISO-8859-7", "αβγ"},  {"ISO-8859-15", "€uro"}, {"windows-1250", "řeč"},
        {"windows-1251", "ёж"}, {"windows-1252", "“q”"}, {"KOI8-R", "Ёлка"},
        {"KOI8-U", "їжак"},     {"GBK", "中文"},         {"GB18030", "中\xF0\x9F\x98\x80"},
        {"Big5", "中文"},       {"Shift_JIS", "ソ表"},   {"EUC-JP", "日本"},
        {"EUC-KR", "한국"},
    };
    const auto& offered = AvailableEncodings();
    ASSERT_EQ(offered.front(), "UTF-8");
    EXPECT_EQ(offered.size(), std::size(samples) + 1); // ICU on this machine has them all
    for (const auto& [name, text] : samples) {
        SCOPED_TRACE(std::string(name));
        const std::string bytes = EncodeFromUtf8(text, name);
        EXPECT_NE(bytes, text);
        EXPECT_EQ(DecodeToUtf8(bytes, name), text);
        TOptions o{.Columns = 8, .Rows = 1, .Encoding = name};
        EXPECT_EQ(Replay(bytes, o).Text.substr(0, text.size()), text);
    }
    EXPECT_EQ(EncodeFromUtf8("a中b", "KOI8-R"), "a?b");
    EXPECT_EQ(DecodeToUtf8("\x81", "GBK"), std::nullopt);         // an unfinished character
    EXPECT_EQ(DecodeToUtf8("a\x85", "ISO-8859-1"), std::nullopt); // a C1 control
    EXPECT_FALSE(IsKnownEncoding("no-such-encoding"));
    EXPECT_TRUE(IsUtf8Encoding("") && IsUtf8Encoding("utf8") && !IsUtf8Encoding("GBK"));
}

// The capture log's transcript is UTF-8 whatever the connection's encoding.
TEST(LegacyTerminal, TranscriptIsUtf8) {
    for (const auto& [name, bytes] :
         {std::pair<std::string_view, std::string>{"KOI8-R", "\xF0\xD2\xC9 ok\r\n"},
          {"GBK", "\xC4\xE3 ok\r\n"}}) {
        TTerminal term;
        term.SetEncoding(name);
        term.SetTranscribing(true);
        const std::string transcript(term.Write(bytes).Transcript);
        EXPECT_EQ(transcript, DecodeToUtf8(bytes, name)) << name;
        EXPECT_NE(transcript, bytes);
    }
}
