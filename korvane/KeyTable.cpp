/*
 * Maps virtual-key codes to terminal keys and, for keys off the keypad, to the sequence EncodeKey
 * produces. Named keys and keypad operators are looked up in two small tables. Function keys and
 * keypad digits are computed as offsets from TKey::F1 and TKey::Keypad0.
 */
#include "korvane/KeyTable.h"

#include <array>
#include <utility>

namespace korvane {
namespace {

constexpr std::array<std::pair<int, TKey>, 11> NamedKeys = {{
    {VK_Tab, TKey::Tab},
    {VK_PageUp, TKey::PageUp},
    {VK_PageDown, TKey::PageDown},
    {VK_End, TKey::End},
    {VK_Home, TKey::Home},
    {VK_Left, TKey::Left},
    {VK_Up, TKey::Up},
    {VK_Right, TKey::Right},
    {VK_Down, TKey::Down},
    {VK_Insert, TKey::Insert},
    {VK_Delete, TKey::Delete},
}};

constexpr std::array<std::pair<int, TKey>, 6> KeypadKeys = {{
    {VK_Multiply, TKey::KeypadMultiply},
    {VK_Add, TKey::KeypadPlus},
    {VK_Subtract, TKey::KeypadMinus},
    {VK_Decimal, TKey::KeypadDecimal},
    {VK_Divide, TKey::KeypadDivide},
    {VK_KeypadEnter, TKey::KeypadEnter},
}};

TKey Offset(TKey first, int n) {
    return static_cast<TKey>(static_cast<int>(first) + n);
}

} // namespace

std::optional<TKey> TerminalKeyOf(int vk) {
    for (const auto& [code, key] : NamedKeys)
        if (code == vk) return key;
    if (vk >= VK_F1 && vk <= VK_F12) return Offset(TKey::F1, vk - VK_F1);
    // Keypad digits by offset: VK_Numpad0 + 3 gives Offset(TKey::Keypad0, 3).
    if (vk >= VK_Numpad0 && vk <= VK_Numpad0 + 9) return Offset(TKey::Keypad0, vk - VK_Numpad0);
    for (const auto& [code, key] : KeypadKeys)
        if (code == vk) return key;
    return std::nullopt;
}

bool IsKeypadKey(int vk) {
    const std::optional<TKey> key = TerminalKeyOf(vk);
    // Every TKey ordered at or after Keypad0 counts as a keypad key, so this depends on the order
    // of TKey.
    return key && *key >= TKey::Keypad0;
}

std::optional<std::string> KeySequence(int vk, bool cursorKeysApp) {
    // Keypad keys yield no sequence here. Only cursor-key application mode is set; every other
    // mode keeps its TInputModes default.
    if (!IsTerminalKey(vk)) return std::nullopt;
    TInputModes modes;
    modes.CursorKeysApp = cursorKeysApp;
    return EncodeKey(modes, *TerminalKeyOf(vk));
}

bool IsTerminalKey(int vk) {
    return TerminalKeyOf(vk).has_value() && !IsKeypadKey(vk);
}

} // namespace korvane
