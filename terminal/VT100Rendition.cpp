// Graphic rendition in the VT100 dialect: colours beyond the eight map onto the nearest
// of them, since a cell holds a palette index.
#include "terminal/NearestColor.h"
#include "terminal/VT100Dispatch.h"

#include <algorithm>

namespace korvane {

namespace {

// A default colour from the settings, kept to what a cell may hold.
TColorIndex DefaultIndex(std::int32_t index) {
    return index >= 0 && index < PaletteSize ? static_cast<TColorIndex>(index) : ColorDefault;
}

} // namespace

// SGR
void TVT100Dispatch::SelectGraphicRendition(const TSequence& s) {
    TScreenBuffer& b = Screen;
    auto clear = [&b](std::uint8_t flags) { b.CurAttr &= static_cast<std::uint8_t>(~flags); };
    if (s.ParamCount == 0) return ResetRendition();
    for (int i = 0; i < s.ParamCount; ++i) {
        if (s.EmptyBefore(i)) ResetRendition(); // an empty field reads as 0
        const int p = s.Param(i);
        if (p >= 30 && p <= 37) {
            b.CurFg = static_cast<TColorIndex>(p - 30);
        } else if (p >= 40 && p <= 47) {
            b.CurBg = static_cast<TColorIndex>(p - 40);
        } else if (p >= 90 && p <= 97) {
            b.CurFg = static_cast<TColorIndex>(p - 90);
        } else if (p >= 100 && p <= 107) {
            b.CurBg = static_cast<TColorIndex>(p - 100);
        } else {
            switch (p) {
            case 0:
                ResetRendition();
                break;
            // clang-format off
            case 1: b.CurAttr |= attrBold; break;
            case 2: b.CurAttr |= attrDim; break;
            case 4: b.CurAttr |= attrUnderline; break;
            case 5: b.CurAttr |= attrBlink; break;
            case 7: b.CurAttr |= attrReverse; break;
            case 22: clear(attrBold | attrDim); break;
            case 24: clear(attrUnderline); break;
            case 25: clear(attrBlink); break;
            case 27: clear(attrReverse); break;
            case 38: i = ExtendedColor(s, i, true); break;
            case 39: b.CurFg = DefaultIndex(b.DefaultFg); break;
            case 48: i = ExtendedColor(s, i, false); break;
            case 49: b.CurBg = DefaultIndex(b.DefaultBg); break;
            default: break;
                // clang-format on
            }
        }
    }
    if (s.EmptyBefore(s.ParamCount)) ResetRendition();
}

void TVT100Dispatch::ResetRendition() {
    TScreenBuffer& b = Screen;
    b.CurFg = ColorDefault;
    b.CurBg = ColorDefault;
    b.CurAttr = 0;
}

// 38/48 ; 5 ; n and 38/48 ; 2 ; r ; g ; b are one colour. A bare 38/48 is the default
// colour, as 39/49. Returns the index of the last parameter used.
int TVT100Dispatch::ExtendedColor(const TSequence& s, int i, bool foreground) {
    TScreenBuffer& b = Screen;
    TColorIndex& target = foreground ? b.CurFg : b.CurBg;
    const int form = i + 1 < s.ParamCount ? s.Param(i + 1) : -1;
    if (form == 5) {
        if (i + 2 >= s.ParamCount) return s.ParamCount - 1;
        const TColorIndex c = NearestColor256(s.Param(i + 2));
        if (c != ColorDefault) target = c;
        return i + 2;
    }
    if (form == 2) {
        if (i + 4 >= s.ParamCount) return s.ParamCount - 1;
        const auto channel = [&](int k) { return std::min(s.Param(k), 255); };
        target = NearestColor(channel(i + 2), channel(i + 3), channel(i + 4));
        return i + 4;
    }
    target = DefaultIndex(foreground ? b.DefaultFg : b.DefaultBg);
    return i;
}

} // namespace korvane
