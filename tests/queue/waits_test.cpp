// Brief waits: the Slurm cluster is asked again after a short backoff that grows while it keeps
// failing, and starts short again once a job got through.

#include "queue/waits.h"

#include <gtest/gtest.h>

TEST(WaitsTest, TheClusterIsAskedAgainAfterABackoffThatGrowsUntilAJobSucceeds) {
    TWaits waits;
    TEncodingParams params;
    params.EncodeCmd = "ffmpeg -i %IF% %OF%";
    const QString key = TWaits::ClusterKey();
    const QString reason = "Waiting for the Slurm cluster: the node running the job failed";
    // Still waiting just before the backoff is over, free at its end.
    const auto freeAt = [&](qint64 before, qint64 end) {
        waits.RetryDue(before);
        const bool waitedBefore = waits.ReasonFor(params) == reason;
        waits.RetryDue(end);
        return waitedBefore && waits.ReasonFor(params).isEmpty();
    };

    EXPECT_TRUE(waits.WaitBriefly(key, reason, 0));
    EXPECT_TRUE(freeAt(14999, 15000));
    EXPECT_FALSE(waits.WaitBriefly(key, reason, 15000));  // told once
    EXPECT_TRUE(freeAt(44999, 45000));
    qint64 now = 45000;
    for (int i = 0; i < 10; ++i) {
        waits.WaitBriefly(key, reason, now);
        now += 120000;
        waits.RetryDue(now);
    }
    waits.WaitBriefly(key, reason, now);
    EXPECT_TRUE(freeAt(now + 119999, now + 120000));  // never longer than two minutes

    EXPECT_EQ(waits.Resume(params), QStringList{reason});
    EXPECT_TRUE(waits.WaitBriefly(key, reason, 0));
    EXPECT_TRUE(freeAt(14999, 15000));
}
