/*
 * Table-driven checks of pure decision helpers: what a disconnect shows, asks and schedules, how
 * the "don't ask again" confirmation updates its flag, how start arguments are read, and how a
 * prompt is recognised in terminal output. Each test fills an array of cases with inputs and
 * expected outputs and loops over it. Where a helper takes state by reference (the reconnect
 * budget, the warning flag), the test passes a copy and checks it afterwards. No window or peer is
 * involved.
 */
#include "korvane/StartArguments.h"
#include "session/DisconnectRules.h"
#include "session/PromptMatcher.h"

#include <gtest/gtest.h>
#include <string>

using namespace korvane;

// The cases show the rules: the "[Cause: ...]" part appears only for a non-zero error, and the
// question then starts with the cause text. The user's own disconnect asks nothing and leaves the
// budget alone. Only auto-reconnect with a budget of 1 sets ReconnectDue, and it uses that budget
// up. With no budget, or with auto-reconnect off, the question is asked.
TEST(DisconnectRules, TerminalTextQuestionAndBudget) {
    struct Case {
        int Error;
        bool User, Auto;
        int Budget;
        const char* Terminal;
        bool Due;
        const char* Question; // nullptr: no question
        int BudgetAfter;
    } cases[] = {
        {10060, false, false, 0, "\r\nDisconnected... [Cause: Connection has timed out.]\r\n",
         false, "Connection has timed out.\r\nWould you like to reconnect?", 0},
        {0, false, false, 0, "\r\nDisconnected... ", false, "\r\nWould you like to reconnect?", 0},
        {10061, false, false, 0, "\r\nDisconnected... [Cause: refused]\r\n", false,
         "refused\r\nWould you like to reconnect?", 0},
        {0, true, false, 0, "\r\nDisconnected... ", false, nullptr, 0}, // the user's own
        {0, true, true, 1, "\r\nDisconnected... ", false, nullptr, 1},  // budget untouched
        {0, false, true, 1, "\r\nDisconnected... ", true, nullptr, 0},  // Reconnect command
        {0, false, true, 0, "\r\nDisconnected... ", false, "\r\nWould you like to reconnect?", 0},
        {0, false, false, 1, "\r\nDisconnected... ", false, "\r\nWould you like to reconnect?", 1},
    };
    for (const auto& c : cases) {
        int budget = c.Budget;
        // The budget goes in as an lvalue because the decision may decrement it. "refused" is the
        // message every case passes as its cause text.
        auto out = DecideDisconnect({c.Error, "refused", c.User, c.Auto}, budget);
        SCOPED_TRACE(testing::Message() << c.Error << " " << c.User << c.Auto << c.Budget);
        EXPECT_EQ(out.TerminalText, c.Terminal);
        EXPECT_EQ(out.ReconnectDue, c.Due);
        EXPECT_EQ(out.Question.has_value(), c.Question != nullptr);
        // Presence is already compared above; this guard keeps a wrong row from dereferencing an
        // empty optional.
        if (c.Question && out.Question) {
            EXPECT_EQ(*out.Question, c.Question);
        }
        EXPECT_EQ(budget, c.BudgetAfter);
    }
}

// Lost connections under auto-reconnect: no question, waits doubling to the cap; a
// refused login, a first connect that fails, or no auto-reconnect still ask.
TEST(DisconnectRules, LostConnectionsAreTriedAgainAfterGrowingWaits) {
    // Only the errors 10054, 11001 and 10061 get a wait under auto-reconnect. They also need a
    // session that was connected before. Each row uses a new backoff and a zero budget, so any
    // wait is the first one, 1 s.
    struct Case {
        int Error;
        bool Auto, WasConnected;
        int Wait; // 0: the question is asked
    } cases[] = {
        {10054, true, true, 1},  {11001, true, true, 1},  {10061, true, true, 1},
        {20001, true, true, 0},  {20003, true, true, 0},  {0, true, true, 0},
        {10054, true, false, 0}, {10054, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Error << " " << c.Auto << c.WasConnected);
        int budget = 0;
        TReconnectBackoff backoff;
        // The fifth field says whether the session had been connected, and the backoff is passed
        // by pointer.
        auto out =
            DecideDisconnect({c.Error, "lost", false, c.Auto, c.WasConnected}, budget, &backoff);
        EXPECT_EQ(out.ReconnectInSeconds, c.Wait);
        EXPECT_EQ(out.Question.has_value(), c.Wait == 0);
        EXPECT_FALSE(out.ReconnectDue);
        // The "Reconnecting in N s..." line replaces the question, so it is expected only when a
        // wait was scheduled.
        if (c.Wait)
            EXPECT_EQ(out.TerminalText,
                      "\r\nDisconnected... [Cause: lost]\r\nReconnecting in 1 s...\r\n");
    }
    TReconnectBackoff backoff;
    std::vector<int> waits;
    for (int i = 0; i < 8; ++i)
        waits.push_back(backoff.NextWait());
    // Each wait doubles the previous one, 1, 2, 4, 8, 16. The next would be 32, so it is held at
    // 30 from then on.
    EXPECT_EQ(waits, (std::vector<int>{1, 2, 4, 8, 16, 30, 30, 30}));
    backoff.Reset();
    EXPECT_EQ(backoff.NextWait(), 1);
}

