// Graphic rendition: what SGR makes of the screen's pen, and the pens a flood of lines
// takes again and again, remembered with their style ids.
#pragma once

#include "terminal/Buffer.h"
#include "terminal/Dispatch.h"
#include "terminal/SgrMemo.h"
#include "terminal/TerminalType.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane {

class TVT100Rendition {
public:
    explicit TVT100Rendition(TScreenBuffer& screen) : Screen(screen) {}

    void SetType(TTerminalType type) { Type = type; }

    // SGR
    void Select(const TSequence& s);
    // SGR 0. The link and protection are not rendition: they outlive a reset.
    void Reset() {
        Reset(Screen.Pen);
        Screen.PenChanged();
    }
    // The pen as the SGR parameters that set it from the default (DECRQSS).
    std::string Describe() const;

    // A flood of lines begins: effects remembered under other defaults or another type are
    // dropped.
    void StartFlood() {
        Memo.SetState({Screen.DefaultFg, Screen.DefaultBg, static_cast<std::uint8_t>(Type)});
    }
    // The SGR sequence at p (n bytes, TSgrMemo::KeyBytes of them readable for the memo)
    // applied to the pen: a sequence read before applies its effect straight away, and from
    // the default pen its style id too. The bytes it took, or 0 for anything else.
    [[gnu::always_inline]] std::size_t TakeSgr(const unsigned char* p, std::size_t n) {
        TScreenBuffer& b = Screen;
        const bool memo = n >= TSgrMemo::KeyBytes && Memo.ShouldLookUp();
        if (memo) {
            std::size_t length = 0;
            if (TSgrMemo::TEntry* known = Memo.Find(p, length)) {
                Remembered(*known);
                return length;
            }
        }
        const bool fromDefault = b.Pen == TStyle{};
        const std::size_t used = ParseSgr(p, n);
        if (used != 0 && memo) Remember(p, used, fromDefault);
        return used;
    }

private:
    static void Reset(TStyle& pen) {
        const std::uint32_t link = pen.Link;
        const TAttr kept = pen.Attr & attrProtected;
        pen = TStyle{};
        pen.Link = link;
        pen.Attr = kept;
    }
    // SGR applied to pen: a pen's bits set or kept, never computed from them (TSgrMemo
    // relies on it).
    void Apply(const TSequence& s, TStyle& pen) const;
    void Remembered(TSgrMemo::TEntry& known);
    void Remember(const unsigned char* p, std::size_t length, bool fromDefault);
    [[gnu::noinline]] std::size_t ParseSgr(const unsigned char* p, std::size_t n);
    int ExtendedColor(const TSequence& s, int i, TColor& target, int defaultIndex) const;
    void ColonColor(const TSequence& s, int from, int end, TColor& target) const;
    TColor Palette(int index) const;
    TColor Rgb(int r, int g, int b) const;

    TScreenBuffer& Screen; // not owned
    TTerminalType Type = TTerminalType::VT100;
    TSequence Parsed; // ParseSgr's, kept between calls
    TSgrMemo Memo;
};

} // namespace korvane
