// Highlighting rules in the settings files: what reads back, what a bad entry costs, and
// that files without them read as before.
#include "config/HighlightRules.h"

#include "config/SSHConnectionList.h"
#include "config/UserConfiguration.h"

#include <gtest/gtest.h>

using namespace korvane;

TEST(HighlightRules, RoundTripKeepsEveryField) {
    const std::vector<THighlightRule> rules = {
        {"a;b,c%d", true, false, 0xff0000, {}, true, false},
        {"tab\there\r\nx\x7f", false, true, {}, 0x00ff80, false, true},
        {"\xC3\xA9t\xC3\xA9 [0-9]+", true, true, 0x000000, 0xffffff, true, true},
    };
    const std::string text = FormatHighlightRules(rules);
    EXPECT_EQ(text.find_first_of("\r\n\t\x7f"), std::string::npos) << text;
    EXPECT_EQ(ParseHighlightRules(text), rules);
    EXPECT_EQ(ParseHighlightRules(FormatHighlightRules(ExampleHighlightRules())),
              ExampleHighlightRules());
    for (const THighlightRule& example : ExampleHighlightRules())
        EXPECT_FALSE(example.Enabled) << example.Pattern;
}

TEST(HighlightRules, BadEntriesAreLeftOutTheRestKept) {
    const std::string good = "1000,ff0000,,x";
    const struct {
        std::string Text;
        std::size_t Kept;
    } cases[] = {
        {"", 0},
        {good + ";" + good, 2},
        {good + ";;" + good + ";", 2},
        {"1000,ff0000,,;" + good, 1},  // empty pattern
        {"100,,,x;" + good, 1},        // three flags
        {"1020,,,x;" + good, 1},       // not a flag
        {"1000,fff,,x;" + good, 1},    // short colour
        {"1000,,-00001,x;" + good, 1}, // not hex
        {"1000,,,a%4;" + good, 1},     // cut escape
        {"1000,,,a%zz;" + good, 1},    // bad escape
        {"1000,,x;" + good, 1},        // a field missing
        {"1000,,,a,b;" + good, 2},     // a comma in the pattern reads as one
        {"1000,,," + std::string(MaxHighlightPattern + 1, 'p') + ";" + good, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseHighlightRules(c.Text).size(), c.Kept) << c.Text;
    std::string many;
    for (std::size_t i = 0; i < MaxHighlightRules + 5; ++i)
        many += good + ";";
    EXPECT_EQ(ParseHighlightRules(many).size(), MaxHighlightRules);
}

TEST(HighlightRules, KeptInTheSettingsAndConnectionFiles) {
    // A settings file of an older version: the examples, off.
    TUserConfiguration older;
    older.LoadFromText("[Terminal settings]\r\n\r\nFontSize=12\r\n");
    EXPECT_EQ(ParseHighlightRules(older.HighlightRules), ExampleHighlightRules());

    TUserConfiguration settings;
    settings.HighlightRules = FormatHighlightRules({{"panic", true, true, 0xff0000, {}, true}});
    TUserConfiguration read;
    read.LoadFromText(settings.ToText() + "[Proxy settings]\r\nSomethingNewer=1\r\n");
    EXPECT_EQ(read.HighlightRules, settings.HighlightRules);
    read.LoadFromText("[Proxy settings]\r\nHighlightRules=\r\n");
    EXPECT_TRUE(ParseHighlightRules(read.HighlightRules).empty()); // all deleted stays so

    TSSHConnectionList list;
    list.Item(list.Add())->HighlightRules = settings.HighlightRules;
    list.Add();
    const std::string text = list.ToText();
    TSSHConnectionList back;
    back.LoadFromText(text);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Item(0)->HighlightRules, settings.HighlightRules);
    EXPECT_EQ(back.Item(1)->HighlightRules, "");
    // Only written when set: a connection without rules reads as older versions wrote it.
    EXPECT_EQ(text.find("HighlightRules"), text.rfind("HighlightRules"));
}
