#include "session/ReconnectPolicy.h"

#include "engine/EngineErrors.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// Ticks until the policy says reconnect, -1 when it does not within a minute.
int TicksUntilReconnect(TReconnectPolicy& policy) {
    for (int tick = 1; tick <= 60 * TReconnectPolicy::TicksPerSecond; ++tick)
        if (policy.Tick()) return tick;
    return -1;
}

} // namespace

TEST(ReconnectPolicy, WhatFollowsTheEndOfAConnection) {
    struct Case {
        const char* Name;
        bool UserReconnect; // the user's Reconnect came first
        int Error;
        bool AutoReconnect;
        bool HostKeyChanged;
        bool Asked;
        int Ticks; // until the reconnect, -1 none
    } cases[] = {
        {"lost: again after a second", false, ErrorConnectionLost, true, false, false, 2},
        {"lost, no automatic reconnect: asked", false, ErrorConnectionLost, false, false, true, -1},
        {"the user's Reconnect: at once", true, 0, true, false, false, 1},
        // The key stays wrong until the user looks into it: neither a try nor a question.
        {"host key changed", false, ErrorHostKeyChanged, true, true, false, -1},
        {"host key changed after Reconnect", true, ErrorHostKeyChanged, true, true, false, -1},
        {"host key changed, not automatic", false, ErrorHostKeyChanged, false, true, false, -1},
    };
    for (const Case& c : cases) {
        TReconnectPolicy policy;
        policy.Connected();
        if (c.UserReconnect) policy.Reconnect();
        const TDisconnectOutcome outcome = policy.Disconnected(
            {c.Error, "why", false, c.AutoReconnect, policy.EverConnected()}, c.HostKeyChanged);
        EXPECT_EQ(outcome.Question.has_value(), c.Asked) << c.Name;
        EXPECT_EQ(TicksUntilReconnect(policy), c.Ticks) << c.Name;
    }
}

TEST(ReconnectPolicy, TheUsersDisconnectStopsAWaitAndAYesReconnectsOnce) {
    TReconnectPolicy policy;
    policy.Connected();
    const TDisconnectFacts lost{ErrorConnectionLost, "lost", false, true, true};
    EXPECT_EQ(policy.Disconnected(lost, false).ReconnectInSeconds, 1);
    EXPECT_TRUE(policy.Retrying());
    EXPECT_TRUE(policy.DisconnectByUser()); // a wait was going on
    EXPECT_FALSE(policy.Retrying());
    EXPECT_EQ(TicksUntilReconnect(policy), -1);

    // A connection the user ends asks nothing, and the next end is not the user's.
    policy.UserDisconnectStarted();
    EXPECT_FALSE(policy.Disconnected({0, "", true, true, false}, false).Question);
    EXPECT_FALSE(policy.UserDisconnected());

    const TDisconnectFacts refused{ErrorConnectionRefused, "refused", false, false, false};
    EXPECT_TRUE(policy.Disconnected(refused, false).Question);
    policy.ReconnectWanted();
    EXPECT_EQ(TicksUntilReconnect(policy), 1);
    EXPECT_EQ(TicksUntilReconnect(policy), -1);
}
