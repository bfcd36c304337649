// What the terminal view needs from the connection panel that owns it: typed keys,
// pasted text and the terminal's reports, and whether keys wait.
#pragma once

#include <QString>
#include <string>

namespace korvane {

class ITerminalHost {
public:
    virtual ~ITerminalHost() = default;

    // Keys typed into the view, as the connection's bytes: the host's one way for keys,
    // with its rules (not connected, held back while locked, back to the newest lines,
    // the command line on Enter at the prompt).
    virtual void TypeKeys(const std::string& bytes) = 0;
    virtual bool IsConnected() const = 0;
    // A paste, through the connection's encoder and bracketed when the host asked for it;
    // joinCrLf: CR LF pairs go as one CR (the Paste command's lines).
    virtual void SendPaste(const QString& text, bool joinCrLf) = 0;
    // A mouse or focus report: sent while connected and not busy, dropped otherwise.
    virtual void SendReport(const std::string& bytes) = 0;
    // A hidden command runs, or keys are held after a directory change: keys wait.
    virtual bool IsLocked() const = 0;
};

} // namespace korvane
