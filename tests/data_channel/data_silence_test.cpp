// When a quiet data channel counts as one that stopped sending: only while
// the sensor owes data (a batch under way, or a start sent), and only after
// the limit.
#include "sensor_interface/data_channel/data_silence.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using data_channel::DataSilence;

namespace {

constexpr int64_t kLimit = 1000;

struct SilenceCase {
    std::string name;
    std::function<void(DataSilence&)> events;  // what happened, with the times they happened at
    int64_t now;
    bool stalled;
};

TEST(DataSilence, OnlyDataOwedAndMissingForTheLimitIsAStall) {
    const SilenceCase cases[] = {
        {"quiet between batches", [](DataSilence& s) { s.bytesArrived(100); }, 100 + 10 * kLimit, false},
        {"batch under way, just short of the limit",
         [](DataSilence& s) {
             s.batchStarted();
             s.bytesArrived(100);
         },
         100 + kLimit - 1, false},
        {"batch under way, silent for the limit",
         [](DataSilence& s) {
             s.batchStarted();
             s.bytesArrived(100);
         },
         100 + kLimit, true},
        {"frames keep the batch alive",
         [](DataSilence& s) {
             s.batchStarted();
             s.bytesArrived(100);
             s.bytesArrived(900);
         },
         100 + kLimit, false},
        {"the batch's stop came", [](DataSilence& s) {
             s.batchStarted();
             s.bytesArrived(100);
             s.batchStopped();
         },
         100 + 10 * kLimit, false},
        {"the sensor was told to stop",
         [](DataSilence& s) {
             s.batchStarted();
             s.bytesArrived(100);
             s.stopSent();
         },
         100 + 10 * kLimit, false},
        {"a start sent after a long quiet counts from its sending",
         [](DataSilence& s) {
             s.bytesArrived(100);
             s.startSent(5000);
         },
         5000 + kLimit - 1, false},
        {"a start that brought nothing",
         [](DataSilence& s) {
             s.bytesArrived(100);
             s.startSent(5000);
         },
         5000 + kLimit, true},
        {"a start answered by its batch's start and stop",
         [](DataSilence& s) {
             s.startSent(5000);
             s.batchStarted();
             s.bytesArrived(5010);
             s.batchStopped();
         },
         5010 + 10 * kLimit, false},
        {"a stall acted on owes nothing more",
         [](DataSilence& s) {
             s.batchStarted();
             s.bytesArrived(100);
             s.startSent(200);
             s.stallEnded(100 + kLimit);
         },
         100 + 10 * kLimit, false},
        {"a reconnection ends the batch on the old connection",
         [](DataSilence& s) {
             s.batchStarted();
             s.bytesArrived(100);
             s.reconnected(300);
         },
         100 + 10 * kLimit, false},
        {"a start sent meanwhile stays owed from the reconnection on",
         [](DataSilence& s) {
             s.startSent(200);
             s.reconnected(3000);
         },
         3000 + kLimit, true},
        {"... but not before the limit",
         [](DataSilence& s) {
             s.startSent(200);
             s.reconnected(3000);
         },
         3000 + kLimit - 1, false},
    };
    for (const SilenceCase& c : cases) {
        DataSilence silence(kLimit);
        c.events(silence);
        int64_t silentMs = -1;
        EXPECT_EQ(silence.stalled(c.now, &silentMs), c.stalled) << c.name;
        if (c.stalled) {
            EXPECT_GE(silentMs, kLimit) << c.name;
        }
    }
}

TEST(DataSilence, EachStallActedOnIsCounted) {
    DataSilence silence(kLimit);
    EXPECT_EQ(silence.stalls(), 0u);
    silence.startSent(0);
    ASSERT_TRUE(silence.stalled(kLimit));
    silence.stallEnded(kLimit);
    EXPECT_FALSE(silence.stalled(10 * kLimit));
    silence.batchStarted();
    ASSERT_TRUE(silence.stalled(kLimit + kLimit));
    silence.stallEnded(2 * kLimit);
    EXPECT_EQ(silence.stalls(), 2u);
}

}  // namespace
