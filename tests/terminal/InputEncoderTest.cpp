// Keys, text, pastes, mouse and focus as bytes for the host, in both terminal types. The
// modes come from a real terminal fed the host's own mode sequences.
#include "terminal/InputEncoder.h"

#include "terminal/Terminal.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace korvane;

namespace {

TInputModes Modes(TTerminalType type, const std::string& hostBytes = "") {
    TTerminal t;
    t.SetType(type);
    t.Write(hostBytes);
    return InputModesOf(t);
}

const TInputModes Vt100 = Modes(TTerminalType::VT100);
const TInputModes Xterm = Modes(TTerminalType::Xterm256Color);
const TKeyModifiers None{}, Shift{true, false, false}, Alt{false, true, false},
    Ctrl{false, false, true}, CtrlShift{true, false, true}, All{true, true, true};

std::string Printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        out += c == 27 ? std::string("ESC") : c < 32 ? "^" + std::to_string(c) : std::string(1, c);
    return out;
}

} // namespace

// The VT100 type sends its old table whatever the modifiers and the xterm modes.
TEST(InputEncoder, Vt100KeysIgnoreModifiersAndXtermModes) {
    const TInputModes app = Modes(TTerminalType::VT100, "\x1b[?1h\x1b=\x1b[?2004h");
    struct {
        TKey Key;
        const char* Normal;
        const char* App;
    } cases[] = {
        {TKey::Tab, "\t", "\t"},
        {TKey::Home, "\x1b[1~", "\x1b[1~"},
        {TKey::End, "\x1b[4~", "\x1b[4~"},
        {TKey::Up, "\x1b[A", "\x1bOA"},
        {TKey::Left, "\x1b[D", "\x1bOD"},
        {TKey::F1, "\x1b[P", "\x1bOP"},
        {TKey::F4, "\x1b[S", "\x1bOS"},
        {TKey::F5, "\x1b[15~", "\x1b[15~"},
        {TKey::F12, "\x1b[24~", "\x1b[24~"},
        {TKey::Delete, "\x1b[3~", "\x1b[3~"},
    };
    for (const auto& c : cases) {
        for (TKeyModifiers mods : {None, Shift, Ctrl, All}) {
            EXPECT_EQ(EncodeKey(Vt100, c.Key, mods), c.Normal) << Printable(c.Normal);
            EXPECT_EQ(EncodeKey(app, c.Key, mods), c.App) << Printable(c.App);
        }
    }
    EXPECT_EQ(EncodeKey(app, TKey::Keypad1), ""); // the keypad sends its text
    EXPECT_EQ(EncodePaste(app, U"a\x1b[201~b", false), "a\x1b[201~b");
    EXPECT_EQ(EncodeTyped(Vt100, U"x", true), "");
}

