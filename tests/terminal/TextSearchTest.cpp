// Find over a packed scrollback: literal and regular expression, case, whole word, soft
// wraps, wide characters, clusters, gaps of never-written cells, a line that goes on from
// the scrollback into the screen, block boundaries; the count, the step to the next match
// and what a bad pattern says.
#include "terminal/BufferSearch.h"
#include "terminal/Terminal.h"

#include <gtest/gtest.h>
#include <string>

using namespace korvane;

namespace {

// 10 columns. The needle row is full and goes on in the next; "\e[5G" leaves cells 1..3
// of its row never written; "e\xcc\x81" is e with a combining acute, one cluster.
const std::string Block = "abc ABC\r\n"
                          "needle-in-the-hay\r\n"
                          "\xe4\xb8\xad\xe6\x96\x87"
                          "ab\r\n" // 中文ab
                          "caf"
                          "e\xcc\x81"
                          "x\r\n"
                          "foo_bar foo\r\n" // wraps after "foo_bar fo"
                          "a\x1b[3Cz\r\n"
                          "aaaaaaaaa\r\n";
// The first part of a needle row is the scrollback's newest line, the rest on the screen.
const std::string Tail = "needle-in-the-hay\r\n1\r\n2\r\n3";
constexpr int Blocks = 2500; // 20,000 rows: several packed blocks

struct TCase {
    const char* Text;
    bool Regex;
    bool MatchCase;
    bool WholeWord;
    int PerBlock;
    int InTail;
};

class TextSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Term = new TTerminal;
        Term->SetScrollbackLines(100000);
        Term->Resize(10, 4);
        Term->Write("\x1b[?2027h");
        for (int i = 0; i < Blocks; ++i)
            Term->Write(Block);
        Term->Write(Tail);
        Term->Screen().ScrollBack.FinishPacking();
    }
    static void TearDownTestSuite() {
        delete Term;
        Term = nullptr;
    }
    static TTerminal* Term;
};
TTerminal* TextSearchTest::Term = nullptr;

TSearchQuery Query(const TCase& c) {
    return {c.Text, c.Regex, c.MatchCase, c.WholeWord};
}

} // namespace

TEST_F(TextSearchTest, CountsEveryMatchOfTheScrollbackAndTheScreen) {
    const TCase cases[] = {
        {"abc", false, true, false, 1, 0},
        {"abc", false, false, false, 2, 0},
        {"ABC", false, true, true, 1, 0},
        {"needle-in-the", false, true, false, 1, 1}, // across the wrap, and into the screen
        {"n.*y", true, true, false, 1, 1},
        {"in-the-hay$", true, true, false, 1, 1},
        {"\xe6\x96\x87"
         "a",
         false, true, false, 1, 0}, // 文a: a wide character's tail is no character
        {"^\xe4\xb8\xad", true, true, false, 1, 0},
        {"e\xcc\x81x", false, true, false, 1, 0}, // the cluster's code points
        {"fe\\p{M}x", true, true, false, 1, 0},
        {"CAFE\xcc\x81", false, false, false, 1, 0},
        {"foo", false, true, false, 2, 0},
        {"foo", false, true, true, 1, 0},
        {"\\bbar", true, true, false, 0, 0}, // _ is a word character
        {"r foo", false, true, false, 1, 0}, // the wrap is no space: "fo" + "o"
        {"fo\\so", true, true, false, 0, 0},
        {"a.*z", true, true, false, 0, 0}, // never-written cells match nothing
        {"a\\s*z", true, true, false, 0, 0},
        {"^z", true, true, false, 1, 0},
        {"q*", true, true, false, 0, 0},   // empty matches are none
        {"a{3}", true, true, false, 3, 0}, // not overlapping
        {"[0-9]", true, true, false, 0, 3},
    };
    const TScreenBuffer& b = Term->Screen();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const auto pattern = std::make_shared<const TSearchPattern>(Query(c));
        TMatchCounter counter(pattern, &Term->Clusters());
        int steps = 0;
        while (!counter.Step(b, 1000))
            ++steps;
        counter.Screen(b);
        EXPECT_GT(steps, 10); // read in slices
        EXPECT_EQ(counter.Count(), static_cast<std::size_t>(c.PerBlock * Blocks + c.InTail));
        // The same with the lines' texts matched apart, as on the view's worker thread.
        TMatchCounter deferring(pattern, &Term->Clusters());
        TTextMatcher apart(Query(c), false);
        TLineBatch batch;
        std::vector<TTextMatch> found;
        deferring.DeferTo(&batch);
        for (bool done = false; !done;) {
            done = deferring.Step(b, 1000);
            found.clear();
            apart.Match(batch, found);
            batch.Clear();
            deferring.Add(found, b);
        }
        deferring.DeferTo(nullptr);
        deferring.Screen(b);
        EXPECT_EQ(deferring.Count(), counter.Count());
    }
}

