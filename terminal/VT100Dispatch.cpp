// The VT100 dialect's controls, ESC and CSI functions: cursor movement, scrolling, modes,
// the scroll region, character sets and tab stops. Printing, editing, erasing and
// rendition have files of their own.
#include "terminal/VT100Dispatch.h"

#include "terminal/Tokenizer.h"
#include "terminal/WideCells.h"

#include <algorithm>
#include <cstddef>

namespace korvane {

namespace {

// Standard base64 with optional padding; false for anything else.
bool DecodeBase64(std::string_view in, std::string& out) {
    while (!in.empty() && in.back() == '=')
        in.remove_suffix(1);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : in) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        if (c >= '0' && c <= '9') v = c - '0' + 52;
        if (c == '+') v = 62;
        if (c == '/') v = 63;
        if (v < 0) return false;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>(bits >> count & 0xFF);
        }
    }
    return count < 6; // a lone trailing character holds no whole byte
}

bool IsControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// C0, DEL, and C1 as UTF-8 (U+0080..U+009F).
bool HasControl(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (IsControlByte(text[i])) return true;
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0 &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80)
            return true;
    }
    return false;
}

constexpr unsigned char BEL = 0x07, BS = 0x08, HT = 0x09, LF = 0x0A, VT = 0x0B, FF = 0x0C,
                        CR = 0x0D, SO = 0x0E, SI = 0x0F;
constexpr int TabWidth = 8;

} // namespace

const char* TerminalTypeName(TTerminalType type) {
    return type == TTerminalType::Xterm256Color ? "xterm-256color" : "vt100";
}

TTerminalType TerminalTypeFromIndex(int index) {
    return index == 1 ? TTerminalType::Xterm256Color : TTerminalType::VT100;
}

void TVT100Dispatch::ResetModes() {
    Mode.Reset();
    WrapX = -1;
    Erase.Cleared();
    Saved = {};
    Reports.ClearTitleStack();
    Reports.Colors().Reset();
    TabStops.clear();
    Screen.ReverseScreen = false;
    Screen.CursorVisible = true;
    Screen.UseAlternate(false);
}

// One character at a time: the character set, insert mode and autowrap off all act here.
void TVT100Dispatch::PrintSlow(std::string_view run) {
    TScreenBuffer& b = Screen;
    for (const char byte : run) {
        ResolvePendingWrap();
        const int edge = RightEdge();
        TAttr drawing = 0;
        const TCellChar ch = Mode.MapCharset(static_cast<unsigned char>(byte), drawing);
        if (Mode.InsertMode()) Edit.InsertBlanks(1);
        TScreenLine& line = *b.Lines[static_cast<std::size_t>(b.CursorY)];
        ClearWideHalves(line, b.CursorX, b.CursorX + 1);
        // Taken last: a style interned before another may be swept by it.
        line.Cells[static_cast<std::size_t>(b.CursorX)] = TScreenCell{ch, PenWith(drawing)};
        Note(std::string_view(&byte, 1));
        Advance(1, edge);
        Erase.Written(b.CursorY);
    }
}

void TVT100Dispatch::Execute(unsigned char control) {
    switch (control) {
    case BS:
        Backspace();
        break;
    case HT:
        Tab();
        break;
    case LF:
    case VT: // a VT100 feeds a line on VT and FF too
    case FF:
        if (Mode.NewLineMode()) {
            CarriageReturn();
            Note("\r");
        }
        LineFeed();
        PromptMarked = false;
        Note("\n");
        break;
    case CR:
        CarriageReturn();
        Note("\r");
        break;
    case SO: // LS1
        Mode.LockShift(1);
        break;
    case SI: // LS0
        Mode.LockShift(0);
        break;
    case BEL:
        if (Events) Events->Bell();
        break;
    default: // NUL, DEL
        break;
    }
}

// LF, IND: on the region's last row the region scrolls. Below the region the VT100 type
// scrolls the region too and keeps the cursor; the xterm type moves down to the screen's
// last row, as xterm does. With side margins only a cursor between them scrolls.
void TVT100Dispatch::LineFeed() {
    TScreenBuffer& b = Screen;
    if (++b.CursorY >= b.ScrollBottom) {
        if (b.CursorY == b.ScrollBottom || Type != TTerminalType::Xterm256Color) {
            if (!Mode.Margins(Screen.Columns))
                b.ScrollUp(Erase.NewRowFill());
            else if (Edit.InsideMargins())
                Edit.ScrollUp(1);
            --b.CursorY;
        } else if (b.CursorY == b.Rows) {
            --b.CursorY;
        }
    }
}

