// Drives the input encoder with arbitrary modes, text and mouse events, and checks what the
// host may rely on: a bracketed paste holds no control that could end or leave its bracket,
// UTF-8 output is well formed, a default-encoded mouse report is six bytes of printable
// values, and no key sequence is empty where a sequence is due.
#include "terminal/InputEncoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace korvane;

namespace {

// A broken expectation aborts, which the fuzzer reports as a crash.
void Require(bool ok) {
    if (!ok) std::abort();
}

// A well-formed UTF-8 string without surrogates or code points beyond U+10FFFF.
bool ValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Sequence length from the lead byte: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
        // continuation byte or 0xF8 and above gives 0 and fails.
        const int n = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
        if (n == 0 || i + n > s.size()) return false;
        // Keeps the lead byte's payload bits: for n=2, 0x7F>>2 = 0x1F.
        char32_t code = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            code = code << 6 | (t & 0x3F);
        }
        // Smallest code point for each length, so overlong forms such as C0 80 for U+0000 fail.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

void CheckPaste(const TInputModes& modes, std::u32string_view text, bool join) {
    const std::string out = EncodePaste(modes, text, join);
    // Unbracketed UTF-8 is checked whole; bracketed output is checked between its brackets below.
    if (modes.Encoding == TTextEncoding::Utf8 && !modes.BracketedPaste) Require(ValidUtf8(out));
    // Brackets are required only for xterm-256color with bracketed paste on; other cases are not
    // checked further.
    if (!modes.BracketedPaste || modes.Type != TTerminalType::Xterm256Color) return;
    constexpr std::string_view open = "\x1b[200~", close = "\x1b[201~";
    Require(out.size() >= open.size() + close.size());
    Require(out.substr(0, open.size()) == open);
    Require(out.substr(out.size() - close.size()) == close);
    const std::string_view inside =
        std::string_view(out).substr(open.size(), out.size() - open.size() - close.size());
    if (modes.Encoding == TTextEncoding::Utf8) Require(ValidUtf8(inside));
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const auto c = static_cast<unsigned char>(inside[i]);
        // Inside the brackets only printable bytes, tab, CR and LF may appear, so no ESC can end
        // the bracket early.
        Require(c >= 0x20 || c == '\t' || c == '\r' || c == '\n');
        // C1 controls: single bytes in Latin-1, C2 80..9F in UTF-8.
        if (modes.Encoding == TTextEncoding::Latin1) Require(c < 0x80 || c > 0x9F);
        if (modes.Encoding == TTextEncoding::Utf8 && c == 0xC2 && i + 1 < inside.size())
            Require(static_cast<unsigned char>(inside[i + 1]) > 0x9F);
    }
}

void CheckMouse(const TInputModes& modes, const TMouseReport& r) {
    const std::string out = EncodeMouse(modes, r);
    if (out.empty()) return;
    Require(out.substr(0, 2) == "\x1b[");
    // Default encoding: ESC [ M and three bytes, each at least 32.
    if (modes.MouseEncoding == TMouseEncoding::Default) {
        Require(out.size() == 6 && out[2] == 'M');
        for (std::size_t i = 3; i < out.size(); ++i)
            Require(static_cast<unsigned char>(out[i]) >= 32);
    } else {
        // Other encodings must end in M or m.
        Require(out.back() == 'M' || out.back() == 'm');
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Eight header bytes choose modes, modifiers and the mouse report; the rest is text.
    if (size < 8) return 0;
    TInputModes modes;
    // Six bits of data[0] set terminal type, encoding and four modes.
    modes.Type = data[0] & 1 ? TTerminalType::Xterm256Color : TTerminalType::VT100;
    modes.Encoding = data[0] & 2 ? TTextEncoding::Latin1 : TTextEncoding::Utf8;
    modes.CursorKeysApp = data[0] & 4;
    modes.KeypadApp = data[0] & 8;
    modes.BracketedPaste = data[0] & 16;
    modes.FocusEvents = data[0] & 32;
    const TMouseMode mouse[] = {TMouseMode::Off, TMouseMode::X10, TMouseMode::Normal,
                                TMouseMode::Button, TMouseMode::Any};
    modes.Mouse = mouse[data[1] % 5];
    const TMouseEncoding encodings[] = {TMouseEncoding::Default, TMouseEncoding::Sgr,
                                        TMouseEncoding::Urxvt};
    modes.MouseEncoding = encodings[data[2] % 3];
    const TKeyModifiers mods{(data[3] & 1) != 0, (data[3] & 2) != 0, (data[3] & 4) != 0};

    TMouseReport report;
    report.Action = static_cast<TMouseAction>(data[4] % 3);
    report.Button = static_cast<TMouseButton>(data[5] % 6);
    // Column runs from -10 to 755 and row from -10 to 500, so off-screen and large positions reach
    // the encoder.
    report.Column = static_cast<int>(data[6]) * 3 - 10;
    report.Row = static_cast<int>(data[7]) * 2 - 10;
    report.Mods = mods;
    CheckMouse(modes, report);

    // Every key up to KeypadDivide; keys before Keypad0 must give a tab or a sequence of at least
    // three bytes starting with ESC.
    for (int k = 0; k <= static_cast<int>(TKey::KeypadDivide); ++k) {
        const auto key = static_cast<TKey>(k);
        const std::string out = EncodeKey(modes, key, mods);
        if (key < TKey::Keypad0) Require(out == "\t" || (out.size() >= 3 && out[0] == '\x1b'));
    }

    // The rest as code points of three bytes each, some beyond Unicode.
    std::u32string text;
    // Trailing bytes short of a full three are ignored; the low 21 bits allow values up to
    // 0x1FFFFF, and surrogates as well.
    for (std::size_t i = 8; i + 2 < size; i += 3)
        text += static_cast<char32_t>(data[i] | data[i + 1] << 8 | (data[i + 2] & 0x1F) << 16);
    // Bit 3 of data[3] picks the join flag.
    CheckPaste(modes, text, (data[3] & 8) != 0);
    const std::string typed = EncodeTyped(modes, text, mods.Alt);
    // With Alt off, typed UTF-8 must be well formed.
    if (modes.Encoding == TTextEncoding::Utf8 && !mods.Alt) Require(ValidUtf8(typed));
    return 0;
}
