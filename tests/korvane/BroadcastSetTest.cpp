#include "korvane/BroadcastSet.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace korvane;

namespace {

std::string Join(const std::vector<int>& v) {
    std::string s;
    for (int x : v)
        s += (s.empty() ? "" : " ") + std::to_string(x);
    return s;
}

} // namespace

TEST(BroadcastSet, WhoReceivesWhatIsTyped) {
    struct Case {
        std::vector<int> Start;
        std::vector<int> Leaving;
        int From;
        bool On;
        const char* Members;
        const char* Others;
    } cases[] = {
        // Members in the order the panels were opened, whatever the order chosen.
        {{4, 1, 7}, {}, 7, true, "1 4 7", "1 4"},
        {{4, 1, 7}, {}, 1, true, "1 4 7", "4 7"},
        // Typing into a panel outside the set reaches no other.
        {{4, 1, 7}, {}, 3, true, "1 4 7", ""},
        // Duplicates and negative ids (no panel) do not count.
        {{2, 2, -1, 5, 5}, {}, 2, true, "2 5", "5"},
        // One panel alone is nothing to broadcast to.
        {{3, 3}, {}, 3, false, "", ""},
        {{}, {}, 0, false, "", ""},
        // A member that left receives nothing and sends to nobody.
        {{1, 2, 3}, {2}, 1, true, "1 3", "3"},
        {{1, 2, 3}, {2}, 2, true, "1 3", ""},
        // Leaving twice or a stranger leaving changes nothing more.
        {{1, 2, 3}, {2, 2, 9}, 3, true, "1 3", "1"},
        // With one member left, the broadcast ends.
        {{1, 2}, {1}, 2, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Join(c.Start) + " leaving " + Join(c.Leaving));
        TBroadcastSet set;
        set.Start(c.Start);
        for (int m : c.Leaving)
            set.Leave(m);
        EXPECT_EQ(set.On(), c.On);
        EXPECT_EQ(Join(set.Members()), c.Members);
        EXPECT_EQ(Join(set.OthersFor(c.From)), c.Others);
    }
}

TEST(BroadcastSet, StopAndStartAgain) {
    TBroadcastSet set;
    ASSERT_TRUE(set.Start({1, 2}));
    set.Stop();
    EXPECT_FALSE(set.On());
    EXPECT_TRUE(set.OthersFor(1).empty());
    // A failed start ends the running broadcast rather than keeping the old set.
    ASSERT_TRUE(set.Start({1, 2}));
    EXPECT_FALSE(set.Start({5}));
    EXPECT_FALSE(set.On());
    EXPECT_FALSE(set.Contains(1));
}