// CR: to the left margin, unless the cursor is left of it (outside origin mode).
void TVT100Dispatch::CarriageReturn() {
    PromptMarked = false;
    if (!Mode.Margins(Screen.Columns)) [[likely]] {
        Screen.CursorX = 0;
        return;
    }
    const int left = Mode.LeftMargin(Screen.Columns);
    Screen.CursorX = Screen.CursorX >= left || Mode.OriginMode() ? left : 0;
    WrapX = -1;
}

// BS: at column 0 the cursor wraps back to the last column of the row above; (0, 0) stays.
// The xterm type moves from the last column and stops at column 0, as a VT100 does.
void TVT100Dispatch::Backspace() {
    TScreenBuffer& b = Screen;
    if (Type == TTerminalType::Xterm256Color) return CursorBack(1);
    if (b.CursorX > 0) {
        b.CursorX = std::min(b.CursorX - 1, b.Columns - 1);
        return;
    }
    PromptMarked = false;
    if (b.CursorY > 0) {
        --b.CursorY;
        b.CursorX = b.Columns - 1;
    }
}

// The host's stops cover the screen as it is now; new columns get the fixed stops.
void TVT100Dispatch::EnsureTabStops() {
    const auto columns = static_cast<std::size_t>(Screen.Columns);
    for (std::size_t x = TabStops.size(); x < columns; ++x)
        TabStops.push_back(x % TabWidth == 0 && x != 0);
}

// HT: fixed stops every 8 columns, a stop beyond the last column wraps at once; once the
// host sets or clears stops, and always in the xterm type, the next stop or else the last
// column.
void TVT100Dispatch::Tab() {
    TScreenBuffer& b = Screen;
    Note("\t");
    if (TabStops.empty() && !StopsAtLastColumn()) {
        b.CursorX = (b.CursorX / TabWidth + 1) * TabWidth;
        if (b.CursorX > b.Columns) {
            CarriageReturn();
            LineFeed();
            Note("\r\n");
        }
        return;
    }
    EnsureTabStops();
    const int right = RightEdge();
    int x = std::min(b.CursorX, b.Columns - 1) + 1;
    while (x < right && !TabStops[static_cast<std::size_t>(x)])
        ++x;
    b.CursorX = std::min(x, right);
    WrapX = -1;
}

// CBT: the previous stop, or column 0.
void TVT100Dispatch::BackTab() {
    TScreenBuffer& b = Screen;
    int x = std::min(b.CursorX, b.Columns - 1) - 1;
    if (TabStops.empty() && !StopsAtLastColumn()) {
        b.CursorX = std::max(x, 0) / TabWidth * TabWidth;
        return;
    }
    EnsureTabStops();
    const int left = LeftEdge();
    while (x > left && !TabStops[static_cast<std::size_t>(x)])
        --x;
    b.CursorX = std::max(x, left);
    WrapX = -1;
}

void TVT100Dispatch::SetTabStop(bool on) {
    TScreenBuffer& b = Screen;
    EnsureTabStops();
    if (b.CursorX < b.Columns) TabStops[static_cast<std::size_t>(b.CursorX)] = on;
}

void TVT100Dispatch::ClearTabStops() {
    EnsureTabStops();
    std::fill(TabStops.begin(), TabStops.end(), false);
}

// RI: on the region's top row the region scrolls down. Above the region the VT100 type
// scrolls it too; the xterm type moves up, stopping at the screen's top. With side margins
// only a cursor between them scrolls.
void TVT100Dispatch::ReverseIndex() {
    TScreenBuffer& b = Screen;
    if (b.CursorY > b.ScrollTop - 1) {
        --b.CursorY;
    } else if (Mode.Margins(Screen.Columns)) {
        if (b.CursorY == b.ScrollTop - 1 && Edit.InsideMargins()) Edit.ScrollDown(1);
        if (b.CursorY < b.ScrollTop - 1 && b.CursorY > 0) --b.CursorY;
    } else if (b.CursorY == b.ScrollTop - 1 || Type != TTerminalType::Xterm256Color) {
        b.ScrollDown(Erase.NewRowFill());
    } else if (b.CursorY > 0) {
        --b.CursorY;
    }
    PromptMarked = false;
}

void TVT100Dispatch::SaveCursor() { // DECSC, SCOSC: into the shown screen's slot
    const TScreenBuffer& b = Screen;
    SavedCursor() = {b.CursorX, b.CursorY, b.Pen, Mode.Charsets(), Mode.OriginMode()};
}

