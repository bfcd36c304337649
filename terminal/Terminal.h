// One terminal: what the host's bytes do to a screen, its scrollback and its modes.
// The owner feeds received bytes and reads the screen; nothing here draws or sends.
// Bytes go tokenizer -> VT100 dispatch -> screen; the dispatch decodes printed text with
// the decoder slot's encoding and keeps grapheme clusters in the terminal's pool.
#pragma once

#include "terminal/Buffer.h"
#include "terminal/Decoder.h"
#include "terminal/GraphemePool.h"
#include "terminal/TerminalEvents.h"
#include "terminal/Tokenizer.h"
#include "terminal/VT100Dispatch.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace korvane {

class TTerminal {
public:
    // services: how the scrollback gets block memory and packs its blocks (plain forms on
    // the owner's thread unless given).
    explicit TTerminal(TBlockServices services = {});
    ~TTerminal();
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;

    // What a write leaves for its owner, valid until the next write.
    struct TWritten {
        // The printed text and line controls (the capture log's form) while transcribing.
        std::string_view Transcript;
    };
    // Received bytes, in order; a sequence may be split anywhere between calls.
    TWritten Write(std::string_view bytes);
    // Writes keep a transcript from now on (or no longer).
    void SetTranscribing(bool on);
    // A new connection: the tokenizer and the modes start afresh; the screen stays.
    void Reset();
    // Whom the terminal tells of replies, the clipboard, the title, the host's width and
    // the bell; none: queries go unanswered and the rest is only kept.
    void SetEvents(ITerminalEvents* events) {
        Events = events;
        Dispatch.SetEvents(events);
    }
    // The connection ended: a character it left unfinished shows as U+FFFD.
    void Finish() { Dispatch.FinishText(); }

    // UTF-8 unless set otherwise; a character left unfinished shows as U+FFFD.
    void SetEncoding(TTextEncoding encoding);
    // By stored name ("KOI8-R"); UTF-8 for an empty or unknown one.
    void SetEncoding(std::string_view name);
    TTextEncoding Encoding() const { return Decoder.Encoding(); }
    const std::string& LegacyEncodingName() const { return Decoder.LegacyName(); }
    // East Asian Ambiguous characters take two cells instead of one.
    void SetAmbiguousWide(bool wide) { Dispatch.SetAmbiguousWide(wide); }
    // What the cluster codes of the screen's cells stand for.
    const TGraphemePool& Clusters() const { return Pool; }

    void Resize(int columns, int rows) { Dispatch.ResizeScreen(columns, rows); }
    void SetScrollbackLines(int lines) { Buffer.ScrollBack.SetMaxLines(lines); }
    // A width change cuts the newest scrollback lines again at once; the owner calls this
    // while it returns true to cut the rest, about `cells` cells a call.
    bool ContinueReflow(std::size_t cells) { return Buffer.ContinueReflow(cells); }
    // Resizes keep the cursor's line on view and cut wrapped lines again (see
    // TScreenBuffer::Resize); off, a resize only cuts or pads rows and lines.
    void SetKeepBottomOnShrink(bool keep) { Buffer.KeepBottomOnShrink = keep; }

    // VT100 (the default) or xterm-256color: the functions beyond VT100 act only for xterm.
    void SetType(TTerminalType type) { Dispatch.SetType(type); }
    TTerminalType Type() const { return Dispatch.GetType(); }
    // DECCOLM may set the width to 80 or 132 columns; off, it keeps the owner's width.
    void SetAllowColumnSwitch(bool allow) { Dispatch.SetAllowColumnSwitch(allow); }
    // The width the host chose (80 or 132) until the owner's own resize or a new
    // connection; 0 while the owner's width holds.
    int HostColumns() const { return Dispatch.Modes().HostColumns(); }
    void ReleaseHostColumns() { Dispatch.ReleaseHostColumns(); }

