// What the user's keys, mouse, focus changes and pastes send to the host, given the modes
// the host set. The VT100 type sends what it always sent; the xterm type adds xterm's
// modifier encodings, Alt as an ESC prefix, the application keypad, mouse and focus reports,
// bracketed paste and the keyboard enhancement flags (keys as CSI u, releases included).
#pragma once

#include "terminal/Decoder.h"
#include "terminal/VT100Dispatch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

class TTerminal;

// The terminal's state that decides the bytes of an input event.
struct TInputModes {
    TTerminalType Type = TTerminalType::VT100;
    TTextEncoding Encoding = TTextEncoding::Utf8;
    std::string LegacyName;     // the converter's, when Encoding is Legacy
    bool CursorKeysApp = false; // DECCKM
    bool KeypadApp = false;     // DECKPAM (xterm type only)
    bool NewLineMode = false;   // LNM (xterm type only): Return sends CR LF
    bool BracketedPaste = false;
    bool FocusEvents = false;
    TMouseMode Mouse = TMouseMode::Off;
    TMouseEncoding MouseEncoding = TMouseEncoding::Default;
    int KeyboardFlags = 0; // the keyboard enhancement flags (TKeyboardFlags), xterm type
};

TInputModes InputModesOf(const TTerminal& terminal);

struct TKeyModifiers {
    bool Shift = false;
    bool Alt = false;
    bool Ctrl = false;
    bool Any() const { return Shift || Alt || Ctrl; }
};

// The keys that send sequences rather than text.
enum class TKey : std::uint8_t {
    Tab,
    PageUp,
    PageDown,
    End,
    Home,
    Left,
    Up,
    Right,
    Down,
    Insert,
    Delete,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    // The numeric keypad; it sends text unless the host asked for the application keypad.
    Keypad0,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad4,
    Keypad5,
    Keypad6,
    Keypad7,
    Keypad8,
    Keypad9,
    KeypadDecimal,
    KeypadEnter,
    KeypadPlus,
    KeypadMinus,
    KeypadMultiply,
    KeypadDivide,
};

// The bytes of a special key; empty for a keypad key that sends its text instead.
std::string EncodeKey(const TInputModes& modes, TKey key, TKeyModifiers mods = {});

enum class TKeyAction : std::uint8_t { Press = 1, Repeat = 2, Release = 3 };

// A key as the keyboard enhancement flags need it: which key it is, not only what it types.
struct TKeyEvent {
    std::optional<TKey> Special; // a key with a sequence of its own; else Code names it
    // The key's code point without Shift ('a' for A, '1' for !); Return 13, Escape 27,
    // Backspace 127. 0 for a key that only types text.
    char32_t Code = 0;
    char32_t Shifted = 0; // the code point with Shift, when Shift is held
    TKeyModifiers Mods;
    TKeyAction Action = TKeyAction::Press;
    std::u32string Text; // what the key types; empty for none
};

// The bytes of a key event. Without enhancement flags (and in the VT100 type) a special key
// sends EncodeKey's sequence, any other its text as EncodeTyped does, and releases send
// nothing. With them, keys are reported as CSI sequences as the flags ask.
std::string EncodeKeyEvent(const TInputModes& modes, const TKeyEvent& event);

// Text in the connection's encoding (characters it cannot hold become '?').
std::string EncodeText(TTextEncoding encoding, std::u32string_view text,
                       std::string_view legacyName = {});

// Typed text; Alt puts ESC before it in the xterm type. In new-line mode Return (CR) sends
// CR LF.
std::string EncodeTyped(const TInputModes& modes, std::u32string_view text, bool alt);

// A paste. joinCrLf: CR LF pairs become one CR, as the Paste command sends lines. When the
// host asked for bracketed paste the text is wrapped in ESC[200~ ... ESC[201~ and loses every
// control but HT, CR and LF, so that nothing in it can end the bracket early.
std::string EncodePaste(const TInputModes& modes, std::u32string_view text, bool joinCrLf);

enum class TMouseButton : std::uint8_t { Left, Middle, Right, None, WheelUp, WheelDown };
enum class TMouseAction : std::uint8_t { Press, Release, Motion };

struct TMouseReport {
    TMouseAction Action = TMouseAction::Press;
    TMouseButton Button = TMouseButton::Left; // for Motion: the button held, or None
    int Column = 0;                           // cell, from 0
    int Row = 0;                              // screen row, from 0
    TKeyModifiers Mods;
};

// The report of a mouse event in the mode the host asked for; empty when that mode does not
// report it, or when the default encoding cannot hold its cell (beyond column or row 223).
std::string EncodeMouse(const TInputModes& modes, const TMouseReport& report);

// CSI I or CSI O when the host asked for focus events; empty otherwise.
std::string EncodeFocus(const TInputModes& modes, bool focused);

} // namespace korvane