void TVT100Dispatch::RestoreCursor() { // DECRC, SCORC; the screen may have shrunk since
    TScreenBuffer& b = Screen;
    const TSavedCursor& saved = SavedCursor();
    b.CursorX = std::clamp(saved.X, 0, b.Columns);
    b.CursorY = std::clamp(saved.Y, 0, b.Rows - 1);
    b.Pen = saved.Pen;
    b.PenChanged();
    Mode.RestoreCharsets(saved.Charsets);
    Mode.SetOriginMode(saved.OriginMode);
}

// DECSTR: modes, pen, region and character sets back to their defaults; text and cursor stay.
void TVT100Dispatch::SoftReset() {
    TScreenBuffer& b = Screen;
    Mode.SoftReset();
    b.CursorVisible = true;
    b.ScrollTop = 1;
    b.ScrollBottom = b.Rows;
    Rendition.Reset();
    SetProtection(false);
    SavedCursor() = {};
}

void TVT100Dispatch::ResizeScreen(int columns, int rows) {
    Mode.ResetMargins();
    TSavedCursor& normal = Saved[0];
    Screen.Resize(columns, rows, &normal.X, &normal.Y);
    Erase.Resized();
}

// RIS: everything as on power-up; the screen is blanked and the cursor goes home.
void TVT100Dispatch::FullReset() {
    TScreenBuffer& b = Screen;
    SoftReset();
    ResetModes();
    b.Pen = TStyle{}; // the link too
    b.PenChanged();
    Reports.ClearTitles();
    ClearScreen();
    // The alternate screen's rows, now the hidden ones, go too.
    for (const auto& line : b.OtherLines)
        FillCells(line->Cells.data(), line->Cells.size(), TScreenCell{});
    b.CursorX = 0;
    b.CursorY = 0;
    PromptMarked = false;
}

void TVT100Dispatch::ClearScreen() {
    for (const auto& line : Screen.Lines) {
        FillCells(line->Cells.data(), line->Cells.size(), TScreenCell{});
        line->Wrapped = false;
    }
    Erase.CellsMoved();
    Erase.Cleared();
}

// DECALN: the screen filled with E, the margins reset, the cursor home.
void TVT100Dispatch::AlignmentTest() {
    TScreenBuffer& b = Screen;
    Mode.ResetMargins();
    b.ScrollTop = 1;
    b.ScrollBottom = b.Rows;
    for (const auto& line : b.Lines) {
        FillCells(line->Cells.data(), line->Cells.size(), TScreenCell{'E'});
        line->Wrapped = false;
    }
    Erase.CellsMoved();
    b.CursorX = 0;
    b.CursorY = 0;
    Erase.Filled();
    PromptMarked = false;
}

void TVT100Dispatch::EscDispatch(const TSequence& s) {
    TScreenBuffer& b = Screen;
    const unsigned char final = s.Final;
    if (s.IntermediateCount == 1) {
        const char i = s.Intermediates[0];
        if (i == '(' || i == ')' || i == '*' || i == '+') Mode.Designate(i, final);
        if (i == '#' && final == '8') AlignmentTest();
        return;
    }
    if (s.IntermediateCount != 0) return;
    WrapX = -1;
    switch (final) {
    case '6': // DECBI
        if (Type == TTerminalType::Xterm256Color) BackIndex();
        break;
    case '9': // DECFI
        if (Type == TTerminalType::Xterm256Color) ForwardIndex();
        break;
    case '7':
        SaveCursor();
        break;
    case '8':
        RestoreCursor();
        break;
    case 'D': // IND
        LineFeed();
        PromptMarked = false;
        break;
    case 'E': // NEL
        CarriageReturn();
        LineFeed();
        break;
    case 'F': // line drawing on, an old extension of this dialect
        b.Pen.Attr |= attrLineDraw;
        b.PenChanged();
        break;
    case 'G': // line drawing off
        b.Pen.Attr &= static_cast<TAttr>(~attrLineDraw);
        b.PenChanged();
        break;
    case 'H': // HTS
        SetTabStop(true);
        break;
    case 'M': // RI
        ReverseIndex();
        break;
    case 'N': // SS2
    case 'O': // SS3
        Mode.SingleShift(final == 'N' ? 2 : 3);
        break;
    case 'c': // RIS
        FullReset();
        break;
    case 'Z': // DECID: answered as DA1 (xterm type)
        if (Type == TTerminalType::Xterm256Color) Reports.Send("\x1b[?62;22c");
        break;
    case 'V': // SPA, EPA: protection as DECSCA gives it
    case 'W':
        if (Type == TTerminalType::Xterm256Color) SetProtection(final == 'V');
        break;
    case '=': // DECKPAM
    case '>': // DECKPNM
        Mode.SetKeypadApp(final == '=' && Type == TTerminalType::Xterm256Color);
        break;
    default: // the rest: ignored
        break;
    }
}

