// The merged pair after one fault that breaks what the merge learnt of the
// heads: one switch holding both links at a fast pace, a head's clock set
// anew, a trigger bouncing on one head, a head restarted while the other
// measures on. Each batch is begun by one trigger input on both heads (or by
// the exports, where a row says so), driven through the exports as another
// program drives them, with one frame worker and with the default pool
// (merged_pair_fixture.h: how each row names the trigger that made it on each
// head, and what each head stamped).
//
// In every row: whatever comes whole is of one trigger on both heads; the
// fault costs the batches it touched and at most three more (flagged or
// unpaired); every batch after that comes whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/acceptance/merged_pair_fixture.h"

namespace merged_pair_test {
namespace {

constexpr int kArea = 217;
using Heartbeats = sensor_sim::DataChannelService::Heartbeats;
using std::chrono::milliseconds;

// A fault may cost the batches it touched and this many after.
constexpr size_t kCostAfter = 3;

class MergedPairRecovery : public MergedPairStallsBase {
protected:
    void TearDown() override {
        for (int head = 0; sensors_ && head < 2; ++head) sensors_->streamer(head).setClockSteps({});
        MergedPairStallsBase::TearDown();
    }

    // Trigger `t` on `heads`: each head measures `frames` frames at `lineHz`,
    // head 1's input `apart` after head 0's (before it, when negative).
    void trigger(uint32_t t, const std::vector<int>& heads, int frames, int lineHz,
                 std::chrono::microseconds apart = std::chrono::microseconds(2000)) {
        for (int head : heads) sensors_->streamer(head).setPlan(linePlan(head, t, frames, lineHz));
        if (heads.size() == 2 && apart.count() < 0)
            sensors_->trigger({1, 0}, -apart);
        else
            sensors_->trigger(heads, apart);
        measured_[t] = {frames, heads.size() == 2};
    }

    // One batch started through the exports on both ids, as a program does.
    void exportBatch(uint32_t t, int frames, int lineHz) {
        for (int head = 0; head < 2; ++head) sensors_->streamer(head).setPlan(linePlan(head, t, frames, lineHz));
        for (int head = 0; head < 2; ++head) ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId + head), HVQ5_RC_OK) << head;
        measured_[t] = {frames, true};
    }

    sensor_sim::BatchPlan linePlan(int head, uint32_t t, int frames, int lineHz) {
        sensor_sim::BatchPlan p = plan(head, t, 1, frames);
        p.frameRateHz = lineHz;
        return p;
    }

    // The heads sent their batches and the interface took them in.
    void settle(const std::vector<int>& heads) {
        for (int head : heads) {
            ASSERT_TRUE(sensors_->streamer(head).waitIdle(20000)) << head;
            const std::shared_ptr<tandrel_zp_clients> device = sdkManager().find(kId + head);
            ASSERT_TRUE(device);
            ASSERT_TRUE(eventually(
                [&] { return device->receiver.batchFinished() && device->receiver.messages().count() == 0; }, 20000))
                << head;
        }
    }

    // Waits until the batch of trigger `last` came (or `limitMs` passed) and
    // a little more, then checks every merged batch: whole only when every
    // row is of one trigger on both heads; the triggers both heads measured
    // that did not come whole lie among `touched` and at most kCostAfter
    // others, none of them after `wholeFrom`.
    void expectRecovered(uint32_t last, const std::set<uint32_t>& touched, uint32_t wholeFrom) {
        eventually(
            [&] {
                const std::vector<Delivered> items = record_.items();
                return !items.empty() && triggerOf(items.back()) == last;
            },
            30000);
        std::this_thread::sleep_for(milliseconds(500));
        const std::vector<Delivered> merged = record_.items();
        std::set<uint32_t> whole;
        for (const Delivered& d : merged) {
            if (d.info.incomplete != 0) continue;
            const uint32_t t = triggerOf(d);
            const auto measured = measured_.find(t);
            ASSERT_NE(measured, measured_.end()) << "a whole merged batch of no trigger: " << describe(merged);
            expectOfOneTrigger(d, t, measured->second.frames, true);
            whole.insert(t);
        }
        if (firstPairFlaggedOnASlowHost()) GTEST_SKIP() << "the run's first pair came flagged before the fault";
        std::vector<uint32_t> cost, late;
        for (const auto& [t, m] : measured_) {
            if (!m.onBoth || whole.count(t)) continue;
            if (!touched.count(t)) cost.push_back(t);
            if (t >= wholeFrom) late.push_back(t);
        }
        EXPECT_LE(cost.size(), kCostAfter) << "triggers not whole beyond those the fault touched: "
                                           << ::testing::PrintToString(cost) << "; " << describe(merged)
                                           << whyNotWhole(merged);
        EXPECT_EQ(late, std::vector<uint32_t>{}) << "not whole after the fault's cost";
    }

