// The grapheme pool: interning gives stable codes past Unicode that read back, and a host
// cannot grow it past its bounds; the cluster tests follow Unicode's break properties.
#include "terminal/GraphemePool.h"

#include "terminal/CharWidth.h"
#include "terminal/TextDecoder.h"

#include <gtest/gtest.h>
#include <string>
#include <unicode/uchar.h>
#include <vector>

using namespace korvane;

namespace {

std::u32string Read(const TGraphemePool& pool, char32_t code) {
    return std::u32string(pool.Lookup(code));
}

const std::u32string Accented = U"e\u0301";
const std::u32string Family = U"\U0001F468\u200D\U0001F469\u200D\U0001F467";
const std::u32string Flag = U"\U0001F1E9\U0001F1EA";

TEST(GraphemePool, InternsOnceAndReadsBack) {
    TGraphemePool pool;
    const char32_t accented = pool.Intern(Accented);
    const char32_t family = pool.Intern(Family);
    const char32_t flag = pool.Intern(Flag);
    EXPECT_TRUE(IsClusterCode(accented));
    EXPECT_TRUE(IsClusterCode(family));
    EXPECT_NE(accented, family);
    EXPECT_NE(family, flag);
    EXPECT_EQ(pool.Intern(std::u32string(Family)), family) << "the same cluster, the same code";
    EXPECT_EQ(pool.Count(), 3u);
    EXPECT_EQ(Read(pool, accented), Accented);
    EXPECT_EQ(Read(pool, family), Family);
    EXPECT_EQ(Read(pool, flag), Flag);
}

TEST(GraphemePool, LoneCodePointsAndUnknownCodes) {
    TGraphemePool pool;
    EXPECT_EQ(pool.Intern(U"x"), U'x');
    EXPECT_EQ(pool.Intern(U"\U0001F600"), U'\U0001F600');
    EXPECT_EQ(pool.Intern(U""), ReplacementChar);
    EXPECT_EQ(pool.Count(), 0u) << "nothing stored for them";
    EXPECT_EQ(Read(pool, U'x'), U"");
    EXPECT_EQ(Read(pool, FirstClusterCode), U"") << "never handed out";
    EXPECT_EQ(Read(pool, 0xFFFFFFFF), U"");
}

TEST(GraphemePool, MarksPastTheLimitAreDropped) {
    TGraphemePool pool;
    const std::u32string zalgo = U"a" + std::u32string(100, U'\u0301');
    const char32_t code = pool.Intern(zalgo);
    const std::u32string kept = Read(pool, code);
    EXPECT_EQ(kept, zalgo.substr(0, TGraphemePool::MaxCodePoints));
    EXPECT_EQ(pool.Intern(kept), code) << "the truncated form is the same cluster";
}

TEST(GraphemePool, FullPoolStoresTheBaseAloneUntilSwept) {
    TGraphemePool pool;
    std::vector<char32_t> codes;
    for (char32_t base = 0x4E00; codes.size() < TGraphemePool::MaxClusters; ++base)
        codes.push_back(pool.Intern(std::u32string{base, 0x301}));
    EXPECT_EQ(pool.Count(), TGraphemePool::MaxClusters);
    EXPECT_EQ(pool.Intern(Accented), U'e') << "full: the base alone";
    EXPECT_EQ(pool.Intern(std::u32string{0x4E00, 0x301}), codes[0]) << "known ones still found";

    // The cells still hold the first two clusters only.
    pool.Mark(codes[0]);
    pool.Mark(codes[1]);
    pool.Mark(U'x'); // a plain character in a cell is no cluster
    const std::uint64_t frees = pool.Frees();
    pool.Sweep();
    EXPECT_EQ(pool.Frees(), frees + 1) << "codes may stand for other clusters now";
    EXPECT_EQ(pool.Count(), 2u);
    EXPECT_EQ(Read(pool, codes[0]), (std::u32string{0x4E00, 0x301}));
    EXPECT_EQ(Read(pool, codes[2]), U"") << "freed";

    const char32_t reused = pool.Intern(Accented);
    EXPECT_TRUE(IsClusterCode(reused));
    EXPECT_NE(reused, codes[0]);
    EXPECT_NE(reused, codes[1]);
    EXPECT_EQ(Read(pool, reused), Accented);

    // Marks last one sweep only: nothing marked since, so everything goes.
    pool.Sweep();
    EXPECT_EQ(pool.Count(), 0u);
    EXPECT_EQ(Read(pool, codes[0]), U"");
}

// With an owner that marks what its cells hold, a full pool sweeps by itself; a pool full
// of held clusters is not marked again for every new one.
TEST(GraphemePool, FullPoolSweepsWhatTheOwnerNoLongerHolds) {
    TGraphemePool pool;
    std::vector<char32_t> held;
    int marks = 0;
    pool.MarkUsed = [&](TGraphemePool& p) {
        ++marks;
        for (char32_t code : held)
            p.Mark(code);
    };
    std::vector<char32_t> codes;
    for (char32_t base = 0x4E00; codes.size() < TGraphemePool::MaxClusters; ++base)
        codes.push_back(pool.Intern(std::u32string{base, 0x301}));
    held = {codes[5], codes[7]};
    const char32_t fresh = pool.Intern(Accented);
    EXPECT_EQ(marks, 1);
    EXPECT_EQ(Read(pool, fresh), Accented) << "swept: the new cluster whole";
    EXPECT_EQ(Read(pool, codes[5]), (std::u32string{0x4E05, 0x301})) << "held: kept";
    EXPECT_EQ(Read(pool, codes[6]), U"") << "not held: freed";

    // Every cluster held: the sweep frees nothing, and the next ones are turned away
    // without marking again.
    while (pool.Count() < TGraphemePool::MaxClusters)
        held.push_back(
            pool.Intern(std::u32string{0x4E00 + static_cast<char32_t>(pool.Count()), 0x302}));
    held.push_back(fresh);
    EXPECT_EQ(pool.Intern(Family), Family[0]);
    EXPECT_EQ(marks, 2);
    for (char32_t base = 0x3400; base < 0x3500; ++base)
        EXPECT_EQ(pool.Intern(std::u32string{base, 0x301}), base);
    EXPECT_EQ(marks, 2);
    EXPECT_EQ(Read(pool, fresh), Accented);
}

// Extend is Intern of the cluster with one more code point, also once the pair it
// remembers no longer holds: after a sweep, for a freed code, at the length limit, and for
// a full pool's stand-in, which must still count towards the next sweep.
TEST(GraphemePool, ExtendIsInternOfTheLongerCluster) {
    TGraphemePool pool;
    const char32_t accented = pool.Extend(U'e', 0x301);
    EXPECT_EQ(accented, pool.Intern(Accented));
    const char32_t stacked = pool.Extend(accented, 0x323);
    EXPECT_EQ(Read(pool, stacked), U"e\u0301\u0323");
    EXPECT_EQ(pool.Extend(U'e', 0x301), accented) << "asked again";
    EXPECT_EQ(pool.Extend(accented, 0x323), stacked);

    pool.Sweep(); // no cell holds them
    EXPECT_EQ(pool.Extend(stacked, 0x302), U'\u0302') << "a freed cluster: the mark alone";
    const char32_t again = pool.Extend(U'e', 0x301);
    EXPECT_EQ(Read(pool, again), Accented) << "not the freed code remembered";

    std::vector<char32_t> held = {again};
    char32_t zalgo = U'a';
    for (std::size_t i = 0; i < 2 * TGraphemePool::MaxCodePoints; ++i)
        held.push_back(zalgo = pool.Extend(zalgo, 0x300 + static_cast<char32_t>(i % 16)));
    EXPECT_EQ(Read(pool, zalgo).size(), TGraphemePool::MaxCodePoints);

    int marks = 0;
    pool.MarkUsed = [&](TGraphemePool& p) {
        ++marks;
        for (char32_t code : held)
            p.Mark(code);
    };
    for (char32_t base = 0x4E00; pool.Count() < TGraphemePool::MaxClusters; ++base)
        held.push_back(pool.Intern(std::u32string{base, 0x301}));
    EXPECT_EQ(pool.Extend(U'x', 0x301), U'x') << "full of held clusters: the base alone";
    EXPECT_EQ(marks, 1);
    // The sweep freed nothing: the next ones are turned away without marking, and once as
    // many as it waits for were asked, the pool marks again.
    for (std::size_t i = 0; i < TGraphemePool::MaxClusters / 16; ++i)
        EXPECT_EQ(pool.Extend(U'x', 0x301), U'x');
    EXPECT_EQ(marks, 1);
    held.clear();
    const char32_t swept = pool.Extend(U'x', 0x301);
    EXPECT_EQ(marks, 2);
    EXPECT_EQ(Read(pool, swept), U"x\u0301");
}

TEST(GraphemePool, ClearFreesEverything) {
    TGraphemePool pool;
    const char32_t code = pool.Intern(Family);
    const std::uint64_t frees = pool.Frees();
    pool.Clear();
    EXPECT_NE(pool.Frees(), frees);
    EXPECT_EQ(pool.Count(), 0u);
    EXPECT_EQ(Read(pool, code), U"");
    EXPECT_EQ(Read(pool, pool.Intern(Flag)), Flag);
}

// Printing reads these properties from the width table: every code point agrees with the
// Unicode data they come from.
TEST(GraphemeCluster, PropertiesAgreeWithTheUnicodeData) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        const auto code = static_cast<char32_t>(c);
        const int gcb = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
        const bool extends =
            c >= 0x300 && (gcb == U_GCB_EXTEND || gcb == U_GCB_ZWJ || gcb == U_GCB_SPACING_MARK ||
                           gcb == U_GCB_V || gcb == U_GCB_T);
        ASSERT_EQ(ExtendsCluster(code), extends) << std::hex << c;
        ASSERT_EQ(IsPictographic(code), u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) != 0)
            << std::hex << c;
    }
    EXPECT_FALSE(IsPictographic(FirstClusterCode));
}