void TVT100Dispatch::OtherCsi(const TSequence& s) {
    TScreenBuffer& b = Screen;
    if (s.SubParams != 0) return; // sub-parameters only mean colours
    if (Type == TTerminalType::Xterm256Color && ProtectionCsi(s)) return;
    if (s.IntermediateCount != 0) {
        if (s.IntermediateCount == 1 && s.Intermediates[0] == '!' && s.Final == 'p' &&
            s.PrivateMarker == 0)
            SoftReset();
        if (s.IntermediateCount == 1 && s.Intermediates[0] == '$' && s.Final == 'p')
            Reports.Answer(s);
        if (ColumnEdit(s)) return;
        if (s.IntermediateCount == 1 && s.Intermediates[0] == ' ' && s.Final == 'q' &&
            s.PrivateMarker == 0 && Type == TTerminalType::Xterm256Color)
            SetCursorStyle(s.ParamCount > 0 ? s.Param(0) : 0);
        return;
    }
    if (s.PrivateMarker != 0) {
        if (s.PrivateMarker == '?' && (s.Final == 'h' || s.Final == 'l'))
            SetMode(s, s.Final == 'h');
        if ((s.PrivateMarker == '>' && (s.Final == 'c' || s.Final == 'q')) ||
            (s.PrivateMarker == '?' && s.Final == 'n'))
            Reports.Answer(s);
        if (s.Final == 'u' && Type == TTerminalType::Xterm256Color) KeyboardRequest(s);
        return;
    }
    // A zero count moves or edits as much as one.
    const int count = s.ParamCount > 0 ? std::max(s.Param(0), 1) : 1;
    switch (s.Final) {
    case 'A': // CUU
        CursorUp(count);
        break;
    case 'B': // CUD
        CursorDown(count);
        break;
    case 'C': // CUF
        CursorForward(count);
        break;
    case 'D': // CUB
        if (Type == TTerminalType::Xterm256Color) {
            CursorBack(count);
        } else {
            b.CursorX = std::max(std::min(b.CursorX, b.Columns) - count, 0);
        }
        break;
    case 'H': // CUP
    case 'f': // HVP
        CursorPosition(s);
        break;
    case 'I': // CHT
        for (int i = 0; i < std::min(count, b.Columns); ++i)
            Tab();
        break;
    case 'J': // ED
        Erase.InDisplay(s);
        break;
    case 'K': // EL
        Erase.InLine(s);
        break;
    case 'M': // DL for xterm; RI in the VT100 dialect
        if (Type == TTerminalType::Xterm256Color) {
            if (Edit.DeleteLines(count)) RowMovedAway();
        } else {
            ReverseIndex();
        }
        break;
    case 'P': // DCH
        Edit.DeleteChars(count);
        break;
    case 'Z': // CBT
        for (int i = 0; i < std::min(count, b.Columns); ++i)
            BackTab();
        break;
    case '@': // ICH
        Edit.InsertBlanks(count);
        break;
    case 'c': // DA1
    case 'n': // DSR
        Reports.Answer(s);
        break;
    case 'g': // TBC
        if (s.ParamCount == 0 || s.Param(0) == 0) SetTabStop(false);
        if (s.ParamCount > 0 && s.Param(0) == 3) ClearTabStops();
        break;
    case 'h': // SM
        SetMode(s, true);
        break;
    case 'l': // RM
        SetMode(s, false);
        break;
    case 'r': // DECSTBM
        SetScrollRegion(s);
        break;
    default: // 'i' and every other final: accepted and ignored, or xterm's
        if (Type == TTerminalType::Xterm256Color) XtermCsi(s, count);
        break;
    }
}

