// One terminal: what the host's bytes do to a screen, its scrollback and its modes.
// The owner feeds received bytes and reads the screen; nothing here draws or sends.
// Bytes go decoder -> tokenizer -> VT100 dispatch -> screen.
#pragma once

#include "terminal/Buffer.h"
#include "terminal/Decoder.h"
#include "terminal/Tokenizer.h"
#include "terminal/VT100Dispatch.h"

#include <string>
#include <string_view>

namespace korvane {

class TTerminal {
public:
    TTerminal();
    ~TTerminal();
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;

    // Received bytes, in order; a sequence may be split anywhere between calls. When
    // transcript is given, the printed text and line controls are appended to it (the
    // capture log's form).
    void Write(std::string_view bytes, std::string* transcript = nullptr);
    // A new connection: the tokenizer and the modes start afresh; the screen stays.
    void Reset();

    void Resize(int columns, int rows) { Buffer.Resize(columns, rows); }
    void SetScrollbackLines(int lines) { Buffer.ScrollBack.SetMaxLines(lines); }
    // A shrinking screen pushes its top rows into the scrollback (the prompt stays).
    void SetKeepBottomOnShrink(bool keep) { Buffer.KeepBottomOnShrink = keep; }

    // Cursor keys and F1..F4 go out with ESC O instead of ESC [.
    bool CursorKeysApp() const { return Dispatch.CursorKeysApp; }
    // The owner saw a prompt; it holds until a line or cursor change.
    void MarkPrompt() { Dispatch.AtPrompt = true; }
    bool AtPrompt() const { return Dispatch.AtPrompt; }

    TScreenBuffer& Screen() { return Buffer; }
    const TScreenBuffer& Screen() const { return Buffer; }

private:
    TScreenBuffer Buffer;
    TVT100Dispatch Dispatch{Buffer};
    TBasicTokenizer<TVT100Dispatch> Tokenizer{Dispatch};
    TDecoder Decoder;
};

} // namespace korvane
