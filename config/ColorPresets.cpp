#include "config/ColorPresets.h"

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

// Three quarters of each colour, as the default fade palette: the VT100 type draws faint
// text and its background from it.
TColorList Faded(const TColorList& colors) {
    TColorList faded{};
    std::transform(colors.begin(), colors.end(), faded.begin(), [](TColor c) {
        return MakeColor(RedOf(c) * 3 / 4, GreenOf(c) * 3 / 4, BlueOf(c) * 3 / 4);
    });
    return faded;
}

TColorPreset Dark() {
    TColorPreset p{"Dark", 0, 7};
    p.Colors = {MakeColor(0, 0, 0),      MakeColor(205, 49, 49),  MakeColor(13, 188, 121),
                MakeColor(229, 229, 16), MakeColor(70, 120, 255), MakeColor(188, 63, 188),
                MakeColor(17, 168, 205), MakeColor(229, 229, 229)};
    p.Colors_bright = {MakeColor(118, 118, 118), MakeColor(241, 76, 76),   MakeColor(35, 209, 139),
                       MakeColor(245, 245, 67),  MakeColor(110, 150, 255), MakeColor(214, 112, 214),
                       MakeColor(41, 184, 219),  MakeColor(255, 255, 255)};
    p.Colors_fade = Faded(p.Colors);
    return p;
}

// On white the bright colours cannot be lighter and stay readable: they are the more
// vivid forms of the normal ones.
TColorPreset Light() {
    TColorPreset p{"Light", 7, 0};
    p.Colors = {MakeColor(0, 0, 0),     MakeColor(205, 0, 0),    MakeColor(0, 128, 0),
                MakeColor(128, 128, 0), MakeColor(0, 0, 205),    MakeColor(170, 0, 170),
                MakeColor(0, 128, 128), MakeColor(255, 255, 255)};
    p.Colors_bright = {MakeColor(102, 102, 102), MakeColor(230, 0, 0),    MakeColor(0, 160, 0),
                       MakeColor(150, 150, 0),   MakeColor(60, 60, 255),  MakeColor(210, 0, 210),
                       MakeColor(0, 150, 150),   MakeColor(255, 255, 255)};
    p.Colors_fade = Faded(p.Colors);
    return p;
}

double Linear(std::uint8_t component) {
    const double c = component / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(TColor c) {
    return 0.2126 * Linear(RedOf(c)) + 0.7152 * Linear(GreenOf(c)) + 0.0722 * Linear(BlueOf(c));
}

} // namespace

const std::vector<TColorPreset>& ColorPresets() {
    static const std::vector<TColorPreset> presets = {Dark(), Light()};
    return presets;
}

double ContrastRatio(TColor a, TColor b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace korvane
