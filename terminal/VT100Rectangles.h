// Functions over a rectangle of the screen (xterm type): copy, erase, selective erase
// and fill. Corners count from 1, from the region's top in origin mode, and a rectangle
// is cut to the page; one that ends before it starts does nothing.
#pragma once

#include "terminal/Buffer.h"
#include "terminal/Dispatch.h"
#include "terminal/VT100Erase.h"
#include "terminal/VT100Modes.h"

namespace korvane {

class TVT100Rectangles {
public:
    TVT100Rectangles(TScreenBuffer& screen, const TVT100Modes& modes, TVT100Erase& erase)
        : Screen(screen), Modes(modes), Erase(erase) {}

    void Copy(const TSequence& s);                 // DECCRA
    void EraseArea(const TSequence& s, bool only); // DECERA; only unprotected cells: DECSERA
    void Fill(const TSequence& s);                 // DECFRA

private:
    // Rows [Top, Bottom) and columns [Left, Right) of the screen; empty when Top >= Bottom
    // or Left >= Right.
    struct TArea {
        int Top = 0, Left = 0, Bottom = 0, Right = 0;
        bool Empty() const { return Top >= Bottom || Left >= Right; }
    };
    // The rectangle of fields first..first+3 (top, left, bottom, right); 0 or missing
    // fields are the page's edges.
    TArea AreaOf(const int* fields) const;
    // The page's bounds in screen rows and columns, origin mode taken into account.
    TArea Page() const;

    TScreenBuffer& Screen; // not owned
    const TVT100Modes& Modes;
    TVT100Erase& Erase;
};

} // namespace korvane
