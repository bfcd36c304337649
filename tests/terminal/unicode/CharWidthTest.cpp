// Character widths as a table of ranges: each row is checked at both ends and in between,
// with ambiguous characters narrow and wide, so that a fault at a block edge of the
// lookup table shows.
#include "terminal/CharWidth.h"

#include <clocale>
#include <cwchar>
#include <gtest/gtest.h>

using namespace korvane;

namespace {

struct TRow {
    const char* Name;
    char32_t First, Last;
    int Narrow; // width with ambiguous characters narrow (the default)
    int Wide;   // width with ambiguous characters wide
};

const TRow Rows[] = {
    // controls
    {"C0 controls", 0x00, 0x1F, 0, 0},
    {"DEL and C1 controls", 0x7F, 0x9F, 0, 0},
    // narrow
    {"printable ASCII", 0x20, 0x7E, 1, 1},
    {"no-break space", 0xA0, 0xA0, 1, 1},
    {"soft hyphen is shown", 0xAD, 0xAD, 1, 1},
    {"Latin-1 letters", 0xC0, 0xC5, 1, 1},
    {"Latin Extended-B", 0x180, 0x1CD, 1, 1},
    {"Devanagari letters", 0x915, 0x939, 1, 1},
    {"Devanagari spacing mark", 0x903, 0x903, 1, 1},
    {"halfwidth katakana", 0xFF61, 0xFF9F, 1, 1},
    {"heart without emoji presentation", 0x2764, 0x2764, 1, 1},
    {"line separator", 0x2028, 0x2028, 1, 1},
    {"noncharacters at the end of a wide plane", 0x2FFFE, 0x2FFFF, 1, 1},
    {"unassigned in a wide plane", 0x2FFF0, 0x2FFFD, 1, 1},
    {"regional indicators", 0x1F1E6, 0x1F1FF, 1, 1},
    {"number signs before digits", 0x600, 0x605, 1, 1},
    {"an emoji newer than the C library", 0x1FAE8, 0x1FAE8, 1, 1},
    {"last code point", 0x10FFFF, 0x10FFFF, 1, 1},
    // zero
    {"combining diacritics", 0x300, 0x36F, 0, 0},
    {"enclosing circle", 0x20DD, 0x20DD, 0, 0},
    {"zero width space and joiners", 0x200B, 0x200D, 0, 0},
    {"word joiner", 0x2060, 0x2060, 0, 0},
    {"byte order mark", 0xFEFF, 0xFEFF, 0, 0},
    {"variation selectors", 0xFE00, 0xFE0F, 0, 0},
    {"ideographic marks in a wide block", 0x302A, 0x302D, 0, 0},
    {"medial jamo", 0x1160, 0x11A7, 0, 0},
    {"final jamo", 0x11A8, 0x11FF, 0, 0},
    {"medial jamo extended", 0xD7B0, 0xD7C6, 0, 0},
    {"final jamo extended", 0xD7CB, 0xD7FB, 0, 0},
    {"tag characters", 0xE0001, 0xE0001, 0, 0},
    // wide
    {"leading jamo", 0x1100, 0x115F, 2, 2},
    {"Hangul syllables", 0xAC00, 0xD7A3, 2, 2},
    {"CJK ideographs", 0x4E00, 0x9FFF, 2, 2},
    {"ideographic space", 0x3000, 0x3000, 2, 2},
    {"fullwidth forms", 0xFF01, 0xFF60, 2, 2},
    {"CJK extension B", 0x20000, 0x2A6D6, 2, 2},
    {"CJK extension G", 0x30000, 0x3134A, 2, 2},
    {"hexagram symbols", 0x4DC0, 0x4DFF, 2, 2},
    {"emoji faces", 0x1F600, 0x1F64F, 2, 2},
    {"watch with emoji presentation", 0x231A, 0x231B, 2, 2},
    {"skin tone modifiers", 0x1F3FB, 0x1F3FF, 2, 2},
    // ambiguous
    {"inverted exclamation mark", 0xA1, 0xA1, 1, 2},
    {"Greek capitals", 0x391, 0x3A1, 1, 2},
    {"Latin letters in the East Asian sets", 0x101, 0x101, 1, 2},
    {"Cyrillic", 0x410, 0x44F, 1, 2},
    {"box drawing", 0x2500, 0x254B, 1, 2},
    {"private use", 0xE000, 0xF8FF, 1, 2},
    {"replacement character", 0xFFFD, 0xFFFD, 1, 2},
};

TEST(CharWidth, TableOfRanges) {
    for (const TRow& row : Rows) {
        SCOPED_TRACE(row.Name);
        for (char32_t c = row.First; c <= row.Last; ++c) {
            ASSERT_EQ(CharWidth(c), row.Narrow) << std::hex << static_cast<unsigned>(c);
            ASSERT_EQ(CharWidth(c, true), row.Wide) << std::hex << static_cast<unsigned>(c);
        }
    }
}

// Every code point against the C library's own wcwidth in the C.UTF-8 locale: what it
// does not know (-1) is one cell, but for the controls, which take none.
TEST(CharWidth, AgreesWithTheCLibrary) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    int differ = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const int libc = wcwidth(static_cast<wchar_t>(c));
        const int expected = libc >= 0 ? libc : c < 0x20 || (c >= 0x7F && c <= 0x9F) ? 0 : 1;
        if (CharWidth(c) != expected && ++differ <= 10)
            ADD_FAILURE() << std::hex << static_cast<unsigned>(c) << ": " << CharWidth(c)
                          << " here, " << libc << " in the C library";
    }
    EXPECT_EQ(differ, 0);
    std::setlocale(LC_CTYPE, "C");
}

// Cluster codes and anything else past Unicode never reach the table.
TEST(CharWidth, PastUnicodeIsOneCell) {
    for (char32_t c : {char32_t{0x110000}, char32_t{0x110123}, char32_t{0xFFFFFFFF}})
        EXPECT_EQ(CharWidth(c), 1);
}

} // namespace
