// The host's colour controls. Every answer is made of the colour held and the number
// parsed, never of the host's text.
#include "terminal/HostColors.h"

#include <charconv>

namespace korvane {

namespace {

// These frame each reply as an OSC string ended by ST.
constexpr std::string_view Osc = "\x1b]", St = "\x1b\\";

// The settings' eight before the owner sets them, then the bright eight, the 6x6x6 cube
// and the grey ramp.
TRgb DefaultEntry(int index) {
    // The cube maps index 196 to i = 180: 180/36 = 5 gives 255, 180/6%6 = 0 and 180%6 = 0, so the
    // result is 0xff0000. The grey ramp runs from 232 at 0x080808 to 255 at 238 per component.
    // Only indices up to 255 are passed in.
    static constexpr TRgb system[16] = {0x000000, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff,
                                        0x00ffff, 0xffffff, 0x7f7f7f, 0xff5555, 0x55ff55, 0xffff55,
                                        0x5c5cff, 0xff55ff, 0x55ffff, 0xffffff};
    static constexpr int level[6] = {0, 95, 135, 175, 215, 255};
    if (index < 16) return system[index];
    if (index < 232) {
        const int i = index - 16;
        return TRgb(level[i / 36] << 16 | level[i / 6 % 6] << 8 | level[i % 6]);
    }
    const auto grey = TRgb(8 + 10 * (index - 232));
    return grey << 16 | grey << 8 | grey;
}

// The whole field must be a number. A leading minus parses, so callers reject negatives
// themselves.
std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
    return value;
}

// The next ';'-separated field of text, which loses it.
std::string_view NextField(std::string_view& text) {
    // With no ';' left, text becomes empty and the loop ends. "a;;b" yields "a", then "", then
    // "b".
    const std::size_t semi = text.find(';');
    const std::string_view field = text.substr(0, semi);
    text = semi == std::string_view::npos ? std::string_view() : text.substr(semi + 1);
    return field;
}

// At most four digits keeps value at or below 0xFFFF, so Parse's * 255 cannot overflow.
std::optional<unsigned> Hex(std::string_view digits) {
    unsigned value = 0;
    if (digits.empty() || digits.size() > 4) return {};
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (error != std::errc() || end != digits.data() + digits.size()) return {};
    return value;
}

} // namespace

// The foreground defaults to entry 7 and the background to entry 0. The five special entries
// 256..260 start as the foreground.
THostColors::THostColors() {
    for (int i = 0; i < PaletteColors; ++i)
        Base[std::size_t(i)] = DefaultEntry(i);
    BaseFg = Base[7];
    BaseBg = Base[0];
    for (int i = PaletteColors; i < AllEntries; ++i)
        Base[std::size_t(i)] = BaseFg;
}

// Serial grows only on a real change, so an owner comparing Changes() redraws only when something
// differs.
void THostColors::SetBase(int index, TRgb rgb) {
    if (!Valid(index) || Base[std::size_t(index)] == rgb) return;
    Base[std::size_t(index)] = rgb;
    ++Serial;
}

// This overwrites entries 256..260 with the foreground, including any value SetBase gave them.
void THostColors::SetBaseDefaults(TRgb foreground, TRgb background) {
    if (BaseFg == foreground && BaseBg == background) return;
    BaseFg = foreground;
    BaseBg = background;
    for (int i = PaletteColors; i < AllEntries; ++i)
        Base[std::size_t(i)] = BaseFg;
    ++Serial;
}

TRgb THostColors::Entry(int index) const {
    if (!Valid(index)) return 0;
    const auto& set = Entries[std::size_t(index)];
    // A colour the host set wins over the owner's base colour. An index outside 0..260 gives 0.
    return set ? *set : Base[std::size_t(index)];
}

// The cursor and the other colours follow the text as shown; a highlight inverts it.
TRgb THostColors::BaseDynamic(int which) const {
    // Going through Dynamic means a colour the host set for 10 or 11 carries into the colours that
    // follow it. Colours 14, 16 and 19 take the background, and the rest take the foreground.
    switch (which) {
    case Foreground:
        return BaseFg;
    case Background:
        return BaseBg;
    case 14:
    case 16:
    case HighlightFg:
        return Dynamic(Background);
    default:
        return Dynamic(Foreground);
    }
}

TRgb THostColors::Dynamic(int which) const {
    if (!IsDynamic(which)) return 0;
    const auto& set = Dynamics[std::size_t(which - FirstDynamic)];
    return set ? *set : BaseDynamic(which);
}

bool THostColors::Control(int number, std::string_view rest, std::vector<std::string>& replies) {
    switch (number) {
    case 4:
    case 5:
        SetEntries(number, rest, replies);
        return true;
    case 104:
    case 105:
        ResetEntries(number, rest);
        return true;
    default:
        break;
    }
    // OSC 10..19 set or query, and 110..119 reset one colour; any text after the number of a reset
    // is ignored.
    if (IsDynamic(number)) {
        SetDynamics(number, rest, replies);
    } else if (IsDynamic(number - 100)) {
        ResetDynamic(number - 100);
    } else {
        return false;
    }
    return true;
}

