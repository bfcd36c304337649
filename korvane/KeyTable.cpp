#include "korvane/KeyTable.h"

#include <array>

namespace korvane {
namespace {

struct TKeyEntry {
    int Vk;
    const char* Tail; // what follows ESC
    bool FollowsMode; // ESC P Tail with P "O" or "[", else ESC Tail
};

constexpr std::array<TKeyEntry, 22> Keys = {{
    {VK_PageUp, "[5~", false}, {VK_PageDown, "[6~", false},
    {VK_End, "[4~", false},    {VK_Home, "[1~", false},
    {VK_Left, "D", true},      {VK_Up, "A", true},
    {VK_Right, "C", true},     {VK_Down, "B", true},
    {VK_Insert, "[2~", false}, {VK_Delete, "[3~", false},
    {112, "P", true},          {113, "Q", true},
    {114, "R", true},          {115, "S", true},
    {116, "[15~", false},      {117, "[17~", false},
    {118, "[18~", false},      {119, "[19~", false},
    {120, "[20~", false},      {121, "[21~", false},
    {122, "[23~", false},      {123, "[24~", false},
}};

constexpr char Esc = 27;

} // namespace

std::optional<std::string> KeySequence(int vk, bool cursorKeysApp) {
    if (vk == VK_Tab) return std::string(1, '\t');
    for (const auto& k : Keys) {
        if (k.Vk != vk) continue;
        std::string s(1, Esc);
        if (k.FollowsMode) s += cursorKeysApp ? 'O' : '[';
        return s + k.Tail;
    }
    return std::nullopt;
}

bool IsTerminalKey(int vk) {
    return KeySequence(vk, false).has_value();
}

} // namespace korvane