// The functions beyond the VT100 that the xterm type understands.
bool TVT100Dispatch::XtermCsi(const TSequence& s, int count) {
    TScreenBuffer& b = Screen;
    const int x = std::min(b.CursorX, b.Columns - 1);
    const int originRow = Mode.OriginMode() ? b.CursorY - (b.ScrollTop - 1) : b.CursorY;
    const int originColumn = Mode.OriginMode() ? x - Mode.LeftMargin(Screen.Columns) : x;
    switch (s.Final) {
    case 'E': // CNL
        CursorDown(count);
        CarriageReturn();
        return true;
    case 'F': // CPL
        CursorUp(count);
        CarriageReturn();
        return true;
    case 'G': // CHA
    case '`': // HPA
        CursorTo(originRow, count - 1);
        return true;
    case 'd': // VPA
        CursorTo(count - 1, originColumn);
        return true;
    case 'L': // IL
        if (Edit.InsertLines(count)) RowMovedAway();
        return true;
    case 'a': // HPR: past the right margin too, as xterm does
        b.CursorX = std::min(x + count, b.Columns - 1);
        WrapX = -1;
        return true;
    case 'e': // VPR
        CursorDown(count);
        return true;
    case 's': // DECSLRM while side margins may be set; SCOSC otherwise
        if (Mode.LeftRightMode())
            SetSideMargins(s);
        else if (s.ParamCount == 0)
            SaveCursor();
        return true;
    case 'u': // SCORC
        RestoreCursor();
        return true;
    case 't':
        Reports.WindowOps(s);
        return true;
    case 'S': // SU
        Edit.ScrollUp(count);
        RowMovedAway();
        return true;
    case 'T':                    // SD
        if (s.ParamCount <= 1) { // more parameters: mouse tracking
            Edit.ScrollDown(count);
            RowMovedAway();
        }
        return true;
    case 'X': // ECH
        Edit.EraseChars(count);
        return true;
    case 'b': // REP
        RepeatLast(count);
        return true;
    default:
        return false;
    }
}

bool TVT100Dispatch::ProtectionCsi(const TSequence& s) {
    const char i = s.IntermediateCount == 1 ? s.Intermediates[0] : 0;
    if (s.PrivateMarker == '?' && s.IntermediateCount == 0 && (s.Final == 'J' || s.Final == 'K')) {
        if (s.Final == 'J')
            Erase.SelectiveInDisplay(s);
        else
            Erase.SelectiveInLine(s);
        return true;
    }
    if (s.PrivateMarker != 0 || s.IntermediateCount != 1) return false;
    if (i == '"' && s.Final == 'q') { // DECSCA: 1 protects, 0 and 2 do not
        const int p = s.ParamCount > 0 ? s.Param(0) : 0;
        if (p >= 0 && p <= 2) SetProtection(p == 1);
        return true;
    }
    if (i != '$') return false;
    switch (s.Final) {
    case 'v': // DECCRA
        Rectangles.Copy(s);
        return true;
    case 'z': // DECERA
    case '{': // DECSERA
        Rectangles.EraseArea(s, s.Final == '{');
        return true;
    case 'x': // DECFRA
        Rectangles.Fill(s);
        return true;
    default:
        return false;
    }
}

void TVT100Dispatch::SetProtection(bool on) {
    TScreenBuffer& b = Screen;
    const auto attr =
        static_cast<TAttr>(on ? b.Pen.Attr | attrProtected : b.Pen.Attr & ~attrProtected);
    if (attr == b.Pen.Attr) return;
    b.Pen.Attr = attr;
    b.PenChanged();
}

// Row and column counted from 0, from the region top in origin mode; kept on the screen
// (inside the region in origin mode).
void TVT100Dispatch::CursorTo(int row, int column) {
    TScreenBuffer& b = Screen;
    int top = 0, bottom = b.Rows - 1, left = 0, right = b.Columns - 1;
    if (Mode.OriginMode()) {
        top = b.ScrollTop - 1;
        bottom = b.ScrollBottom - 1;
        left = Mode.LeftMargin(Screen.Columns);
        right = Mode.RightMargin(b.Columns);
    }
    b.CursorY = std::clamp(top + row, top, bottom);
    b.CursorX = std::clamp(left + column, left, right);
    WrapX = -1;
    PromptMarked = false;
}

// CUF, HPR; in the VT100 dialect it may reach the wrap-pending column. A cursor between
// side margins stops at the right one.
void TVT100Dispatch::CursorForward(int n) {
    TScreenBuffer& b = Screen;
    b.CursorX = std::min(b.CursorX + n, StopsAtLastColumn() ? RightEdge() : b.Columns);
    WrapX = -1;
}

// CUB and BS of the xterm type: stops at the left margin (the screen's edge left of it).
// With reverse wrap and autowrap, moves on from the row above's right edge; a wrap pending
// takes the first step.
void TVT100Dispatch::CursorBack(int n) {
    TScreenBuffer& b = Screen;
    const bool pending = b.CursorX == b.Columns || MarginWrapPending();
    WrapX = -1;
    b.CursorX = std::min(b.CursorX, b.Columns - 1);
    const int left = LeftEdge();
    if ((!Mode.ReverseWrap() && !Mode.ReverseWrapAround()) || !Mode.AutoWrap()) {
        b.CursorX = std::max(b.CursorX - n, left);
        return;
    }
    if (pending) --n;
    const long width = RightEdge() - left + 1;
    long offset = b.CursorY * width + (b.CursorX - left) - n;
    if (offset < 0) {
        const long screen = width * b.Rows;
        offset = Mode.ReverseWrapAround() ? (screen - (-offset) % screen) % screen : 0;
    }
    if (offset / width != b.CursorY) PromptMarked = false;
    b.CursorY = static_cast<int>(offset / width);
    b.CursorX = left + static_cast<int>(offset % width);
}

