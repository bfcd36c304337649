// The special keys by virtual-key code, and the byte sequences the VT100 type sends for
// them in the normal and the application cursor-key mode.
#pragma once

#include "terminal/InputEncoder.h"

#include <optional>
#include <string>

namespace korvane {

// Virtual-key codes of the keys the terminal sends sequences for.
enum TVirtualKey : int {
    VK_Tab = 9,
    VK_PageUp = 33,
    VK_PageDown = 34,
    VK_End = 35,
    VK_Home = 36,
    VK_Left = 37,
    VK_Up = 38,
    VK_Right = 39,
    VK_Down = 40,
    VK_Insert = 45,
    VK_Delete = 46,
    VK_Numpad0 = 96, // .. VK_Numpad9 = 105
    VK_Multiply = 106,
    VK_Add = 107,
    VK_Subtract = 109,
    VK_Decimal = 110,
    VK_Divide = 111,
    VK_F1 = 112,
    VK_F3 = 114,
    VK_F4 = 115,
    VK_F12 = 123,
    // The keypad's Enter has no code of its own: Enter with the extended-key flag.
    VK_KeypadEnter = 0x10D,
};

// The key vk stands for, or nothing when the terminal sends no sequence for it.
std::optional<TKey> TerminalKeyOf(int vk);

// The VT100 type's sequence for vk, or nothing when vk is not one of its special keys.
std::optional<std::string> KeySequence(int vk, bool cursorKeysApp);

// True for the codes the main window routes to the terminal: Tab, 33..40, 45, 46, F1..F12,
// but for the Edit menu's own keys (Ctrl+Insert, Shift+Insert). The keypad's codes go
// there only while the host asks for the application keypad.
bool IsTerminalKey(int vk);
bool IsKeypadKey(int vk);

} // namespace korvane
