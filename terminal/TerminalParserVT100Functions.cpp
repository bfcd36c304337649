// The control functions of the VT100 dialect: cursor movement, scrolling, erasing,
// graphic rendition, modes and the scroll region.
#include "terminal/Buffer.h"
#include "terminal/NearestColor.h"
#include "terminal/TerminalParserVT100.h"

#include <algorithm>

namespace korvane {

namespace {

// A default colour from the settings, kept to what a cell may hold.
TColorIndex DefaultIndex(std::int32_t index) {
    return index >= 0 && index < PaletteSize ? static_cast<TColorIndex>(index) : ColorDefault;
}

} // namespace

void TTerminalParserVT100::LineFeed() {
    TScreenBuffer& b = ScreenBuffer;
    // Below the region too: the region scrolls and the cursor stays.
    if (++b.CursorY >= b.ScrollBottom) {
        b.ScrollUp();
        --b.CursorY;
    }
}

void TTerminalParserVT100::CarriageReturn() {
    ScreenBuffer.CursorX = 0;
    ScreenBuffer.AtPrompt = false;
}

// At column 0 the cursor wraps back to the last column of the row above; (0, 0) stays.
void TTerminalParserVT100::Backspace() {
    TScreenBuffer& b = ScreenBuffer;
    if (b.CursorX > 0) {
        b.CursorX = std::min(b.CursorX - 1, b.Columns - 1);
        return;
    }
    b.AtPrompt = false;
    if (b.CursorY > 0) {
        --b.CursorY;
        b.CursorX = b.Columns - 1;
    }
}

// Fixed stops every 8 columns; a stop beyond the last column wraps at once.
void TTerminalParserVT100::Tab() {
    constexpr int tabWidth = 8;
    TScreenBuffer& b = ScreenBuffer;
    b.CursorX = (b.CursorX / tabWidth + 1) * tabWidth;
    b.Transcript += '\t';
    if (b.CursorX > b.Columns) {
        CarriageReturn();
        LineFeed();
        b.Transcript += "\r\n";
    }
}

// Above the region too: the region scrolls down.
void TTerminalParserVT100::ReverseIndex() {
    TScreenBuffer& b = ScreenBuffer;
    if (b.CursorY > b.ScrollTop - 1) {
        --b.CursorY;
    } else {
        b.ScrollDown();
    }
    b.AtPrompt = false;
}

void TTerminalParserVT100::EscDispatch(unsigned char final) {
    TScreenBuffer& b = ScreenBuffer;
    if (IntermediateCount == 1 && (Intermediate == '(' || Intermediate == ')')) {
        // G0 and G1 share the one line-drawing flag.
        if (final == '0' || final == '1' || final == '2') b.CurAttr |= attrLineDraw;
        if (final == 'A' || final == 'B') b.CurAttr &= static_cast<std::uint8_t>(~attrLineDraw);
        return;
    }
    if (IntermediateCount != 0) return;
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
        b.AtPrompt = false;
        break;
    case 'F':
        b.CurAttr |= attrLineDraw;
        break;
    case 'G':
        b.CurAttr &= static_cast<std::uint8_t>(~attrLineDraw);
        break;
    case 'M': // RI
        ReverseIndex();
        break;
    default: // ESC c, ESC E, ESC H, ESC =, ESC > and the rest: ignored
        break;
    }
}

