// Graphic rendition: the pen's colours and attributes. The xterm type keeps 256-colour
// indices and RGB as sent; the VT100 type maps every colour onto the nearest of the eight,
// the only ones it ever had.
#include "terminal/VT100Rendition.h"

#include "terminal/NearestColor.h"
#include "terminal/Tokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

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

void AppendColor(std::string& out, TColor c, int base) {
    const std::uint32_t v = ColorValue(c);
    if (IsIndexColor(c) && v < 8) {
        out += ';' + std::to_string(base + static_cast<int>(v));
    } else if (IsIndexColor(c) && v < 16) {
        out += ';' + std::to_string(base + 60 + static_cast<int>(v) - 8);
    } else if (IsIndexColor(c)) {
        out += ';' + std::to_string(base + 8) + ";5;" + std::to_string(v);
    } else if (IsRgbColor(c)) {
        out += ';' + std::to_string(base + 8) + ";2;" + std::to_string(v >> 16 & 0xff) + ';' +
               std::to_string(v >> 8 & 0xff) + ';' + std::to_string(v & 0xff);
    }
}

} // namespace

TColor TVT100Rendition::Palette(int index) const {
    if (index < 0 || index > 255) return DefaultColor;
    if (Type == TTerminalType::VT100) return IndexColor(NearestColor256(index));
    return IndexColor(index);
}

TColor TVT100Rendition::Rgb(int r, int g, int b) const {
    r = std::min(r, 255);
    g = std::min(g, 255);
    b = std::min(b, 255);
    if (Type == TTerminalType::VT100) return IndexColor(NearestColor(r, g, b));
    return RgbColor(r, g, b);
}

// SGR
void TVT100Rendition::Select(const TSequence& s) {
    Screen.PenChanged();
    Apply(s, Screen.Pen);
}

void TVT100Rendition::Apply(const TSequence& s, TStyle& pen) const {
    const TScreenBuffer& b = Screen;
    auto set = [&pen](TAttr flags) { pen.Attr |= flags; };
    auto clear = [&pen](TAttr flags) { pen.Attr &= static_cast<TAttr>(~flags); };
    const bool xterm = Type == TTerminalType::Xterm256Color;
    if (s.ParamCount == 0) return Reset(pen);
    for (int i = 0; i < s.ParamCount; ++i) {
        if (s.EmptyFields != 0 && s.EmptyBefore(i)) Reset(pen); // an empty field reads as 0
        const int p = s.Param(i);
        // Sub-parameters belong to p alone.
        const int subEnd = s.SubParams == 0 ? i + 1 : SubEnd(s, i + 1);
        switch (p) {
        // clang-format off
        case 0: Reset(pen); break;
        case 1: set(attrBold); break;
        case 2: set(attrDim); break;
        case 3: set(attrItalic); break;
        case 4: // 4:0 is underline off; 4:n a style of underline
            if (subEnd > i + 1 && s.Param(i + 1) == 0) clear(attrUnderline);
            else set(attrUnderline);
            break;
        case 5: set(attrBlink); break;
        case 7: set(attrReverse); break;
        case 8: set(attrHidden); break;
        case 9: set(attrStrike); break;
        case 21: set(attrUnderline); break; // double underline, drawn single
        case 22: clear(attrBold | attrDim); break;
        case 23: clear(attrItalic); break;
        case 24: clear(attrUnderline); break;
        case 25: clear(attrBlink); break;
        case 27: clear(attrReverse); break;
        case 28: clear(attrHidden); break;
        case 29: clear(attrStrike); break;
        case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37:
            pen.Fg = IndexColor(p - 30);
            break;
        case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47:
            pen.Bg = IndexColor(p - 40);
            break;
        case 90: case 91: case 92: case 93: case 94: case 95: case 96: case 97:
            pen.Fg = IndexColor(p - 90 + (xterm ? 8 : 0));
            break;
        case 100: case 101: case 102: case 103: case 104: case 105: case 106: case 107:
            pen.Bg = IndexColor(p - 100 + (xterm ? 8 : 0));
            break;
        // The VT100 type keeps the default's index of the time; the xterm type follows
        // later changes of the default, as after 0.
        case 39: pen.Fg = xterm ? DefaultColor : DefaultIndex(b.DefaultFg); break;
        case 49: pen.Bg = xterm ? DefaultColor : DefaultIndex(b.DefaultBg); break;
        // clang-format on
        case 38:
        case 48: {
            TColor& target = p == 38 ? pen.Fg : pen.Bg;
            if (subEnd == i + 1) {
                i = ExtendedColor(s, i, target, p == 38 ? b.DefaultFg : b.DefaultBg);
                continue;
            }
            ColonColor(s, i + 1, subEnd, target);
            break;
        }
        case 58: { // the underline's colour is not drawn, yet its numbers are its own
            TColor ignored = DefaultColor;
            if (subEnd == i + 1) {
                i = ExtendedColor(s, i, ignored, 0);
                continue;
            }
            break;
        }
        default:
            break;
        }
        i = subEnd - 1;
    }
    if (s.EmptyBefore(s.ParamCount)) Reset(pen);
}

