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
        const std::uint32_t link = Screen.Pen.Link;
        const TAttr kept = Screen.Pen.Attr & attrProtected;
        Screen.Pen = TStyle{};
        Screen.Pen.Link = link;
        Screen.Pen.Attr = kept;
        Screen.PenChanged();
    }
    // The pen as the SGR parameters that set it from the default (DECRQSS).
    std::string Describe() const;

    // A flood of lines begins: pens remembered under other defaults, another type or before
    // the style table swept are dropped.
    void StartFlood() {
        Memo.SetState({Screen.Styles.Sweeps(), Screen.DefaultFg, Screen.DefaultBg,
                       static_cast<std::uint8_t>(Type)});
    }
    // The SGR sequence at p (n bytes, 16 of them readable for the memo) applied to the pen:
    // from the default pen a sequence read before sets its pen and id straight away. The
    // bytes it took, or 0 for anything else.
    [[gnu::always_inline]] std::size_t TakeSgr(const unsigned char* p, std::size_t n) {
        TScreenBuffer& b = Screen;
        const bool memo = b.Pen == TStyle{} && n >= 16 && Memo.ShouldLookUp();
        if (memo) {
            std::size_t length = 0;
            if (const TSgrMemo::TEntry* known = Memo.Find(p, b.Styles.Sweeps(), length)) {
                b.SetPen(known->Pen, known->Id);
                return length;
            }
        }
        const std::size_t used = ParseSgr(p, n);
        if (used != 0 && memo) {
            const TStyleId id = b.PenStyle();
            Memo.Add(p, used, b.Pen, id, b.Styles.Sweeps());
        }
        return used;
    }

private:
    [[gnu::noinline]] std::size_t ParseSgr(const unsigned char* p, std::size_t n);
    int ExtendedColor(const TSequence& s, int i, TColor& target, int defaultIndex);
    void ColonColor(const TSequence& s, int from, int end, TColor& target);
    TColor Palette(int index) const;
    TColor Rgb(int r, int g, int b) const;

    TScreenBuffer& Screen; // not owned
    TTerminalType Type = TTerminalType::VT100;
    TSequence Parsed; // ParseSgr's, kept between calls
    TSgrMemo Memo;
};

} // namespace korvane