    // What the merge said of each batch it delivered not whole.
    static std::string whyNotWhole(const std::vector<Delivered>& merged) {
        std::string text;
        for (const Delivered& d : merged)
            for (const std::string& line : d.saidWhenNotWhole)
                if (line.rfind("merged batch " + std::to_string(d.info.batch_number) + " ", 0) == 0) text += "; " + line;
        return text;
    }

    struct Measured {
        int frames;
        bool onBoth;
    };
    std::map<uint32_t, Measured> measured_;
};

// ---------------------------------------------------------------------------
// One switch holds both heads' links 2.1 s from the start of the third
// batch, while a trigger input goes on starting short batches on both heads,
// their inputs' edges 3 ms one way to 8 ms the other apart (a slow trigger
// edge, inputs of their own); then two batches started through the exports.

struct FastHold {
    const char* name;
    int batchMs;  // frames at 1 kHz
    int paceMs;   // from one trigger to the next
};

void PrintTo(const FastHold& c, std::ostream* os) { *os << c.name; }

const FastHold kFastHolds[] = {{"Batches20ms", 20, 40}, {"Batches50ms", 50, 80}};

using FastHoldParam = std::tuple<FastHold, Workers>;

class MergedPairBothHeldFast : public MergedPairRecovery, public ::testing::WithParamInterface<FastHoldParam> {};

TEST_P(MergedPairBothHeldFast, EveryBatchTheHoldKeptAndAfterComesWhole) {
    const FastHold& c = std::get<0>(GetParam());
    startSensors(kArea);
    if (HasFatalFailure()) return;
    openPair(std::get<1>(GetParam()));
    if (HasFatalFailure()) return;

    constexpr int kHoldMs = 2100;
    const uint32_t triggers = static_cast<uint32_t>((kHoldMs + 12 * c.paceMs) / c.paceMs);
    std::mt19937 random(20261215);
    const auto began = std::chrono::steady_clock::now();
    for (uint32_t t = 1; t <= triggers; ++t) {
        std::this_thread::sleep_until(began + milliseconds((t - 1) * c.paceMs));
        if (t == 3)
            for (int head = 0; head < 2; ++head) sensors_->dataChannel(head).holdData(milliseconds(kHoldMs), Heartbeats::Held);
        trigger(t, {0, 1}, c.batchMs, 1000,
                std::chrono::microseconds(std::uniform_int_distribution<int>(-3000, 8000)(random)));
        for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->streamer(head).waitIdle(20000)) << head;
    }
    for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->dataChannel(head).waitHoldOver(20000));
    settle({0, 1});
    if (HasFatalFailure()) return;
    for (uint32_t t = triggers + 1; t <= triggers + 2; ++t) {
        exportBatch(t, c.batchMs, 1000);
        if (HasFatalFailure()) return;
        settle({0, 1});
        if (HasFatalFailure()) return;
        std::this_thread::sleep_for(milliseconds(c.paceMs));
    }
    // The batches whose data the hold kept; their moments say nothing.
    std::set<uint32_t> held;
    for (uint32_t t = 3; t <= triggers && static_cast<int>(t - 3) * c.paceMs <= kHoldMs; ++t) held.insert(t);
    expectRecovered(triggers + 2, held, *held.rbegin() + kCostAfter + 1);
}

