// Port forwards as conn.ini's Tunnels key and ssh's -L/-R/-D write them.
#include "engine/ForwardRule.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Each text is parsed, compared rule by rule, then written back. Written is null when writing
// gives the input back exactly. It is set where writing normalises the text, as here when empty
// items are dropped.
TEST(ForwardRule, ListsReadAndWriteBack) {
    struct Case {
        const char* Text;
        std::vector<TForwardRule> Specs;
        const char* Written; // nullptr: as read
    } cases[] = {
        {"", {}, nullptr},
        {"L:127.0.0.1:8080:db.internal:5432;D:127.0.0.1:1080",
         {{TForwardRule::Local, "127.0.0.1", 8080, "db.internal", 5432},
          {TForwardRule::Dynamic, "127.0.0.1", 1080, "", 0}},
         nullptr},
        {"L:8080:db:5432;;D:1080;", // empty items are passed over
         {{TForwardRule::Local, "", 8080, "db", 5432}, {TForwardRule::Dynamic, "", 1080, "", 0}},
         "L:8080:db:5432;D:1080"},
        {"L:[::1]:8080:[fe80::1%eth0]:22;R:*:0:localhost:80",
         {{TForwardRule::Local, "::1", 8080, "fe80::1%eth0", 22},
          {TForwardRule::Remote, "*", 0, "localhost", 80}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        std::vector<TForwardRule> specs;
        std::string error;
        ASSERT_TRUE(ParseForwardList(c.Text, specs, error)) << error;
        EXPECT_EQ(specs, c.Specs);
        EXPECT_EQ(ForwardListText(specs), c.Written ? c.Written : c.Text);
    }
}

// Each refused list must also fill error. The items cover an unknown kind, missing fields, ports
// of 0 or above 65535, too many fields, a target on D, unclosed or trailing brackets, and spaces
// or control bytes in a host.
TEST(ForwardRule, BadItemsSayWhy) {
    for (const char* bad :
         {"X:1:a:2", "L", "L:", "L:8080", "L:8080:db", "L:0:db:22", "L:65536:db:22", "L:8080:db:0",
          "L:8080::22", "L:a:b:c:d:e", "D:1080:x:1", "D:-1", "L:[::1:80:db:22", "L:[::1]x:80:db:22",
          "L:8080:d b:22", "L:8080:db\x01:22", "R:+5:db:22"}) {
        SCOPED_TRACE(bad);
        std::vector<TForwardRule> specs;
        std::string error;
        EXPECT_FALSE(ParseForwardList(bad, specs, error));
        EXPECT_FALSE(error.empty());
    }
    // MaxForwards + 1 Dynamic items on distinct ports 1000, 1001, and so on. Every item is valid
    // alone, so only the count can make the parse fail.
    std::string many;
    for (size_t i = 0; i <= MaxForwards; ++i)
        many += "D:" + std::to_string(1000 + i) + ";";
    std::vector<TForwardRule> specs;
    std::string error;
    EXPECT_FALSE(ParseForwardList(many, specs, error));
}

} // namespace
} // namespace korvane
