#include "terminal/InputEncoder.h"

#include "terminal/Encodings.h"
#include "terminal/Terminal.h"
#include "terminal/Utf8Lead.h"

#include <algorithm>
#include <array>

namespace korvane {
namespace {

constexpr char Esc = 27;

struct TKeyCode {
    // VT100 type: ESC, then "O" or "[" after the cursor-key mode when FollowsMode, then Tail.
    const char* Tail;
    bool FollowsMode;
    // xterm type: CSI Number ~, or SS3/CSI Final; with modifiers CSI Number;m ~ or
    // CSI 1;m Final.
    int Number;
    char Final;
};

// Indexed by TKey, up to F12.
constexpr std::array<TKeyCode, 23> Keys = {{
    {"\t", false, 0, 0},      // Tab (whole sequence)
    {"[5~", false, 5, '~'},   // PageUp
    {"[6~", false, 6, '~'},   // PageDown
    {"[4~", false, 1, 'F'},   // End
    {"[1~", false, 1, 'H'},   // Home
    {"D", true, 1, 'D'},      // Left
    {"A", true, 1, 'A'},      // Up
    {"C", true, 1, 'C'},      // Right
    {"B", true, 1, 'B'},      // Down
    {"[2~", false, 2, '~'},   // Insert
    {"[3~", false, 3, '~'},   // Delete
    {"P", true, 1, 'P'},      // F1
    {"Q", true, 1, 'Q'},      // F2
    {"R", true, 1, 'R'},      // F3
    {"S", true, 1, 'S'},      // F4
    {"[15~", false, 15, '~'}, // F5
    {"[17~", false, 17, '~'}, // F6
    {"[18~", false, 18, '~'}, // F7
    {"[19~", false, 19, '~'}, // F8
    {"[20~", false, 20, '~'}, // F9
    {"[21~", false, 21, '~'}, // F10
    {"[23~", false, 23, '~'}, // F11
    {"[24~", false, 24, '~'}, // F12
}};

// The application keypad's SS3 finals, Keypad0 .. KeypadDivide.
constexpr std::string_view KeypadFinals = "pqrstuvwxynMkmjo";

// xterm's modifier parameter.
int ModifierParam(TKeyModifiers mods) {
    return 1 + (mods.Shift ? 1 : 0) + (mods.Alt ? 2 : 0) + (mods.Ctrl ? 4 : 0);
}

std::string XtermKey(const TInputModes& modes, TKey key, TKeyModifiers mods) {
    if (key == TKey::Tab) return mods.Shift ? "\x1b[Z" : "\t";
    const TKeyCode& k = Keys[static_cast<std::size_t>(key)];
    const std::string m = mods.Any() ? ";" + std::to_string(ModifierParam(mods)) : "";
    if (k.Final == '~') return "\x1b[" + std::to_string(k.Number) + m + '~';
    if (mods.Any()) return "\x1b[1" + m + k.Final;
    // F1..F4 are SS3 always; cursor keys, Home and End follow the cursor-key mode.
    const bool ss3 = key >= TKey::F1 || modes.CursorKeysApp;
    return std::string{Esc, ss3 ? 'O' : '[', k.Final};
}

// Controls a bracketed paste may not carry: they could end the bracket or leave it.
bool BreaksBracket(char32_t c) {
    if (c == '\t' || c == '\r' || c == '\n') return false;
    return c < 0x20 || (c >= 0x80 && c <= 0x9F);
}

int MouseButtonCode(TMouseButton button) {
    switch (button) {
    case TMouseButton::Left:
        return 0;
    case TMouseButton::Middle:
        return 1;
    case TMouseButton::Right:
        return 2;
    case TMouseButton::None:
        return 3;
    case TMouseButton::WheelUp:
        return 64;
    case TMouseButton::WheelDown:
        return 65;
    }
    return 3;
}

bool IsWheel(TMouseButton button) {
    return button == TMouseButton::WheelUp || button == TMouseButton::WheelDown;
}

// Whether the mode reports this event at all.
bool Reported(TMouseMode mode, const TMouseReport& r) {
    // Buttons beyond the three and the wheel have no code to send.
    if (r.Action != TMouseAction::Motion && r.Button == TMouseButton::None) return false;
    switch (mode) {
    case TMouseMode::Off:
        return false;
    case TMouseMode::X10: // presses of the three buttons only
        return r.Action == TMouseAction::Press && r.Button <= TMouseButton::Right;
    case TMouseMode::Normal:
        return r.Action != TMouseAction::Motion &&
               !(r.Action == TMouseAction::Release && (IsWheel(r.Button)));
    case TMouseMode::Button:
    case TMouseMode::Any:
        if (r.Action == TMouseAction::Release) return !IsWheel(r.Button);
        if (r.Action == TMouseAction::Motion)
            return mode == TMouseMode::Any || r.Button != TMouseButton::None;
        return r.Button != TMouseButton::None;
    }
    return false;
}

// A key's number and final byte under the enhancement flags: CSI number u for most,
// CSI number ~ and CSI 1 letter for the keys that always had those forms. F3 takes 13~:
// CSI 1;m R would read as a cursor position report.
struct TKeyNumber {
    std::uint32_t Number;
    char Final;
};

TKeyNumber KeyNumberOf(TKey key) {
    constexpr std::uint32_t KeypadZero = 57399;
    constexpr std::array<std::uint32_t, 6> KeypadOthers = {
        57409, // decimal
        57414, // enter
        57413, // plus
        57412, // minus
        57411, // multiply
        57410, // divide
    };
    if (key == TKey::Tab) return {9, 'u'};
    if (key == TKey::F3) return {13, '~'};
    if (key >= TKey::KeypadDecimal)
        return {KeypadOthers[static_cast<std::size_t>(key) -
                             static_cast<std::size_t>(TKey::KeypadDecimal)],
                'u'};
    if (key >= TKey::Keypad0)
        return {KeypadZero + static_cast<std::uint32_t>(key) -
                    static_cast<std::uint32_t>(TKey::Keypad0),
                'u'};
    const TKeyCode& k = Keys[static_cast<std::size_t>(key)];
    return {static_cast<std::uint32_t>(k.Number), k.Final};
}

// The text a key reports beside its number (flag 16, only with all keys as escape codes):
// what it types, not on release, and none for a control (Return types CR). A Ctrl chord
// types a control or nothing, whatever letter the toolkit hands with it.
bool ReportsText(int flags, const TKeyEvent& e) {
    constexpr int both = TKeyboardFlags::AllKeys | TKeyboardFlags::AssociatedText;
    if ((flags & both) != both || e.Action == TKeyAction::Release || e.Text.empty() || e.Mods.Ctrl)
        return false;
    return std::none_of(e.Text.begin(), e.Text.end(), [](char32_t c) {
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF);
    });
}

std::string KeyReport(const TInputModes& modes, TKeyNumber key, const TKeyEvent& e) {
    const int flags = modes.KeyboardFlags;
    std::string out = "\x1b[";
    const int mods = ModifierParam(e.Mods);
    const bool typed = (flags & TKeyboardFlags::EventTypes) != 0 && e.Action != TKeyAction::Press;
    const bool text = key.Final == 'u' && ReportsText(flags, e);
    if (key.Final == 'u' || key.Final == '~' || mods != 1 || typed)
        out += std::to_string(key.Number);
    if ((flags & TKeyboardFlags::AlternateKeys) != 0 && key.Final == 'u' && e.Mods.Shift &&
        e.Shifted != 0 && e.Shifted != e.Code)
        out += ':' + std::to_string(static_cast<std::uint32_t>(e.Shifted));
    if (mods != 1 || typed || text) out += ';';
    if (mods != 1 || typed) out += std::to_string(mods);
    if (typed) out += ':' + std::to_string(static_cast<int>(e.Action));
    if (text) {
        char separator = ';';
        for (const char32_t c : e.Text) {
            out += separator + std::to_string(static_cast<std::uint32_t>(c));
            separator = ':';
        }
    }
    return out + key.Final;
}

} // namespace