// A sequence met again: its effect on the pen; from the default pen, its id while the
// style table has not swept since.
void TVT100Rendition::Remembered(TSgrMemo::TEntry& known) {
    TScreenBuffer& b = Screen;
    if (b.Pen == TStyle{} && known.IdKnown && known.Sweeps == b.Styles.Sweeps()) {
        b.SetPen(known.Apply(b.Pen), known.Id);
        return;
    }
    b.Pen = known.Apply(b.Pen);
    b.PenChanged();
}

// The effect of the sequence just read (Parsed), from what it makes of a pen of no bits and
// of all bits; from the default pen, its id too, as the text after it will take it.
void TVT100Rendition::Remember(const unsigned char* p, std::size_t length, bool fromDefault) {
    TStyle zeros, ones;
    std::memset(&zeros, 0, sizeof zeros);
    std::memset(&ones, 0xFF, sizeof ones);
    Apply(Parsed, zeros);
    Apply(Parsed, ones);
    TSgrMemo::TEntry* entry = Memo.Add(p, length, zeros, ones);
    if (!entry || !fromDefault) return;
    entry->Id = Screen.PenStyle();
    entry->Sweeps = Screen.Styles.Sweeps();
    entry->IdKnown = true;
}

// 38/48 ; 5 ; n and 38/48 ; 2 ; r ; g ; b are one colour. A bare 38/48 is the default
// colour, as 39/49. An unfinished form takes the rest of the sequence and changes
// nothing. Returns the index of the last parameter used.
int TVT100Rendition::ExtendedColor(const TSequence& s, int i, TColor& target,
                                   int defaultIndex) const {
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
void TVT100Rendition::ColonColor(const TSequence& s, int from, int end, TColor& target) const {
    const int n = end - from;
    const int form = s.Param(from);
    if (form == 5 && n == 2 && s.Param(from + 1) <= 255) target = Palette(s.Param(from + 1));
    if (form == 2 && (n == 4 || n == 5)) {
        const int r = end - 3;
        target = Rgb(s.Param(r), s.Param(r + 1), s.Param(r + 2));
    }
}

// An SGR sequence at p applied to the pen; the bytes it took, or 0 for anything else.
std::size_t TVT100Rendition::ParseSgr(const unsigned char* p, std::size_t n) {
    const std::size_t used = tokenizer::ParseCsi(p, n, Parsed);
    // From the bytes, not the sequence just stored: reading its final and marker back
    // together stalls on the two separate stores.
    if (used == 0 || p[used - 1] != 'm' || tokenizer::IsPrivateMarker(p[2])) return 0;
    Select(Parsed);
    return used;
}

std::string TVT100Rendition::Describe() const {
    static constexpr std::array<std::pair<TAttr, const char*>, 8> flags{{{attrBold, ";1"},
                                                                         {attrDim, ";2"},
                                                                         {attrItalic, ";3"},
                                                                         {attrUnderline, ";4"},
                                                                         {attrBlink, ";5"},
                                                                         {attrReverse, ";7"},
                                                                         {attrHidden, ";8"},
                                                                         {attrStrike, ";9"}}};
    const TStyle& pen = Screen.Pen;
    std::string out = "0";
    for (const auto& [flag, code] : flags)
        if (pen.Attr & flag) out += code;
    AppendColor(out, pen.Fg, 30);
    AppendColor(out, pen.Bg, 40);
    return out;
}

} // namespace korvane
