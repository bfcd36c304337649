// Turns terminal output into plain text for a hidden command's result:
// control sequences (CSI, OSC, other ESC pairs) and carriage returns are
// dropped, so lines end in a line feed and colours or bracketed-paste
// switches never become part of a file name. Input may arrive in pieces.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

class TPlainText {
public:
    void Append(std::string_view bytes);
    const std::string& Text() const { return Plain; }

private:
    enum class TState { Text, Escape, Csi, Osc, OscEscape };
    TState State = TState::Text;
    std::string Plain;
};

} // namespace korvane
