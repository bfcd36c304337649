// The listing parser, the list's order, shell quoting, snippet preparation and
// the editor hand-over, as tables.
#include "korvane/SnippetRunnerCommand.h"
#include "session/FileViewListing.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace korvane;

namespace {

std::vector<std::string> Shown(std::vector<TParsedEntry> entries) {
    SortForFileView(entries);
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(std::to_string(FileViewImage(e)) + " " + e.Name);
    return out;
}

struct TParseCase {
    const char* What;
    std::string Output;
    std::vector<std::string> Entries; // kind, blank, name; in output order
};

} // namespace

TEST(ParseListing, Table) {
    const std::vector<TParseCase> cases = {
        {"plain listing",
         " ls -1ap;pwd\n./\n../\nA/\na\nb\n/home/u\nP> ",
         {"1 .", "1 ..", "1 A", "2 a", "2 b", "2 /home/u"}},
        {"a name ending in @ is a folder without it",
         "echo\nlink@\nx\n/d\n$ ",
         {"1 link", "2 x", "2 /d"}},
        {"CR LF lines keep the CR, so no folder",
         "echo\r\nA/\r\nb\r\n/d\r\n$ ",
         {"2 A/\r", "2 b\r", "2 /d\r"}},
        {"blanks and quotes survive",
         "echo\na b.txt\nit's/\n$(touch x)/\n/t\n$ ",
         {"2 a b.txt", "1 it's", "1 $(touch x)", "2 /t"}},
        {"blanks and controls around the whole output go",
         "\r\n\t echo\nf\n/d\n$ \r\n",
         {"2 f", "2 /d"}},
        {"an empty line is an entry with an empty name",
         "echo\n\nf\n/d\n$ ",
         {"2 ", "2 f", "2 /d"}},
        {"only an echo line gives nothing", "echo", {}},
        {"echo and prompt only give nothing", "echo\n$ ", {}},
        {"nothing gives nothing", " \r\n ", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& e : ParseListing(c.Output))
            got.push_back(std::to_string(e.Kind) + " " + e.Name);
        EXPECT_EQ(got, c.Entries) << c.What;
    }
}

TEST(ParseListing, DirectoryKeepsItsLastCharacter) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"echo\nf\n/\n$ ", "/"},
        {"echo\nf\n/tmp/x@\n$ ", "/tmp/x@"},
        {"echo\nf\n/home/u\n$ ", "/home/u"},
    };
    for (const auto& [output, dir] : cases)
        EXPECT_EQ(ListingDirectory(ParseListing(output).back()), dir);
}

TEST(ParseListing, OrderOfTheList) {
    auto entries = ParseListing("echo\nb\n./\na\nA/\n../\nZ@\n_x\n/d\n$ ");
    entries.pop_back(); // the directory
    EXPECT_EQ(Shown(entries),
              (std::vector<std::string>{"0 ..", "1 .", "1 A", "1 Z", "2 _x", "2 a", "2 b"}));
    // Letters are lowered before comparing, so "_" (0x5F) sorts before "a" but after "A".
    EXPECT_TRUE(FileViewLess(2, "_x", 2, "a"));
    EXPECT_TRUE(FileViewLess(2, "B", 2, "c"));       // lowered, not by byte value
    EXPECT_FALSE(FileViewLess(2, "a", 2, "A"));      // equal ignoring case: neither first
    EXPECT_TRUE(FileViewLess(2, "\xC4", 2, "\xE4")); // non-ASCII bytes are not lowered
    EXPECT_TRUE(FileViewLess(2, "ab", 2, "abc"));
}

TEST(ParseListing, TenThousandEntries) {
    std::string output = "echo\n";
    for (int i = 0; i < 10000; ++i)
        output += "file" + std::to_string(i) + (i % 3 ? "\n" : "/\n");
    output += "/big\n$ ";
    auto entries = ParseListing(output);
    ASSERT_EQ(entries.size(), 10001u);
    EXPECT_EQ(entries.back().Name, "/big");
    EXPECT_EQ(entries[3].Kind, FileViewKindFolder);
    EXPECT_EQ(entries[3].Name, "file3");
}

