/*
 * Pack folds a style into one word only when both colours are default or palette colours, it has
 * no link and it sets no attribute bits beyond attrAll; otherwise it returns Unpacked. Unpack
 * reverses the layout below.
 */
#include "terminal/PackedStyle.h"

namespace korvane::LineCodec {

namespace {

// Packed: bits 0-8 the foreground, 9-17 the background (0 default, 1 + palette index),
// 18-27 the attributes.
constexpr int BgShift = 9, AttrShift = 18;

std::uint32_t PackColor(TColor c) {
    // 0 stands for the default colour, so palette index 3 is stored as 4.
    return c == DefaultColor ? 0 : 1 + ColorValue(c);
}
TColor UnpackColor(std::uint32_t v) {
    return v == 0 ? DefaultColor : IndexColor(static_cast<int>(v - 1));
}

} // namespace

std::uint32_t Pack(const TStyle& style) {
    const auto packable = [](TColor c) { return c == DefaultColor || IsIndexColor(c); };
    if (!packable(style.Fg) || !packable(style.Bg) || style.Link != 0 ||
        (style.Attr & ~attrAll) != 0)
        return Unpacked;
    return PackColor(style.Fg) | PackColor(style.Bg) << BgShift |
           std::uint32_t{style.Attr} << AttrShift;
}

TStyle Unpack(std::uint32_t packed) {
    // Each colour field is nine bits wide, the distance BgShift sets between them.
    constexpr std::uint32_t field = 0x1ff;
    TStyle style;
    style.Fg = UnpackColor(packed & field);
    style.Bg = UnpackColor(packed >> BgShift & field);
    style.Attr = static_cast<TAttr>(packed >> AttrShift & attrAll);
    return style;
}

} // namespace korvane::LineCodec
