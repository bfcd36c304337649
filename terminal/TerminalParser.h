// Base of every escape-sequence parser: turns received text into changes of a buffer.
#pragma once

#include <string_view>

namespace korvane {

class TScreenBuffer;

class TTerminalParser {
public:
    explicit TTerminalParser(TScreenBuffer& buffer) : ScreenBuffer(buffer) {}
    virtual ~TTerminalParser() = default;
    TTerminalParser(const TTerminalParser&) = delete;
    TTerminalParser& operator=(const TTerminalParser&) = delete;

    // Processes every byte in order; true when the view should repaint.
    [[nodiscard]] virtual bool ParseText(std::string_view text) = 0;

    TScreenBuffer& ScreenBuffer; // not owned
    // Cursor keys and F1..F4 are sent with ESC O instead of ESC [.
    bool CursorKeysApp = false;
};

} // namespace korvane