TInputModes InputModesOf(const TTerminal& terminal) {
    TInputModes m;
    m.Type = terminal.Type();
    m.Encoding = terminal.Encoding();
    m.LegacyName = terminal.LegacyEncodingName();
    m.CursorKeysApp = terminal.CursorKeysApp();
    m.KeypadApp = terminal.KeypadApp();
    m.NewLineMode = terminal.NewLineMode();
    m.BracketedPaste = terminal.BracketedPaste();
    m.FocusEvents = terminal.FocusEvents();
    m.Mouse = terminal.MouseMode();
    m.MouseEncoding = terminal.MouseEncoding();
    m.KeyboardFlags = terminal.KeyboardFlags();
    return m;
}

std::string EncodeKey(const TInputModes& modes, TKey key, TKeyModifiers mods) {
    const bool xterm = modes.Type == TTerminalType::Xterm256Color;
    if (key >= TKey::Keypad0) {
        if (!xterm || !modes.KeypadApp) return {};
        const auto i = static_cast<std::size_t>(key) - static_cast<std::size_t>(TKey::Keypad0);
        return std::string{Esc, 'O', KeypadFinals[i]};
    }
    if (xterm) return XtermKey(modes, key, mods);
    // The VT100 type: modifiers change nothing.
    const TKeyCode& k = Keys[static_cast<std::size_t>(key)];
    if (key == TKey::Tab) return k.Tail;
    std::string s(1, Esc);
    if (k.FollowsMode) s += modes.CursorKeysApp ? 'O' : '[';
    return s + k.Tail;
}