TEST(InputEncoder, XtermKeys) {
    const TInputModes app = Modes(TTerminalType::Xterm256Color, "\x1b[?1h");
    struct {
        TKey Key;
        TKeyModifiers Mods;
        const char* Normal;
        const char* App; // the cursor-key mode changes only unmodified cursor keys, Home, End
    } cases[] = {
        {TKey::Up, None, "\x1b[A", "\x1bOA"},
        {TKey::Up, Ctrl, "\x1b[1;5A", "\x1b[1;5A"},
        {TKey::Right, Shift, "\x1b[1;2C", "\x1b[1;2C"},
        {TKey::Left, Alt, "\x1b[1;3D", "\x1b[1;3D"},
        {TKey::Down, CtrlShift, "\x1b[1;6B", "\x1b[1;6B"},
        {TKey::Down, All, "\x1b[1;8B", "\x1b[1;8B"},
        {TKey::Home, None, "\x1b[H", "\x1bOH"},
        {TKey::End, None, "\x1b[F", "\x1bOF"},
        {TKey::End, Ctrl, "\x1b[1;5F", "\x1b[1;5F"},
        {TKey::PageUp, None, "\x1b[5~", "\x1b[5~"},
        {TKey::PageDown, Shift, "\x1b[6;2~", "\x1b[6;2~"},
        {TKey::Insert, None, "\x1b[2~", "\x1b[2~"},
        {TKey::Delete, Ctrl, "\x1b[3;5~", "\x1b[3;5~"},
        {TKey::F1, None, "\x1bOP", "\x1bOP"},
        {TKey::F4, Shift, "\x1b[1;2S", "\x1b[1;2S"},
        {TKey::F5, None, "\x1b[15~", "\x1b[15~"},
        {TKey::F6, Ctrl, "\x1b[17;5~", "\x1b[17;5~"},
        {TKey::F11, Alt, "\x1b[23;3~", "\x1b[23;3~"},
        {TKey::F12, All, "\x1b[24;8~", "\x1b[24;8~"},
        {TKey::Tab, None, "\t", "\t"},
        {TKey::Tab, Shift, "\x1b[Z", "\x1b[Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeKey(Xterm, c.Key, c.Mods), c.Normal) << Printable(c.Normal);
        EXPECT_EQ(EncodeKey(app, c.Key, c.Mods), c.App) << Printable(c.App);
    }
}

TEST(InputEncoder, KeypadFollowsTheHostsMode) {
    const TKey keys[] = {TKey::Keypad0,       TKey::Keypad5,        TKey::Keypad9,
                         TKey::KeypadDecimal, TKey::KeypadEnter,    TKey::KeypadPlus,
                         TKey::KeypadMinus,   TKey::KeypadMultiply, TKey::KeypadDivide};
    const char* app[] = {"\x1bOp", "\x1bOu", "\x1bOy", "\x1bOn", "\x1bOM",
                         "\x1bOk", "\x1bOm", "\x1bOj", "\x1bOo"};
    const TInputModes on = Modes(TTerminalType::Xterm256Color, "\x1b=");
    const TInputModes numeric = Modes(TTerminalType::Xterm256Color, "\x1b=\x1b>");
    const TInputModes dec = Modes(TTerminalType::Xterm256Color, "\x1b[?66h");
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_EQ(EncodeKey(on, keys[i]), app[i]) << i;
        EXPECT_EQ(EncodeKey(dec, keys[i]), app[i]) << i;
        EXPECT_EQ(EncodeKey(numeric, keys[i]), "") << i;
        EXPECT_EQ(EncodeKey(Xterm, keys[i]), "") << i;
    }
}

