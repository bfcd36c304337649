#include "session/DisconnectRules.h"

namespace korvane {

TDisconnectOutcome DecideDisconnect(const TDisconnectFacts& facts, int& budget) {
    TDisconnectOutcome out;
    out.TerminalText = "\r\nDisconnected... ";
    std::string cause;
    if (facts.LastError != 0) {
        cause = facts.LastError == TimedOutError ? "Connection has timed out." : facts.ErrorText;
        out.TerminalText += "[Cause: " + cause + "]\r\n";
    }
    if (facts.UserDisconnect) return out;
    if (facts.AutoReconnect && budget > 0) {
        out.ReconnectDue = true;
        --budget;
    } else {
        out.Question = cause + "\r\nWould you like to reconnect?";
    }
    return out;
}

} // namespace korvane
