// The modes the host sets and the character sets in use: what the widget reads back and
// what decides whether printing may take its plain path. Every setter that touches that
// path recomputes it, so no caller keeps it in step by hand.
#pragma once

#include "terminal/ScreenElements.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace korvane {

// Mouse reporting as the host asked for it; the widget encodes the events.
enum class TMouseMode : std::uint16_t { Off, X10 = 9, Normal = 1000, Button = 1002, Any = 1003 };
enum class TMouseEncoding : std::uint16_t { Default, Sgr = 1006, Urxvt = 1015 };

// The cursor as DECSCUSR asks for it; a blinking block unless the host says otherwise.
enum class TCursorShape : std::uint8_t { Block, Underline, Bar };
struct TCursorStyle {
    TCursorShape Shape = TCursorShape::Block;
    bool Blinking = true;
    friend bool operator==(const TCursorStyle&, const TCursorStyle&) = default;
};

// G0..G3 and the one SI/SO put in use; DECSC keeps them with the cursor.
struct TCharsets {
    // '0' DEC special graphics, 'A' UK, 'B' ASCII
    std::array<char, 4> G{'B', 'B', 'B', 'B'};
    int Left = 0; // G0 or G1
};

// The keyboard enhancement flags the host asks for, with the stack it pushes them on: one
// per screen, so that a program on the alternate screen changes only its own.
class TKeyboardFlags {
public:
    static constexpr int Disambiguate = 1, EventTypes = 2, AlternateKeys = 4, AllKeys = 8,
                         AssociatedText = 16;
    static constexpr int Known =
        Disambiguate | EventTypes | AlternateKeys | AllKeys | AssociatedText;
    // Deep enough for nested programs; a full stack drops its oldest entry.
    static constexpr std::size_t MaxDepth = 16;

    int Current() const { return Flags; }
    void Push(int flags) {
        if (Depth == MaxDepth) {
            std::copy(Stack.begin() + 1, Stack.end(), Stack.begin());
            --Depth;
        }
        Stack[Depth++] = static_cast<std::uint8_t>(Flags);
        Flags = flags & Known;
    }
    // Popping more than was pushed leaves no flags.
    void Pop(int n) {
        for (; n > 0; --n) {
            if (Depth == 0) {
                Flags = 0;
                return;
            }
            Flags = Stack[--Depth];
        }
    }
    // mode 1: exactly these; 2: these added; 3: these taken away.
    void Set(int flags, int mode) {
        flags &= Known;
        if (mode == 1) Flags = flags;
        if (mode == 2) Flags |= flags;
        if (mode == 3) Flags &= ~flags;
    }

private:
    std::array<std::uint8_t, MaxDepth> Stack{};
    std::size_t Depth = 0;
    int Flags = 0;
};

class TVT100Modes {
public:
    // Printing needs no hook: ASCII in use, autowrap on, replace mode, no side margins.
    bool PlainPrint() const { return Plain; }
    // Whole lines of text may be taken at once: printing is plain and no mode moves where a
    // line's text or its CR LF lands. A mode that does closes it in UpdatePrintPath.
    bool FloodLines() const { return Flood; }

    bool AutoWrap() const { return Wrap; } // DECAWM
    void SetAutoWrap(bool on) {
        Wrap = on;
        UpdatePrintPath();
    }
    bool InsertMode() const { return Insert; } // IRM
    void SetInsertMode(bool on) {
        Insert = on;
        UpdatePrintPath();
    }

    // SCS: slot '(' ')' '*' '+' is G0..G3. Sets other than the three kept here read as ASCII.
    void Designate(char slot, unsigned char final) {
        const std::size_t g = slot == '(' ? 0 : slot == ')' ? 1 : slot == '*' ? 2 : 3;
        Sets.G[g] = final == '0' || final == '2' ? '0' : final == 'A' ? 'A' : 'B';
        UpdatePrintPath();
    }
    void LockShift(int g) { // SI, SO
        Sets.Left = g;
        UpdatePrintPath();
    }
    void SingleShift(int g) { // SS2, SS3: for the next character only
        Shifted = g;
        UpdatePrintPath();
    }
    const TCharsets& Charsets() const { return Sets; }
    void RestoreCharsets(const TCharsets& sets) {
        Sets = sets;
        UpdatePrintPath();
    }
    // The code a received byte shows as in the set in use (taking a single shift); the
    // line-drawing attribute is added to attr.
    TCellChar MapCharset(unsigned char c, TAttr& attr) {
        int set = Sets.Left;
        if (Shifted >= 0) {
            set = Shifted;
            Shifted = -1;
            UpdatePrintPath();
        }
        switch (Sets.G[static_cast<std::size_t>(set)]) {
        case 'A': // UK: only '#' differs
            return c == '#' ? 0xA3 : c;
        case '0': // DEC special graphics: 0x5F..0x7E are drawing characters
            if (c >= 0x5F && c <= 0x7E) attr |= attrLineDraw;
            return c;
        default:
            return c;
        }
    }