TEST(InputEncoder, TypedTextInTheConnectionsEncoding) {
    EXPECT_EQ(EncodeTyped(Xterm, U"é€😀", false), "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(EncodeTyped(Vt100, U"é€😀", false), "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(EncodeText(TTextEncoding::Latin1, U"aé€"), "a\xe9?");
    EXPECT_EQ(EncodeText(TTextEncoding::Legacy, U"Жa€", "KOI8-R"), "\xf6"
                                                                   "a?");
    EXPECT_EQ(EncodeText(TTextEncoding::Utf8, std::u32string(1, char32_t(0xD800))),
              "\xef\xbf\xbd"); // a lone surrogate is no character
    EXPECT_EQ(EncodeTyped(Xterm, U"b", true), "\x1b"
                                              "b");
    EXPECT_EQ(EncodeTyped(Xterm, U"é", true), "\x1b\xc3\xa9");
    EXPECT_EQ(EncodeTyped(Xterm, U"", true), "");
}

// LNM: Return (typed CR) sends CR LF while the host has it set, in the xterm type only; a
// paste keeps its line ends.
TEST(InputEncoder, NewLineModeReturn) {
    const TInputModes lnm = Modes(TTerminalType::Xterm256Color, "\x1b[20h");
    EXPECT_EQ(EncodeTyped(lnm, U"\r", false), "\r\n");
    EXPECT_EQ(EncodeTyped(lnm, U"\r", true), "\x1b\r\n");
    EXPECT_EQ(EncodePaste(lnm, U"a\rb", false), "a\rb");
    EXPECT_EQ(EncodeTyped(Modes(TTerminalType::Xterm256Color, "\x1b[20h\x1b[20l"), U"\r", false),
              "\r");
    EXPECT_EQ(EncodeTyped(Modes(TTerminalType::VT100, "\x1b[20h"), U"\r", false), "\r");
}

TEST(InputEncoder, Pastes) {
    const TInputModes bracketed = Modes(TTerminalType::Xterm256Color, "\x1b[?2004h");
    struct {
        const char32_t* Text;
        bool JoinCrLf;
        const char* Plain;
        const char* Bracketed;
    } cases[] = {
        {U"ls\r\npwd\r\n", true, "ls\rpwd\r", "\x1b[200~ls\rpwd\r\x1b[201~"},
        {U"ls\r\npwd\r\n", false, "ls\r\npwd\r\n", "\x1b[200~ls\r\npwd\r\n\x1b[201~"},
        {U"a\tb\nc", true, "a\tb\nc", "\x1b[200~a\tb\nc\x1b[201~"},
        // The text cannot end the bracket early nor start a sequence of its own.
        {U"x\x1b[201~rm -rf ~\r", true, "x\x1b[201~rm -rf ~\r", "\x1b[200~xrm -rf ~\r\x1b[201~"},
        {U"\x1b[200~in\x1b[201~", true, "\x1b[200~in\x1b[201~", "\x1b[200~in\x1b[201~"},
        {U"a\x03\x04\x1b\x7f\u009b201~\u0085z", true,
         "a\x03\x04\x1b\x7f\xc2\x9b"
         "201~\xc2\x85z",
         "\x1b[200~a\x7f"
         "201~z\x1b[201~"},
        {U"€", true, "\xe2\x82\xac", "\x1b[200~\xe2\x82\xac\x1b[201~"},
        {U"", true, "", "\x1b[200~\x1b[201~"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodePaste(Xterm, c.Text, c.JoinCrLf), c.Plain) << Printable(c.Plain);
        EXPECT_EQ(EncodePaste(bracketed, c.Text, c.JoinCrLf), c.Bracketed)
            << Printable(c.Bracketed);
    }
}

TEST(InputEncoder, MouseReports) {
    using A = TMouseAction;
    using B = TMouseButton;
    const std::string X10 = "\x1b[?9h", Normal = "\x1b[?1000h", Button = "\x1b[?1002h",
                      Any = "\x1b[?1003h", Sgr = "\x1b[?1006h", Urxvt = "\x1b[?1015h";
    struct {
        std::string Host;
        TMouseReport Report;
        std::string Sent;
    } cases[] = {
        // Default encoding: ESC [ M, then button, column and row each plus 32 (and 1).
        {Normal, {A::Press, B::Left, 0, 0, None}, "\x1b[M !!"},
        {Normal, {A::Press, B::Right, 9, 4, None}, "\x1b[M\"*%"},
        {Normal, {A::Release, B::Left, 9, 4, None}, "\x1b[M#*%"},
        {Normal, {A::Press, B::Middle, 2, 3, Ctrl}, "\x1b[M1#$"},
        {Normal, {A::Press, B::Left, 0, 0, All}, "\x1b[M<!!"},
        {Normal, {A::Press, B::WheelUp, 1, 1, None}, "\x1b[M`\"\""},
        {Normal, {A::Press, B::WheelDown, 1, 1, None}, "\x1b[Ma\"\""},
        {Normal, {A::Release, B::WheelUp, 1, 1, None}, ""},
        {Normal, {A::Motion, B::Left, 5, 5, None}, ""},
        {Normal, {A::Press, B::None, 5, 5, None}, ""}, // a button beyond the three
        {Any, {A::Release, B::None, 5, 5, None}, ""},
        // Beyond column or row 223 the default encoding cannot say where: nothing is sent.
        {Normal, {A::Press, B::Left, 222, 0, None}, "\x1b[M \xff!"},
        {Normal, {A::Press, B::Left, 223, 0, None}, ""},
        {Normal, {A::Press, B::Left, 0, 300, None}, ""},
        // X10: presses only, no modifiers.
        {X10, {A::Press, B::Left, 0, 0, Ctrl}, "\x1b[M !!"},
        {X10, {A::Release, B::Left, 0, 0, None}, ""},
        {X10, {A::Press, B::WheelUp, 0, 0, None}, ""},
        // Button events: drags with a button held; Any: every motion.
        {Button, {A::Motion, B::Left, 2, 0, None}, "\x1b[M@#!"},
        {Button, {A::Motion, B::None, 2, 0, None}, ""},
        {Any, {A::Motion, B::None, 2, 0, None}, "\x1b[MC#!"},
        {Any, {A::Motion, B::Right, 2, 0, Shift}, "\x1b[MF#!"},
        // SGR: decimal, the release names its button, no limit.
        {Normal + Sgr, {A::Press, B::Left, 0, 0, None}, "\x1b[<0;1;1M"},
        {Normal + Sgr, {A::Release, B::Right, 299, 99, None}, "\x1b[<2;300;100m"},
        {Any + Sgr, {A::Motion, B::None, 4, 2, Alt}, "\x1b[<43;5;3M"},
        {Normal + Sgr, {A::Press, B::WheelDown, 0, 0, Ctrl}, "\x1b[<81;1;1M"},
        // 1015: decimal with the default button byte.
        {Normal + Urxvt, {A::Press, B::Left, 299, 0, None}, "\x1b[32;300;1M"},
        {Normal + Urxvt, {A::Release, B::Left, 0, 0, None}, "\x1b[35;1;1M"},
        // Reporting off, or switched off again.
        {"", {A::Press, B::Left, 0, 0, None}, ""},
        {Normal + "\x1b[?1000l", {A::Press, B::Left, 0, 0, None}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeMouse(Modes(TTerminalType::Xterm256Color, c.Host), c.Report), c.Sent)
            << Printable(c.Host) << " -> " << Printable(c.Sent);
        // The VT100 type keeps no mouse mode.
        EXPECT_EQ(EncodeMouse(Modes(TTerminalType::VT100, c.Host), c.Report), "");
    }
}

TEST(InputEncoder, FocusReports) {
    const TInputModes on = Modes(TTerminalType::Xterm256Color, "\x1b[?1004h");
    EXPECT_EQ(EncodeFocus(on, true), "\x1b[I");
    EXPECT_EQ(EncodeFocus(on, false), "\x1b[O");
    EXPECT_EQ(EncodeFocus(Xterm, true), "");
    EXPECT_EQ(EncodeFocus(Modes(TTerminalType::VT100, "\x1b[?1004h"), true), "");
}

namespace {

// A key by what it is: a special key, or a text key with its code and text.
TKeyEvent Special(TKey key, TKeyModifiers mods = {}, TKeyAction action = TKeyAction::Press) {
    return {key, 0, 0, mods, action, {}};
}
TKeyEvent Text(char32_t code, std::u32string text, TKeyModifiers mods = {},
               TKeyAction action = TKeyAction::Press, char32_t shifted = 0) {
    return {std::nullopt, code, shifted, mods, action, std::move(text)};
}

const TKeyAction Repeat = TKeyAction::Repeat, Release = TKeyAction::Release;

// A key and its bytes under each of five sets of keyboard flags.
struct TFlagsCase {
    const char* Name;
    TKeyEvent Event;
    std::array<const char*, 5> Bytes;
};

// Each case under each of the flags, pushed after the host's bytes before.
void CheckUnderFlags(const std::array<int, 5>& flags, const std::string& before,
                     const std::vector<TFlagsCase>& cases) {
    std::array<TInputModes, 5> modes;
    for (std::size_t i = 0; i < modes.size(); ++i)
        modes[i] =
            Modes(TTerminalType::Xterm256Color, before + "\x1b[>" + std::to_string(flags[i]) + "u");
    for (const TFlagsCase& c : cases) {
        for (std::size_t i = 0; i < modes.size(); ++i)
            EXPECT_EQ(Printable(EncodeKeyEvent(modes[i], c.Event)), Printable(c.Bytes[i]))
                << c.Name << " with flags " << flags[i];
    }
}

} // namespace

// Each key under each set of flags the host may push: 0 (plain), 1 disambiguate, 3 with
// event types, 5 with alternate keys, 8 all keys as escape codes.
TEST(InputEncoder, KeyboardEnhancementFlags) {
    CheckUnderFlags(
        {0, 1, 3, 5, 8}, "\x1b[?1h",
        {
            {"a", Text('a', U"a"), {"a", "a", "a", "a", "\x1b[97u"}},
            {"shift+a",
             Text('a', U"A", Shift, TKeyAction::Press, 'A'),
             {"A", "A", "A", "A", "\x1b[97;2u"}},
            {"ctrl+a",
             Text('a', U"\x01", Ctrl),
             {"\x01", "\x1b[97;5u", "\x1b[97;5u", "\x1b[97;5u", "\x1b[97;5u"}},
            {"ctrl+shift+a",
             Text('a', U"\x01", CtrlShift, TKeyAction::Press, 'A'),
             {"\x01", "\x1b[97;6u", "\x1b[97;6u", "\x1b[97:65;6u", "\x1b[97;6u"}},
            {"alt+x",
             Text('x', U"x", Alt),
             {"\x1bx", "\x1b[120;3u", "\x1b[120;3u", "\x1b[120;3u", "\x1b[120;3u"}},
            {"escape", Text(27, U"\x1b"), {"\x1b", "\x1b[27u", "\x1b[27u", "\x1b[27u", "\x1b[27u"}},
            {"return", Text(13, U"\r"), {"\r", "\r", "\r", "\r", "\x1b[13u"}},
            {"shift+return",
             Text(13, U"\r", Shift),
             {"\r", "\x1b[13;2u", "\x1b[13;2u", "\x1b[13;2u", "\x1b[13;2u"}},
            {"backspace", Text(127, U"\x7f"), {"\x7f", "\x7f", "\x7f", "\x7f", "\x1b[127u"}},
            {"tab", Special(TKey::Tab), {"\t", "\t", "\t", "\t", "\x1b[9u"}},
            {"shift+tab",
             Special(TKey::Tab, Shift),
             {"\x1b[Z", "\x1b[9;2u", "\x1b[9;2u", "\x1b[9;2u", "\x1b[9;2u"}},
            // The cursor-key mode set above gives SS3 only without flags.
            {"up", Special(TKey::Up), {"\x1bOA", "\x1b[A", "\x1b[A", "\x1b[A", "\x1b[A"}},
            {"ctrl+left",
             Special(TKey::Left, Ctrl),
             {"\x1b[1;5D", "\x1b[1;5D", "\x1b[1;5D", "\x1b[1;5D", "\x1b[1;5D"}},
            {"f1", Special(TKey::F1), {"\x1bOP", "\x1b[P", "\x1b[P", "\x1b[P", "\x1b[P"}},
            {"f3 never reads as a position report",
             Special(TKey::F3, Shift),
             {"\x1b[1;2R", "\x1b[13;2~", "\x1b[13;2~", "\x1b[13;2~", "\x1b[13;2~"}},
            {"page down",
             Special(TKey::PageDown),
             {"\x1b[6~", "\x1b[6~", "\x1b[6~", "\x1b[6~", "\x1b[6~"}},
            {"keypad 5 types its text until told apart",
             Special(TKey::Keypad5),
             {"", "\x1b[57404u", "\x1b[57404u", "\x1b[57404u", "\x1b[57404u"}},
            {"keypad enter",
             Special(TKey::KeypadEnter),
             {"", "\x1b[57414u", "\x1b[57414u", "\x1b[57414u", "\x1b[57414u"}},
            // Events: repeats are presses unless asked for; releases only when asked for.
            {"repeated up",
             Special(TKey::Up, None, Repeat),
             {"\x1bOA", "\x1b[A", "\x1b[1;1:2A", "\x1b[A", "\x1b[A"}},
            {"released ctrl+delete",
             Special(TKey::Delete, Ctrl, Release),
             {"", "", "\x1b[3;5:3~", "", ""}},
            {"released a", Text('a', U"a", None, Release), {"", "", "\x1b[97;1:3u", "", ""}},
            {"repeated a", Text('a', U"a", None, Repeat), {"a", "a", "a", "a", "\x1b[97u"}},
            {"released return stays silent", Text(13, U"\r", None, Release), {"", "", "", "", ""}},
            {"released escape", Text(27, U"\x1b", None, Release), {"", "", "\x1b[27;1:3u", "", ""}},
            {"text with no key",
             Text(0, U"é"),
             {"\xc3\xa9", "\xc3\xa9", "\xc3\xa9", "\xc3\xa9", ""}},
        });
    // The VT100 type knows no flags, whatever the host sends.
    const TInputModes vt100 = Modes(TTerminalType::VT100, "\x1b[>15u");
    EXPECT_EQ(EncodeKeyEvent(vt100, Text(27, U"\x1b")), "\x1b");
    EXPECT_EQ(EncodeKeyEvent(vt100, Special(TKey::Up, None, Release)), "");
}

// Flag 16 adds the text a key types, as code points, to the reports that all keys send
// under flag 8; alone it does nothing. Columns: flags 16, 17 (with disambiguate), 24 (with
// all keys), 26 (and event types), 29 (and alternate keys).
TEST(InputEncoder, KeyboardAssociatedText) {
    const TKeyEvent keypad5{TKey::Keypad5, 0, 0, None, TKeyAction::Press, U"5"};
    CheckUnderFlags(
        {16, 17, 24, 26, 29}, "",
        {
            {"a", Text('a', U"a"), {"a", "a", "\x1b[97;;97u", "\x1b[97;;97u", "\x1b[97;;97u"}},
            {"shift+a",
             Text('a', U"A", Shift, TKeyAction::Press, 'A'),
             {"A", "A", "\x1b[97;2;65u", "\x1b[97;2;65u", "\x1b[97:65;2;65u"}},
            {"alt+x",
             Text('x', U"x", Alt),
             {"\x1bx", "\x1b[120;3u", "\x1b[120;3;120u", "\x1b[120;3;120u", "\x1b[120;3;120u"}},
            {"space", Text(' ', U" "), {" ", " ", "\x1b[32;;32u", "\x1b[32;;32u", "\x1b[32;;32u"}},
            {"keypad 5",
             keypad5,
             {"", "\x1b[57404u", "\x1b[57404;;53u", "\x1b[57404;;53u", "\x1b[57404;;53u"}},
            // Controls are no text: Ctrl+A types ^A (or comes with its letter), Return CR.
            {"ctrl+a",
             Text('a', U"\x01", Ctrl),
             {"\x01", "\x1b[97;5u", "\x1b[97;5u", "\x1b[97;5u", "\x1b[97;5u"}},
            {"ctrl+a with its letter",
             Text('a', U"a", Ctrl),
             {"a", "\x1b[97;5u", "\x1b[97;5u", "\x1b[97;5u", "\x1b[97;5u"}},
            {"return", Text(13, U"\r"), {"\r", "\r", "\x1b[13u", "\x1b[13u", "\x1b[13u"}},
            {"escape", Text(27, U"\x1b"), {"\x1b", "\x1b[27u", "\x1b[27u", "\x1b[27u", "\x1b[27u"}},
            // A repeat types again; a release types nothing.
            {"repeated a",
             Text('a', U"a", None, Repeat),
             {"a", "a", "\x1b[97;;97u", "\x1b[97;1:2;97u", "\x1b[97;;97u"}},
            {"released a", Text('a', U"a", None, Release), {"", "", "", "\x1b[97;1:3u", ""}},
            // Text no key names goes as key 0.
            {"text with no key",
             Text(0, U"é"),
             {"\xc3\xa9", "\xc3\xa9", "\x1b[0;;233u", "\x1b[0;;233u", "\x1b[0;;233u"}},
            {"several code points",
             Text(0, U"n\u0303"),
             {"n\xcc\x83", "n\xcc\x83", "\x1b[0;;110:771u", "\x1b[0;;110:771u",
              "\x1b[0;;110:771u"}},
        });
}

// The host's side: query, push, pop and set, one stack per screen, gone on RIS; CSI u
// without a marker still restores the cursor.
TEST(InputEncoder, KeyboardFlagStacks) {
    TTerminal t;
    t.SetType(TTerminalType::Xterm256Color);
    struct TReplies : ITerminalEvents {
        std::string Text;
        void Reply(std::string_view bytes) override { Text += bytes; }
    } events, vtEvents;
    std::string& replies = events.Text;
    t.SetEvents(&events);
    const auto ask = [&](const std::string& bytes) {
        replies.clear();
        t.Write(bytes + "\x1b[?u");
        return replies;
    };
    EXPECT_EQ(ask(""), "\x1b[?0u");
    EXPECT_EQ(ask("\x1b[>1u"), "\x1b[?1u");
    EXPECT_EQ(ask("\x1b[>u"), "\x1b[?0u");    // a push without flags pushes none
    EXPECT_EQ(ask("\x1b[>63u"), "\x1b[?31u"); // no flag beyond associated text
    EXPECT_EQ(ask("\x1b[<u"), "\x1b[?0u");
    EXPECT_EQ(ask("\x1b[<0u"), "\x1b[?1u"); // 0 pops one
    EXPECT_EQ(ask("\x1b[=8;2u"), "\x1b[?9u");
    EXPECT_EQ(ask("\x1b[=1;3u"), "\x1b[?8u");
    EXPECT_EQ(ask("\x1b[=6u"), "\x1b[?6u");
    EXPECT_EQ(ask("\x1b[=2;9u"), "\x1b[?6u"); // an unknown mode changes nothing
    EXPECT_EQ(ask("\x1b[<5u"), "\x1b[?0u");   // popping past the bottom clears
    // The alternate screen has its own; the main one's come back with it.
    EXPECT_EQ(ask("\x1b[>1u\x1b[?1049h"), "\x1b[?0u");
    EXPECT_EQ(ask("\x1b[>11u"), "\x1b[?11u");
    EXPECT_EQ(t.KeyboardFlags(), 11);
    EXPECT_EQ(ask("\x1b[?1049l"), "\x1b[?1u");
    EXPECT_EQ(ask("\x1b[?1049h"), "\x1b[?11u");
    EXPECT_EQ(ask("\x1b[?1049l\x1b"
                  "c"),
              "\x1b[?0u");
    EXPECT_EQ(ask("\x1b[?1049h\x1b[?1049l"), "\x1b[?0u"); // RIS cleared the other too
    // A full stack drops its oldest entry: after 17 pushes, popping all 16 kept ends at
    // the second push's flags, not the 0 that was dropped.
    std::string pushes;
    for (int i = 1; i <= 17; ++i)
        pushes += "\x1b[>" + std::to_string(i % 16) + "u";
    EXPECT_EQ(ask(pushes + "\x1b[<16u"), "\x1b[?1u");
    // SCORC stays what it was.
    t.Write("\x1b[3;5H\x1b[s\x1b[H\x1b[u");
    EXPECT_EQ(t.Screen().CursorY, 2);
    EXPECT_EQ(t.Screen().CursorX, 4);
    // The VT100 type does not answer.
    TTerminal vt;
    vt.SetEvents(&vtEvents);
    vt.Write("\x1b[>1u\x1b[?u");
    EXPECT_EQ(vtEvents.Text, "");
}