// "n;colour;n;colour...": OSC 4 numbers the whole palette, OSC 5 the special colours.
void THostColors::SetEntries(int number, std::string_view rest, std::vector<std::string>& replies) {
    // OSC 4 takes 0..260 directly. OSC 5 takes 0..4 and maps them to 256..260: "2;?" under OSC 5
    // queries entry 258 and answers with the number 2.
    const int offset = number == 5 ? PaletteColors : 0;
    const int count = number == 5 ? SpecialColors : AllEntries;
    while (!rest.empty()) {
        const std::optional<int> n = Number(NextField(rest));
        const std::string_view value = NextField(rest);
        // Both fields are already consumed, so a bad number skips only its own pair.
        if (!n || *n < 0 || *n >= count) continue;
        const int index = offset + *n;
        if (value == "?") {
            // The cap counts everything already in replies, not only the answers added by this
            // call.
            if (replies.size() >= std::size_t(AllEntries)) continue; // each entry once is plenty
            replies.push_back(std::string(Osc) + std::to_string(number) + ';' + std::to_string(*n) +
                              ';' + Format(Entry(index)) + std::string(St));
        } else if (const std::optional<TRgb> rgb = Parse(value)) {
            Entries[std::size_t(index)] = *rgb;
            ++Serial;
        }
    }
}

// No numbers: all of them.
void THostColors::ResetEntries(int number, std::string_view rest) {
    // OSC 104 with numbers accepts 0..260, but with none it resets only the 256 palette entries.
    // Serial grows even when nothing was set.
    const int offset = number == 105 ? PaletteColors : 0;
    const int count = number == 105 ? SpecialColors : PaletteColors;
    if (rest.empty()) {
        for (int i = 0; i < count; ++i)
            Entries[std::size_t(offset + i)].reset();
    }
    while (!rest.empty()) {
        const std::optional<int> n = Number(NextField(rest));
        if (n && *n >= 0 && *n < (number == 105 ? SpecialColors : AllEntries))
            Entries[std::size_t(offset + *n)].reset();
    }
    ++Serial;
}

// "colour;colour...": the first names colour `first`, the next the one after it.
void THostColors::SetDynamics(int first, std::string_view rest, std::vector<std::string>& replies) {
    // "10;#fff;?" sets 10 and queries 11. Values past 19 are dropped.
    for (int which = first; IsDynamic(which) && !rest.empty(); ++which) {
        const std::string_view value = NextField(rest);
        if (value == "?") {
            replies.push_back(std::string(Osc) + std::to_string(which) + ';' +
                              Format(Dynamic(which)) + std::string(St));
        } else if (const std::optional<TRgb> rgb = Parse(value)) {
            Dynamics[std::size_t(which - FirstDynamic)] = *rgb;
            ++Serial;
        }
    }
}

void THostColors::ResetDynamic(int which) {
    Dynamics[std::size_t(which - FirstDynamic)].reset();
    ++Serial;
}

// The base colours stay as the owner set them.
void THostColors::Reset() {
    Entries = {};
    Dynamics = {};
    ++Serial;
}

// rgb: scales each component to 8 bits; '#' takes a component's high bits, as X does.
std::optional<TRgb> THostColors::Parse(std::string_view value) {
    // Each rgb: component is scaled by its digit count: "rgb:f/8/0" gives (15*255+7)/15 = 255,
    // (8*255+7)/15 = 136 and 0. The first two components need a '/' and the third must have none,
    // so "rgb:ff/00" and "rgb:1/2/3/4" are both refused.
    unsigned rgb[3] = {};
    if (value.starts_with("rgb:")) {
        value.remove_prefix(4);
        for (int i = 0; i < 3; ++i) {
            const std::size_t slash = value.find('/');
            if ((slash == std::string_view::npos) != (i == 2)) return {};
            const std::string_view digits = value.substr(0, slash);
            const std::optional<unsigned> v = Hex(digits);
            if (!v) return {};
            const unsigned max = (1u << (4 * digits.size())) - 1;
            rgb[i] = (*v * 255 + max / 2) / max;
            if (i < 2) value.remove_prefix(slash + 1);
        }
    } else if (value.starts_with('#')) {
        value.remove_prefix(1);
        const std::size_t n = value.size() / 3;
        if (n == 0 || n > 4 || value.size() % 3 != 0) return {};
        for (int i = 0; i < 3; ++i) {
            const std::optional<unsigned> v = Hex(value.substr(std::size_t(i) * n, n));
            if (!v) return {};
            // The digits are shifted into the top of 16 bits and the high byte is kept, with no
            // scaling: "#fff" gives 0xf0 per component. A length that is not a multiple of three
            // is refused, as in "#12345".
            const unsigned bits16 = *v << (16 - 4 * n);
            rgb[i] = bits16 >> 8;
        }
    } else {
        return {};
    }
    return TRgb(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
}

std::string THostColors::Format(TRgb rgb) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "rgb:";
    for (int shift = 16; shift >= 0; shift -= 8) {
        // Multiplying by 257 repeats the byte, so 0xab becomes 0xabab, which Parse reads back as
        // exactly 0xab.
        const unsigned c = (rgb >> shift & 0xff) * 257;
        for (int d = 12; d >= 0; d -= 4)
            out += digits[c >> d & 0xf];
        if (shift != 0) out += '/';
    }
    return out;
}

} // namespace korvane