    // DECLRMM (xterm type): CSI s sets the left and right margins; off, they go back to the
    // screen's edges.
    bool LeftRightMode() const { return SideMode; }
    void SetLeftRightMode(bool on) {
        SideMode = on;
        if (!on) ResetMargins();
    }
    // Side margins narrower than the screen, 0-based and inclusive. Printing then takes the
    // slow path, which keeps to them; the fast paths never see them. They hold only for the
    // width they were set at: a screen resized behind the dispatcher's back has none.
    bool Margins(int columns) const { return Narrow && columns == Width; }
    int LeftMargin(int columns) const { return Margins(columns) ? Left : 0; }
    int RightMargin(int columns) const { return Margins(columns) ? Right : columns - 1; }
    void SetMargins(int left, int right, int columns) {
        Left = left;
        Right = right;
        Width = columns;
        Narrow = left > 0 || right < columns - 1;
        UpdatePrintPath();
    }
    void ResetMargins() {
        Narrow = false;
        UpdatePrintPath();
    }
    // 45: BS and CUB go on from the left edge to the row above's right edge (with autowrap);
    // 1045 the same, going on from the top row to the bottom one.
    bool ReverseWrap() const { return RevWrap; }
    void SetReverseWrap(bool on) { RevWrap = on; }
    bool ReverseWrapAround() const { return RevWrapAround; }
    void SetReverseWrapAround(bool on) { RevWrapAround = on; }

    bool OriginMode() const { return Origin; } // DECOM: rows count from the region top
    void SetOriginMode(bool on) { Origin = on; }
    // Cursor keys and F1..F4 are sent with ESC O instead of ESC [ (DECCKM).
    bool CursorKeysApp() const { return CursorKeys; }
    void SetCursorKeysApp(bool on) { CursorKeys = on; }
    // DECKPAM/DECNKM: the keypad sends ESC O sequences (xterm type only).
    bool KeypadApp() const { return Keypad; }
    void SetKeypadApp(bool on) { Keypad = on; }
    // LNM (xterm type): LF, VT and FF return too; Return sends CR LF.
    bool NewLineMode() const { return NewLine; }
    void SetNewLineMode(bool on) { NewLine = on; }
    // xterm modes the widget reads.
    bool BracketedPaste() const { return Paste; } // 2004
    void SetBracketedPaste(bool on) { Paste = on; }
    bool FocusEvents() const { return Focus; } // 1004
    void SetFocusEvents(bool on) { Focus = on; }
    TMouseMode Mouse() const { return MouseMode; }
    void SetMouse(TMouseMode mode) { MouseMode = mode; }
    TMouseEncoding MouseEncoding() const { return Encoding; }
    void SetMouseEncoding(TMouseEncoding encoding) { Encoding = encoding; }
    // 2026: the host is drawing a frame; the view holds what it shows until it ends.
    bool SynchronizedOutput() const { return Sync; }
    void SetSynchronizedOutput(bool on) { Sync = on; }
    TCursorStyle CursorStyle() const { return Cursor; } // DECSCUSR, mode 12 (xterm type)
    void SetCursorStyle(TCursorStyle style) { Cursor = style; }
    void SetCursorBlinking(bool on) { Cursor.Blinking = on; }
    // The keyboard enhancement flags of the main (false) or the alternate screen.
    TKeyboardFlags& Keyboard(bool alternate) { return Keys[alternate ? 1 : 0]; }
    const TKeyboardFlags& Keyboard(bool alternate) const { return Keys[alternate ? 1 : 0]; }
    // 2027: a grapheme cluster is one unit of one or two cells, not the sum of its code
    // points' widths.
    bool GraphemeClusters() const { return Graphemes; }
    void SetGraphemeClusters(bool on) { Graphemes = on; }

    // DECCOLM may switch the screen between 80 and 132 columns only where the user allows
    // it; otherwise it only clears, keeping the window's width.
    void SetAllowColumnSwitch(bool allow) {
        AllowColumns = allow;
        if (!allow) HostWidth = 0;
    }
    // The width the host chose with DECCOLM while allowed; 0 while the window's holds.
    int HostColumns() const { return HostWidth; }
    void ReleaseHostColumns() { HostWidth = 0; }
    // DECCOLM: the width the screen takes, or 0 where the host may not choose it.
    int ChooseColumns(bool wide) {
        if (!AllowColumns) return 0;
        HostWidth = wide ? 132 : 80;
        return HostWidth;
    }

    // DECSTR: what a soft reset puts back; the mouse, paste and focus modes stay.
    void SoftReset() {
        Origin = false;
        Wrap = true;
        Insert = false;
        CursorKeys = false;
        Keypad = false;
        Sets = {};
        Shifted = -1;
        ResetMargins();
    }
    // A new connection: everything as on power-up; the user's permission stays.
    void Reset() {
        const bool allow = AllowColumns;
        *this = TVT100Modes{};
        AllowColumns = allow;
    }

private:
    void UpdatePrintPath() {
        Plain = Sets.G[static_cast<std::size_t>(Sets.Left)] == 'B' && Shifted < 0 && Wrap &&
                !Insert && !Narrow;
        Flood = Plain;
    }

    bool Plain = true;
    bool Flood = true;
    bool Wrap = true;
    bool Insert = false;
    TCharsets Sets;
    int Shifted = -1; // G2 or G3 for the next character only
    bool Origin = false;
    bool SideMode = false;
    bool Narrow = false;
    int Left = 0, Right = 0, Width = 0;
    bool RevWrap = false;
    bool RevWrapAround = false;
    bool CursorKeys = false;
    bool Keypad = false;
    bool NewLine = false;
    bool Paste = false;
    bool Focus = false;
    bool Sync = false;
    TMouseMode MouseMode = TMouseMode::Off;
    TMouseEncoding Encoding = TMouseEncoding::Default;
    TCursorStyle Cursor;
    std::array<TKeyboardFlags, 2> Keys;
    bool Graphemes = false;
    bool AllowColumns = false;
    int HostWidth = 0;
};

} // namespace korvane
