/*
 * Translates Qt key events into the terminal's input forms. A TKeyStroke holds a virtual-key code
 * with Shift, Ctrl and Alt, and a TKeyEvent carries keyboard enhancement reports; there are also
 * checks for shortcuts and font zoom keys. KeyStrokeOf runs first, and KeyEventOf takes its
 * result, finding the special key through TerminalKeyOf in the key table. The virtual-key codes
 * are the ones KeyTable maps, so both files must agree on them.
 */
#include "korvane/KeyRouting.h"

#include "korvane/KeyTable.h"

#include <QKeyEvent>

namespace korvane {
namespace {

// The keypad's own codes; without Num Lock its keys arrive as cursor keys, Home and the like.
int KeypadKeyOf(int key) {
    // Digits map by offset, so Qt::Key_7 gives VK_Numpad0 + 7; anything not on the keypad returns
    // 0.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return VK_Numpad0 + (key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Asterisk:
        return VK_Multiply;
    case Qt::Key_Plus:
        return VK_Add;
    case Qt::Key_Minus:
        return VK_Subtract;
    case Qt::Key_Period:
    case Qt::Key_Comma: // the decimal key of some layouts
        return VK_Decimal;
    case Qt::Key_Slash:
        return VK_Divide;
    case Qt::Key_Enter:
        return VK_KeypadEnter;
    default:
        return 0;
    }
}

// Returns 0 for every key outside this list, including Escape, Return, Backspace and letters,
// which KeyEventOf handles by code instead.
int VirtualKeyOf(int key) {
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_Tab; // Shift+Tab arrives as Backtab
    case Qt::Key_PageUp:
        return VK_PageUp;
    case Qt::Key_PageDown:
        return VK_PageDown;
    case Qt::Key_End:
        return VK_End;
    case Qt::Key_Home:
        return VK_Home;
    case Qt::Key_Left:
        return VK_Left;
    case Qt::Key_Up:
        return VK_Up;
    case Qt::Key_Right:
        return VK_Right;
    case Qt::Key_Down:
        return VK_Down;
    case Qt::Key_Insert:
        return VK_Insert;
    case Qt::Key_Delete:
        return VK_Delete;
    default:
        break;
    }
    // Function keys map by offset, so Key_F5 gives VK_F1 + 4; F13 and above give 0.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + (key - Qt::Key_F1);
    return 0;
}

} // namespace

TKeyStroke KeyStrokeOf(const QKeyEvent& event) {
    TKeyStroke k;
    const auto mods = event.modifiers();
    k.Vk = VirtualKeyOf(event.key());
    // Keypad codes are tried only when VirtualKeyOf found nothing, so a keypad arrow without Num
    // Lock stays a cursor key. Key_Enter counts as keypad Enter even when the keypad flag is
    // missing.
    if (k.Vk == 0 && (mods.testFlag(Qt::KeypadModifier) || event.key() == Qt::Key_Enter))
        k.Vk = KeypadKeyOf(event.key());
    // Backtab sets Shift even when the modifier flag does not come with it.
    k.Shift = mods.testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab;
    k.Ctrl = mods.testFlag(Qt::ControlModifier);
    k.Alt = mods.testFlag(Qt::AltModifier);
    return k;
}

TKeyEvent KeyEventOf(const QKeyEvent& event, const TKeyStroke& stroke) {
    TKeyEvent e;
    e.Special = TerminalKeyOf(stroke.Vk);
    e.Mods = stroke.Modifiers();
    // UTF-32, so each element is one code point.
    e.Text = event.text().toStdU32String();
    e.Action = event.type() == QEvent::KeyRelease ? TKeyAction::Release
               : event.isAutoRepeat()             ? TKeyAction::Repeat
                                                  : TKeyAction::Press;
    const int key = event.key();
    // Escape, Return and Backspace get fixed control codes, because their Qt key values lie above
    // 0x10FFFF and would fail the text-range test below.
    switch (key) {
    case Qt::Key_Escape:
        e.Code = 27;
        break;
    case Qt::Key_Return:
        e.Code = 13;
        break;
    case Qt::Key_Backspace:
        e.Code = 127;
        break;
    default:
        // Qt names a text key by its upper-case form; keys beyond Unicode (Shift alone,
        // media keys) have no code to report.
        if (key >= 0x20 && key <= 0x10FFFF && !(key >= 0xD800 && key <= 0xDFFF)) {
            const char32_t upper = static_cast<char32_t>(key);
            e.Code = static_cast<char32_t>(QChar::toLower(upper));
            if (stroke.Shift && e.Code != upper) e.Shifted = upper;
        }
        break;
    }
    return e;
}

bool IsShortcutKey(const QKeyEvent& event, const QList<QKeySequence>& shortcuts) {
    const QKeySequence pressed(
        QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
    // A shortcut of several key combinations only reaches PartialMatch against one pressed
    // combination, so only single-combination shortcuts can match.
    for (const QKeySequence& shortcut : shortcuts)
        if (shortcut.matches(pressed) == QKeySequence::ExactMatch) return true;
    return false;
}

TZoomKey ZoomKeyOf(const QKeyEvent& event) {
    // Shift is ignored here so that Ctrl+Shift+= and Ctrl++ (Shift on many layouts) zoom in. It is
    // checked again below, so Ctrl+Shift+- and Ctrl+Shift+0 give None. Ctrl with Alt also gives
    // None.
    const auto mods = event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (mods != Qt::ControlModifier) return TZoomKey::None;
    switch (event.key()) {
    case Qt::Key_Equal:
    case Qt::Key_Plus:
        return TZoomKey::In;
    case Qt::Key_Minus:
        return event.modifiers().testFlag(Qt::ShiftModifier) ? TZoomKey::None : TZoomKey::Out;
    case Qt::Key_0:
        return event.modifiers().testFlag(Qt::ShiftModifier) ? TZoomKey::None : TZoomKey::Reset;
    default:
        return TZoomKey::None;
    }
}

} // namespace korvane
