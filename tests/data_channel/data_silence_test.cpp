// When a quiet data channel counts as one that stopped sending: on a
// connection that never carried heartbeats only while the sensor owes data (a
// batch under way, a start sent, a trigger seen) and only after the limit; on
// one that carried them, after a few of their periods without a byte (and
// never before the limit of data owed), whatever is owed.
#include "sensor_interface/data_channel/data_silence.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using data_channel::DataSilence;
using data_channel::HeartbeatRhythm;

namespace {

// The limit of silence while data is owed, short for the tests; the interface's own limit is
// kDataSilenceLimitMs.
constexpr int64_t kLimit = 1000;
// The least silence a beating link must show before it is dead, however short its period.
constexpr int64_t kFloor = 200;

// What the reader tells of a heartbeat every `every` ms from `from` to `to`.
void beats(DataSilence& s, int64_t from, int64_t to, int64_t every) {
    // The bound is inclusive, so beats(s, 0, 1000, 100) gives 11 beats, the last at 1000. Each
    // beat reports its bytes before the heartbeat, both at the same time.
    for (int64_t t = from; t <= to; t += every) {
        s.bytesArrived(t);
        s.heartbeatArrived(t);
    }
}

// One scenario: the calls made on a fresh DataSilence, the time stalled() is asked at, and the
// verdict expected there.
struct SilenceCase {
    std::string name;
    std::function<void(DataSilence&)> events;  // what happened, with the times they happened at
    int64_t now;
    bool stalled;
};

// Each case on a fresh DataSilence, with the tests' short limit and floor or
// (interfacesOwn) as the interface makes it; a stall reports at least
// leastSilentMs of silence.
template <size_t N>
void expectStalls(const SilenceCase (&cases)[N], int64_t leastSilentMs, bool interfacesOwn = false) {
    // A new instance for each case, so no case's owed data, beats or stall count leaks into the
    // next.
    for (const SilenceCase& c : cases) {
        // With interfacesOwn, the default constructor gives the interface's own limit and floor.
        std::unique_ptr<DataSilence> made =
            interfacesOwn ? std::make_unique<DataSilence>() : std::make_unique<DataSilence>(kLimit, kFloor);
        DataSilence& silence = *made;
        c.events(silence);
        // The -1 start means a stall that reports no length fails the check below, even when
        // leastSilentMs is 0.
        int64_t silentMs = -1;
        EXPECT_EQ(silence.stalled(c.now, &silentMs), c.stalled) << c.name;
        if (c.stalled) {
            EXPECT_GE(silentMs, leastSilentMs) << c.name;
        }
    }
}

// These cases have no beats, so a stall needs data owed (a batch started and not stopped, or a
// start sent) and silence of at least kLimit. Silence counts from the latest of bytes, start sent
// and reconnection. With a batch and bytes at 100, 1099 is no stall and 1100 is one.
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
             // The later bytes move the reference to 900, so at 1100 only 200 ms have passed.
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
             // Silence counts from 5000, not from the bytes at 100; otherwise 4900 ms would
             // already have passed and the start would stall at once.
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
             // Ending a stall clears both the batch and the start owed, so nothing stalls
             // afterwards, however long the quiet.
             s.stallEnded(100 + kLimit);
         },
         100 + 10 * kLimit, false},
        {"a reconnection ends the batch on the old connection",
         [](DataSilence& s) {
             s.batchStarted();
             s.bytesArrived(100);
             // The reconnection drops the batch owed on the old connection, so nothing is owed.
             s.reconnected(300);
         },
         100 + 10 * kLimit, false},
        {"a start sent meanwhile stays owed from the reconnection on",
         [](DataSilence& s) {
             s.startSent(200);
             // The start is still owed, but now counts from the reconnection: stalled at
             // 3000+1000, not at 3999.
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
    expectStalls(cases, kLimit);
}

// Once a period is learned, the beats decide: a link is dead after four periods without a byte,
// but not before kFloor, whatever is owed. Before a period is known, the rule without beats
// applies.
TEST(DataSilence, OnALinkThatBeatsOnlyItsBeatsCount) {
    // Beats every 100 ms: a link silent for four periods (400 ms) is dead.
    const SilenceCase cases[] = {
        {"beats keep coming between batches", [](DataSilence& s) { beats(s, 0, 5000, 100); }, 5099, false},
        {"the beats stop while idle: dead after four periods",
         [](DataSilence& s) { beats(s, 0, 1000, 100); }, 1000 + 400, true},
        {"... not before", [](DataSilence& s) { beats(s, 0, 1000, 100); }, 1000 + 399, false},
        {"a batch that pauses far longer than the limit while the beats come",
         [](DataSilence& s) {
             beats(s, 0, 300, 100);
             s.batchStarted();
             s.bytesArrived(310);  // its first frames
             // The batch is owed for twenty seconds, far past kLimit, but each beat counts as
             // bytes and the period stays 100.
             beats(s, 400, 20000, 100);
         },
         20099, false},
        {"a start owed for long while the beats come",
         [](DataSilence& s) {
             s.startSent(0);
             beats(s, 0, 20000, 100);
         },
         20099, false},
        {"beats slower than the limit of owed data keep a paused batch alive",
         [](DataSilence& s) {
             s.batchStarted();
             // The beats are 2000 ms apart, longer than kLimit, yet the owed batch is not dead
             // until four such periods, 8000 ms, pass.
             beats(s, 0, 20000, 2000);
         },
         20000 + 4 * 2000 - 1, false},
        {"frames between beats keep the link alive",
         [](DataSilence& s) {
             beats(s, 0, 300, 100);
             s.batchStarted();
             // Bytes every 50 ms keep the link alive; the last at 3000 puts death at 3400, so 3399
             // is not.
             for (int64_t t = 300; t <= 3000; t += 50) s.bytesArrived(t);
         },
         3000 + 399, false},
        {"the beats and the frames stop inside a batch",
         [](DataSilence& s) {
             beats(s, 0, 300, 100);
             s.batchStarted();
             // The last byte at 350 with a 100 ms period makes the link dead at 350+400.
             s.bytesArrived(350);
         },
         350 + 400, true},
        {"one beat teaches no period: nothing owed, nothing renewed",
         [](DataSilence& s) { beats(s, 0, 0, 100); }, 10 * kLimit, false},
        {"... and a batch owed keeps the limit of a link without beats",
         [](DataSilence& s) {
             beats(s, 0, 0, 100);
             // A single beat teaches no period, so the owed batch falls back to kLimit.
             s.batchStarted();
         },
         kLimit - 1, false},
        {"beats bunched into one receive teach no period",
         [](DataSilence& s) {
             s.bytesArrived(100);
             // Five beats at the same time give only zero intervals, which teach no period.
             for (int i = 0; i < 5; ++i) s.heartbeatArrived(100);
         },
         10 * kLimit, false},
        {"a short period is held to the floor",
         [](DataSilence& s) { beats(s, 0, 1000, 10); }, 1000 + kFloor - 1, false},
        {"... and dead at the floor", [](DataSilence& s) { beats(s, 0, 1000, 10); }, 1000 + kFloor, true},
        {"a beat held up lengthens the period",
         [](DataSilence& s) {
             beats(s, 0, 300, 100);
             // The intervals are 100, 100, 100 and 500; the period takes the longest, so death is
             // 2000 ms after 800.
             beats(s, 800, 800, 100);  // 500 ms late
         },
         800 + 4 * 500 - 1, false},
        {"a new connection learns its beats afresh",
         [](DataSilence& s) {
             beats(s, 0, 1000, 100);
             // The reconnection resets the learned rhythm, and with nothing owed no time counts as
             // a stall.
             s.reconnected(1100);
         },
         1100 + 10 * kLimit, false},
        {"a renewed connection learns its beats afresh",
         [](DataSilence& s) {
             beats(s, 0, 1000, 100);
             // Ending a stall resets the rhythm, as a reconnection does.
             s.stallEnded(1400);
         },
         1400 + 10 * kLimit, false},
        {"... and beats on the new one count again",
         [](DataSilence& s) {
             beats(s, 0, 1000, 100);
             s.stallEnded(1400);
             // Beats every 100 ms on the renewed link teach the period again, so the link is dead
             // at 1700+400.
             beats(s, 1500, 1700, 100);
         },
         1700 + 400, true},
    };
    expectStalls(cases, kFloor);
}

// The interface's own rule: a sensor need not beat at a steady pace, nor
// while it measures or waits for its trigger, so a link that beats is never
// judged dead before the limit of data owed, however fast it beat.
TEST(DataSilence, ABeatingLinkIsNeverDeadBeforeTheLimitOfOwedData) {
    // kOwed must be more than 6000, as the first case shows; each case here is set against it
    // rather than a fixed number.
    constexpr int64_t kOwed = data_channel::kDataSilenceLimitMs;
    const SilenceCase cases[] = {
        {"beats every second, then a pause between batches",
         [](DataSilence& s) { beats(s, 0, 3000, 1000); }, 3000 + 6000, false},
        {"... dead at the limit", [](DataSilence& s) { beats(s, 0, 3000, 1000); }, 3000 + kOwed, true},
        {"fast beats, then a pause just short of the limit",
         [](DataSilence& s) { beats(s, 0, 3000, 50); }, 3000 + kOwed - 1, false},
        {"a conveyor halt inside a batch without beats",
         [](DataSilence& s) {
             beats(s, 0, 3000, 1000);
             s.batchStarted();
             s.bytesArrived(3100);
         },
         3100 + 6000, false},
        {"beats thinning from one second to five",
         [](DataSilence& s) {
             beats(s, 0, 3000, 1000);
             // The intervals are 1000 three times, then 5000 twice; the longest, 5000, gives 20000
             // ms. This is longer than kOwed, so death comes only at 13000+20000.
             beats(s, 8000, 13000, 5000);
         },
         13000 + kOwed, false},
        {"... dead after four of the longer periods",
         [](DataSilence& s) {
             beats(s, 0, 3000, 1000);
             beats(s, 8000, 13000, 5000);
         },
         13000 + 4 * 5000, true},
    };
    // Each stall from the interface's own instance must report at least kOwed of silence.
    expectStalls(cases, kOwed, true);
}

// A trigger the sensor was seen to take owes its batch as a start sent does,
// on a link without beats.
TEST(DataSilence, ASeenTriggerOwesItsBatch) {
    const SilenceCase cases[] = {
        {"a trigger that brought nothing",
         [](DataSilence& s) {
             s.bytesArrived(100);
             // triggerSeen takes the time and the batchStarts() count from when the wait began.
             // Here no batch starts after it, so the trigger owes a batch from 5000.
             s.triggerSeen(5000, s.batchStarts());
         },
         5000 + kLimit, true},
        {"... not before the limit",
         [](DataSilence& s) {
             s.bytesArrived(100);
             s.triggerSeen(5000, s.batchStarts());
         },
         5000 + kLimit - 1, false},
        {"a trigger answered by its batch's start and stop",
         [](DataSilence& s) {
             s.triggerSeen(5000, s.batchStarts());
             s.batchStarted();
             s.bytesArrived(5010);
             s.batchStopped();
         },
         5010 + 10 * kLimit, false},
        {"a batch that began while the wait watched answered the trigger",
         [](DataSilence& s) {
             // The count is taken before the batch starts, so the batch seen after it answers the
             // trigger, even though it stopped before 5000.
             const uint64_t before = s.batchStarts();
             s.batchStarted();
             s.bytesArrived(4990);
             s.batchStopped();
             s.triggerSeen(5000, before);
         },
         5000 + 10 * kLimit, false},
        {"a batch before the wait answered nothing of it",
         [](DataSilence& s) {
             s.batchStarted();
             s.bytesArrived(1000);
             s.batchStopped();
             // The count is read after the batch, so that batch does not answer the trigger, and
             // the batch stalls at 6000.
             s.triggerSeen(5000, s.batchStarts());
         },
         5000 + kLimit, true},
        {"the sensor told to stop owes nothing",
         [](DataSilence& s) {
             s.triggerSeen(5000, s.batchStarts());
             s.stopSent();
         },
         5000 + 10 * kLimit, false},
        {"a link that beats is judged by its beats, trigger or not",
         [](DataSilence& s) {
             beats(s, 0, 20000, 100);
             // Once beats are learned, the trigger's owed batch does not shorten the verdict; only
             // the beats decide.
             s.triggerSeen(5000, s.batchStarts());
         },
         20099, false},
    };
    // 0 only demands that each stall reports a silence that is not negative.
    expectStalls(cases, 0);
}

// The period is the longest of the last kIntervalsKept intervals between beats, 0 before any
// interval over zero. At 1000, 2000, 5000 and 5010 the intervals are 1000, 3000 and 10, so the
// period is 3000.
TEST(HeartbeatRhythm, ThePeriodIsTheLongestOfTheLastIntervals) {
    HeartbeatRhythm rhythm;
    EXPECT_EQ(rhythm.periodMs(), 0);
    rhythm.beat(1000);
    EXPECT_EQ(rhythm.periodMs(), 0) << "one beat";
    rhythm.beat(1000);
    EXPECT_EQ(rhythm.periodMs(), 0) << "two beats at one time";
    rhythm.beat(2000);
    EXPECT_EQ(rhythm.periodMs(), 1000);
    rhythm.beat(5000);  // held up
    rhythm.beat(5010);  // and the next one bunched behind it
    EXPECT_EQ(rhythm.periodMs(), 3000);
    int64_t t = 5010;
    // The held-up interval and the bunched one, then the rest of those kept.
    for (size_t i = 2; i < HeartbeatRhythm::kIntervalsKept; ++i) rhythm.beat(t += 1000);
    EXPECT_EQ(rhythm.periodMs(), 3000) << "the held-up beat is still among the last intervals";
    // One more interval pushes the 3000 out, leaving 10 and 1000s, so the period is 1000.
    rhythm.beat(t += 1000);
    EXPECT_EQ(rhythm.periodMs(), 1000) << "it has passed";
    rhythm.reset();
    EXPECT_EQ(rhythm.periodMs(), 0);
}

// Each stall ended adds one to stalls(), so two stalls acted on give a count of two.
TEST(DataSilence, EachStallActedOnIsCounted) {
    DataSilence silence(kLimit, kFloor);
    EXPECT_EQ(silence.stalls(), 0u);
    // With a start sent at 0, kLimit of silence makes a stall.
    silence.startSent(0);
    ASSERT_TRUE(silence.stalled(kLimit));
    silence.stallEnded(kLimit);
    // After the stall ends, nothing is owed, so even 10 × kLimit is no stall.
    EXPECT_FALSE(silence.stalled(10 * kLimit));
    silence.batchStarted();
    // The batch is owed with no bytes since the first stall ended at kLimit, so a full limit has
    // passed by 2 × kLimit.
    ASSERT_TRUE(silence.stalled(kLimit + kLimit));
    silence.stallEnded(2 * kLimit);
    EXPECT_EQ(silence.stalls(), 2u);
}

}  // namespace
