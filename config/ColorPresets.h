// Ready-made terminal colour sets offered by the colour settings, and the contrast measure
// they are chosen by.
#pragma once

#include "config/UserConfiguration.h"

#include <string_view>
#include <vector>

namespace korvane {

struct TColorPreset {
    std::string_view Name;
    std::int32_t BackgroundColor = 7; // indices into Colors, as in the settings
    std::int32_t ForegroundColor = 0;
    TColorList Colors{};
    TColorList Colors_bright{};
    TColorList Colors_fade{};
};

// "Dark" and "Light": each of the sixteen colours stands out from the background (a
// contrast ratio of 3 or more), but for the black or white that is the background.
const std::vector<TColorPreset>& ColorPresets();

// The contrast ratio of two colours as WCAG 2 defines it: 1 (same) to 21 (black on white).
double ContrastRatio(TColor a, TColor b);

} // namespace korvane
