// The shell's directory reports (OSC 7): what the terminal keeps, and which URLs are
// taken as a folder. Anything a program prints can look like a report.
#include "terminal/HostDirectory.h"

#include "terminal/Terminal.h"
#include "terminal/Tokenizer.h"

#include <gtest/gtest.h>

using namespace korvane;

TEST(HostDirectory, UrlsAreTakenOrRefused) {
    struct TCase {
        std::string Url;
        std::optional<THostDirectory> Expected;
    };
    using D = THostDirectory;
    const std::string longName(250, 'n');
    std::string longest, tooLong;
    while (longest.size() + 1 + longName.size() <= MaxHostDirectoryPath)
        longest += "/" + longName;
    longest += "/" + std::string(MaxHostDirectoryPath - longest.size() - 1, 'm');
    tooLong = longest + "x";
    const TCase cases[] = {
        {"file://box/home/me", D{"box", "/home/me"}},
        {"FILE://Box.Example-1/home/me/", D{"box.example-1", "/home/me"}},
        {"file:///", D{"", "/"}},
        {"file://localhost/", D{"localhost", "/"}},
        {"file:///a%20b/%C3%A9/%25", D{"", "/a b/\xC3\xA9/%"}},
        {"file:///latin%E9", D{"", "/latin\xE9"}}, // bytes, not necessarily UTF-8
        {"file:///it's%3b%24(x)", D{"", "/it's;$(x)"}},
        {"file://" + longest, D{"", longest}},
        // Control bytes, raw and encoded.
        {"file:///tmp/a\x01"
         "b",
         std::nullopt},
        {"file:///tmp/a\nb", std::nullopt},
        {"file:///tmp/a%0Atouch%20x", std::nullopt},
        {"file:///tmp/a%0d", std::nullopt},
        {"file:///tmp/a%00", std::nullopt},
        {"file:///tmp/a%7F", std::nullopt},
        {"file:///tmp/a%1b[2J", std::nullopt},
        // An encoded slash in a component, and the ways out of the tree.
        {"file:///tmp/a%2Fb", std::nullopt},
        {"file:///tmp/a%2fb", std::nullopt},
        {"file:///tmp/../etc", std::nullopt},
        {"file:///tmp/%2E%2E/etc", std::nullopt},
        {"file:///tmp/./x", std::nullopt},
        {"file:///tmp//x", std::nullopt},
        {"file:///..", std::nullopt},
        // Not an absolute path.
        {"file://box", std::nullopt},
        {"file:tmp", std::nullopt},
        {"file://", std::nullopt},
        {"", std::nullopt},
        // Broken escapes.
        {"file:///tmp/%", std::nullopt},
        {"file:///tmp/%4", std::nullopt},
        {"file:///tmp/%zz", std::nullopt},
        {"file:///tmp/%4g/x", std::nullopt},
        // Other schemes, odd hosts, queries and fragments.
        {"http://box/tmp", std::nullopt},
        {"kitty-shell-cwd://box/tmp", std::nullopt},
        {"file:/tmp", std::nullopt},
        {"file://user@box/tmp", std::nullopt},
        {"file://box:22/tmp", std::nullopt},
        {"file://b%6Fx/tmp", std::nullopt},
        {"file://b\x01x/tmp", std::nullopt},
        {"file:///tmp?x", std::nullopt},
        {"file:///tmp#x", std::nullopt},
        {"file://" + tooLong, std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Url));
        const std::optional<THostDirectory> got = ParseHostDirectory(c.Url);
        ASSERT_EQ(got.has_value(), c.Expected.has_value());
        if (!got) continue;
        EXPECT_EQ(got->Host, c.Expected->Host);
        EXPECT_EQ(got->Path, c.Expected->Path);
    }
}

// The terminal keeps each report whole (its controls too, for the check above), with BEL
// or ST, for either type; a report cut at the string limit is dropped, and nothing shows.
TEST(HostDirectory, TheTerminalKeepsReportsAsSent) {
    for (const TTerminalType type : {TTerminalType::VT100, TTerminalType::Xterm256Color}) {
        TTerminal t;
        t.SetType(type);
        t.Write("\x1b]7;file://box/tmp\x07");
        EXPECT_EQ(t.HostDirectoryReport(), "file://box/tmp");
        EXPECT_EQ(t.HostDirectoryReports(), 1u);
        t.Write("\x1b]7;file://box/tmp\x1b\\");
        EXPECT_EQ(t.HostDirectoryReports(), 2u); // the same folder again still counts
        t.Write("\x1b]7;file:///a\x01"
                "b\x07");
        EXPECT_EQ(t.HostDirectoryReport(), "file:///a\x01"
                                           "b");
        EXPECT_FALSE(ParseHostDirectory(t.HostDirectoryReport()));
        // The longest report that fits is kept; one longer is cut, so dropped.
        const std::string fits = "file:///" + std::string(TTokenizer::MaxStringLength - 11, 'a');
        t.Write("\x1b]7;" + fits + "\x07");
        EXPECT_EQ(t.HostDirectoryReport(), fits);
        t.Write("\x1b]7;" + fits + "b\x07");
        t.Write("\x1b]7;file:///" + std::string(TTokenizer::MaxStringLength, 'a') + "\x07");
        EXPECT_EQ(t.HostDirectoryReports(), 4u);
        EXPECT_EQ(t.Title(), "");
        EXPECT_EQ(t.Screen().CursorX, 0);
    }
}
