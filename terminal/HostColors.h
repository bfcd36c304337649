// The colours the host may ask for and change: the 256 palette entries, five special
// colours (bold, underline, blink, reverse, italic) and the dynamic ones (10 foreground,
// 11 background, 12 cursor, 13..16 mouse and graphics, 17 highlight background, 18
// graphics cursor, 19 highlight foreground). The owner sets what the user's settings
// give; the host's changes lie over them until reset, for this terminal only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// 0xRRGGBB
using TRgb = std::uint32_t;

class THostColors {
public:
    static constexpr int PaletteColors = 256;
    static constexpr int SpecialColors = 5; // palette entries 256..260 in OSC 4
    static constexpr int AllEntries = PaletteColors + SpecialColors;
    static constexpr int FirstDynamic = 10, DynamicColors = 10;
    static constexpr int Foreground = 10, Background = 11, Cursor = 12, HighlightBg = 17,
                         HighlightFg = 19;

    THostColors();

    // The settings' colours; what the host changed stays over them.
    void SetBase(int index, TRgb rgb);
    // The settings' foreground and background; the dynamic colours follow them.
    void SetBaseDefaults(TRgb foreground, TRgb background);

    // Palette entries 0..260 and dynamic colours 10..19, as shown now.
    TRgb Entry(int index) const;
    TRgb Dynamic(int which) const;
    // Whether the host changed it.
    bool EntrySet(int index) const { return Valid(index) && Entries[index].has_value(); }
    bool DynamicSet(int which) const {
        return IsDynamic(which) && Dynamics[which - FirstDynamic].has_value();
    }

    // The control strings OSC 4, 5, 10..19, 104, 105 and 110..119: the number, then what
    // follows its ';' (empty for none). An answer to each query, made of these colours,
    // is appended to replies. False for another number.
    bool Control(int number, std::string_view rest, std::vector<std::string>& replies);

    // Everything the host changed goes (a reset, a new connection).
    void Reset();
    // Grows with every change to what is shown, the owner's or the host's.
    std::uint64_t Changes() const { return Serial; }

    // "rgb:R/G/B" (1..4 hex digits each) or "#RGB" with 1..4 digits a component; none
    // for anything else.
    static std::optional<TRgb> Parse(std::string_view value);
    // "rgb:rrrr/gggg/bbbb", as queries are answered.
    static std::string Format(TRgb rgb);

private:
    static bool Valid(int index) { return index >= 0 && index < AllEntries; }
    static bool IsDynamic(int which) {
        return which >= FirstDynamic && which < FirstDynamic + DynamicColors;
    }
    TRgb BaseDynamic(int which) const;
    void SetEntries(int number, std::string_view rest, std::vector<std::string>& replies);
    void ResetEntries(int number, std::string_view rest);
    void SetDynamics(int first, std::string_view rest, std::vector<std::string>& replies);
    void ResetDynamic(int which);

    std::array<TRgb, AllEntries> Base{};
    TRgb BaseFg = 0, BaseBg = 0;
    std::array<std::optional<TRgb>, AllEntries> Entries;
    std::array<std::optional<TRgb>, DynamicColors> Dynamics;
    std::uint64_t Serial = 0;
};

} // namespace korvane
