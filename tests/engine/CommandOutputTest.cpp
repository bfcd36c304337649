// Plain text and prompt recognition of hidden command runs.
#include "engine/EngineErrors.h"
#include "engine/ExpectMatcher.h"
#include "engine/PlainText.h"

#include <gtest/gtest.h>
#include <vector>

namespace korvane {
namespace {

// Each case feeds its pieces to one TPlainText in order and compares the text built up from them.
// The split cases cut an escape sequence across Append calls, so the state of a half-read sequence
// must carry over to the next call. For example, "\x1b", "[01;3", "4mdir\x1b[", "0m/\r", "\n" must
// give "dir/\n", with no stray "[01;3" left behind.
TEST(PlainText, DropsControlSequencesAndCarriageReturnsEvenWhenSplit) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Pieces;
        std::string Plain;
    };
    // The cases cover CSI sequences such as ESC [ 01;34 m, window titles ended by BEL or by ESC
    // backslash, and two-byte ESC escapes. CR is dropped and LF is kept. An ESC inside a title
    // does not end it, only BEL does.
    const TCase cases[] = {
        {"colours of ls", {"\x1b[01;34mA\x1b[0m/\r\n"}, "A/\n"},
        {"sequence split", {"\x1b", "[01;3", "4mdir\x1b[", "0m/\r", "\n"}, "dir/\n"},
        {"bracketed paste switches",
         {"ls\r\n\x1b[?2004l\rfile\r\n\x1b[?2004hKV> "},
         "ls\nfile\nKV> "},
        {"window title ended by BEL", {"\x1b]0;user@host: ~\x07$ "}, "$ "},
        {"window title ended by ST", {"\x1b]0;t\x1b", "\\$ "}, "$ "},
        {"ESC inside a title",
         {"\x1b]0;a\x1b"
          "b\x07ok"},
         "ok"},
        {"two-byte escapes",
         {"\x1b"
          "7x\x1b"
          "8y"},
         "xy"},
        {"bytes above 127 stay", {"caf\xe9\r\n"}, "caf\xe9\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPlainText plain;
        for (const auto& piece : c.Pieces)
            plain.Append(piece);
        EXPECT_EQ(plain.Text(), c.Plain);
    }
}

// A pattern without "regex:" is plain text that may sit anywhere in the line. With the prefix, the
// rest is a regular expression, and anchors such as ^ and $ fix where it must match.
TEST(ExpectMatcher, StaticTextAndRegexOnTheLastLine) {
    struct TCase {
        const char* Expect;
        const char* Line;
        bool Matches;
    };
    // "$ " fails on "user@host:~$" because the trailing space is part of the text that must be
    // found.
    const TCase cases[] = {
        {"$ ", "user@host:~$ ", true},
        {"$ ", "user@host:~$", false},
        {"KV> ", "xKV> y", true}, // static text may sit anywhere in the line
        {"regex:\\$ $", "user@host:~$ ", true},
        {"regex:\\$ $", "a $ b", false},
        {"regex:^[a-z]+@[a-z]+:.*[#$] $", "root@box:/etc# ", true},
        {"regex:PROMPT", "prompt", false}, // case counts
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Expect) + " / " + c.Line);
        EXPECT_EQ(TExpectMatcher(c.Expect).MatchesLine(c.Line), c.Matches);
    }
    // An empty pattern, an empty regex and regexes that do not compile are refused with
    // TEngineError when the matcher is built, not later when a line is matched.
    for (const char* bad : {"", "regex:", "regex:(", "regex:[a-"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(TExpectMatcher{bad}, TEngineError);
    }
}

} // namespace
} // namespace korvane
