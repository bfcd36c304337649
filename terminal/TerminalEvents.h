// What a terminal tells its owner about the host's bytes it takes in. Answers, the
// clipboard, prompts and the bell come as the bytes asking for them are read; the title
// and the width the host chose come once the bytes of a write are all in, so that the
// owner may resize or redraw the terminal from the call.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

class ITerminalEvents {
public:
    virtual ~ITerminalEvents() = default;
    // An answer to a query of the host (DA, DSR, DECRQM ...), for the owner to send.
    virtual void Reply(std::string_view /*bytes*/) {}
    // Text the host asks to put on the clipboard (OSC 52); the owner decides whether it may.
    virtual void Clipboard(std::string_view /*text*/) {}
    // The window title is now this (OSC 0/2, a pop of the title stack, a reset); it is
    // never sent back to the host.
    virtual void TitleChanged(const std::string& /*title*/) {}
    // DECCOLM chose 80 or 132 columns, or 0: the owner's width holds again.
    virtual void HostColumnsChanged(int /*columns*/) {}
    // BEL outside a control string.
    virtual void Bell() {}
    // The cursor is at a shell prompt: the owner marked one (TTerminal::MarkPrompt), or the
    // shell did (OSC 133 A, the prompt starts, or B, the command line starts) on the normal
    // screen.
    virtual void PromptSeen() {}
};

} // namespace korvane
