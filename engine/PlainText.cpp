/*
 * Strips terminal output with a state machine whose state lasts between calls, so a sequence split
 * across two Appends is still dropped. Text bytes other than ESC and CR go to Plain; a CSI ends at
 * a byte from 0x40 to 0x7E, and an OSC ends at BEL or ESC \.
 */
#include "engine/PlainText.h"

namespace korvane {
namespace {
constexpr char Esc = 0x1B, Bel = 0x07;
}

void TPlainText::Append(std::string_view bytes) {
    for (char ch : bytes) {
        unsigned char u = static_cast<unsigned char>(ch);
        switch (State) {
        case TState::Text:
            if (ch == Esc)
                State = TState::Escape;
            else if (ch != '\r')
                Plain += ch;
            break;
        case TState::Escape:
            // ESC followed by anything but [ or ] ends there, dropping both bytes; for example,
            // ESC = leaves nothing.
            State = ch == '[' ? TState::Csi : ch == ']' ? TState::Osc : TState::Text;
            break;
        case TState::Csi:
            if (u >= 0x40 && u <= 0x7E) State = TState::Text; // the final byte
            break;
        case TState::Osc:
            if (ch == Bel)
                State = TState::Text;
            else if (ch == Esc)
                State = TState::OscEscape;
            break;
        case TState::OscEscape: // ESC \ ends it; anything else stays inside
            State = ch == '\\' ? TState::Text : TState::Osc;
            break;
        }
    }
}

} // namespace korvane