void TTerminalParserVT100::CsiDispatch(unsigned char final) {
    TScreenBuffer& b = ScreenBuffer;
    if (IntermediateCount != 0) return;
    if (PrivateMarker != 0) {
        if (PrivateMarker == '?' && (final == 'h' || final == 'l')) SetMode(final == 'h');
        return;
    }
    const int count = ParamCount > 0 ? Params[0] : 1;
    switch (final) {
    case 'A': // CUU
        b.CursorY = std::max(b.CursorY - count, 0);
        b.AtPrompt = false;
        break;
    case 'B': // CUD
        b.CursorY = std::min(b.CursorY + count, b.Rows - 1);
        b.AtPrompt = false;
        break;
    case 'C': // CUF; may reach the wrap-pending column
        b.CursorX = std::min(b.CursorX + count, b.Columns);
        break;
    case 'D': // CUB
        b.CursorX = std::max(std::min(b.CursorX, b.Columns) - count, 0);
        break;
    case 'H': // CUP
    case 'f': // HVP
        CursorPosition();
        break;
    case 'J':
        EraseInDisplay();
        break;
    case 'K':
        EraseInLine();
        break;
    case 'M': // reverse index in this dialect, not delete line
        ReverseIndex();
        break;
    case 'h':
        SetMode(true);
        break;
    case 'l':
        SetMode(false);
        break;
    case 'm':
        SelectGraphicRendition();
        break;
    case 'r':
        SetScrollRegion();
        break;
    default: // 'i' and every other final: accepted and ignored
        break;
    }
}

// A lone row parameter homes the cursor; 0 counts as 1; both coordinates are clamped
// to the screen.
void TTerminalParserVT100::CursorPosition() {
    TScreenBuffer& b = ScreenBuffer;
    if (ParamCount < 2) {
        b.CursorX = 0;
        b.CursorY = 0;
    } else {
        b.CursorY = std::min(std::max(Params[0], 1) - 1, b.Rows - 1);
        b.CursorX = std::min(std::max(Params[1], 1) - 1, b.Columns - 1);
    }
    b.AtPrompt = false;
}

void TTerminalParserVT100::BlankCells(TScreenLine& line, int from, int to) {
    const TScreenBuffer& b = ScreenBuffer;
    const TScreenCell blank{' ', b.CurFg, b.CurBg, b.CurAttr};
    FillCells(line.Cells.data() + from, static_cast<std::size_t>(std::max(to - from, 0)), blank);
}

// Copies cells [from, to) of a screen row into a new scrollback line, then blanks them.
void TTerminalParserVT100::SaveRow(int row, int from, int to) {
    TScreenBuffer& b = ScreenBuffer;
    TScreenLine& line = *b.Lines[static_cast<std::size_t>(row)];
    TScreenLine saved(b.Columns, b.CurFg, b.CurBg);
    std::copy(line.Cells.begin() + from, line.Cells.begin() + to, saved.Cells.begin() + from);
    BlankCells(line, from, to);
    b.ScrollBack.Add(saved);
}

// Erased text stays readable in the scrollback except with an explicit 0.
void TTerminalParserVT100::EraseInDisplay() {
    TScreenBuffer& b = ScreenBuffer;
    const int x = std::min(b.CursorX, b.Columns); // wrap pending: nothing right of it
    if (ParamCount == 0) {
        TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
        const bool hasText =
            std::any_of(line.Cells.begin() + x, line.Cells.end(),
                        [](const TScreenCell& c) { return c.Ch != 0 && c.Ch != ' '; });
        if (hasText) {
            SaveRow(b.CursorY, x, b.Columns);
        } else {
            BlankCells(line, x, b.Columns);
        }
        for (int row = b.CursorY + 1; row < b.Rows; ++row) {
            if (row <= HighestRow) {
                SaveRow(row, 0, b.Columns);
            } else {
                BlankCells(*b.Lines[static_cast<std::size_t>(row)], 0, b.Columns);
            }
        }
        HighestRow = b.CursorY;
        return;
    }
    switch (Params[0]) {
    case 0:
        BlankCells(*b.Lines[static_cast<std::size_t>(b.CursorY)], x, b.Columns);
        for (int row = b.CursorY + 1; row < b.Rows; ++row) {
            BlankCells(*b.Lines[static_cast<std::size_t>(row)], 0, b.Columns);
        }
        break;
    case 1: {
        for (int row = 0; row < b.CursorY; ++row)
            SaveRow(row, 0, b.Columns);
        // Through the cursor, but never past the last column when a wrap is pending.
        SaveRow(b.CursorY, 0, std::min(b.CursorX + 1, b.Columns));
        break;
    }
    case 2:
        for (int row = 0; row < b.Rows; ++row) {
            if (row <= HighestRow) {
                SaveRow(row, 0, b.Columns);
            } else {
                BlankCells(*b.Lines[static_cast<std::size_t>(row)], 0, b.Columns);
            }
        }
        HighestRow = 0;
        break;
    default:
        break;
    }
}

