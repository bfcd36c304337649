/*
 * Checks that instances built over the same folder path find each other by server name, that an
 * announcement reaches only those and returns how many it reached, and that an ended instance
 * drops out of the list.
 */
#include "korvane/InstanceSync.h"

#include "QtApp.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace korvane;

namespace {

// Runs the event loop until the spies stop changing for a short while.
void Settle() {
    // Twenty rounds of up to 10 ms each, about 200 ms in all, so a late or stray UpdateReceived
    // still shows in the counts checked after it.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(InstanceSync, AnnounceReachesOtherInstancesOfTheSameFolderOnly) {
    TestApp();
    TInstanceSync a("/tmp/kv-sync-one"), b("/tmp/kv-sync-one"), c("/tmp/kv-sync-two");
    ASSERT_TRUE(a.Listening() && b.Listening() && c.Listening());
    EXPECT_EQ(a.OtherInstances(), QStringList{b.ServerName()});
    QSignalSpy atA(&a, &TInstanceSync::UpdateReceived), atB(&b, &TInstanceSync::UpdateReceived),
        atC(&c, &TInstanceSync::UpdateReceived);

    EXPECT_EQ(a.AnnounceChange(), 1);
    EXPECT_TRUE(atB.wait(5000));
    Settle();
    EXPECT_EQ(atA.count(), 0); // the sender skips itself
    EXPECT_EQ(atB.count(), 1);
    EXPECT_EQ(atC.count(), 0);
}

TEST(InstanceSync, EndedInstanceIsNoLongerListed) {
    TestApp();
    TInstanceSync a("/tmp/kv-sync-three");
    {
        TInstanceSync gone("/tmp/kv-sync-three");
        EXPECT_EQ(a.OtherInstances().size(), 1);
    }
    EXPECT_TRUE(a.OtherInstances().isEmpty());
    EXPECT_EQ(a.AnnounceChange(), 0);
}