// UTF-8 first, then the connection's encoding, else \xNN for the bytes that do not decode;
// valid UTF-8 around a bad byte stays readable.
TEST(FileViewDisplayName, ShowsNamesAsText) {
    const struct {
        std::string Name, Encoding, Shown;
    } cases[] = {
        {"café", "", "café"},
        {"café", "KOI8-R", "café"},
        {"caf\xE9", "", "caf\\xE9"},
        {"caf\xE9", "ISO-8859-1", "café"},
        {"\xF0\xD2\xC9", "KOI8-R", "При"},
        {"\xC4\xE3\xBA\xC3", "GBK", "你好"},
        {"\xC4\xE3\xBA", "GBK", "\\xC4\\xE3\\xBA"}, // cut: GBK fails, so byte by byte
        {"日本\xFF語", "", "日本\\xFF語"},
        {"a\x85"
         "b",
         "ISO-8859-1", "a\\x85b"},               // a C1 control is not shown as one
        {"\xED\xA0\x80", "", "\\xED\\xA0\\x80"}, // a surrogate is not UTF-8
        {"it's $(x)", "", "it's $(x)"},
        {"x\x15y\x7F\t", "", "x\\x15y\\x7F\\x09"}, // a control shows, as the byte it is
        {"\xF0\x15", "KOI8-R", "\xD0\x9F\\x15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileViewDisplayName(c.Name, c.Encoding), c.Shown) << c.Name << " " << c.Encoding;
}

// What reaches the shell: the line, or nothing when refused.
std::optional<std::string> Sent(const TShellText& text) {
    if (text.Refused()) return std::nullopt;
    return text.Text;
}

// The pieces a name becomes; the shells themselves take them in NamesOnShellsTest.
TEST(ShellQuote, NamesBecomePrintableWords) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"plain", "'plain'"},
        {"it's", "'it'\\''s'"},
        {"''", "\\'\\'"},
        {"", "''"},
        {"$(touch /tmp/pwned)", "'$(touch /tmp/pwned)'"},
        {"a;b `c` \\d %s", "'a;b `c` \\d %s'"},
        {"x\x15touch PWNED #", "'x'\"$(printf '\\25')\"'touch PWNED #'"},
        {"\x7F\x1B\t", "\"$(printf '\\177\\33\\11')\""},
        {"caf\xC3\xA9", "'caf'\"$(printf '\\303\\251')\""},
        {"\x01"
         "7'",
         "\"$(printf '\\1')\"'7'\\'"},
        // A short gap goes into the printf piece, in octal: "%" never reaches the format.
        {"\x15%b\x15", "\"$(printf '\\25\\45\\142\\25')\""},
        {"\x15"
         "abcde\x15",
         "\"$(printf '\\25')\"'abcde'\"$(printf '\\25')\""},
        // A line feed ending a substitution would be dropped: the next byte goes in with it.
        {"a\nbcdefg", "'a'\"$(printf '\\12\\142')\"'cdefg'"},
        {"a\n", std::nullopt},
        {std::string(255, '\xA3'), std::nullopt}, // past what a line editor takes
        {std::string(240, 'a') + std::string(15, '\xA3'), "'" + std::string(240, 'a') +
                                                              "'\"$(printf '" +
                                                              [] {
                                                                  std::string escapes;
                                                                  for (int i = 0; i < 15; ++i)
                                                                      escapes += "\\243";
                                                                  return escapes;
                                                              }() +
                                                              "')\""},
    };
    for (const auto& [name, quoted] : cases)
        EXPECT_EQ(Sent(ShellQuote(name)), quoted) << name;
    EXPECT_EQ(ShellQuote("a\n").Refusal, ShellRefusalLineBreak);
    EXPECT_EQ(ShellQuote(std::string(255, '\xA3')).Refusal, ShellRefusalTooLong);

    const std::vector<std::pair<std::string, std::optional<std::string>>> changes = {
        {"..", "cd './..'\n"},
        {"-x", "cd './-x'\n"},
        {"/abs", "cd '/abs'\n"},
        {"x\n", std::nullopt},
    };
    for (const auto& [name, line] : changes)
        EXPECT_EQ(Sent(ChangeDirCommand(name)), line) << name;
    // The directory box: a path, never a command; only a leading "~/" stays bare.
    const std::vector<std::pair<std::string, std::optional<std::string>>> typed = {
        {"/tmp/a b", "cd '/tmp/a b'\n"},
        {"a;touch X", "cd './a;touch X'\n"},
        {"-", "cd './-'\n"},
        {"~", "cd ~/\n"},
        {"~/", "cd ~/\n"},
        {"~/a b", "cd ~/'a b'\n"},
        {"~root", "cd './~root'\n"},
        {"/a/b\n", std::nullopt},
    };
    for (const auto& [text, line] : typed)
        EXPECT_EQ(Sent(TypedChangeDirCommand(text)), line) << text;

    EXPECT_EQ(Sent(PopupContextValue("a b.txt")), "'a b.txt'");
    EXPECT_EQ(Sent(PopupContextValue("C:\\x")), "'C:\\x'");
    EXPECT_EQ(Sent(PopupContextValue("-rf")), "'./-rf'");
    EXPECT_EQ(Sent(PopupContextValue("x\n")), std::nullopt);
}

