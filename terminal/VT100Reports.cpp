// What the terminal tells the host when asked: device attributes, status, modes, sizes,
// settings and colours.
#include "terminal/VT100Reports.h"

#include "terminal/TermcapReport.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#ifndef KORVANE_VERSION
#define KORVANE_VERSION "0"
#endif

namespace korvane {

namespace {

constexpr std::string_view St = "\x1b\\";
// Titles CSI 22 t may push before the oldest is dropped.
constexpr std::size_t MaxTitles = 10;

// DECRQM's answers.
constexpr int ModeUnknown = 0, ModeSet = 1, ModeReset = 2, ModeAlwaysSet = 3, ModeNeverSet = 4;

int State(bool on) {
    return on ? ModeSet : ModeReset;
}

} // namespace

// The state of a mode for DECRQM. The VT100 type knows only the modes it always had.
int TVT100Reports::ModeReport(int mode, bool privateMode) const {
    const bool xterm = Type == TTerminalType::Xterm256Color;
    if (!privateMode) {
        if (mode == 4) return State(Modes.InsertMode());
        if (!xterm) return ModeUnknown;
        switch (mode) {
        case 2: // KAM: the keyboard never locks
            return ModeNeverSet;
        case 12: // SRM: nothing typed is echoed locally
            return ModeAlwaysSet;
        case 20:
            return State(Modes.NewLineMode());
        default:
            return ModeUnknown;
        }
    }
    switch (mode) {
    case 1:
        return State(Modes.CursorKeysApp());
    case 5:
        return State(Screen.ReverseScreen);
    case 6:
        return State(Modes.OriginMode());
    case 7:
        return State(Modes.AutoWrap());
    case 25:
        return State(Screen.CursorVisible);
    default:
        break;
    }
    if (!xterm) return ModeUnknown;
    switch (mode) {
    case 3:
        return State(Modes.HostColumns() == 132);
    case 4: // DECSCLM: scrolling is never smooth
        return ModeNeverSet;
    case 8: // DECARM: keys repeat as the desktop says
        return ModeAlwaysSet;
    case 9:
        return State(Modes.Mouse() == TMouseMode::X10);
    case 1000:
        return State(Modes.Mouse() == TMouseMode::Normal);
    case 1002:
        return State(Modes.Mouse() == TMouseMode::Button);
    case 1003:
        return State(Modes.Mouse() == TMouseMode::Any);
    case 1001: // highlight tracking and the UTF-8 mouse encoding are not offered
    case 1005:
        return ModeNeverSet;
    case 47:
    case 1047:
    case 1049:
        return State(Screen.OnAlternate());
    case 1004:
        return State(Modes.FocusEvents());
    case 12:
        return State(Modes.CursorStyle().Blinking);
    case 66:
        return State(Modes.KeypadApp());
    case 1006:
        return State(Modes.MouseEncoding() == TMouseEncoding::Sgr);
    case 1015:
        return State(Modes.MouseEncoding() == TMouseEncoding::Urxvt);
    case 2004:
        return State(Modes.BracketedPaste());
    case 2026:
        return State(Modes.SynchronizedOutput());
    case 2027:
        return State(Modes.GraphemeClusters());
    case 45:
        return State(Modes.ReverseWrap());
    case 1045:
        return State(Modes.ReverseWrapAround());
    case 69:
        return State(Modes.LeftRightMode());
    default:
        return ModeUnknown;
    }
}

// DA1, DA2, DSR, DECRQM and XTVERSION.
void TVT100Reports::Answer(const TSequence& s) {
    const TScreenBuffer& b = Screen;
    const bool xterm = Type == TTerminalType::Xterm256Color;
    const int p = s.ParamCount > 0 ? s.Param(0) : 0;
    if (s.IntermediateCount == 1) { // DECRQM
        if (s.ParamCount != 1) return;
        const bool isPrivate = s.PrivateMarker == '?';
        Send(std::string("\x1b[") + (isPrivate ? "?" : "") + std::to_string(p) + ';' +
             std::to_string(ModeReport(p, isPrivate)) + "$y");
        return;
    }
    if (s.Final == 'q') { // XTVERSION
        if (xterm && p == 0) Send("\x1bP>|Korvane " KORVANE_VERSION "\x1b\\");
        return;
    }
    if (s.Final == 'c') {
        if (p != 0) return;
        if (s.PrivateMarker == '>') {
            Send("\x1b[>1;10;0c");
        } else {
            Send(xterm ? "\x1b[?62;22c" : "\x1b[?1;2c");
        }
        return;
    }
    const bool extended = s.PrivateMarker == '?' && xterm; // DECXCPR: the page too
    if (s.PrivateMarker != 0 && !extended) return;
    if (p == 5 && !extended) Send("\x1b[0n");
    if (p == 6) {
        // In origin mode a cursor restored outside the margins reports the margin's corner.
        const int row = std::max(b.CursorY - (Modes.OriginMode() ? b.ScrollTop - 1 : 0) + 1, 1);
        const int column = std::max(std::min(b.CursorX, b.Columns - 1) -
                                        (Modes.OriginMode() ? Modes.LeftMargin(b.Columns) : 0) + 1,
                                    1);
        Send(std::string("\x1b[") + (extended ? "?" : "") + std::to_string(row) + ';' +
             std::to_string(column) + (extended ? ";1R" : "R"));
    }
}

// CSI t (xterm type): sizes and the title stack. Reading the title back stays off: a title
// is the host's text and must never return to it.
void TVT100Reports::WindowOps(const TSequence& s) {
    const TScreenBuffer& b = Screen;
    if (s.ParamCount == 0) return;
    const int which = s.ParamCount > 1 ? s.Param(1) : 0;
    auto size = [this](int kind, int height, int width) {
        Send("\x1b[" + std::to_string(kind) + ';' + std::to_string(height) + ';' +
             std::to_string(width) + 't');
    };
    switch (s.Param(0)) {
    case 14: // the text area in pixels (14;2: the window, the same here)
        size(4, b.Rows * CellHeight, b.Columns * CellWidth);
        break;
    case 16: // a cell in pixels
        size(6, CellHeight, CellWidth);
        break;
    case 18: // the text area in cells
        size(8, b.Rows, b.Columns);
        break;
    case 22:
        PushTitle(which);
        break;
    case 23:
        PopTitle(which);
        break;
    default:
        break;
    }
}

// 0: title and icon name, 1: the icon name, 2: the title. A push keeps both; a pop puts
// back the ones asked for.
void TVT100Reports::PushTitle(int which) {
    if (which < 0 || which > 2) return;
    if (TitleStack.size() == MaxTitles) TitleStack.erase(TitleStack.begin());
    TitleStack.emplace_back(WindowTitle, IconName);
}

void TVT100Reports::PopTitle(int which) {
    if (which < 0 || which > 2 || TitleStack.empty()) return;
    auto& [title, icon] = TitleStack.back();
    if (which != 1) SetTitle(std::move(title));
    if (which != 2) IconName = std::move(icon);
    TitleStack.pop_back();
}

// DECRQSS (DCS $ q Pt ST) for SGR, DECSTBM, DECSLRM, DECSCUSR, DECSCA and DECSCL. Any other
// request, however long or strange, is answered "invalid" and nothing of it is sent back.
void TVT100Reports::SettingRequest(std::string_view payload) {
    if (Type != TTerminalType::Xterm256Color) return;
    if (payload.starts_with("+q")) {
        TInputModes modes;
        modes.Type = Type;
        modes.CursorKeysApp = Modes.CursorKeysApp();
        modes.KeypadApp = Modes.KeypadApp();
        modes.KeyboardFlags = Modes.Keyboard(Screen.OnAlternate()).Current();
        for (const std::string& reply : TermcapReplies(payload.substr(2), modes))
            Send(reply);
        return;
    }
    if (!payload.starts_with("$q")) return;
    const std::string_view request = payload.substr(2);
    const TScreenBuffer& b = Screen;
    std::string value;
    if (request == "m") {
        value = Rendition.Describe() + 'm';
    } else if (request == "r") {
        value = std::to_string(b.ScrollTop) + ';' + std::to_string(b.ScrollBottom) + 'r';
    } else if (request == "s") {
        value = std::to_string(Modes.LeftMargin(Screen.Columns) + 1) + ';' +
                std::to_string(Modes.RightMargin(b.Columns) + 1) + 's';
    } else if (request == " q") {
        const TCursorStyle style = Modes.CursorStyle();
        const int shape = static_cast<int>(style.Shape);
        value = std::to_string(shape * 2 + (style.Blinking ? 1 : 2)) + " q";
    } else if (request == "\"q") { // DECSCA
        value = (Screen.Pen.Attr & attrProtected) ? "1\"q" : "0\"q";
    } else if (request == "\"p") { // DECSCL: the level DA1 names, 7-bit controls
        value = "62;1\"p";
    }
    if (value.empty()) {
        Send("\x1bP0$r" + std::string(St));
    } else {
        Send("\x1bP1$r" + value + std::string(St));
    }
}

bool TVT100Reports::ColorControl(std::string_view payload) {
    const std::size_t semi = std::min(payload.find(';'), payload.size());
    int number = 0;
    const auto [end, error] = std::from_chars(payload.data(), payload.data() + semi, number);
    if (semi == 0 || error != std::errc() || end != payload.data() + semi) return false;
    const std::string_view rest = semi < payload.size() ? payload.substr(semi + 1) : "";
    std::vector<std::string> replies;
    if (!HostColors.Control(number, rest, replies)) return false;
    for (const std::string& reply : replies)
        Send(reply);
    return true;
}

} // namespace korvane
