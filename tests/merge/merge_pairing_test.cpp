// The pairing rule of the dual-head merge, case by case: each witness, what
// it may decide alone, and what it teaches the others.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "sensor_interface/merge/merge_pairing.h"

namespace {

using Clock = MergePairing::Clock;
using Kind = MergePairing::Kind;
using Reason = MergePairing::Reason;
using Batch = MergePairing::Batch;
using Head = MergePairing::Head;

Clock::time_point at(double ms) {
    return Clock::time_point(std::chrono::microseconds(static_cast<int64_t>((1000000.0 + ms) * 1000)));
}

// The heads' clocks: a microsecond a tick, head 1 ahead by a large offset.
constexpr int64_t kOffset1 = 7'000'000'000;
constexpr int kFrames = 10;
constexpr double kFrameMs = 2.0;  // a frame every 2 ms: a batch lasts 20 ms

struct Stamped {
    bool stamps = true;   // the head stamps with its clock
    bool counted = true;  // a whole frame told its number
    double aheadMs = 0.0;  // the head's clock this far ahead of where it was (drift, a clock set anew)
};

// A closed batch of kFrames frames that began (on its head's clock and, unless
// the link held it, at the host) at `measuredMs`, its start reaching the host
// at `arrivedMs` and its frames over `spanMs`.
Batch batch(int head, double measuredMs, uint32_t number, double arrivedMs, double spanMs = kFrames * kFrameMs,
            Stamped stamped = {}) {
    Batch b;
    b.timed = true;
    b.start = at(arrivedMs);
    if (stamped.counted) b.number = number;
    b.closed = true;
    b.ended = true;
    b.lastArrival = at(arrivedMs + spanMs);
    b.frames = kFrames;
    b.announced = kFrames;
    if (stamped.stamps) {
        const int64_t first = static_cast<int64_t>((measuredMs + stamped.aheadMs) * 1000) + (head == 1 ? kOffset1 : 0);
        b.stamps.take(static_cast<uint64_t>(first), 0);
        b.stamps.take(static_cast<uint64_t>(first + static_cast<int64_t>((kFrames - 1) * kFrameMs * 1000)),
                      kFrames - 1);
    }
    return b;
}

// The same batch arriving on time.
Batch onTime(int head, double measuredMs, uint32_t number, Stamped stamped = {}) {
    return batch(head, measuredMs, number, measuredMs + 0.3, kFrames * kFrameMs, stamped);
}

Head headOf(const Batch& oldest, std::vector<Batch> later, double boundMs) {
    Head h;
    h.oldest = oldest;
    h.later = std::move(later);
    h.bound = at(boundMs);
    return h;
}

// Triggers every 100 ms (and a little more or less, as a conveyor's parts
// come), both heads measuring each 1 ms apart; the first trigger at `fromMs`.
double triggerMs(int k, double fromMs = 0) { return fromMs + 100.0 * k + (k % 3) * 4.0; }

// Plays `count` ordinary triggers through the rule, each pair decided as it
// is when both batches closed; returns the rule's decisions.
std::vector<MergePairing::Decision> playOrdinary(MergePairing& rule, int fromTrigger, int count, uint32_t first0,
                                                  uint32_t first1, Stamped stamped = {}) {
    std::vector<MergePairing::Decision> decisions;
    for (int k = fromTrigger; k < fromTrigger + count; ++k) {
        const Batch a = onTime(0, triggerMs(k), first0 + static_cast<uint32_t>(k - fromTrigger), stamped);
        const Batch b = onTime(1, triggerMs(k) + 1, first1 + static_cast<uint32_t>(k - fromTrigger), stamped);
        const double now = triggerMs(k) + 60;
        const MergePairing::Decision d = rule.decide(headOf(a, {}, now), headOf(b, {}, now));
        decisions.push_back(d);
        if (d.kind == Kind::Pair) rule.paired(a, b, d);
    }
    return decisions;
}

// Three pairs started through the exports a second apart: the call on id 0
// half a millisecond before head 0 begins, the call on id 1 `secondCallMs`
// after that trigger's second, head 1 beginning `secondStartMs[k]` after it.
// Each is a certain pair.
void playCalledPairs(MergePairing& rule, double secondCallMs, const double (&secondStartMs)[3]) {
    for (int k = 0; k < 3; ++k) {
        const double m = 1000.0 * k;
        rule.startCalling(0, at(m - 0.5));
        rule.startCalled(0, at(m - 0.5), true, std::chrono::microseconds(400));
        rule.startCalling(1, at(m + secondCallMs));
        rule.startCalled(1, at(m + secondCallMs), true, std::chrono::microseconds(400));
        const Batch a = onTime(0, m, 10 + static_cast<uint32_t>(k));
        const Batch b = onTime(1, m + secondStartMs[k], 50 + static_cast<uint32_t>(k));
        const MergePairing::Decision d = rule.decide(headOf(a, {}, m + 80), headOf(b, {}, m + 80));
        ASSERT_TRUE(d.kind == Kind::Pair && d.certain) << k;
        rule.paired(a, b, d);
    }
}

TEST(MergePairingRule, ATriggerMeasuredByBothHeadsIsACertainPairFromTheFirstOn) {
    for (const bool stamps : {true, false}) {
        MergePairing rule;
        for (const MergePairing::Decision& d : playOrdinary(rule, 0, 6, 10, 50, {stamps, true})) {
            EXPECT_EQ(d.kind, Kind::Pair) << stamps;
            EXPECT_TRUE(d.certain) << stamps;
        }
    }
}

// Once three certain pairs taught the heads' clocks, the stamps name the
// partner whatever held the bytes: a start that came 2 s late, in a flush.
TEST(MergePairingRule, TheStampsPairABatchWhoseStartCameLateInAFlush) {
    MergePairing rule;
    playOrdinary(rule, 0, 4, 10, 50);
    const double k4 = triggerMs(4);
    const Batch a = onTime(0, k4, 14);
    const Batch held = batch(1, k4 + 1, 54, k4 + 2000, 0.05);  // arrived 2 s late, all at once
    const Batch next = batch(1, triggerMs(5) + 1, 55, k4 + 2000.06, 0.05);
    const MergePairing::Decision d = rule.decide(headOf(a, {onTime(0, triggerMs(5), 15)}, k4 + 2001),
                                                 headOf(held, {next}, k4 + 2001));
    EXPECT_EQ(d.kind, Kind::Pair);
    EXPECT_TRUE(d.certain);
    EXPECT_EQ(d.reason, Reason::Stamps);

    // The same without stamps: the counts name it, the moments say nothing: not certain.
    MergePairing blind;
    playOrdinary(blind, 0, 4, 10, 50, {false, true});
    const MergePairing::Decision blindly =
        blind.decide(headOf(onTime(0, k4, 14, {false, true}), {}, k4 + 2001),
                     headOf(batch(1, k4 + 1, 54, k4 + 2000, 0.05, {false, true}), {}, k4 + 2001));
    EXPECT_EQ(blindly.kind, Kind::Pair);
    EXPECT_FALSE(blindly.certain);
}

// A start that came in a flush says nothing of when it was made, but no
// later than it came: once it lies far before the next pair, it no longer
// keeps the moments from bearing out the counts' pair.
TEST(MergePairingRule, AStartThatCameInAFlushLongBeforeKeepsNoLaterPairFromBeingCertain) {
    const Stamped countsOnly{false, true};
    struct Row {
        const char* name;
        double heldArrivesBeforeNextMs;  // the flushed start came this long before the next trigger
        bool certain;
    };
    const Row rows[] = {{"a second before", 1000.0, true}, {"right at the next trigger", 0.0, false}};
    for (const Row& row : rows) {
        MergePairing rule;
        playOrdinary(rule, 0, 4, 10, 50, countsOnly);
        const double k4 = triggerMs(4), next = k4 + 3000;
        const Batch a4 = onTime(0, k4, 14, countsOnly);
        const Batch held = batch(1, k4 + 1, 54, next - row.heldArrivesBeforeNextMs, 0.05, countsOnly);
        const double bound = next - row.heldArrivesBeforeNextMs + 1;
        const MergePairing::Decision d4 = rule.decide(headOf(a4, {}, bound), headOf(held, {}, bound));
        ASSERT_EQ(d4.kind, Kind::Pair) << row.name;
        rule.paired(a4, held, d4);
        const Batch a5 = onTime(0, next, 15, countsOnly), b5 = onTime(1, next + 1, 55, countsOnly);
        const MergePairing::Decision d = rule.decide(headOf(a5, {}, next + 60), headOf(b5, {}, next + 60));
        EXPECT_EQ(d.kind, Kind::Pair) << row.name;
        EXPECT_EQ(d.certain, row.certain) << row.name;
    }
}

// The heads' clocks drift apart (200 ppm, as two ordinary crystals may):
// after a minute without a trigger head 1's stamps lie 12 ms further on, and
// still name the partner of a start a held link brought in a flush.
TEST(MergePairingRule, AfterAMinutesPauseTheDriftedClocksStillPairAStartThatCameLate) {
    MergePairing rule;
    playOrdinary(rule, 0, 4, 10, 50);
    const double k = triggerMs(4) + 60000;
    const Stamped drifted{true, true, 60000 * 200e-6};
    const Batch a = onTime(0, k, 14);
    const Batch held = batch(1, k + 1, 54, k + 2000, 0.05, drifted);
    const Batch next = batch(1, k + 101, 55, k + 2000.06, 0.05, drifted);
    const MergePairing::Decision d =
        rule.decide(headOf(a, {onTime(0, k + 100, 15)}, k + 3100), headOf(held, {next}, k + 3100));
    EXPECT_EQ(d.kind, Kind::Pair);
    EXPECT_TRUE(d.certain);
    EXPECT_EQ(d.reason, Reason::Stamps);
}

// With one certain pair to go by, the clocks confirm what another witness
// names only within what they may have drifted since: after 23 s at 200 ppm
// the pair after a trigger head 1 missed lies where the missed one would
// have, and the counts, one off, name it.
TEST(MergePairingRule, TheClocksConfirmNoPairTheyMayHaveDriftedOnto) {
    constexpr int kShort = 4;  // frames of 1 ms
    auto shortBatch = [](int head, double measuredMs, uint32_t number, double aheadMs = 0.0) {
        Batch b = onTime(head, measuredMs, number);
        b.frames = b.announced = kShort;
        b.lastArrival = at(measuredMs + 0.3 + kShort);
        b.stamps = BatchStamps{};
        const int64_t first = static_cast<int64_t>((measuredMs + aheadMs) * 1000) + (head == 1 ? kOffset1 : 0);
        b.stamps.take(static_cast<uint64_t>(first), 0);
        b.stamps.take(static_cast<uint64_t>(first + (kShort - 1) * 1000), kShort - 1);
        return b;
    };
    MergePairing rule;
    const Batch a0 = shortBatch(0, 0, 10), b0 = shortBatch(1, 0, 50);
    const MergePairing::Decision first = rule.decide(headOf(a0, {}, 50), headOf(b0, {}, 50));
    ASSERT_TRUE(first.kind == Kind::Pair && first.certain);
    rule.paired(a0, b0, first);
    // 22.5 s on, triggers every 5 ms; head 1's clock 4.5 ms behind, and it
    // missed the first trigger.
    const double m = 22500, behind = -22500 * 200e-6;
    const Batch a1 = shortBatch(0, m, 11), a2 = shortBatch(0, m + 5, 12);
    const Batch b2 = shortBatch(1, m + 5, 51, behind), b3 = shortBatch(1, m + 10, 52, behind);
    const MergePairing::Decision d = rule.decide(headOf(a1, {a2}, m + 60), headOf(b2, {b3}, m + 60));
    EXPECT_FALSE(d.kind == Kind::Pair && d.certain) << "head 0's first trigger with head 1's second";
}

// Batches each head runs back to back after a certain pair go as it went,
// whatever their moments say (a link that holds one head's data).
// One call on each id begins a run at `fromMs`, head 0's a millisecond first.
void callRun(MergePairing& rule, double fromMs) {
    rule.startCalling(0, at(fromMs - 1));
    rule.startCalled(0, at(fromMs - 1), true, std::chrono::microseconds(300));
    rule.startCalling(1, at(fromMs));
    rule.startCalled(1, at(fromMs), true, std::chrono::microseconds(300));
}

// One call on each id begins a run at `fromMs`; then each head's batches
// follow its previous one without a gap on its clock, and head 1's link
// holds batches 4 to 7, delivering them 1 s later at once. Each pair must be certain.
void playHeldRun(MergePairing& rule, double fromMs, uint32_t number0, uint32_t number1) {
    callRun(rule, fromMs);
    const double run = kFrames * kFrameMs;  // 20 ms a batch
    for (int k = 0; k < 8; ++k) {
        const double m = fromMs + k * run;
        const bool held = k >= 4;
        const Batch a = onTime(0, m, number0 + static_cast<uint32_t>(k));
        const Batch b = held ? batch(1, m + 1, number1 + static_cast<uint32_t>(k), fromMs + 1000 + k * 0.01, 0.005)
                             : onTime(1, m + 1, number1 + static_cast<uint32_t>(k));
        const MergePairing::Decision d = rule.decide(headOf(a, {}, fromMs + 1100), headOf(b, {}, fromMs + 1100));
        EXPECT_EQ(d.kind, Kind::Pair) << k;
        EXPECT_TRUE(d.certain) << k;
        rule.paired(a, b, d);
    }
}

TEST(MergePairingRule, BatchesRunBackToBackAfterACertainPairGoAsItWent) {
    MergePairing rule;
    playHeldRun(rule, 0, 10, 50);
}

// Runs of short batches (ten frames in 1.7 ms) back to back, begun by one
// call on each id 0.6 ms apart: the heads' starts lie 0.6 ms apart and each
// 1.7 ms from the next, too near for the moments to be clear, and no pair of
// calls taught the clocks yet. Each head's first batch since its call began
// a run, the two calls going together: with the nearer start (no pair
// before) or the counts (after triggered pairs), the first pair is certain,
// and so the run.
TEST(MergePairingRule, ShortRunsTwoCallsBeganTogetherArePairedFromTheirFirstBatches) {
    constexpr double kShortMs = 1.7, kCallSkewMs = 0.6;
    constexpr int64_t kTicksPerFrame = 170;  // a tick a microsecond
    for (const int triggeredBefore : {0, 4}) {
        const double fromMs = triggerMs(triggeredBefore);
        auto shortBatch = [&](int head, int k) {
            const double m = fromMs + 1.0 + head * kCallSkewMs + k * kShortMs;
            Batch b;
            b.timed = true;
            b.start = at(m + 0.2);
            b.number = static_cast<uint32_t>((head == 0 ? 10 : 50) + triggeredBefore + k);
            b.closed = b.ended = true;
            b.lastArrival = at(m + 0.2 + kShortMs);
            b.frames = b.announced = kFrames;
            const int64_t first = static_cast<int64_t>(m * 1000) + (head == 1 ? kOffset1 : 0);
            b.stamps.take(static_cast<uint64_t>(first), 0);
            b.stamps.take(static_cast<uint64_t>(first + (kFrames - 1) * kTicksPerFrame), kFrames - 1);
            return b;
        };
        MergePairing rule;
        playOrdinary(rule, 0, triggeredBefore, 10, 50);
        rule.startCalling(0, at(fromMs));
        rule.startCalled(0, at(fromMs), true, std::chrono::microseconds(700));
        rule.startCalling(1, at(fromMs + kCallSkewMs));
        rule.startCalled(1, at(fromMs + kCallSkewMs), true, std::chrono::microseconds(700));
        for (int k = 0; k < 6; ++k) {
            const double now = fromMs + 2.0 + (k + 2) * kShortMs;
            const Batch a = shortBatch(0, k), b = shortBatch(1, k);
            const MergePairing::Decision d =
                rule.decide(headOf(a, {shortBatch(0, k + 1)}, now), headOf(b, {shortBatch(1, k + 1)}, now));
            EXPECT_TRUE(d.kind == Kind::Pair && d.certain)
                << triggeredBefore << " triggered before, pair " << k << ": " << static_cast<int>(d.reason);
            rule.paired(a, b, d);
        }
    }
}

// A clock so coarse that a frame takes 1.9 ticks: each stamp, truncated to
// whole ticks, lies up to a tick before its moment, and a run's next batch
// may seem to begin a tick before its batch before would have stamped its
// next frame (here each batch's last frame came cut: the one before is its
// last whole frame). That is the run going on, not a clock begun anew. Head
// 1's link held the run from its third batch on, so only the clocks and the
// counts tell its pairs: every one stays certain.
TEST(MergePairingRule, ARunOnAClockOfATickOrTwoAFrameGoesOn) {
    constexpr uint64_t kRunFrames = 48;
    constexpr double kTicksPerFrame = 1.9, kRunMs = 20.0, kHeldUntilMs = 1000.0;
    auto coarse = [&](int head, int k, uint32_t number) {
        const bool held = head == 1 && k >= 2;
        Batch b;
        b.timed = true;
        b.start = at(held ? kHeldUntilMs + k * 0.01 : k * kRunMs + 0.3 + head * 0.5);
        b.number = number;
        b.closed = b.ended = true;
        b.lastArrival = held ? b.start + std::chrono::microseconds(5) : at((k + 1) * kRunMs + 0.3 + head * 0.5);
        b.frames = b.announced = kRunFrames;
        const double first = 1000.0 + (head == 1 ? 777.7 : 0.0) + k * kRunFrames * kTicksPerFrame;
        b.stamps.take(static_cast<uint64_t>(first), 0);
        b.stamps.take(static_cast<uint64_t>(first + (kRunFrames - 2) * kTicksPerFrame), kRunFrames - 2);
        return b;
    };
    MergePairing rule;
    callRun(rule, 0);
    for (int k = 0; k < 12; ++k) {
        const Batch a = coarse(0, k, 10 + static_cast<uint32_t>(k)), b = coarse(1, k, 50 + static_cast<uint32_t>(k));
        const double now = kHeldUntilMs + 2000;
        const MergePairing::Decision d = rule.decide(headOf(a, {}, now), headOf(b, {}, now));
        EXPECT_TRUE(d.kind == Kind::Pair && d.certain) << k << " " << static_cast<int>(d.reason);
        rule.paired(a, b, d);
    }
}

// A run of six batches that one call on each id began, head 1's link late
// by 46 ms from its batch 3 on. The program then starts its batches through
// the exports, calling id 0 at 125 ms and id 1 at 126 ms, while head 1's
// batch 3 is still coming: head 1's batch 4, of the run, comes after that
// call as a batch it made would, right when head 0's called batch came. Its
// stamps go on right where batch 3 ended, which had not all come when the
// call was made: a batch of the run, not the call's. The calls give head 0's
// batch 4, which came before its own call, no "alone": the run's pair goes
// on, certain.
TEST(MergePairingRule, ARunBatchALateLinkBroughtAfterANewCallIsNotTakenForTheCalls) {
    MergePairing rule;
    callRun(rule, 0);
    const double run = kFrames * kFrameMs;  // 20 ms a batch
    constexpr double kLateMs = 46;
    for (int k = 0; k < 4; ++k) {
        const double m = k * run;
        const Batch a = onTime(0, m, 10 + static_cast<uint32_t>(k));
        const Batch b = batch(1, m + 0.5, 50 + static_cast<uint32_t>(k), m + 0.8 + (k == 3 ? kLateMs : 0));
        const MergePairing::Decision d = rule.decide(headOf(a, {}, m + 90), headOf(b, {}, m + 90));
        // The late start looks like a pulse head 1 missed: flagged, still a pair.
        ASSERT_TRUE(d.kind == Kind::Pair && (d.certain || k == 3)) << k;
        rule.paired(a, b, d);
    }
    rule.startCalling(0, at(125));
    rule.startCalled(0, at(125), true, std::chrono::microseconds(300));
    rule.startCalling(1, at(126));
    rule.startCalled(1, at(126), true, std::chrono::microseconds(300));
    const Batch a4 = onTime(0, 4 * run, 14), a5 = onTime(0, 5 * run, 15), called0 = onTime(0, 125.5, 16);
    const Batch b4 = batch(1, 4 * run + 0.5, 54, 4 * run + 0.8 + kLateMs);
    const Batch b5 = batch(1, 5 * run + 0.5, 55, 5 * run + 0.8 + kLateMs);
    const MergePairing::Decision d = rule.decide(headOf(a4, {a5, called0}, 170), headOf(b4, {b5}, 170));
    EXPECT_EQ(d.kind, Kind::Pair);
    EXPECT_TRUE(d.certain) << static_cast<int>(d.reason);
}

// Both links held a run for a second: more batches came at once than the
// recent pace remembers. A slow reader then took one of head 1's starts 3 ms
// after its batch before: in the drain, or at the first batch that came as
// measured again. The moments cannot set it apart from its partner: a pulse
// one head missed would put it a batch away, not 3 ms.
TEST(MergePairingRule, AfterALongFlushASlowReaderSetsNoPairOfARunApart) {
    constexpr int kLive = 4, kFirstAfterDrain = 52, kBatches = 60;
    constexpr double kFlushSpanMs = 0.8;  // a 20 ms batch drained in under a millisecond
    for (const int lateStart : {30, kFirstAfterDrain}) {
        MergePairing rule;
        callRun(rule, 0);
        const double run = kFrames * kFrameMs;
        double drained = 1000.0;  // where the drain has come to on the host
        for (int k = 0; k < kBatches; ++k) {
            const double m = k * run;
            const uint32_t n = static_cast<uint32_t>(k);
            const double behind = k == lateStart ? 3.0 : 0.0;  // the reader's hiccup
            Batch a = onTime(0, m, 10 + n), b = batch(1, m + 1, 50 + n, m + 1.3 + behind);
            if (k >= kLive && k < kFirstAfterDrain) {
                a = batch(0, m, 10 + n, drained, kFlushSpanMs);
                b = batch(1, m + 1, 50 + n, drained + 1 + behind, kFlushSpanMs);
                drained += kFlushSpanMs + behind + 0.01;
            }
            const double bound = std::chrono::duration<double, std::milli>(b.lastArrival - at(0)).count() + 0.1;
            const MergePairing::Decision d = rule.decide(headOf(a, {}, bound), headOf(b, {}, bound));
            EXPECT_EQ(d.kind, Kind::Pair) << lateStart << ", " << k;
            EXPECT_TRUE(d.certain) << lateStart << ", " << k << ": reason " << static_cast<int>(d.reason);
            rule.paired(a, b, d);
        }
    }
}

// Head 0 missed trigger `missed` while head 1 measured it; the stamps must
// give head 1's batch no partner for certain, and the counts follow.
void expectTheClocksTellAMissedTrigger(MergePairing& rule, int missed, uint32_t number0, uint32_t number1,
                                       Stamped head1 = {}) {
    const Batch a = onTime(0, triggerMs(missed + 1), number0);
    const Batch b = onTime(1, triggerMs(missed) + 1, number1, head1);
    const Batch bNext = onTime(1, triggerMs(missed + 1) + 1, number1 + 1, head1);
    const double now = triggerMs(missed + 1) + 60;
    const MergePairing::Decision alone = rule.decide(headOf(a, {}, now), headOf(b, {bNext}, now));
    EXPECT_EQ(alone.kind, Kind::SecondUnpaired);
    EXPECT_TRUE(alone.certain);
    rule.unpaired(1, b, alone);
    const MergePairing::Decision next = rule.decide(headOf(a, {}, now), headOf(bNext, {}, now));
    EXPECT_EQ(next.kind, Kind::Pair);
    EXPECT_TRUE(next.certain);
}

// A trigger one head missed: the stamps put the other head's batch where the
// first head has none, and that batch moves the counts (the next pair is whole).
TEST(MergePairingRule, TheStampsGiveABatchOneHeadRanAloneNoPartnerAndTheCountsFollow) {
    MergePairing rule;
    playOrdinary(rule, 0, 4, 10, 50);
    expectTheClocksTellAMissedTrigger(rule, 4, 14, 54);
}

// A trigger input starting both heads on batches of five long frames (20 ms
// a frame on head 0, 26 ms on head 1), 150 ms apart. Trigger 6 comes 141 ms
// after trigger 5: head 1 begins it 11 ms after its batch before would have
// stamped its next frame, within half a frame, as if it had run on; head 0,
// its frames shorter, plainly waited. Head 0's link held that batch, so its
// moment says nothing. The clocks still place the two as every triggered
// pair lay: with the counts, certain.
TEST(MergePairingRule, ATriggeredBatchBegunWithinHalfALongFrameOfItsBatchBeforeIsPairedByTheClocks) {
    constexpr uint64_t kLongFrames = 5;
    const double frameMs[2] = {20, 26};
    auto longFrames = [&](int head, double measuredMs, uint32_t number, double arrivedMs, double spanMs) {
        Batch b;
        b.timed = true;
        b.start = at(arrivedMs);
        b.number = number;
        b.closed = b.ended = true;
        b.lastArrival = at(arrivedMs + spanMs);
        b.frames = b.announced = kLongFrames;
        const int64_t first = static_cast<int64_t>(measuredMs * 1000) + (head == 1 ? kOffset1 : 0);
        b.stamps.take(static_cast<uint64_t>(first), 0);
        b.stamps.take(static_cast<uint64_t>(first + static_cast<int64_t>((kLongFrames - 1) * frameMs[head] * 1000)),
                      kLongFrames - 1);
        return b;
    };
    auto measured = [&](int head, double triggerAt, uint32_t number) {
        const double m = triggerAt + head;
        return longFrames(head, m, number, m + 0.3, kLongFrames * frameMs[head]);
    };
    MergePairing rule;
    for (int k = 0; k < 6; ++k) {
        const double t = 150.0 * k;
        const uint32_t n = static_cast<uint32_t>(k);
        const Batch a = measured(0, t, 10 + n), b = measured(1, t, 50 + n);
        const MergePairing::Decision d = rule.decide(headOf(a, {}, t + 140), headOf(b, {}, t + 140));
        ASSERT_TRUE(d.kind == Kind::Pair && d.certain) << k;
        rule.paired(a, b, d);
    }
    const double t6 = 150.0 * 5 + 141;
    const Batch held = longFrames(0, t6, 16, t6 + 400, 0.05);
    const Batch b6 = measured(1, t6, 56);
    const MergePairing::Decision d = rule.decide(headOf(held, {}, t6 + 401), headOf(b6, {}, t6 + 401));
    EXPECT_EQ(d.kind, Kind::Pair);
    EXPECT_TRUE(d.certain) << static_cast<int>(d.reason);
}

// Head 1's batch of trigger 5 went without a partner, flagged (the moments
// took head 0's start, 60 ms late on its link, for a trigger away, the clocks
// saying nothing). Head 0's batch of that trigger then has none left: the
// clocks and the counts say so, certain. Its head did not run it alone, so
// the counts stay as they were and name trigger 6's pair with the clocks,
// head 0's link still late, certain.
TEST(MergePairingRule, ABatchWhosePartnerWentAloneLeavesTheCountsAsTheyWere) {
    MergePairing rule;
    playOrdinary(rule, 0, 5, 10, 50);
    constexpr double kLateMs = 60;
    auto late0 = [&](int k, uint32_t n) { return batch(0, triggerMs(k), n, triggerMs(k) + 0.3 + kLateMs); };
    const double k5 = triggerMs(5), k6 = triggerMs(6), now = k6 + kLateMs + 30;
    const Batch a5 = late0(5, 15), a6 = late0(6, 16);
    const Batch b5 = onTime(1, k5 + 1, 55), b6 = onTime(1, k6 + 1, 56);
    rule.unpaired(1, b5, {Kind::SecondUnpaired, false, Reason::MomentsAgainstCounts});
    const MergePairing::Decision orphan = rule.decide(headOf(a5, {a6}, now), headOf(b6, {}, now));
    ASSERT_EQ(orphan.kind, Kind::FirstUnpaired) << static_cast<int>(orphan.reason);
    ASSERT_TRUE(orphan.certain);
    rule.unpaired(0, a5, orphan);
    const MergePairing::Decision next = rule.decide(headOf(a6, {}, now), headOf(b6, {}, now));
    EXPECT_EQ(next.kind, Kind::Pair);
    EXPECT_TRUE(next.certain) << static_cast<int>(next.reason);
}

// Triggered pairs whose second starts scatter by 11 ms (a trigger input
// that reaches head 1 late now and then): the clocks' relation is 33 ms
// wide. Head 0 then runs a batch of its own that ends right before the next
// trigger; its count makes it the partner of head 1's batch of that trigger,
// and it lies within the relation's width of it, yet so does head 0's own
// batch of the trigger, 21 ms on. A relation wider than the way to a head's
// nearest other start cannot tell those two apart: it names no pair, and
// the counts alone make none certain.
TEST(MergePairingRule, ClocksTooWideToTellANeighbourStartNameNoPair) {
    MergePairing rule;
    const double secondMs[3] = {1, 12, 1};
    for (int k = 0; k < 3; ++k) {
        const Batch a = onTime(0, triggerMs(k), 10 + static_cast<uint32_t>(k));
        const Batch b = onTime(1, triggerMs(k) + secondMs[k], 50 + static_cast<uint32_t>(k));
        const MergePairing::Decision d = rule.decide(headOf(a, {}, triggerMs(k) + 60), headOf(b, {}, triggerMs(k) + 60));
        ASSERT_TRUE(d.kind == Kind::Pair && d.certain) << k;
        rule.paired(a, b, d);
    }
    const double k3 = triggerMs(3);
    const Batch own = onTime(0, k3 - 21, 13);
    const Batch a3 = onTime(0, k3, 14), b3 = onTime(1, k3 + 1, 53);
    for (const bool nextKnown : {false, true}) {
        std::vector<Batch> later;
        if (nextKnown) later.push_back(a3);
        const MergePairing::Decision d = rule.decide(headOf(own, later, k3 + 30), headOf(b3, {}, k3 + 30));
        EXPECT_FALSE(d.kind == Kind::Pair && d.certain) << nextKnown << " " << static_cast<int>(d.reason);
    }
}

// Head 1's clock set 360 ms ahead at trigger 7 (a time sync): the counts
// and the moments overrule the clocks there, and what the clocks had
// learnt goes at once; three pairs teach them anew, so that a trigger head 0
// misses right after is told by the clocks, not carried on the counts.
TEST(MergePairingRule, AClockSetAnewIsLearntAgainFromThreePairs) {
    MergePairing rule;
    playOrdinary(rule, 0, 7, 10, 50);
    const Stamped stepped{true, true, 360};
    for (int k = 7; k < 10; ++k) {
        const Batch a = onTime(0, triggerMs(k), 10 + static_cast<uint32_t>(k));
        const Batch b = onTime(1, triggerMs(k) + 1, 50 + static_cast<uint32_t>(k), stepped);
        const double now = triggerMs(k) + 60;
        const MergePairing::Decision d = rule.decide(headOf(a, {}, now), headOf(b, {}, now));
        ASSERT_TRUE(d.kind == Kind::Pair && d.certain) << k;
        if (k == 7) {
            EXPECT_EQ(d.reason, Reason::CountsAndMomentsAgainstStamps);
        }
        rule.paired(a, b, d);
    }
    expectTheClocksTellAMissedTrigger(rule, 10, 20, 60, stepped);
}

// A head whose stamps once went on while the host saw it wait is taken for
// one that counts frames; a gap on its clock after that shows a clock again,
// and a run of batches back to back pairs by the stamps as ever.
TEST(MergePairingRule, AHeadTakenForCountingFramesSpeaksAgainOnceAGapShowsAClock) {
    MergePairing rule;
    playOrdinary(rule, 0, 3, 10, 50);
    // Trigger 3 came as the heads ended trigger 2's batches: their clocks
    // show no gap, while head 1's start reached the host 5 ms after its
    // last frame (its link jittered).
    const double k3 = triggerMs(2) + kFrames * kFrameMs;
    const Batch a3 = onTime(0, k3, 13);
    const Batch b3 = batch(1, k3 + 1, 53, k3 + 1 + 5);
    const MergePairing::Decision d3 = rule.decide(headOf(a3, {}, k3 + 200), headOf(b3, {}, k3 + 200));
    ASSERT_TRUE(d3.kind == Kind::Pair && d3.certain);
    rule.paired(a3, b3, d3);
    playOrdinary(rule, 4, 3, 14, 54);
    playHeldRun(rule, 1000, 17, 57);
}

// A loaded host: head 1 begins a called batch 7 ms off where its calls put
// the learnt pairs (more than a quarter of a batch), and both batches'
// frames come in a flush (the moments say nothing). The counts name the
// pair; the clocks confirm it once each head's next start shows no other
// start within four times that (a pair the counts got one off lies a
// trigger away). Until then it waits.
TEST(MergePairingRule, TheClocksConfirmTheCountsPairAgainstEveryNeighbourStart) {
    MergePairing rule;
    ASSERT_NO_FATAL_FAILURE(playCalledPairs(rule, 14.5, {15, 15.2, 14.9}));
    auto call = [&rule](double m) {
        rule.startCalling(0, at(m - 0.5));
        rule.startCalled(0, at(m - 0.5), true, std::chrono::microseconds(400));
        rule.startCalling(1, at(m + 14.5));
        rule.startCalled(1, at(m + 14.5), true, std::chrono::microseconds(400));
    };
    const double m = 3000, next = 4000;
    call(m);
    const Batch a = batch(0, m, 13, m + 100, 0.005);
    const Batch b = batch(1, m + 22, 53, m + 100.01, 0.005);
    EXPECT_EQ(rule.decide(headOf(a, {}, m + 200), headOf(b, {}, m + 200)).kind, Kind::Wait);
    call(next);
    const Batch aNext = onTime(0, next, 14), bNext = onTime(1, next + 15, 54);
    const MergePairing::Decision d = rule.decide(headOf(a, {aNext}, next + 60), headOf(b, {bNext}, next + 60));
    EXPECT_EQ(d.kind, Kind::Pair);
    EXPECT_TRUE(d.certain);
    EXPECT_EQ(d.reason, Reason::StampsAndCounts);
}

// Three called pairs whose second starts scatter by 10 ms (too widely for
// the called offset to tell a triggered batch alone), then a trigger only
// head 0 measured and triggers on both heads 100 ms apart. The moments give
// the lone batch no partner against the counts (not certain), which leaves
// head 1's batch orphaned by the counts; the moments pair it with head 0's
// next one, and the clocks bear that out as the newest called pair lay (its
// calls' skew taken off, within a quarter of the way to the nearest other
// start): certain, and the counts learn from it. A host that decides as soon
// as both batches closed (one worker) waits for where the heads' next
// batches began rather than leave the orphan alone: a pair orphaned so would
// orphan the next one too, to the end of the run.
TEST(MergePairingRule, AfterALoneTriggeredBatchTheNewestCalledPairBearsOutTheMomentsPair) {
    for (const bool decidedAtOnce : {false, true}) {
        SCOPED_TRACE(decidedAtOnce ? "decided as soon as both closed" : "decided with the next starts known");
        MergePairing rule;
        ASSERT_NO_FATAL_FAILURE(playCalledPairs(rule, 14.5, {15, 25, 15}));
        const Batch lone = onTime(0, 3000, 13);
        const Batch a4 = onTime(0, 3100, 14), a5 = onTime(0, 3200, 15), a6 = onTime(0, 3300, 16);
        const Batch b3 = onTime(1, 3101, 53), b4 = onTime(1, 3201, 54), b5 = onTime(1, 3301, 55);
        const MergePairing::Decision alone = decidedAtOnce
                                                 ? rule.decide(headOf(lone, {a4}, 3160), headOf(b3, {}, 3160))
                                                 : rule.decide(headOf(lone, {a4, a5}, 3260), headOf(b3, {b4}, 3260));
        ASSERT_EQ(alone.kind, Kind::FirstUnpaired);
        EXPECT_FALSE(alone.certain);
        rule.unpaired(0, lone, alone);
        if (decidedAtOnce) {
            EXPECT_EQ(rule.decide(headOf(a4, {}, 3160), headOf(b3, {}, 3160)).kind, Kind::Wait);
            // Head 1's next start came, its first frame not yet: where it began is still to come.
            Batch b4Begun;
            b4Begun.timed = true;
            b4Begun.start = at(3201.3);
            EXPECT_EQ(rule.decide(headOf(a4, {}, 3201.5), headOf(b3, {b4Begun}, 3201.5)).kind, Kind::Wait);
        }
        const MergePairing::Decision pair = rule.decide(headOf(a4, {a5}, 3260), headOf(b3, {b4}, 3260));
        EXPECT_EQ(pair.kind, Kind::Pair);
        EXPECT_TRUE(pair.certain);
        rule.paired(a4, b3, pair);
        const MergePairing::Decision next = rule.decide(headOf(a5, {a6}, 3360), headOf(b4, {b5}, 3360));
        EXPECT_EQ(next.kind, Kind::Pair);
        EXPECT_TRUE(next.certain);
    }
}

// A run begun by one call on each id, then a trigger input with two seconds
// between parts: a pulse only head 0 measured, and the next on both. Each
// pair is decided as late as the rule lets it wait, both batches having
// closed a second before and nothing more come: the nearest other start lies
// no nearer than what reached the host since, so the clocks bear out the
// moments' pair across the change of style (the run's calls' skew taken off,
// the host's seconds in ticks as the run's starts came), and the counts, one
// off, learn anew from it.
TEST(MergePairingRule, LongAfterTheBatchesClosedTheIdleLineLetsTheClocksBearOutTheMomentsPair) {
    MergePairing rule;
    for (int head = 0; head < 2; ++head) {
        rule.startCalling(head, at(head - 1.0));
        rule.startCalled(head, at(head - 1.0), true, std::chrono::microseconds(300));
    }
    const double run = kFrames * kFrameMs;
    for (int k = 0; k < 6; ++k) {
        const uint32_t n = static_cast<uint32_t>(k);
        const Batch a = onTime(0, k * run, 10 + n), b = onTime(1, k * run + 1, 50 + n);
        const MergePairing::Decision d = rule.decide(headOf(a, {}, k * run + 30), headOf(b, {}, k * run + 30));
        ASSERT_TRUE(d.kind == Kind::Pair && d.certain) << k;
        rule.paired(a, b, d);
    }
    const Batch lone = onTime(0, 1000, 16), a = onTime(0, 3000, 17), b = onTime(1, 3001, 56);
    const MergePairing::Decision alone = rule.decide(headOf(lone, {a}, 3030), headOf(b, {}, 3030));
    ASSERT_EQ(alone.kind, Kind::FirstUnpaired);
    rule.unpaired(0, lone, alone);
    EXPECT_EQ(rule.decide(headOf(a, {}, 3030), headOf(b, {}, 3030)).kind, Kind::Wait);
    const MergePairing::Decision pair = rule.decide(headOf(a, {}, 4100), headOf(b, {}, 4100));
    EXPECT_EQ(pair.kind, Kind::Pair);
    EXPECT_TRUE(pair.certain);
    rule.paired(a, b, pair);
    const MergePairing::Decision next =
        rule.decide(headOf(onTime(0, 5000, 18), {}, 6100), headOf(onTime(1, 5001, 57), {}, 6100));
    EXPECT_EQ(next.kind, Kind::Pair);
    EXPECT_TRUE(next.certain);
}

// A head's clock set back while it runs back to back after a start call:
// the run goes on. Its link once late by a few frames (the host sees it
// wait, its stamps go on) does not make it one that counts frames, so the
// clocks still pair the batches its link then holds and flushes.
TEST(MergePairingRule, AClockSetBackInARunLeavesTheRunGoingOn) {
    MergePairing rule;
    callRun(rule, 0);
    const double run = kFrames * kFrameMs;
    for (int k = 0; k < 12; ++k) {
        const double m = k * run;
        const Stamped head1{true, true, k >= 3 ? -400.0 : 0.0};
        const uint32_t n = static_cast<uint32_t>(k);
        Batch b = onTime(1, m + 1, 50 + n, head1);
        if (k == 5) b = batch(1, m + 1, 50 + n, m + 1 + 5, run, head1);
        if (k >= 8) b = batch(1, m + 1, 50 + n, 1000 + k * 0.01, 0.005, head1);
        const Batch a = onTime(0, m, 10 + n);
        const MergePairing::Decision d = rule.decide(headOf(a, {}, 1100), headOf(b, {}, 1100));
        EXPECT_EQ(d.kind, Kind::Pair) << k;
        EXPECT_TRUE(d.certain) << k;
        rule.paired(a, b, d);
    }
}

// What one witness alone decided moves no other: the moments giving a batch
// no partner against the counts leave the counts as they were, and the
// batch whose partner that took is orphaned, not run alone.
TEST(MergePairingRule, AnUnpairedTheMomentsAloneMadeMovesNotTheCounts) {
    MergePairing rule;
    playOrdinary(rule, 0, 3, 10, 50, {false, true});
    // Head 1's batch of trigger 3 arrives a whole trigger late (a slow link):
    // the moments put it beside head 0's trigger 4.
    const double k3 = triggerMs(3), k4 = triggerMs(4);
    const Batch a3 = onTime(0, k3, 13, {false, true});
    const Batch a4 = onTime(0, k4, 14, {false, true});
    const Batch b3 = batch(1, k3 + 1, 53, k4 + 1.3, kFrames * kFrameMs, {false, true});
    const MergePairing::Decision first = rule.decide(headOf(a3, {a4}, k4 + 60), headOf(b3, {}, k4 + 60));
    ASSERT_EQ(first.kind, Kind::FirstUnpaired);
    EXPECT_FALSE(first.certain);
    EXPECT_EQ(first.reason, Reason::MomentsAgainstCounts);
    rule.unpaired(0, a3, first);
    // Its partner gone, b3 has none left either; the counts do not take it
    // for a batch head 1 ran alone.
    const MergePairing::Decision second = rule.decide(headOf(a4, {}, k4 + 60), headOf(b3, {}, k4 + 60));
    EXPECT_EQ(second.kind, Kind::SecondUnpaired);
    EXPECT_FALSE(second.certain);
    rule.unpaired(1, b3, second);
    const MergePairing::Decision next =
        rule.decide(headOf(onTime(0, triggerMs(5), 15, {false, true}), {}, triggerMs(5) + 60),
                    headOf(onTime(1, triggerMs(5) + 1, 55, {false, true}), {}, triggerMs(5) + 60));
    EXPECT_EQ(next.kind, Kind::Pair);
    EXPECT_TRUE(next.certain) << "the counts name trigger 5's pair as before the slow link";
}

// A skew learnt from batches the exports started says nothing of batches a
// trigger input started: head 1 started 30 ms after head 0 by the calls,
// 3 ms before it by the trigger.
TEST(MergePairingRule, ASkewLearntFromCalledBatchesIsNotUsedForTriggeredOnes) {
    MergePairing rule;
    ASSERT_NO_FATAL_FAILURE(playCalledPairs(rule, 29.5, {30, 30, 30}));
    // Short triggered batches 25 ms apart: under the called skew the second
    // head's start would lie nearer the next trigger's.
    for (int k = 0; k < 6; ++k) {
        const double m = 3000.0 + 25.0 * k;
        const Batch a = onTime(0, m, 13 + static_cast<uint32_t>(k));
        const Batch b = onTime(1, m - 3, 53 + static_cast<uint32_t>(k));
        const Batch aNext = onTime(0, m + 25, 14 + static_cast<uint32_t>(k));
        const Batch bNext = onTime(1, m + 22, 54 + static_cast<uint32_t>(k));
        const MergePairing::Decision d = rule.decide(headOf(a, {aNext}, m + 60), headOf(b, {bNext}, m + 60));
        EXPECT_EQ(d.kind, Kind::Pair) << k;
        EXPECT_TRUE(d.certain) << k;
        rule.paired(a, b, d);
    }
}

// Before a trigger taught its own relation, the heads' clocks as the called
// pairs showed them (the calls' skew taken off) still tell a batch one head
// ran alone after the exports' batches: its partner would lie a trigger away.
TEST(MergePairingRule, ALoneTriggeredBatchAfterCalledOnesIsCertainAloneByTheHeadsClocks) {
    MergePairing rule;
    ASSERT_NO_FATAL_FAILURE(playCalledPairs(rule, 19.5, {20, 20, 20}));
    // Head 0 alone at 3000 ms; then a trigger every 100 ms, head 1 first by 3 ms.
    const Batch lone = onTime(0, 3000, 13);
    const Batch a = onTime(0, 3100, 14);
    const Batch b = onTime(1, 3097, 53);
    const MergePairing::Decision alone = rule.decide(headOf(lone, {a}, 3160), headOf(b, {}, 3160));
    EXPECT_EQ(alone.kind, Kind::FirstUnpaired);
    EXPECT_TRUE(alone.certain);
    rule.unpaired(0, lone, alone);
    for (int k = 0; k < 5; ++k) {
        const double m = 3100.0 + 100.0 * k;
        const Batch ak = onTime(0, m, 14 + static_cast<uint32_t>(k));
        const Batch bk = onTime(1, m - 3, 53 + static_cast<uint32_t>(k));
        const MergePairing::Decision d = rule.decide(headOf(ak, {}, m + 60), headOf(bk, {}, m + 60));
        EXPECT_EQ(d.kind, Kind::Pair) << k;
        EXPECT_TRUE(d.certain) << k;
        rule.paired(ak, bk, d);
    }
}

// The same with calls whose skew the host measured loosely (the called
// pairs scatter by 3 ms): the lone batch lies too near for the clocks to
// give it no partner, and the moments alone do not move the counts; but the
// next trigger's pair lies as the called offset tells, far from either
// head's batch before: certain, and the counts follow it.
TEST(MergePairingRule, AfterALoneTriggeredBatchTheNextPairIsCertainByTheCalledOffset) {
    constexpr int kShort = 5;  // frames of 1 ms
    auto shortBatch = [](int head, double measuredMs, uint32_t number) {
        Batch b = onTime(head, measuredMs, number);
        b.frames = b.announced = kShort;
        b.lastArrival = at(measuredMs + 0.3 + kShort);
        b.stamps = BatchStamps{};
        const int64_t first = static_cast<int64_t>(measuredMs * 1000) + (head == 1 ? kOffset1 : 0);
        b.stamps.take(static_cast<uint64_t>(first), 0);
        b.stamps.take(static_cast<uint64_t>(first + (kShort - 1) * 1000), kShort - 1);
        return b;
    };
    MergePairing rule;
    ASSERT_NO_FATAL_FAILURE(playCalledPairs(rule, 14.5, {20, 23, 17}));  // scattered by 3 ms
    const Batch lone = shortBatch(0, 3000, 13);
    const Batch a = shortBatch(0, 3060, 14);
    const Batch b = shortBatch(1, 3057, 53);
    const MergePairing::Decision alone = rule.decide(headOf(lone, {a}, 3110), headOf(b, {}, 3110));
    EXPECT_EQ(alone.kind, Kind::FirstUnpaired);
    rule.unpaired(0, lone, alone);
    for (int k = 0; k < 5; ++k) {
        const double m = 3060.0 + 60.0 * k;
        const Batch ak = shortBatch(0, m, 14 + static_cast<uint32_t>(k));
        const Batch bk = shortBatch(1, m - 3, 53 + static_cast<uint32_t>(k));
        const MergePairing::Decision d = rule.decide(headOf(ak, {}, m + 50), headOf(bk, {}, m + 50));
        EXPECT_EQ(d.kind, Kind::Pair) << k;
        EXPECT_TRUE(d.certain) << k;
        rule.paired(ak, bk, d);
    }
}

// The skew the moments take off is the median of the certain pairs near it,
// not the newest: one start a busy host held 6 ms leaves it where it was,
// and at a pace of 20 ms the pairs after it stay certain.
TEST(MergePairingRule, OneStartHeldALittleDoesNotMoveTheSkew) {
    const Stamped countsOnly{false, true};
    MergePairing rule;
    const double skews[] = {3, 3, 3, 9};
    for (int k = 0; k < 4; ++k) {
        const double m = 100.0 * k;
        const Batch a = onTime(0, m, 10 + static_cast<uint32_t>(k), countsOnly);
        const Batch b = onTime(1, m + skews[k], 50 + static_cast<uint32_t>(k), countsOnly);
        const MergePairing::Decision d = rule.decide(headOf(a, {}, m + 80), headOf(b, {}, m + 80));
        ASSERT_TRUE(d.kind == Kind::Pair && d.certain) << k;
        rule.paired(a, b, d);
    }
    auto shortBatch = [&](int head, double ms, uint32_t number) {
        Batch b = batch(head, ms, number, ms + 0.3, 10.0, countsOnly);
        b.frames = b.announced = 5;  // 2 ms a frame, as before
        return b;
    };
    for (int k = 0; k < 5; ++k) {
        const double m = 400.0 + 20.0 * k;
        const uint32_t n = 14 + static_cast<uint32_t>(k);
        const Batch a = shortBatch(0, m, n), aNext = shortBatch(0, m + 20, n + 1);
        const Batch b = shortBatch(1, m + 3, n + 40), bNext = shortBatch(1, m + 23, n + 41);
        const MergePairing::Decision d = rule.decide(headOf(a, {aNext}, m + 25), headOf(b, {bNext}, m + 25));
        EXPECT_EQ(d.kind, Kind::Pair) << k;
        EXPECT_TRUE(d.certain) << k;
        rule.paired(a, b, d);
    }
}

// Each head's batches take its calls in order, so a start a held link
// brought after the calls that followed it still goes with its own call; a
// call whose batch was lost (its count shows it) is passed over.
TEST(MergePairingRule, ACallThatWentToOneHeadAloneGivesItsBatchNoPartner) {
    MergePairing rule;
    auto call = [&](int head, double ms, bool started = true) {
        rule.startCalling(head, at(ms));
        rule.startCalled(head, at(ms), started, std::chrono::microseconds(400));
    };
    for (int k = 0; k < 3; ++k) {
        const double m = 400.0 * k;
        call(0, m - 0.5);
        call(1, m + 9.5);
        const Batch a = onTime(0, m, 10 + static_cast<uint32_t>(k));
        const Batch b = onTime(1, m + 10, 50 + static_cast<uint32_t>(k));
        const MergePairing::Decision d = rule.decide(headOf(a, {}, m + 80), headOf(b, {}, m + 80));
        ASSERT_TRUE(d.kind == Kind::Pair && d.certain) << k;
        rule.paired(a, b, d);
    }
    // Trigger 3: the start on id 1 refused; head 0 measures alone.
    call(0, 1199.5);
    call(1, 1209.5, false);
    const Batch a3 = onTime(0, 1200, 13);
    call(0, 1599.5);
    call(1, 1609.5);
    const Batch a4 = onTime(0, 1600, 14);
    const Batch b4 = onTime(1, 1610, 53);
    const MergePairing::Decision d = rule.decide(headOf(a3, {a4}, 1700), headOf(b4, {}, 1700));
    EXPECT_EQ(d.kind, Kind::FirstUnpaired);
    EXPECT_TRUE(d.certain);
    EXPECT_EQ(d.reason, Reason::Calls);
    rule.unpaired(0, a3, d);
    const MergePairing::Decision next = rule.decide(headOf(a4, {}, 1700), headOf(b4, {}, 1700));
    EXPECT_EQ(next.kind, Kind::Pair);
    EXPECT_TRUE(next.certain);
}

// A head whose stamps go on right where its last batch ended while the host
// saw it wait counts frames, not time: its stamps say nothing, and what the
// stamps had learnt goes (a batch one head ran alone would move a count of
// frames by a whole batch).
TEST(MergePairingRule, StampsThatStandStillWhileAHeadWaitsSayNothing) {
    MergePairing rule;
    // Frame counts: each batch's first stamp right after the last of the one before.
    auto counted = [](int head, int k, uint32_t number) {
        Batch b = onTime(head, triggerMs(k) + head, number, {false, true});
        const uint64_t first = static_cast<uint64_t>(k) * kFrames;
        b.stamps.take(first, 0);
        b.stamps.take(first + kFrames - 1, kFrames - 1);
        return b;
    };
    std::vector<MergePairing::Decision> decisions;
    for (int k = 0; k < 5; ++k) {
        const Batch a = counted(0, k, 10 + static_cast<uint32_t>(k));
        const Batch b = counted(1, k, 50 + static_cast<uint32_t>(k));
        const double now = triggerMs(k) + 60;
        const MergePairing::Decision d = rule.decide(headOf(a, {}, now), headOf(b, {}, now));
        EXPECT_NE(d.reason, Reason::Stamps) << k << ": 80 ms waits the stamps did not show";
        rule.paired(a, b, d);
    }
}

// A head that restarted counts from 1 and its clock from 0: neither counts
// nor stamps say anything until the moments made a pair certain again.
TEST(MergePairingRule, AfterARestartTheMomentsMakeThePairCertainAgain) {
    MergePairing rule;
    playOrdinary(rule, 0, 4, 10, 50);
    const double k4 = triggerMs(4);
    Batch b = onTime(1, k4 + 1, 1);
    b.stamps = BatchStamps{};
    b.stamps.take(5000, 0);  // its clock from the restart on
    b.stamps.take(5000 + 18000, kFrames - 1);
    const MergePairing::Decision d = rule.decide(headOf(onTime(0, k4, 14), {}, k4 + 60), headOf(b, {}, k4 + 60));
    EXPECT_EQ(d.kind, Kind::Pair);
    EXPECT_TRUE(d.certain);
    EXPECT_EQ(d.reason, Reason::Moments);
}

// Once both batches closed kDecideWithin ago, nothing still to come counts:
// the last batches of a run are decided though no later start comes.
TEST(MergePairingRule, TheLastBatchesOfARunAreDecidedWithinTheBound) {
    MergePairing rule;
    // Starts 40 ms apart, no stamps, no counts: the moments alone decide.
    const Batch a = batch(0, 0, 10, 0, 20, {false, false});
    const Batch b = batch(1, 40, 50, 40, 20, {false, false});
    EXPECT_EQ(rule.decide(headOf(a, {}, 70), headOf(b, {}, 70)).kind, Kind::Wait) << "a nearer start may still come";
    EXPECT_NE(rule.decide(headOf(a, {}, 1100), headOf(b, {}, 1100)).kind, Kind::Wait);
}

}  // namespace
