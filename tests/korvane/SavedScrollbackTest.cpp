/*
 * Checks the saved-scrollback format by round trips. Text is packed under a size limit, then
 * unpacked, and only what reaches the terminal is compared. It also covers the limit on the
 * unpacked size, the dropping of the oldest lines, and how file names depend on their inputs.
 */
#include "korvane/SavedScrollback.h"

#include <gtest/gtest.h>
#include <string>

using namespace korvane;

namespace {

// Read back, only text, line ends and colours reach the terminal, whatever the file holds.
TEST(SavedScrollback, OnlyTextAndColoursComeBack) {
    // On the way back, LF becomes CRLF and SGR sequences (colon forms too) and UTF-8 survive.
    // Other escape sequences keep their text but lose the ESC. CR, BS, other C0 bytes, DEL and C1
    // characters such as U+009B are removed, while U+00A0 is kept.
    const struct {
        const char* Name;
        std::string Saved, Shown;
    } cases[] = {
        {"text and colours", "a \x1b[31mred\x1b[0m\nb\n", "a \x1b[31mred\x1b[0m\r\nb\r\n"},
        {"colon forms", "\x1b[38:2::1:2:3mx\x1b[0m\n", "\x1b[38:2::1:2:3mx\x1b[0m\r\n"},
        {"UTF-8 kept", "\xc3\xa9t\xc3\xa9 \xe4\xb8\xad\n", "\xc3\xa9t\xc3\xa9 \xe4\xb8\xad\r\n"},
        {"other sequences lose their ESC", "\x1b[2Jx\x1b]0;t\x07y\x1b[c\n", "[2Jx]0;ty[c\r\n"},
        {"C0, DEL and C1 dropped",
         "a\rb\x08\x7f\x05\xc2\x9b"
         "6n\xc2\xa0z\n",
         "ab6n\xc2\xa0z\r\n"},
        {"an SGR that never ends", "\x1b[31", "[31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnpackScrollback(PackScrollback(c.Saved, 1u << 20)), c.Shown) << c.Name;
    // Input that is not in packed form, or empty input, unpacks to nothing.
    EXPECT_EQ(UnpackScrollback("not packed"), "");
    EXPECT_EQ(UnpackScrollback(""), "");
    const std::string big = PackScrollback(std::string(4096, 'x'), 1u << 20);
    // The second argument caps the unpacked size. Output of 4096 bytes against a cap of 4095 gives
    // an empty result, not a cut one.
    EXPECT_EQ(UnpackScrollback(big, 4095), ""); // more than asked for
}

// Too large packed, the oldest lines go, whole lines only.
TEST(SavedScrollback, TheNewestLinesAreKeptWithinTheLimit) {
    // 20000 numbered lines of 60 pseudo-random letters each. The fixed seed makes the text the
    // same on every run.
    std::string text;
    unsigned seed = 7;
    for (int line = 0; line < 20000; ++line) {
        text += "line-" + std::to_string(line) + " ";
        for (int i = 0; i < 60; ++i) {
            seed = seed * 1103515245 + 12345;
            text += char('a' + (seed >> 16) % 26);
        }
        text += '\n';
    }
    const std::string packed = PackScrollback(text, 200000);
    EXPECT_LE(packed.size(), 200000u);
    const std::string back = UnpackScrollback(packed);
    EXPECT_LT(back.size(), text.size());
    EXPECT_NE(back.find("line-19999 "), std::string::npos);
    EXPECT_EQ(back.find("line-0 "), std::string::npos);
    EXPECT_EQ(back.substr(0, 5), "line-");                                   // cut after a line end
    // When no line fits in a limit of 1, the packed result is the same size as packing empty text.
    EXPECT_EQ(PackScrollback(text, 1).size(), PackScrollback("", 1).size()); // nothing fits
}

// The name depends on the state name and on both numbers in order, and always starts with
// "scrollback-".
TEST(SavedScrollback, FileNamesBelongToOneState) {
    EXPECT_EQ(ScrollbackFileName("state", 1, 2), ScrollbackFileName("state", 1, 2));
    EXPECT_NE(ScrollbackFileName("state", 1, 2), ScrollbackFileName("state", 2, 1));
    EXPECT_NE(ScrollbackFileName("state", 0, 0), ScrollbackFileName("other", 0, 0));
    EXPECT_TRUE(ScrollbackFileName("state", 0, 0).starts_with("scrollback-"));
}

} // namespace