TEST(GraphemeCluster, WhatExtendsAClusterAndWhatPairs) {
    const struct {
        const char* Name;
        char32_t C;
        bool Extends, Regional;
    } rows[] = {
        {"letter", U'a', false, false},
        {"space", U' ', false, false},
        {"soft hyphen", 0xAD, false, false},
        {"CJK ideograph", 0x4E00, false, false},
        {"combining acute", 0x301, true, false},
        {"Devanagari spacing mark", 0x903, true, false},
        {"zero width joiner", 0x200D, true, false},
        {"zero width space", 0x200B, false, false},
        {"text presentation selector", 0xFE0E, true, false},
        {"emoji presentation selector", 0xFE0F, true, false},
        {"skin tone modifier", 0x1F3FB, true, false},
        {"leading jamo", 0x1100, false, false},
        {"medial jamo", 0x1161, true, false},
        {"final jamo", 0x11A8, true, false},
        {"tag character", 0xE0067, true, false},
        {"first regional indicator", 0x1F1E6, false, true},
        {"last regional indicator", 0x1F1FF, false, true},
        {"before the regional indicators", 0x1F1E5, false, false},
        {"after the regional indicators", 0x1F200, false, false},
        {"cluster code", FirstClusterCode, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(ExtendsCluster(row.C), row.Extends);
        EXPECT_EQ(IsRegionalIndicator(row.C), row.Regional);
    }
}

} // namespace