std::string EncodeKeyEvent(const TInputModes& modes, const TKeyEvent& e) {
    const int flags = modes.Type == TTerminalType::Xterm256Color ? modes.KeyboardFlags : 0;
    const auto legacy = [&] {
        if (e.Action == TKeyAction::Release) return std::string();
        if (e.Special) return EncodeKey(modes, *e.Special, e.Mods);
        return EncodeTyped(modes, e.Text, e.Mods.Alt);
    };
    if (flags == 0) return legacy();
    TKeyEvent event = e;
    if (event.Action == TKeyAction::Repeat && (flags & TKeyboardFlags::EventTypes) == 0)
        event.Action = TKeyAction::Press;
    if (event.Action == TKeyAction::Release && (flags & TKeyboardFlags::EventTypes) == 0) return {};
    const bool all = (flags & TKeyboardFlags::AllKeys) != 0;
    const bool disambiguate = all || (flags & TKeyboardFlags::Disambiguate) != 0;
    TKeyNumber key{0, 'u'};
    if (event.Special) {
        key = KeyNumberOf(*event.Special);
        // The keypad keeps its text (or its application sequences) until asked to be told
        // apart from the main keys.
        if (*event.Special >= TKey::Keypad0 && !disambiguate) return legacy();
    } else if (event.Code != 0) {
        key.Number = event.Code;
    } else if (ReportsText(flags, event)) {
        key.Number = 0; // text no key names, as an input method composes it
    } else {
        return all || event.Action == TKeyAction::Release ? std::string() : legacy();
    }
    // Return, Tab and Backspace stay as they were, so that a shell a program left in this
    // mode can still take "reset".
    const bool lineKey =
        key.Final == 'u' && (key.Number == 13 || key.Number == 9 || key.Number == 127);
    if (!all && lineKey) {
        if (event.Action == TKeyAction::Release) return {};
        if (!event.Mods.Any() || !disambiguate) return legacy();
    }
    if (!all && !lineKey && !event.Special && key.Number != 27 &&
        event.Action != TKeyAction::Release) {
        // Text goes as text; with Ctrl or Alt it is told apart only when asked.
        const bool chord = event.Mods.Ctrl || event.Mods.Alt;
        if (!chord || !disambiguate) return legacy();
    }
    if (key.Number == 27 && !disambiguate) return legacy();
    return KeyReport(modes, key, event);
}