    // The size of a cell in pixels, which the host may ask for (8 x 16 until set).
    void SetCellPixels(int width, int height) {
        Dispatch.SetCellPixels(std::max(width, 1), std::max(height, 1));
    }

    // Cursor keys and F1..F4 go out with ESC O instead of ESC [.
    bool CursorKeysApp() const { return Dispatch.Modes().CursorKeysApp(); }
    // The keypad sends ESC O sequences instead of its text.
    bool KeypadApp() const { return Dispatch.Modes().KeypadApp(); }
    // LNM (xterm type): Return sends CR LF.
    bool NewLineMode() const { return Dispatch.Modes().NewLineMode(); }
    TCursorStyle CursorStyle() const { return Dispatch.Modes().CursorStyle(); }
    // Modes of the xterm type that the widget acts on.
    bool BracketedPaste() const { return Dispatch.Modes().BracketedPaste(); }
    bool FocusEvents() const { return Dispatch.Modes().FocusEvents(); }
    TMouseMode MouseMode() const { return Dispatch.Modes().Mouse(); }
    TMouseEncoding MouseEncoding() const { return Dispatch.Modes().MouseEncoding(); }
    // The keyboard enhancement flags the host asked for on the screen shown.
    int KeyboardFlags() const { return Dispatch.Modes().Keyboard(Buffer.OnAlternate()).Current(); }
    bool OnAlternateScreen() const { return Buffer.OnAlternate(); }
    // The URI of the hyperlink (OSC 8) at a cell of a virtual row; empty for none, and
    // for a link too old to be kept.
    std::string_view LinkAt(int row, int column) const { return Buffer.LinkAt(row, column); }
    // The window title the host set (OSC 0/2); never sent back to it.
    const std::string& Title() const { return Dispatch.Title(); }
    // The palette and default colours: the owner sets its own (SetBase...), the host may
    // change them for this terminal (OSC 4, 10, 11 ...) and the view draws with them.
    THostColors& Colors() { return Dispatch.Colors(); }
    const THostColors& Colors() const { return Dispatch.Colors(); }
    // Mode 2026: the host is in the middle of a frame.
    bool SynchronizedOutput() const { return Dispatch.Modes().SynchronizedOutput(); }
    // The URL of the shell's last directory report (OSC 7), unchecked, and a count that
    // grows with each report (the same folder may be reported again).
    const std::string& HostDirectoryReport() const { return Dispatch.HostDirectoryReport(); }
    unsigned HostDirectoryReports() const { return Dispatch.HostDirectoryReports(); }
    // The owner saw a prompt; it holds until a line or cursor change.
    void MarkPrompt() { Dispatch.MarkPrompt(); }
    bool AtPrompt() const { return Dispatch.AtPrompt(); }
    // Nothing arrived for a while: the scrollback takes in the blocks packed since (else it
    // would only at the next line) and lets their raw bytes go.
    void Idle() { Buffer.ScrollBack.TakePacked(); }

    // The screen with every row written (see TScreenBuffer::FillWaiting).
    TScreenBuffer& Screen() {
        Buffer.FillWaiting();
        return Buffer;
    }
    // The screen as it stands: rows a flood left waiting read blank until Screen() or a
    // change reaches them.
    const TScreenBuffer& Screen() const { return Buffer; }

private:
    // What the events report as changed, taken before the bytes go in.
    struct TWatched {
        unsigned Titles;
        int HostColumns;
    };
    TWatched Watch() const { return {Dispatch.TitleChanges(), HostColumns()}; }
    void TellChanges(const TWatched& before);

    ITerminalEvents* Events = nullptr;
    std::string Transcript; // of the last write, while transcribing
    TScreenBuffer Buffer;
    TGraphemePool Pool;
    TVT100Dispatch Dispatch{Buffer};
    TBasicTokenizer<TVT100Dispatch> Tokenizer{Dispatch};
    TDecoder Decoder;
};

} // namespace korvane
