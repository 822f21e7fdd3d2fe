/*
 * Tests how the dispatcher waits for the sensor's trigger counter to move, using the fake
 * transport. triggerCounterReads queues the values that successive reads of counter register 294
 * return. sensor.trigger holds the count the last wait left, with -1 for none, and the fake clock
 * records each sleep and the current time. nextTriggerCount is the pure rule for the count a wait
 * reports.
 */
#include <gtest/gtest.h>

#include <deque>

#include "sensor_interface/settings/setting_dispatcher_rules.h"
#include "tests/dispatcher/fake_setting_transport.h"

using namespace dispatcher_test;

namespace {

using Fixture = DispatcherOnFake;

TEST(TriggerCount, SmallStepsAdvanceByOneLargeJumpsAreTaken) {
    using setting_rules::nextTriggerCount;
    // Moves of 1 to 3 report a single step; a move of 4 or more, or a counter that went back, is
    // reported as read.
    EXPECT_EQ(nextTriggerCount(10, 11), 11);
    EXPECT_EQ(nextTriggerCount(10, 12), 11);
    EXPECT_EQ(nextTriggerCount(10, 13), 11);
    EXPECT_EQ(nextTriggerCount(10, 14), 14);
    EXPECT_EQ(nextTriggerCount(10, 20), 20);
    EXPECT_EQ(nextTriggerCount(10, 5), 5) << "a counter that went back is taken as it is";
}

TEST(TriggerWait, FirstCallLearnsTheCounterThenWaitsForAMove) {
    Fixture f;
    // The reads go: 10 is learned, two more 10s show it standing, and 12 is a move of 2. That move
    // is reported as 11 and kept as the known count.
    f.sensor.triggerCounterReads = {10, 10, 10, 12};
    int count = -1;
    EXPECT_EQ(f.dispatcher.waitTriggerCount(0, &count), HVQ5_RC_OK);
    EXPECT_EQ(count, 11);
    EXPECT_EQ(f.sensor.trigger, 11);
    EXPECT_EQ(f.clock.sleeps, (std::vector<int>{20, 20, 20, 20, 20}));
}

TEST(TriggerWait, AJumpIsTakenAsIs) {
    Fixture f;
    f.sensor.trigger = 10;
    f.sensor.triggerCounterReads = {20};
    int count = -1;
    EXPECT_EQ(f.dispatcher.waitTriggerCount(100, &count), HVQ5_RC_OK);
    EXPECT_EQ(count, 20);
    // A jump of 10 is reported as read, after a single read.
    EXPECT_EQ(f.sensor.log.size(), 1u) << "a known counter is not read first";
}

TEST(TriggerWait, CountMayBeNull) {
    Fixture f;
    f.sensor.trigger = 3;
    f.sensor.triggerCounterReads = {4};
    EXPECT_EQ(f.dispatcher.waitTriggerCount(100, nullptr), HVQ5_RC_OK);
    EXPECT_EQ(f.sensor.trigger, 4);
}

TEST(TriggerWait, TimesOutWhenTheCounterStands) {
    Fixture f;
    f.sensor.trigger = 10;
    f.sensor.registers[294] = 10;
    EXPECT_EQ(f.dispatcher.waitTriggerCount(100, nullptr), HVQ5_RC_TIMEOUT);
    // 20 ms before the first read, then 40 ms per further read until 100 ms.
    EXPECT_EQ(f.clock.now - 1000, 100);
    EXPECT_EQ(f.sensor.trigger, 10);
}

// A move the wait saw happen (a read before it showed the count standing) is
// a trigger taken during the wait; one found at the first read was pending.
TEST(TriggerWait, TellsWhetherTheMoveCameWhileItWatched) {
    struct Case {
        const char* name;
        int known;  // the count the last wait left, -1: none yet
        std::deque<uint32_t> reads;
        bool watched;
    };
    const Case cases[] = {
        {"moved after a read that showed it standing", 10, {10, 10, 11}, true},
        {"had moved before the wait", 10, {11}, false},
        {"a second trigger still pending from before", 10, {12}, false},
        {"the first wait learns the count, then sees it move", -1, {10, 11}, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.sensor.trigger = c.known;
        f.sensor.triggerCounterReads = c.reads;
        // Starts as the opposite of the expected answer, so the test fails if the wait leaves it
        // unwritten.
        bool watched = !c.watched;
        EXPECT_EQ(f.dispatcher.waitTriggerCount(0, nullptr, &watched), HVQ5_RC_OK) << c.name;
        EXPECT_EQ(watched, c.watched) << c.name;
    }
}

TEST(TriggerWait, UnreadableCounterIsReportedAs1001) {
    Fixture f;
    f.sensor.failingReads[294] = HVQ5_RC_TIMEOUT;
    // A failing counter read is reported as HVQ5_RC_NO_SOCKET, both when the wait is learning the
    // count and when the count is already known.
    EXPECT_EQ(f.dispatcher.waitTriggerCount(100, nullptr), HVQ5_RC_NO_SOCKET);
    f.sensor.trigger = 1;
    EXPECT_EQ(f.dispatcher.waitTriggerCount(100, nullptr), HVQ5_RC_NO_SOCKET);
}

}  // namespace
