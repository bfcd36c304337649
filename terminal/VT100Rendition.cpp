// Graphic rendition: the pen's colours and attributes. The xterm type keeps 256-colour
// indices and RGB as sent; the VT100 type maps every colour onto the nearest of the eight,
// the only ones it ever had.
#include "terminal/NearestColor.h"
#include "terminal/VT100Dispatch.h"

#include <algorithm>
#include <array>

namespace korvane {

namespace {

// A default colour from the settings, kept to what the palette holds.
TColor DefaultIndex(std::int32_t index) {
    return index >= 0 && index < PaletteSize ? IndexColor(index) : DefaultColor;
}

// The parameters from `from` on that a ':' joined to the one before it.
int SubEnd(const TSequence& s, int from) {
    int end = from;
    while (end < s.ParamCount && s.IsSub(end))
        ++end;
    return end;
}

// What a parameter does to the pen where that is fixed: attributes and colours keep the
// bits of their masks and gain the rest; the others (4, which may have a sub-parameter, 38,
// 48, 39 and 49) are Special. From a table, a parameter costs no jump through a switch,
// which the parameters of the sequences before mislead.
struct TSgrOp {
    TAttr KeepAttr = 0xffff, AddAttr = 0;
    TColor KeepFg = ~TColor{0}, Fg = 0, KeepBg = ~TColor{0}, Bg = 0;
    bool Special = false;
};
constexpr int SgrOps = 108; // parameters past the last one in the table change nothing

constexpr std::array<TSgrOp, SgrOps + 1> MakeSgrOps(bool xterm) {
    std::array<TSgrOp, SgrOps + 1> ops{};
    const auto set = [&ops](int p, TAttr a) { ops[p].AddAttr = a; };
    const auto clear = [&ops](int p, TAttr a) { ops[p].KeepAttr = static_cast<TAttr>(~a); };
    const auto fg = [&ops](int p, int index) { ops[p].KeepFg = 0, ops[p].Fg = IndexColor(index); };
    const auto bg = [&ops](int p, int index) { ops[p].KeepBg = 0, ops[p].Bg = IndexColor(index); };
    ops[0].KeepAttr = 0, ops[0].KeepFg = 0, ops[0].KeepBg = 0; // the link stays
    set(1, attrBold);
    set(2, attrDim);
    set(3, attrItalic);
    set(5, attrBlink);
    set(7, attrReverse);
    set(8, attrHidden);
    set(9, attrStrike);
    set(21, attrUnderline); // double underline, drawn single
    clear(22, attrBold | attrDim);
    clear(23, attrItalic);
    clear(24, attrUnderline);
    clear(25, attrBlink);
    clear(27, attrReverse);
    clear(28, attrHidden);
    clear(29, attrStrike);
    for (int k = 0; k < 8; ++k) {
        fg(30 + k, k);
        bg(40 + k, k);
        fg(90 + k, k + (xterm ? 8 : 0));
        bg(100 + k, k + (xterm ? 8 : 0));
    }
    for (const int p : {4, 38, 39, 48, 49})
        ops[p].Special = true;
    return ops;
}
constexpr auto Vt100SgrOps = MakeSgrOps(false);
constexpr auto XtermSgrOps = MakeSgrOps(true);

} // namespace

TColor TVT100Dispatch::Palette(int index) const {
    if (index < 0 || index > 255) return DefaultColor;
    if (Type == TTerminalType::VT100) return IndexColor(NearestColor256(index));
    return IndexColor(index);
}

TColor TVT100Dispatch::Rgb(int r, int g, int b) const {
    r = std::min(r, 255);
    g = std::min(g, 255);
    b = std::min(b, 255);
    if (Type == TTerminalType::VT100) return IndexColor(NearestColor(r, g, b));
    return RgbColor(r, g, b);
}

// SGR
void TVT100Dispatch::SelectGraphicRendition(const TSequence& s) {
    TScreenBuffer& b = Screen;
    TStyle& pen = b.Pen;
    b.PenChanged();
    if (s.ParamCount == 0) return ResetRendition();
    const bool xterm = Type == TTerminalType::Xterm256Color;
    const auto& ops = xterm ? XtermSgrOps : Vt100SgrOps;
    for (int i = 0; i < s.ParamCount; ++i) {
        if (s.EmptyFields != 0 && s.EmptyBefore(i)) ResetRendition(); // an empty field reads as 0
        const int p = s.Param(i);
        // Sub-parameters belong to p alone.
        const int subEnd = s.SubParams == 0 ? i + 1 : SubEnd(s, i + 1);
        if (const TSgrOp& op = ops[static_cast<std::size_t>(std::min(p, SgrOps))]; !op.Special) {
            pen.Attr = static_cast<TAttr>((pen.Attr & op.KeepAttr) | op.AddAttr);
            pen.Fg = (pen.Fg & op.KeepFg) | op.Fg;
            pen.Bg = (pen.Bg & op.KeepBg) | op.Bg;
        } else if (p == 4) { // 4:0 is underline off; 4:n a style of underline
            if (subEnd > i + 1 && s.Param(i + 1) == 0)
                pen.Attr &= static_cast<TAttr>(~attrUnderline);
            else
                pen.Attr |= attrUnderline;
        } else if (p == 39 || p == 49) {
            // The VT100 type keeps the default's index of the time; the xterm type follows
            // later changes of the default, as after 0.
            (p == 39 ? pen.Fg : pen.Bg) =
                xterm ? DefaultColor : DefaultIndex(p == 39 ? b.DefaultFg : b.DefaultBg);
        } else { // 38, 48
            TColor& target = p == 38 ? pen.Fg : pen.Bg;
            if (subEnd == i + 1) {
                i = ExtendedColor(s, i, target, p == 38 ? b.DefaultFg : b.DefaultBg);
                continue;
            }
            ColonColor(s, i + 1, subEnd, target);
        }
        i = subEnd - 1;
    }
    if (s.EmptyBefore(s.ParamCount)) ResetRendition();
}

// 38/48 ; 5 ; n and 38/48 ; 2 ; r ; g ; b are one colour. A bare 38/48 is the default
// colour, as 39/49. An unfinished form takes the rest of the sequence and changes
// nothing. Returns the index of the last parameter used.
int TVT100Dispatch::ExtendedColor(const TSequence& s, int i, TColor& target, int defaultIndex) {
    const int form = i + 1 < s.ParamCount ? s.Param(i + 1) : -1;
    if (form == 5) {
        if (i + 2 >= s.ParamCount) return s.ParamCount - 1;
        const int n = s.Param(i + 2);
        if (n <= 255) target = Palette(n);
        return i + 2;
    }
    if (form == 2) {
        if (i + 4 >= s.ParamCount) return s.ParamCount - 1;
        target = Rgb(s.Param(i + 2), s.Param(i + 3), s.Param(i + 4));
        return i + 4;
    }
    target = Type == TTerminalType::Xterm256Color ? DefaultColor : DefaultIndex(defaultIndex);
    return i;
}

// The colon form: 38:5:n, 38:2:r:g:b, and 38:2:cs:r:g:b with a colour space (which may
// be left empty). Parameters [from, end) are the sub-parameters; a bad form is ignored.
void TVT100Dispatch::ColonColor(const TSequence& s, int from, int end, TColor& target) {
    const int n = end - from;
    const int form = s.Param(from);
    if (form == 5 && n == 2 && s.Param(from + 1) <= 255) target = Palette(s.Param(from + 1));
    if (form == 2 && (n == 4 || n == 5)) {
        const int r = end - 3;
        target = Rgb(s.Param(r), s.Param(r + 1), s.Param(r + 2));
    }
}

} // namespace korvane
