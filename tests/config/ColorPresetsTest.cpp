#include "config/ColorPresets.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {

TEST(ColorPresets, ContrastRatioFollowsTheWcagFormula) {
    const struct {
        TColor A, B;
        double Ratio;
    } cases[] = {
        {MakeColor(0, 0, 0), MakeColor(255, 255, 255), 21.0},
        {MakeColor(255, 255, 255), MakeColor(0, 0, 0), 21.0}, // order does not matter
        {MakeColor(9, 99, 199), MakeColor(9, 99, 199), 1.0},
        {MakeColor(119, 119, 119), MakeColor(255, 255, 255), 4.48}, // the known 4.5 grey
        {MakeColor(255, 255, 0), MakeColor(255, 255, 255), 1.07},   // yellow on white
        {MakeColor(0, 0, 255), MakeColor(0, 0, 0), 2.44},           // blue on black
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ContrastRatio(c.A, c.B), c.Ratio, 0.01) << c.A << " " << c.B;
}

// Every one of the sixteen colours reads on the preset's background, but for the black or
// white that is the background itself; text in the default foreground reads well; the
// bright colours differ from the normal ones.
TEST(ColorPresets, EachColourOfBothPresetsReadsOnItsBackground) {
    ASSERT_EQ(ColorPresets().size(), 2u);
    for (const TColorPreset& p : ColorPresets()) {
        SCOPED_TRACE(std::string(p.Name));
        const TColor background = p.Colors[std::size_t(p.BackgroundColor)];
        for (int i = 0; i < 16; ++i) {
            const TColor c = i < 8 ? p.Colors[i] : p.Colors_bright[i - 8];
            const bool ownBackground =
                i == p.BackgroundColor || (i == 15 && p.BackgroundColor == 7); // white on white
            if (ownBackground) continue;
            EXPECT_GE(ContrastRatio(c, background), 3.0) << "colour " << i;
            if (i >= 8) EXPECT_NE(c, p.Colors[i - 8]) << "colour " << i;
        }
        EXPECT_GE(ContrastRatio(p.Colors[std::size_t(p.ForegroundColor)], background), 7.0);
    }
    EXPECT_EQ(ColorPresets()[0].Name, "Dark");
    EXPECT_EQ(ColorPresets()[0].BackgroundColor, 0);
    EXPECT_EQ(ColorPresets()[1].Name, "Light");
    EXPECT_EQ(ColorPresets()[1].BackgroundColor, 7);
}

} // namespace
