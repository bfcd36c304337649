// What the terminal view needs from the connection panel that owns it: sending typed
// characters and pasted text, the typed-line tracking, and the hold-back state.
#pragma once

#include <QString>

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
    // Text pasted with the middle button, sent unchanged.
    virtual void SendText(const QString& text) = 0;
    // A hidden command runs: typed characters are held back like during HoldTicks.
    virtual bool IsBusy() const = 0;
};

} // namespace korvane
