// When a session connects again: after a lost connection (waiting longer each time), on
// the user's Reconnect, or when the user said yes to the question; never after the
// user's own Disconnect.
#pragma once

#include "session/DisconnectRules.h"

namespace korvane {

class TReconnectPolicy {
public:
    // The owner's tick comes every 500 ms; waits are counted in ticks.
    static constexpr int TicksPerSecond = 2;

    // The user's Disconnect; true when an automatic reconnect was waiting (and now stops).
    bool DisconnectByUser();
    // The connection ends by the user's Disconnect and no notification follows it.
    void UserDisconnectStarted() { UserDisconnect = true; }
    // The user's Reconnect: one automatic reconnect is allowed.
    void Reconnect();
    void Connected();
    // Decides what follows the end of the connection; hostKeyChanged: reconnecting
    // cannot help.
    TDisconnectOutcome Disconnected(const TDisconnectFacts& facts, bool hostKeyChanged);
    // The user said yes to the reconnect question.
    void ReconnectWanted() { ReconnectDue = true; }
    // The tick: true when the owner connects again now.
    bool Tick();

    bool Retrying() const { return Backoff.Running(); }
    bool UserDisconnected() const { return UserDisconnect; }
    bool EverConnected() const { return WasConnected; }
    int ReconnectsLeft() const { return Budget; }

private:
    bool UserDisconnect = false;
    bool ReconnectDue = false;
    int Budget = 0;
    TReconnectBackoff Backoff;
    int RetryTicks = 0;        // ticks until the next automatic reconnect
    bool WasConnected = false; // since the user last disconnected
};

} // namespace korvane
