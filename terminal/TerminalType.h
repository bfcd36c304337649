// The terminal type announced to the host; the values are stored in connection files.
#pragma once

#include <cstdint>

namespace korvane {

enum class TTerminalType : std::uint8_t { VT100 = 0, Xterm256Color = 1 };

// The name the host is told ("vt100", "xterm-256color").
const char* TerminalTypeName(TTerminalType type);
// A stored value; anything unknown reads as VT100, the type every old file meant.
TTerminalType TerminalTypeFromIndex(int index);

} // namespace korvane