// DECSLRM: zero or an empty field means the screen's edge; the left margin must lie left of
// the right one, else nothing changes. Margins set home the cursor.
void TVT100Dispatch::SetSideMargins(const TSequence& s) {
    TScreenBuffer& b = Screen;
    int fields[2] = {0, 0};
    for (int i = 0, at = 0; i < s.ParamCount && at < 2; ++i, ++at) {
        if (s.EmptyBefore(i)) ++at;
        if (at < 2) fields[at] = s.Param(i);
    }
    const int left = fields[0] > 0 ? fields[0] : 1;
    const int right = fields[1] > 0 ? std::min(fields[1], b.Columns) : b.Columns;
    if (left >= right) return;
    Mode.SetMargins(left - 1, right - 1, b.Columns);
    CursorTo(0, 0);
}

// DECIC, DECDC (xterm type).
bool TVT100Dispatch::ColumnEdit(const TSequence& s) {
    if (Type != TTerminalType::Xterm256Color || s.IntermediateCount != 1 ||
        s.Intermediates[0] != '\'' || s.PrivateMarker != 0 || (s.Final != '}' && s.Final != '~'))
        return false;
    const int count = s.ParamCount > 0 ? std::max(s.Param(0), 1) : 1;
    if (s.Final == '}')
        Edit.InsertColumns(count);
    else
        Edit.DeleteColumns(count);
    return true;
}

// DECBI: left one column; at the left margin the region's columns move right instead.
void TVT100Dispatch::BackIndex() {
    TScreenBuffer& b = Screen;
    const int x = std::min(b.CursorX, b.Columns - 1);
    if (x == Mode.LeftMargin(Screen.Columns))
        Edit.ShiftColumns(true);
    else
        b.CursorX = std::max(x - 1, 0);
}

// DECFI: right one column; at the right margin the region's columns move left instead.
void TVT100Dispatch::ForwardIndex() {
    TScreenBuffer& b = Screen;
    const int x = std::min(b.CursorX, b.Columns - 1);
    if (x == Mode.RightMargin(b.Columns))
        Edit.ShiftColumns(false);
    else
        b.CursorX = std::min(x + 1, b.Columns - 1);
}

// CUU, CUD: a cursor inside the region stops at its margins, one outside at the screen edge.
void TVT100Dispatch::CursorUp(int n) {
    TScreenBuffer& b = Screen;
    const int top = b.CursorY >= b.ScrollTop - 1 ? b.ScrollTop - 1 : 0;
    b.CursorY = std::max(b.CursorY - n, top);
    PromptMarked = false;
}

void TVT100Dispatch::CursorDown(int n) {
    TScreenBuffer& b = Screen;
    const int bottom = b.CursorY <= b.ScrollBottom - 1 ? b.ScrollBottom - 1 : b.Rows - 1;
    b.CursorY = std::min(b.CursorY + n, bottom);
    PromptMarked = false;
}

// CUP, HVP; 0 counts as 1. In the VT100 type a lone row parameter homes the cursor; the
// xterm type takes each field where it stands (CSI 2 H is row 2, CSI ;2 H column 2).
void TVT100Dispatch::CursorPosition(const TSequence& s) {
    const bool xterm = Type == TTerminalType::Xterm256Color;
    if (s.ParamCount >= 2 && (!xterm || (s.EmptyFields & 3u) == 0)) { // row and column
        CursorTo(std::max(s.Param(0), 1) - 1, std::max(s.Param(1), 1) - 1);
    } else if (xterm) {
        int fields[2] = {1, 1};
        for (int i = 0, at = 0; i < s.ParamCount && at < 2; ++i, ++at) {
            if (s.EmptyBefore(i)) ++at;
            if (at < 2) fields[at] = s.Param(i);
        }
        CursorTo(std::max(fields[0], 1) - 1, std::max(fields[1], 1) - 1);
    } else {
        CursorTo(0, 0);
    }
}