std::string EncodeText(TTextEncoding encoding, std::u32string_view text,
                       std::string_view legacyName) {
    if (encoding == TTextEncoding::Legacy)
        return EncodeFromUtf8(EncodeText(TTextEncoding::Utf8, text), legacyName);
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        if (encoding == TTextEncoding::Latin1)
            out += c <= 0xFF ? static_cast<char>(c) : '?';
        else
            utf8::Append(out, c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c);
    }
    return out;
}

std::string EncodeTyped(const TInputModes& modes, std::u32string_view text, bool alt) {
    std::u32string returns;
    if (modes.NewLineMode && modes.Type == TTerminalType::Xterm256Color &&
        text.find(U'\r') != std::u32string_view::npos) {
        for (const char32_t c : text) {
            returns += c;
            if (c == U'\r') returns += U'\n';
        }
        text = returns;
    }
    if (!alt) return EncodeText(modes.Encoding, text, modes.LegacyName);
    // The VT100 type never sent Alt+text: those keys stay with the window.
    if (modes.Type != TTerminalType::Xterm256Color || text.empty()) return {};
    return Esc + EncodeText(modes.Encoding, text, modes.LegacyName);
}

std::string EncodePaste(const TInputModes& modes, std::u32string_view text, bool joinCrLf) {
    std::u32string kept;
    kept.reserve(text.size());
    const bool bracketed = modes.BracketedPaste && modes.Type == TTerminalType::Xterm256Color;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (joinCrLf && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (bracketed && BreaksBracket(c)) {
            // A bracket's own end or start goes whole, not only its ESC.
            for (const std::u32string_view mark : {U"\x1b[201~", U"\x1b[200~"})
                if (text.substr(i, mark.size()) == mark) i += mark.size() - 1;
            continue;
        }
        kept += c;
    }
    std::string out = EncodeText(modes.Encoding, kept, modes.LegacyName);
    if (bracketed) out = "\x1b[200~" + out + "\x1b[201~";
    return out;
}

std::string EncodeMouse(const TInputModes& modes, const TMouseReport& r) {
    if (modes.Type != TTerminalType::Xterm256Color || !Reported(modes.Mouse, r)) return {};
    const bool sgr = modes.MouseEncoding == TMouseEncoding::Sgr;
    int cb = MouseButtonCode(r.Button);
    // Outside SGR a release names no button.
    if (r.Action == TMouseAction::Release && !sgr) cb = 3;
    if (r.Action == TMouseAction::Motion) cb += 32;
    if (modes.Mouse != TMouseMode::X10)
        cb += (r.Mods.Shift ? 4 : 0) + (r.Mods.Alt ? 8 : 0) + (r.Mods.Ctrl ? 16 : 0);
    const int x = std::max(r.Column, 0) + 1;
    const int y = std::max(r.Row, 0) + 1;
    const std::string xy = std::to_string(x) + ';' + std::to_string(y);
    switch (modes.MouseEncoding) {
    case TMouseEncoding::Sgr:
        return "\x1b[<" + std::to_string(cb) + ';' + xy +
               (r.Action == TMouseAction::Release ? 'm' : 'M');
    case TMouseEncoding::Urxvt:
        return "\x1b[" + std::to_string(32 + cb) + ';' + xy + 'M';
    case TMouseEncoding::Default:
        break;
    }
    // One byte per value: a cell it cannot name is not reported at all.
    constexpr int MaxByte = 255;
    if (32 + x > MaxByte || 32 + y > MaxByte) return {};
    return std::string{Esc,
                       '[',
                       'M',
                       static_cast<char>(32 + cb),
                       static_cast<char>(32 + x),
                       static_cast<char>(32 + y)};
}

std::string EncodeFocus(const TInputModes& modes, bool focused) {
    if (modes.Type != TTerminalType::Xterm256Color || !modes.FocusEvents) return {};
    return focused ? "\x1b[I" : "\x1b[O";
}

} // namespace korvane
