/*
 * Turns the facts of an ended connection into terminal text and at most one follow-up: an
 * immediate reconnect paid from a budget, a delayed reconnect paced by a doubling backoff, or a
 * question for the user.
 */
#include "session/DisconnectRules.h"

#include "engine/EngineErrors.h"

#include <algorithm>

namespace korvane {

int TReconnectBackoff::NextWait() {
    // Doubling stops at the cap; the shift stays small.
    const int wait = FirstWaitSeconds << std::min(Tries, 5);
    ++Tries;
    return std::min(wait, MaxWaitSeconds);
}

bool RetryHelps(int lastError) {
    switch (lastError) {
    case ErrorConnectionLost:
    case ErrorTimedOut:
    case ErrorConnectionRefused:
    case ErrorHostNotFound:
    case ErrorProxy:
    case ErrorProtocol:
        return true;
    default:
        return false;
    }
}

TDisconnectOutcome DecideDisconnect(const TDisconnectFacts& facts, int& budget,
                                    TReconnectBackoff* backoff) {
    TDisconnectOutcome out;
    out.TerminalText = "\r\nDisconnected... ";
    std::string cause;
    if (facts.LastError != 0) {
        cause = facts.LastError == TimedOutError ? "Connection has timed out." : facts.ErrorText;
        out.TerminalText += "[Cause: " + cause + "]\r\n";
    }
    // A disconnect the user asked for gets only the text, with no reconnect and no question.
    if (facts.UserDisconnect) return out;
    if (facts.AutoReconnect && budget > 0) {
        out.ReconnectDue = true;
        --budget;
    } else if (backoff && facts.AutoReconnect && facts.WasConnected &&
               RetryHelps(facts.LastError)) {
        out.ReconnectInSeconds = backoff->NextWait();
        out.TerminalText +=
            "Reconnecting in " + std::to_string(out.ReconnectInSeconds) + " s...\r\n";
    } else {
        out.Question = cause + "\r\nWould you like to reconnect?";
    }
    return out;
}

} // namespace korvane