// A cleared warning or a question that does not apply returns true without calling the asker. Once
// asked, the result follows Yes. A ticked box clears the warning even after a No.
TEST(ConfirmRules, DontAskAgainIsStoredWhateverTheAnswer) {
    struct Case {
        bool Warning, Applies, Yes, DontAsk;
        bool Result, Asked, WarningAfter;
    } cases[] = {
        {true, true, true, false, true, true, true},
        {true, true, false, false, false, true, true},
        {true, true, false, true, false, true, false}, // No with the box ticked
        {true, true, true, true, true, true, false},
        {false, true, false, false, true, false, false}, // never asked again
        {true, false, false, false, true, false, true},  // not connected: no question
    };
    for (const auto& c : cases) {
        bool warning = c.Warning;
        bool asked = false;
        // The lambda runs only when the question is actually asked, so `asked` records whether it
        // was asked.
        bool result = ConfirmWithDontAsk(warning, c.Applies, [&] {
            asked = true;
            return TConfirmAnswer{c.Yes, c.DontAsk};
        });
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(asked, c.Asked);
        EXPECT_EQ(warning, c.WarningAfter);
    }
}

// Only the first argument counts. It must be "-c" followed by digits alone, with an index below
// Count. An index that would overflow, a negative one, or any index when Count is 0 gives no
// value.
TEST(StartArguments, ConnectArgumentIsIndexInRange) {
    struct Case {
        std::vector<std::string> Args;
        int Count;
        std::optional<int> Index;
    } cases[] = {
        {{"-c1"}, 2, 1},      {{"-c0"}, 2, 0},  {{"-c5"}, 2, std::nullopt},
        {{"-cx"}, 2, {}},     {{"-c"}, 2, {}},  {{"-c-1"}, 2, {}},
        {{"-c1x"}, 2, {}},    {{}, 2, {}},      {{"x", "-c1"}, 2, {}},
        {{"-c1", "y"}, 2, 1}, {{"-c0"}, 0, {}}, {{"-c99999999999"}, 2, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectArgument(c.Args, c.Count), c.Index) << (c.Args.empty() ? "" : c.Args[0]);
}

// Only exact "--help" and "--version" count, and the first one found wins. The word after
// "--config-dir" is taken as its value, so an option spelled there is ignored.
// "--config-dir=--help" is a single argument.
TEST(StartArguments, InfoRequestIsTheFirstHelpOrVersion) {
    using R = TInfoRequest;
    struct Case {
        std::vector<std::string> Args;
        R Request;
    } cases[] = {
        {{}, R::None},
        {{"-c0"}, R::None},
        {{"--help"}, R::Help},
        {{"-c0", "--version"}, R::Version},
        {{"--version", "--help"}, R::Version},
        {{"--config-dir", "--help"}, R::None}, // a folder named like the option
        {{"--config-dir", "d", "--help"}, R::Help},
        {{"--config-dir=--help"}, R::None},
        {{"-help"}, R::None},
        {{"--helpme"}, R::None},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.Args)
            line += a + " ";
        EXPECT_EQ(InfoRequest(c.Args), c.Request) << line;
    }
}

// The same value-skipping after "--config-dir" applies, and the match must be exact.
TEST(StartArguments, LocalShellAnywhereButAsTheConfigFolder) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"--local-shell"}, true},
        {{"-c0", "--local-shell"}, true},
        {{"--config-dir", "--local-shell"}, false}, // a folder named like the option
        {{"--config-dir", "d", "--local-shell"}, true},
        {{"--local-shells"}, false},
        {{}, false},
    };
    for (const auto& [args, wanted] : cases)
        EXPECT_EQ(LocalShellArgument(args), wanted) << (args.empty() ? "" : args.back());
}

// Kind 0 looks for fixed text, and Kind 1 for a case-sensitive regular expression. In Kind 1, "$"
// also matches before a final line feed and "^" only at the start. A pattern that fails to compile
// matches nothing and leaves its text in Error().
TEST(PromptMatcher, StaticTextAndPatterns) {
    // A flood's worth of text: the compiled pattern's stack overflows on it where the
    // interpreter still finds the match.
    std::string flood;
    // 30000 rounds give 60000 characters of "ab".
    for (int i = 0; i < 30000; ++i)
        flood += "ab";
    struct Case {
        int Kind;
        const char* Prompt;
        std::string Chunk;
        bool Match;
    } cases[] = {
        {0, "$ ", "ls\r\nuser@h:~$ ", true},
        {0, "$ ", "no prompt here\r\n", false},
        {0, "# ", "#", false},
        {1, "[$#] $", "user@h:~$ ", true},
        {1, "[$#] $", "user@h:~$ \n", true}, // "$" also before a final line feed
        {1, "[$#] $", "user@h:~$ \nmore", false},
        {1, "^user", "x\nuser@h$ ", false}, // no multi-line mode
        {1, "USER@", "user@h$ ", false},    // case counts
        {1, "(", "(", false},               // a broken pattern matches nothing
        {1, "(a|b)*c", flood + "c$ ", true},
        {1, "(a|b)*c", flood, false},
        {1, "[$#] $", flood + "\r\nuser@h:~$ ", true},
    };
    for (const auto& c : cases) {
        TPromptMatcher m;
        m.Set(c.Kind, c.Prompt);
        // The message shows only the first 60 characters so the flood does not fill the log.
        EXPECT_EQ(m.Matches(c.Chunk), c.Match) << c.Prompt << " in " << c.Chunk.substr(0, 60);
    }
    TPromptMatcher broken;
    broken.Set(1, "(");
    EXPECT_FALSE(broken.Error().empty());
}