TEST(SnippetCommand, Preparing) {
    struct TCase {
        std::string Command;
        bool Auto;
        std::string Sent;
    } cases[] = {
        {"ls", true, "ls\r"},
        {"ls", false, "ls"},
        {"a &gt; b", false, "a > b"},
        {"a &LT; b &Gt; c", false, "a < b > c"},
        {"&amp;lt; &lt", false, "&amp;lt; &lt"},
        {"&&gt;gt;", false, "&>gt;"}, // one pass: what a replacement yields is not replaced again
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrepareSnippetCommand(c.Command, c.Auto), c.Sent) << c.Command;
}

TEST(EditorHandOver, SecretsOnlyOnStandardInput) {
    TEditorHandOver h;
    h.Host = "host";
    h.CurrentDir = "/home/user";
    h.FileName = "notes.txt";
    h.CurrentUser = "bob";
    h.Port = 22;
    h.CurrentPassword = "bob,pw";
    h.Login = "alice";
    h.Password = "alice:pw";
    h.ConfigFolder = "/cfg";
    TEditorStart s = BuildEditorStart(h);
    EXPECT_EQ(s.Arguments, (std::vector<std::string>{"--config-dir", "/cfg", "--secrets-stdin",
                                                     "--", "0", "host", "/home/user/", "notes.txt",
                                                     "bob", "22", "", "alice", ""}));
    EXPECT_EQ(s.StandardInput, "6:bob,pw,8:alice:pw,");

    h.AuthType = 1;
    h.PrivateKeyFile = "/keys/my key.pk";
    h.KeyPassword = "phrase";
    s = BuildEditorStart(h);
    EXPECT_EQ(s.Arguments[4], "1");
    EXPECT_EQ(s.Arguments[10], "/keys/my key.pk");
    EXPECT_EQ(s.Arguments[12], "");
    EXPECT_EQ(s.StandardInput, "0:,6:phrase,");

    h.JumpHosts = "ops@gate:2022";
    s = BuildEditorStart(h);
    EXPECT_EQ(std::vector<std::string>(s.Arguments.begin(), s.Arguments.begin() + 5),
              (std::vector<std::string>{"--config-dir", "/cfg", "--jump", "ops@gate:2022",
                                        "--secrets-stdin"}));
    h.JumpHosts.clear();
    // A connection in a legacy encoding tells the editor, before the values.
    h.Encoding = "GBK";
    s = BuildEditorStart(h);
    EXPECT_EQ(std::vector<std::string>(s.Arguments.begin(), s.Arguments.begin() + 6),
              (std::vector<std::string>{"--config-dir", "/cfg", "--encoding", "GBK",
                                        "--secrets-stdin", "--"}));
}
