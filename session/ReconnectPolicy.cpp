/*
 * Counts the wait before a reconnect in ticks. Disconnected asks DecideDisconnect, using the
 * budget and backoff, and arms RetryTicks. Tick counts down and reports a due reconnect exactly
 * once.
 */
#include "session/ReconnectPolicy.h"

namespace korvane {

// Clears every pending reconnect so no later Tick fires.
bool TReconnectPolicy::DisconnectByUser() {
    const bool waiting = RetryTicks > 0;
    RetryTicks = 0;
    ReconnectDue = false;
    Backoff.Reset();
    WasConnected = false;
    return waiting;
}

void TReconnectPolicy::Reconnect() {
    UserDisconnect = false;
    Budget = 1;
}

void TReconnectPolicy::Connected() {
    Backoff.Reset();
    WasConnected = true;
}

TDisconnectOutcome TReconnectPolicy::Disconnected(const TDisconnectFacts& facts,
                                                  bool hostKeyChanged) {
    TDisconnectOutcome outcome = DecideDisconnect(facts, Budget, &Backoff);
    // Example: 3 seconds gives 6 ticks, and the sixth Tick returns true.
    if (outcome.ReconnectInSeconds > 0)
        RetryTicks = outcome.ReconnectInSeconds * TicksPerSecond;
    else
        Backoff.Reset();
    if (!UserDisconnect && hostKeyChanged) {
        // The key stays wrong until the user looks into it.
        outcome.ReconnectDue = false;
        outcome.Question.reset();
    }
    if (outcome.ReconnectDue) ReconnectDue = true;
    // The flag covers one disconnect only.
    UserDisconnect = false;
    return outcome;
}

bool TReconnectPolicy::Tick() {
    // Reading ReconnectDue also clears it.
    if (RetryTicks > 0 && --RetryTicks == 0) ReconnectDue = true;
    const bool due = ReconnectDue;
    ReconnectDue = false;
    return due;
}

} // namespace korvane
