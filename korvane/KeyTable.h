// The byte sequences of the special keys, by virtual-key code, in the normal and the
// application cursor-key mode.
#pragma once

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
    VK_F1 = 112,
    VK_F3 = 114,
    VK_F4 = 115,
    VK_F12 = 123,
};

// The sequence for vk, or nothing when vk is not a special key of the terminal.
std::optional<std::string> KeySequence(int vk, bool cursorKeysApp);

// True for the codes the main window routes to the terminal: Tab, 33..40, 45, 46, F1..F12.
bool IsTerminalKey(int vk);

} // namespace korvane