// DECSTBM: zero means the default bound; bounds are brought onto the screen, and a region
// whose top would lie below its bottom is refused (in the xterm type, as in xterm, one of
// a single row too). A region set homes the cursor.
void TVT100Dispatch::SetScrollRegion(const TSequence& s) {
    TScreenBuffer& b = Screen;
    if (s.ParamCount != 2) {
        b.ScrollTop = 1;
        b.ScrollBottom = b.Rows;
    } else {
        const int top = std::clamp(s.Param(0) == 0 ? 1 : s.Param(0), 1, b.Rows);
        const int bottom = std::clamp(s.Param(1) == 0 ? b.Rows : s.Param(1), 1, b.Rows);
        if (top > bottom || (top == bottom && Type == TTerminalType::Xterm256Color)) return;
        b.ScrollTop = top;
        b.ScrollBottom = bottom;
    }
    CursorTo(0, 0);
}

// DECSCUSR: 0 and 1 blinking block, 2 steady block, 3 and 4 underline, 5 and 6 bar; odd
// values blink. Other values change nothing.
void TVT100Dispatch::SetCursorStyle(int ps) {
    constexpr int MaxStyle = 6;
    if (ps < 0 || ps > MaxStyle) return;
    const int shape = ps == 0 ? 0 : (ps - 1) / 2;
    Mode.SetCursorStyle({static_cast<TCursorShape>(shape), ps == 0 || ps % 2 == 1});
}

// SM, RM, DECSET, DECRST. Mode 1 (DECCKM) acts with or without '?', as it always did here.
void TVT100Dispatch::SetMode(const TSequence& s, bool on) {
    const bool isPrivate = s.PrivateMarker == '?';
    for (int i = 0; i < s.ParamCount; ++i) {
        const int mode = s.Param(i);
        if (mode == 1) {
            Mode.SetCursorKeysApp(on);
        } else if (isPrivate) {
            SetPrivateMode(mode, on);
        } else if (mode == 4) { // IRM
            Mode.SetInsertMode(on);
        } else if (mode == 20 && Type == TTerminalType::Xterm256Color) {
            Mode.SetNewLineMode(on);
        }
    }
}

void TVT100Dispatch::SetPrivateMode(int mode, bool on) {
    TScreenBuffer& b = Screen;
    switch (mode) {
    case 3: // DECCOLM: the width changes only where the user lets the host set it
        if (const int columns = Mode.ChooseColumns(on); columns != 0) b.Resize(columns, b.Rows);
        ClearScreen();
        Mode.ResetMargins();
        b.ScrollTop = 1;
        b.ScrollBottom = b.Rows;
        CursorTo(0, 0);
        return;
    case 5: // DECSCNM
        b.ReverseScreen = on;
        return;
    case 6: // DECOM
        Mode.SetOriginMode(on);
        CursorTo(0, 0);
        return;
    case 7: // DECAWM
        Mode.SetAutoWrap(on);
        return;
    case 25: // DECTCEM
        b.CursorVisible = on;
        return;
    default:
        break;
    }
    if (Type != TTerminalType::Xterm256Color) return;
    switch (mode) {
    case 9:
    case 1000:
    case 1002:
    case 1003:
        Mode.SetMouse(on ? (mode == 9      ? TMouseMode::X10
                            : mode == 1000 ? TMouseMode::Normal
                            : mode == 1002 ? TMouseMode::Button
                                           : TMouseMode::Any)
                         : TMouseMode::Off);
        break;
    case 1006:
    case 1015:
        if (on) {
            Mode.SetMouseEncoding(mode == 1006 ? TMouseEncoding::Sgr : TMouseEncoding::Urxvt);
        } else {
            Mode.SetMouseEncoding(TMouseEncoding::Default);
        }
        break;
    case 47:
    case 1047:
    case 1049:
        SwitchScreen(mode, on);
        break;
    case 1048:
        if (on) {
            SaveCursor();
        } else {
            RestoreCursor();
        }
        break;
    case 1004:
        Mode.SetFocusEvents(on);
        break;
    case 12: // att610
        Mode.SetCursorBlinking(on);
        break;
    case 66: // DECNKM
        Mode.SetKeypadApp(on);
        break;
    case 2004:
        Mode.SetBracketedPaste(on);
        break;
    case 2026:
        Mode.SetSynchronizedOutput(on);
        break;
    case 2027:
        Mode.SetGraphemeClusters(on);
        break;
    case 69: // DECLRMM
        Mode.SetLeftRightMode(on);
        break;
    case 45:
        Mode.SetReverseWrap(on);
        break;
    case 1045:
        Mode.SetReverseWrapAround(on);
        break;
    default:
        break;
    }
}

