// The UTF-8 check that decides whether saved text is read as UTF-8 or as Latin-1.
#include "config/Utf8Text.h"

#include <gtest/gtest.h>
#include <string>

using namespace korvane;

TEST(Utf8Text, SequenceLengthFollowsTheStrictRules) {
    struct Case {
        std::string bytes;
        std::size_t length;
    };
    const Case cases[] = {
        {"A", 1},
        {std::string(1, '\0'), 1},
        {"\xC3\xA9x", 2},
        {"\xE2\x82\xAC", 3},
        {"\xF0\x9F\x98\x80", 4},
        {"\xF4\x8F\xBF\xBF", 4}, // U+10FFFF
        {"\xC0\x80", 0},         // overlong
        {"\xC1\xBF", 0},         // overlong
        {"\xE0\x9F\xBF", 0},     // overlong
        {"\xF0\x8F\xBF\xBF", 0}, // overlong
        {"\xED\xA0\x80", 0},     // a surrogate
        {"\xED\x9F\xBF", 3},     // just below them
        {"\xF4\x90\x80\x80", 0}, // past U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"\x80", 0},     // a continuation byte alone
        {"\xE2\x82", 0}, // cut short
        {"\xF0\x9F\x98", 0},
        {"\xE2\x28\xA1", 0}, // a bad continuation
        {"\xF0\x9F\x98\x28", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8SequenceLength(c.bytes), c.length) << testing::PrintToString(c.bytes);
}

TEST(Utf8Text, InvalidTextIsReadAsLatin1) {
    EXPECT_EQ(Utf8OrLatin1("gr\xC3\xBC\xC3\x9F"), "gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(Utf8OrLatin1("gr\xFC\xDF"), "gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(Utf8OrLatin1("cut \xC3"), "cut \xC3\x83");
}