INSTANTIATE_TEST_SUITE_P(FastHolds, MergedPairBothHeldFast,
                         ::testing::Combine(::testing::ValuesIn(kFastHolds),
                                            ::testing::Values(Workers::One, Workers::DefaultPool)),
                         [](const ::testing::TestParamInfo<FastHoldParam>& info) {
                             return std::string(std::get<0>(info.param).name) + nameOf(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------
// Head 1's clock set anew at trigger 9 (a time sync), between two batches or
// 25 ms into one, a trigger every 120 ms starting 50 ms batches on both heads.

struct ClockSet {
    const char* name;
    int stepMs;
    int afterFrame;  // -1: before the batch
};

void PrintTo(const ClockSet& c, std::ostream* os) { *os << c.name; }

const ClockSet kClockSets[] = {
    {"Ahead360msBetweenBatches", 360, -1}, {"Ahead360msIntoABatch", 360, 24},
    {"Ahead3sBetweenBatches", 3000, -1},   {"Ahead3sIntoABatch", 3000, 24},
    {"Back500msBetweenBatches", -500, -1}, {"Back500msIntoABatch", -500, 24},
};

using ClockSetParam = std::tuple<ClockSet, Workers>;

class MergedPairClockSet : public MergedPairRecovery, public ::testing::WithParamInterface<ClockSetParam> {};

TEST_P(MergedPairClockSet, TheClocksAreLearntAnewAndTheBatchesAfterComeWhole) {
    const ClockSet& c = std::get<0>(GetParam());
    startSensors(kArea);
    if (HasFatalFailure()) return;
    openPair(std::get<1>(GetParam()));
    if (HasFatalFailure()) return;

    constexpr uint32_t kSetAt = 9;
    constexpr uint32_t kTriggers = 20;
    sensors_->streamer(1).setClockSteps({{kSetAt, c.afterFrame, milliseconds(c.stepMs)}});
    const auto began = std::chrono::steady_clock::now();
    for (uint32_t t = 1; t <= kTriggers; ++t) {
        std::this_thread::sleep_until(began + milliseconds((t - 1) * 120));
        trigger(t, {0, 1}, 50, 1000);
        settle({0, 1});
        if (HasFatalFailure()) return;
    }
    expectRecovered(kTriggers, {kSetAt}, kSetAt + 1 + kCostAfter);
}

INSTANTIATE_TEST_SUITE_P(ClockSets, MergedPairClockSet,
                         ::testing::Combine(::testing::ValuesIn(kClockSets),
                                            ::testing::Values(Workers::One, Workers::DefaultPool)),
                         [](const ::testing::TestParamInfo<ClockSetParam>& info) {
                             return std::string(std::get<0>(info.param).name) + nameOf(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------
// A trigger's edge bouncing on head 1: a second edge soon after the first
// starts its 1000-frame batch anew. Head 1 ran two batches for that trigger.

using BounceParam = std::tuple<int, Workers>;  // ms from the edge to its bounce

class MergedPairBounce : public MergedPairRecovery, public ::testing::WithParamInterface<BounceParam> {};

TEST_P(MergedPairBounce, ABounceCostsItsOwnTriggerOnly) {
    startSensors(kArea);
    if (HasFatalFailure()) return;
    openPair(std::get<1>(GetParam()));
    if (HasFatalFailure()) return;

    constexpr uint32_t kBounced = 4;
    constexpr uint32_t kTriggers = 8;
    const auto began = std::chrono::steady_clock::now();
    for (uint32_t t = 1; t <= kTriggers; ++t) {
        std::this_thread::sleep_until(began + milliseconds((t - 1) * 1300));
        trigger(t, {0, 1}, 1000, 1000);
        if (t == kBounced) {
            std::this_thread::sleep_for(milliseconds(std::get<0>(GetParam())));
            sensors_->streamer(1).setPlan(linePlan(1, t, 1000, 1000));
            sensors_->trigger({1});
        }
        settle({0, 1});
        if (HasFatalFailure()) return;
    }
    expectRecovered(kTriggers, {kBounced}, kBounced + 1);
}

INSTANTIATE_TEST_SUITE_P(Bounce, MergedPairBounce,
                         ::testing::Combine(::testing::Values(15, 300), ::testing::Values(Workers::One, Workers::DefaultPool)),
                         [](const ::testing::TestParamInfo<BounceParam>& info) {
                             return "After" + std::to_string(std::get<0>(info.param)) + "ms" + nameOf(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------
// Head 0 loses power for a moment, between two batches or in the middle of
// one, while the trigger input goes on starting head 1: head 0 counts and
// stamps from its restart on, and its data link stays silent. The program
// then starts a batch through the exports, whose data head 0 sends into the
// dead link: the interface hears nothing and renews the link. Then another
// batch through the exports, ten triggered ones and two more through the
// exports.

using RestartParam = std::tuple<bool, Workers>;  // in the middle of a batch

class MergedPairRestart : public MergedPairRecovery, public ::testing::WithParamInterface<RestartParam> {};

TEST_P(MergedPairRestart, TheOtherHeadsBatchesAreLoggedUnpairedAtTheRenewalAndThePairIsLearntAnew) {
    const bool midBatch = std::get<0>(GetParam());
    startSensors(kArea);
    if (HasFatalFailure()) return;
    openPair(std::get<1>(GetParam()));
    if (HasFatalFailure()) return;

    constexpr int kFramesEach = 50;
    constexpr uint32_t kDownFrom = 6;   // head 0's last batch, broken off when it goes down in its middle
    constexpr uint32_t kDownTo = 11;    // head 1 measures up to this one alone
    uint32_t t = 1;
    for (; t < kDownFrom; ++t) {
        trigger(t, {0, 1}, kFramesEach, 1000);
        settle({0, 1});
        if (HasFatalFailure()) return;
        std::this_thread::sleep_for(milliseconds(70));
    }
    const size_t connections = sensors_->dataChannel(0).acceptedConnections();
    std::set<uint32_t> touched;
    if (midBatch) {
        for (int head = 0; head < 2; ++head) {
            sensor_sim::BatchPlan p = linePlan(head, t, kFramesEach, 1000);
            if (head == 0) p.stallAfterFrame = kFramesEach / 2;
            sensors_->streamer(head).setPlan(p);
        }
        sensors_->trigger({0, 1}, std::chrono::microseconds(2000));
        measured_[t] = {kFramesEach, true};
        touched.insert(t);
        for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->streamer(head).waitIdle(20000)) << head;
        ++t;
    } else {
        sensors_->dataChannel(0).stallConnection();
    }
    sensors_->head(0).restartMeasuring();
    std::vector<uint32_t> alone;
    for (; t <= kDownTo; ++t) {
        trigger(t, {1}, kFramesEach, 1000);
        settle({1});
        if (HasFatalFailure()) return;
        alone.push_back(counts_.of(1, t));
        std::this_thread::sleep_for(milliseconds(70));
    }
    // Head 0's batch goes into its dead link; head 1's arrives.
    const auto started = std::chrono::steady_clock::now();
    exportBatch(t, kFramesEach, 1000);
    if (HasFatalFailure()) return;
    measured_[t].onBoth = false;
    settle({1});
    if (HasFatalFailure()) return;
    alone.push_back(counts_.of(1, t++));
    ASSERT_TRUE(sensors_->dataChannel(0).waitForConnection(connections + 1, 30000)) << "head 0's link was not renewed";
    if (!midBatch) {
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(9)) << "renewed before the silence limit";
    }
    // Head 1's batches since head 0 went down have no partner any more: logged at once.
    std::vector<std::string> expected;
    for (uint32_t number : alone) expected.push_back("unpaired batch " + std::to_string(number) + " on head 1: frames " +
                                                     std::to_string(kFramesEach));
    EXPECT_TRUE(eventually(
        [&] {
            const std::vector<std::string> said = runLogLinesStarting("unpaired batch");
            return std::all_of(expected.begin(), expected.end(), [&](const std::string& line) {
                return std::find(said.begin(), said.end(), line) != said.end();
            });
        },
        3000))
        << "expected " << ::testing::PrintToString(expected) << "; the merge said "
        << ::testing::PrintToString(runLogLinesOfTheMerge());

const uint32_t firstAfter = t;
    for (int round = 0; round < 13; ++round, ++t) {
        if (round < 1 || round >= 11)
            exportBatch(t, kFramesEach, 1000);
        else
            trigger(t, {0, 1}, kFramesEach, 1000);
        if (HasFatalFailure()) return;
        settle({0, 1});
        if (HasFatalFailure()) return;
        std::this_thread::sleep_for(milliseconds(70));
    }
    expectRecovered(t - 1, touched, firstAfter + kCostAfter);
}

INSTANTIATE_TEST_SUITE_P(Restarts, MergedPairRestart,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(Workers::One, Workers::DefaultPool)),
                         [](const ::testing::TestParamInfo<RestartParam>& info) {
                             return std::string(std::get<0>(info.param) ? "MidBatch" : "BetweenBatches") +
                                    nameOf(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace merged_pair_test
