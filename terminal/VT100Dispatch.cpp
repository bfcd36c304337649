// The VT100 dialect's controls, ESC and CSI functions: cursor movement, scrolling, modes
// and the scroll region. Printing, erasing and rendition have files of their own.
#include "terminal/VT100Dispatch.h"

#include <algorithm>
#include <cstddef>

namespace korvane {

namespace {

constexpr unsigned char BS = 0x08, HT = 0x09, LF = 0x0A, CR = 0x0D, SO = 0x0E, SI = 0x0F;

} // namespace

void TVT100Dispatch::ResetModes() {
    CursorKeysApp = false;
    HighestRow = 0;
}

void TVT100Dispatch::Execute(unsigned char control) {
    TScreenBuffer& b = Screen;
    switch (control) {
    case BS:
        Backspace();
        break;
    case HT:
        Tab();
        break;
    case LF:
        LineFeed();
        AtPrompt = false;
        Note("\n");
        break;
    case CR:
        CarriageReturn();
        Note("\r");
        break;
    case SO: // LS1: G1, the line-drawing set
        b.CurAttr |= attrLineDraw;
        break;
    case SI: // LS0
        b.CurAttr &= static_cast<std::uint8_t>(~attrLineDraw);
        break;
    default: // NUL, BEL
        break;
    }
}

// LF, IND: below the region too, the region scrolls and the cursor stays.
void TVT100Dispatch::LineFeed() {
    TScreenBuffer& b = Screen;
    if (++b.CursorY >= b.ScrollBottom) {
        b.ScrollUp();
        --b.CursorY;
    }
}

void TVT100Dispatch::CarriageReturn() { // CR
    Screen.CursorX = 0;
    AtPrompt = false;
}

// BS: at column 0 the cursor wraps back to the last column of the row above; (0, 0) stays.
void TVT100Dispatch::Backspace() {
    TScreenBuffer& b = Screen;
    if (b.CursorX > 0) {
        b.CursorX = std::min(b.CursorX - 1, b.Columns - 1);
        return;
    }
    AtPrompt = false;
    if (b.CursorY > 0) {
        --b.CursorY;
        b.CursorX = b.Columns - 1;
    }
}

// HT: fixed stops every 8 columns; a stop beyond the last column wraps at once.
void TVT100Dispatch::Tab() {
    constexpr int tabWidth = 8;
    TScreenBuffer& b = Screen;
    b.CursorX = (b.CursorX / tabWidth + 1) * tabWidth;
    Note("\t");
    if (b.CursorX > b.Columns) {
        CarriageReturn();
        LineFeed();
        Note("\r\n");
    }
}

// RI: above the region too, the region scrolls down.
void TVT100Dispatch::ReverseIndex() {
    TScreenBuffer& b = Screen;
    if (b.CursorY > b.ScrollTop - 1) {
        --b.CursorY;
    } else {
        b.ScrollDown();
    }
    AtPrompt = false;
}

void TVT100Dispatch::EscDispatch(const TSequence& s) {
    TScreenBuffer& b = Screen;
    const unsigned char final = s.Final;
    if (s.IntermediateCount == 1 && (s.Intermediates[0] == '(' || s.Intermediates[0] == ')')) {
        // SCS: G0 and G1 share the one line-drawing flag.
        if (final == '0' || final == '1' || final == '2') b.CurAttr |= attrLineDraw;
        if (final == 'A' || final == 'B') b.CurAttr &= static_cast<std::uint8_t>(~attrLineDraw);
        return;
    }
    if (s.IntermediateCount != 0) return;
    switch (final) {
    case '7': // DECSC
        b.SavedX = b.CursorX;
        b.SavedY = b.CursorY;
        b.SavedBg = b.CurBg;
        b.SavedFg = b.CurFg;
        b.SavedAttr = b.CurAttr;
        break;
    case '8': // DECRC; the screen may have shrunk since the save
        b.CursorX = std::clamp(b.SavedX, 0, b.Columns);
        b.CursorY = std::clamp(b.SavedY, 0, b.Rows - 1);
        b.CurBg = b.SavedBg;
        b.CurFg = b.SavedFg;
        b.CurAttr = b.SavedAttr;
        break;
    case 'D': // IND
        LineFeed();
        AtPrompt = false;
        break;
    case 'F': // line drawing on
        b.CurAttr |= attrLineDraw;
        break;
    case 'G': // line drawing off
        b.CurAttr &= static_cast<std::uint8_t>(~attrLineDraw);
        break;
    case 'M': // RI
        ReverseIndex();
        break;
    default: // ESC c, ESC E, ESC H, ESC =, ESC > and the rest: ignored
        break;
    }
}

void TVT100Dispatch::CsiDispatch(const TSequence& s) {
    TScreenBuffer& b = Screen;
    if (s.IntermediateCount != 0) return; // no sequence with intermediates is supported
    if (s.PrivateMarker != 0) {
        if (s.PrivateMarker == '?' && (s.Final == 'h' || s.Final == 'l'))
            SetMode(s, s.Final == 'h');
        return;
    }
    const int count = s.ParamCount > 0 ? s.Param(0) : 1;
    switch (s.Final) {
    case 'A': // CUU
        b.CursorY = std::max(b.CursorY - count, 0);
        AtPrompt = false;
        break;
    case 'B': // CUD
        b.CursorY = std::min(b.CursorY + count, b.Rows - 1);
        AtPrompt = false;
        break;
    case 'C': // CUF; may reach the wrap-pending column
        b.CursorX = std::min(b.CursorX + count, b.Columns);
        break;
    case 'D': // CUB
        b.CursorX = std::max(std::min(b.CursorX, b.Columns) - count, 0);
        break;
    case 'H': // CUP
    case 'f': // HVP
        CursorPosition(s);
        break;
    case 'J': // ED
        EraseInDisplay(s);
        break;
    case 'K': // EL
        EraseInLine(s);
        break;
    case 'M': // RI in this dialect, not DL
        ReverseIndex();
        break;
    case 'h': // SM
        SetMode(s, true);
        break;
    case 'l': // RM
        SetMode(s, false);
        break;
    case 'm': // SGR
        SelectGraphicRendition(s);
        break;
    case 'r': // DECSTBM
        SetScrollRegion(s);
        break;
    default: // 'i' and every other final: accepted and ignored
        break;
    }
}

// CUP, HVP: a lone row parameter homes the cursor; 0 counts as 1; both coordinates are
// clamped to the screen.
void TVT100Dispatch::CursorPosition(const TSequence& s) {
    TScreenBuffer& b = Screen;
    if (s.ParamCount < 2) {
        b.CursorX = 0;
        b.CursorY = 0;
    } else {
        b.CursorY = std::min(std::max(s.Param(0), 1) - 1, b.Rows - 1);
        b.CursorX = std::min(std::max(s.Param(1), 1) - 1, b.Columns - 1);
    }
    AtPrompt = false;
}

// DECSTBM: zero means the default bound; bounds are brought onto the screen, and a region
// whose top would lie below its bottom is refused.
void TVT100Dispatch::SetScrollRegion(const TSequence& s) {
    TScreenBuffer& b = Screen;
    if (s.ParamCount != 2) {
        b.ScrollTop = 1;
        b.ScrollBottom = b.Rows;
        return;
    }
    const int top = std::clamp(s.Param(0) == 0 ? 1 : s.Param(0), 1, b.Rows);
    const int bottom = std::clamp(s.Param(1) == 0 ? b.Rows : s.Param(1), 1, b.Rows);
    if (top > bottom) return;
    b.ScrollTop = top;
    b.ScrollBottom = bottom;
}

// SM, RM, DECSET, DECRST: only mode 1 (DECCKM, cursor keys) acts, with or without '?'.
void TVT100Dispatch::SetMode(const TSequence& s, bool on) {
    if (s.ParamCount > 0 && s.Param(0) == 1) CursorKeysApp = on;
}

} // namespace korvane