// Forwards through every match from the first cell, then backwards from the last: each
// step lands on the next one of the count, in order.
TEST_F(TextSearchTest, StepsThroughTheMatchesInTheirOrder) {
    const TScreenBuffer& b = Term->Screen();
    const auto pattern =
        std::make_shared<const TSearchPattern>(TSearchQuery{"needle-in-the", false, true, false});
    TMatchCounter counter(pattern, &Term->Clusters());
    while (!counter.Step(b, 5000)) {
    }
    counter.Screen(b);
    const auto added = static_cast<std::int64_t>(b.ScrollBack.Serial());
    TTextPos from{-b.ScrollBackCount(), 0};
    std::size_t number = 0;
    while (const auto m = FindFrom(b, *pattern, &Term->Clusters(), from, true)) {
        ++number;
        ASSERT_EQ(counter.NumberOf({added + m->First.Row, m->First.Col}), number);
        EXPECT_EQ(m->First.Col, 0);
        EXPECT_EQ(m->Last, (TTextPos{m->First.Row + 1, 2})); // "the" on the next row
        from = {m->Last.Row, m->Last.Col + 1};
    }
    EXPECT_EQ(number, counter.Count());
    from = {b.Rows - 1, b.Columns - 1};
    while (const auto m = FindFrom(b, *pattern, &Term->Clusters(), from, false)) {
        ASSERT_EQ(counter.NumberOf({added + m->First.Row, m->First.Col}), number);
        --number;
        from = {m->First.Row, m->First.Col - 1};
        if (from.Col < 0) from = {from.Row - 1, b.Columns - 1};
    }
    EXPECT_EQ(number, 0u);
}

TEST(TextSearchPattern, ABadPatternSaysWhatIsWrong) {
    const struct {
        TSearchQuery Query;
        const char* Message;
    } cases[] = {
        {{"(ab", true},
         "Invalid regular expression: Missing closing parenthesis (at character 4)."},
        {{"a[", true}, "Invalid regular expression: Missing terminating ] for character class"},
        {{"", false}, "Nothing to find."},
        {{std::string("a\0b", 3), false}, "The text to find holds a NUL character."},
    };
    for (const auto& c : cases) {
        try {
            TSearchPattern pattern(c.Query);
            ADD_FAILURE() << c.Query.Text << " compiled";
        } catch (const TSearchError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.Message, 0), 0u) << error.what();
        }
    }
    // A pattern that backtracks without end gives up on the text instead of stalling.
    const TSearchPattern runaway({"(a+)+x", true, true, false});
    int found = 0;
    runaway.Matches(std::string(40, 'a'), 0, false, [&](std::size_t, std::size_t) {
        ++found;
        return true;
    });
    EXPECT_EQ(found, 0);
    // The same text as a literal is no pattern at all.
    EXPECT_NO_THROW(TSearchPattern(TSearchQuery{"(ab", false}));
}

// Output that comes after a count is read on the next step, and lines that leave the
// scrollback take their matches with them.
TEST(TextSearchCounter, FollowsNewOutputAndLeavingLines) {
    TTerminal term;
    term.SetScrollbackLines(50);
    term.Resize(10, 3);
    const auto pattern =
        std::make_shared<const TSearchPattern>(TSearchQuery{"hit", false, true, false});
    TMatchCounter counter(pattern, &term.Clusters());
    const auto count = [&] {
        while (!counter.Step(term.Screen(), 7)) {
        }
        counter.Screen(term.Screen());
        return counter.Count();
    };
    for (int i = 0; i < 20; ++i)
        term.Write("hit\r\nmiss\r\n");
    EXPECT_EQ(count(), 20u);
    for (int i = 0; i < 10; ++i)
        term.Write("hit\r\n");
    EXPECT_EQ(count(), 30u);
    for (int i = 0; i < 60; ++i) // pushes every hit out
        term.Write("miss\r\n");
    EXPECT_EQ(count(), 0u);
    term.Write("hit");
    EXPECT_EQ(count(), 1u);
}

// The cells' own comparison of a text's beginning and the regular expression engine's
// agree, also on the Kelvin sign (K in any case) and a wide character's tail.
TEST(TextSearchCounter, CellsAndTextAgree) {
    TTerminal term;
    term.Resize(12, 3);
    term.Write("xa\xe2\x84\xaa" // xaK with the Kelvin sign
               "\r\n\xe4\xb8\xad"
               "ak"); // 中ak
    const struct {
        TSearchQuery Query;
        std::size_t Count;
    } cases[] = {
        {{"aK", false, false, false}, 2},    // compared on the cells
        {{"(?:a)K", true, false, false}, 2}, // by the engine
        {{"aK", false, true, false}, 0},
        {{"(?:a)K", true, true, false}, 0},
        {{"ak", false, true, false}, 1},
        {{"ak", false, true, true}, 0}, // 中 is a word character
        {{"(?:a)k", true, true, true}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Query.Text);
        TMatchCounter counter(std::make_shared<const TSearchPattern>(c.Query), &term.Clusters());
        EXPECT_TRUE(counter.Step(term.Screen(), 10));
        counter.Screen(term.Screen());
        EXPECT_EQ(counter.Count(), c.Count);
    }
}