void TTerminalParserVT100::EraseInLine() {
    TScreenBuffer& b = ScreenBuffer;
    TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
    const int mode = ParamCount > 0 ? Params[0] : 0;
    switch (mode) {
    case 0: // cursor to end
        BlankCells(line, std::min(b.CursorX, b.Columns), b.Columns);
        break;
    case 1: // start through cursor
        BlankCells(line, 0, std::min(b.CursorX + 1, b.Columns));
        break;
    case 2: // whole line
        BlankCells(line, 0, b.Columns);
        break;
    default:
        break;
    }
}

void TTerminalParserVT100::SelectGraphicRendition() {
    TScreenBuffer& b = ScreenBuffer;
    auto clear = [&b](std::uint8_t flags) { b.CurAttr &= static_cast<std::uint8_t>(~flags); };
    if (ParamCount == 0) {
        b.CurFg = ColorDefault;
        b.CurBg = ColorDefault;
        b.CurAttr = 0;
        return;
    }
    for (int i = 0; i < ParamCount; ++i) {
        const int p = Params[static_cast<std::size_t>(i)];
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
                b.CurFg = ColorDefault;
                b.CurBg = ColorDefault;
                b.CurAttr = 0;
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
            case 38: i = ExtendedColor(i, true); break;
            case 39: b.CurFg = DefaultIndex(b.DefaultFg); break;
            case 48: i = ExtendedColor(i, false); break;
            case 49: b.CurBg = DefaultIndex(b.DefaultBg); break;
            default: break;
                // clang-format on
            }
        }
    }
}

// 38/48 ; 5 ; n and 38/48 ; 2 ; r ; g ; b are one colour. A bare 38/48 is the default
// colour, as 39/49. Returns the index of the last parameter used.
int TTerminalParserVT100::ExtendedColor(int i, bool foreground) {
    TScreenBuffer& b = ScreenBuffer;
    TColorIndex& target = foreground ? b.CurFg : b.CurBg;
    const auto param = [this](int k) { return Params[static_cast<std::size_t>(k)]; };
    const int form = i + 1 < ParamCount ? param(i + 1) : -1;
    if (form == 5) {
        if (i + 2 >= ParamCount) return ParamCount - 1;
        const TColorIndex c = NearestColor256(param(i + 2));
        if (c != ColorDefault) target = c;
        return i + 2;
    }
    if (form == 2) {
        if (i + 4 >= ParamCount) return ParamCount - 1;
        const auto channel = [&](int k) { return std::min(param(k), 255); };
        target = NearestColor(channel(i + 2), channel(i + 3), channel(i + 4));
        return i + 4;
    }
    target = DefaultIndex(foreground ? b.DefaultFg : b.DefaultBg);
    return i;
}

// Zero means the default bound; bounds are brought onto the screen, and a region whose
// top would lie below its bottom is refused.
void TTerminalParserVT100::SetScrollRegion() {
    TScreenBuffer& b = ScreenBuffer;
    if (ParamCount != 2) {
        b.ScrollTop = 1;
        b.ScrollBottom = b.Rows;
        return;
    }
    const int top = std::clamp(Params[0] == 0 ? 1 : Params[0], 1, b.Rows);
    const int bottom = std::clamp(Params[1] == 0 ? b.Rows : Params[1], 1, b.Rows);
    if (top > bottom) return;
    b.ScrollTop = top;
    b.ScrollBottom = bottom;
}

void TTerminalParserVT100::SetMode(bool on) {
    if (ParamCount > 0 && Params[0] == 1) CursorKeysApp = on;
}

} // namespace korvane