// The keyboard enhancement flags: CSI ? u asks, CSI > u pushes, CSI < u pops, CSI = u sets.
// Without a marker CSI u stays SCORC.
void TVT100Dispatch::KeyboardRequest(const TSequence& s) {
    TKeyboardFlags& keys = Mode.Keyboard(Screen.OnAlternate());
    const int p = s.ParamCount > 0 ? s.Param(0) : 0;
    switch (s.PrivateMarker) {
    case '?':
        Reports.KeyboardFlags();
        break;
    case '>':
        keys.Push(p);
        break;
    case '<':
        keys.Pop(std::max(p, 1));
        break;
    case '=':
        keys.Set(p, s.ParamCount > 1 ? s.Param(1) : 1);
        break;
    default:
        break;
    }
}

// 47 switches only; 1047 also clears the alternate screen on entry; 1049 besides saves
// the cursor before and restores it after.
void TVT100Dispatch::SwitchScreen(int mode, bool on) {
    TScreenBuffer& b = Screen;
    if (on == b.OnAlternate()) return;
    if (on && mode == 1049) SaveCursor();
    b.UseAlternate(on);
    if (on && mode != 47) ClearScreen();
    if (!on && mode == 1049) RestoreCursor();
}

// OSC 0 and 2 name the window, 1 the icon; kept for the owner, never sent back. OSC 7 is
// the shell's directory.
void TVT100Dispatch::OscString(std::string_view raw) {
    // OSC 7, the shell's directory, changes nothing shown: it is kept whole, controls and
    // all, for the owner to judge (ParseHostDirectory), whatever the type. A report the
    // tokenizer had to cut names another folder, so it is dropped.
    if (raw.starts_with("7;")) {
        if (raw.size() >= TTokenizer::MaxStringLength) return;
        DirectoryReport = raw.substr(2);
        ++DirectoryReports;
        return;
    }
    // OSC 133, the shell's prompt marks: nothing shown changes either.
    if (raw.starts_with("133;")) {
        if (Screen.Prompts.Take(raw.substr(4), Screen) && Events) Events->PromptSeen();
        return;
    }
    if (Type != TTerminalType::Xterm256Color) return;
    if (raw.starts_with("8;")) return SetLink(raw.substr(2));
    // Titles and the clipboard take the string without its controls.
    std::string kept;
    for (const char c : raw)
        if (!IsControlByte(c)) kept += c;
    const std::string_view payload = kept;
    if (payload.substr(0, 3) == "52;") {
        ClipboardWrite(payload.substr(3));
        return;
    }
    if (Reports.ColorControl(payload)) return;
    const std::size_t semi = payload.find(';');
    if (semi == std::string_view::npos || semi != 1) return;
    const std::string text(payload.substr(semi + 1));
    if (payload[0] == '0' || payload[0] == '2') Reports.SetTitle(text);
    if (payload[0] == '0' || payload[0] == '1') Reports.SetIconName(text);
}

// OSC 52: "targets;data". A query ("?") is never answered; a string the tokenizer had to cut
// would put a wrong text on the clipboard, so it is dropped too.
void TVT100Dispatch::ClipboardWrite(std::string_view request) {
    const std::size_t semi = request.find(';');
    if (!Events || semi == std::string_view::npos) return;
    const std::string_view data = request.substr(semi + 1);
    if (data == "?" || 3 + request.size() >= TBasicTokenizer<TVT100Dispatch>::MaxStringLength)
        return;
    std::string text;
    if (DecodeBase64(data, text)) Events->Clipboard(text);
}

// OSC 8 ; params ; URI: the text that follows links to URI, until an empty URI. A URI cut
// by the tokenizer's length limit or holding controls links nowhere.
void TVT100Dispatch::SetLink(std::string_view payload) {
    TScreenBuffer& b = Screen;
    const std::size_t semi = payload.find(';');
    std::uint32_t link = 0;
    if (semi != std::string_view::npos) {
        const std::string_view params = payload.substr(0, semi);
        const std::string_view uri = payload.substr(semi + 1);
        std::string_view id;
        for (std::size_t at = 0; at <= params.size();) {
            std::size_t end = params.find(':', at);
            if (end == std::string_view::npos) end = params.size();
            if (params.substr(at, 3) == "id=") id = params.substr(at + 3, end - at - 3);
            at = end + 1;
        }
        const bool cut = payload.size() + 2 >= TTokenizer::MaxStringLength;
        if (!cut && !HasControl(uri)) link = b.Links.Add(uri, id);
    }
    if (b.Pen.Link != link) {
        b.Pen.Link = link;
        b.PenChanged();
    }
}

} // namespace korvane
