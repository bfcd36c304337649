/*
 * Pins the table that turns a key code into the bytes sent to the host: KeySequence gives a code's
 * sequence in normal or application cursor mode, IsTerminalKey says whether a code has one, and
 * TerminalKeyOf with IsKeypadKey cover keypad codes, which name a key but have no sequence.
 */
#include "korvane/KeyTable.h"

#include <gtest/gtest.h>

using namespace korvane;

// Only the eight codes 37–40 and 112–115 change with the mode, from the ESC [ form to ESC O with
// the same final letter; every other row sends the same bytes in both modes.
TEST(KeyTable, SequencesInBothCursorModes) {
    struct Case {
        int Vk;
        const char* Normal;
        const char* App;
    } cases[] = {
        {9, "\t", "\t"},
        {33, "\x1b[5~", "\x1b[5~"},
        {34, "\x1b[6~", "\x1b[6~"},
        {35, "\x1b[4~", "\x1b[4~"},
        {36, "\x1b[1~", "\x1b[1~"},
        {37, "\x1b[D", "\x1bOD"},
        {38, "\x1b[A", "\x1bOA"},
        {39, "\x1b[C", "\x1bOC"},
        {40, "\x1b[B", "\x1bOB"},
        {45, "\x1b[2~", "\x1b[2~"},
        {46, "\x1b[3~", "\x1b[3~"},
        {112, "\x1b[P", "\x1bOP"},
        {113, "\x1b[Q", "\x1bOQ"},
        {114, "\x1b[R", "\x1bOR"},
        {115, "\x1b[S", "\x1bOS"},
        {116, "\x1b[15~", "\x1b[15~"},
        {117, "\x1b[17~", "\x1b[17~"},
        {118, "\x1b[18~", "\x1b[18~"},
        {119, "\x1b[19~", "\x1b[19~"},
        {120, "\x1b[20~", "\x1b[20~"},
        {121, "\x1b[21~", "\x1b[21~"},
        {122, "\x1b[23~", "\x1b[23~"},
        {123, "\x1b[24~", "\x1b[24~"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeySequence(c.Vk, false), c.Normal) << c.Vk;
        EXPECT_EQ(KeySequence(c.Vk, true), c.App) << c.Vk;
        EXPECT_TRUE(IsTerminalKey(c.Vk)) << c.Vk;
    }
}

TEST(KeyTable, OtherCodesAreNotTerminalKeys) {
    // Codes right beside the table's (41, 44, 47, 124) get a false result too, so a code's
    // nearness to a listed one implies nothing.
    for (int vk : {8, 13, 27, 32, 41, 44, 47, 65, 111, 124}) {
        EXPECT_FALSE(KeySequence(vk, false)) << vk;
        EXPECT_FALSE(IsTerminalKey(vk)) << vk;
    }
}

// The keypad's codes name keys, but the window routes them only in the application keypad.
TEST(KeyTable, KeypadCodes) {
    const std::pair<int, TKey> cases[] = {
        {96, TKey::Keypad0},         {105, TKey::Keypad9},
        {106, TKey::KeypadMultiply}, {107, TKey::KeypadPlus},
        {109, TKey::KeypadMinus},    {110, TKey::KeypadDecimal},
        {111, TKey::KeypadDivide},   {VK_KeypadEnter, TKey::KeypadEnter},
    };
    for (const auto& [vk, key] : cases) {
        EXPECT_EQ(TerminalKeyOf(vk), key) << vk;
        EXPECT_TRUE(IsKeypadKey(vk)) << vk;
        EXPECT_FALSE(IsTerminalKey(vk)) << vk;
        EXPECT_FALSE(KeySequence(vk, true)) << vk;
    }
    // 108 lies inside the 96–111 run yet maps to no key.
    EXPECT_FALSE(TerminalKeyOf(108)); // the separator key sends nothing of its own
    EXPECT_FALSE(IsKeypadKey(VK_Home));
}
