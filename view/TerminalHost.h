// What the terminal view needs from the connection panel that owns it: sending typed
// characters, pasted text and the terminal's reports, the typed-line tracking, and the
// hold-back state.
#pragma once

#include <QString>
#include <string>

namespace korvane {

class ITerminalHost {
public:
    virtual ~ITerminalHost() = default;

    // Ticks left during which typed characters are held back; above 0 means hold.
    virtual int HoldTicks() const = 0;
    // Keeps a character typed while busy or holding; the main window sends it later.
    virtual void AppendPendingKey(char ch) = 0;
    // The text left of the cursor on a prompt line, given when Enter is typed.
    virtual void TrackCommandLine(const QString& line) = 0;
    virtual void SendChar(char ch) = 0;
    virtual bool IsConnected() const = 0;
    // A paste, through the connection's encoder and bracketed when the host asked for it;
    // joinCrLf: CR LF pairs go as one CR (the Paste command's lines).
    virtual void SendPaste(const QString& text, bool joinCrLf) = 0;
    // A mouse or focus report: sent while connected and not busy, dropped otherwise.
    virtual void SendReport(const std::string& bytes) = 0;
    // A hidden command runs: typed characters are held back like during HoldTicks.
    virtual bool IsBusy() const = 0;
};

} // namespace korvane
