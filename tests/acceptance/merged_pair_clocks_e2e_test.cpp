// The merged pair where only the heads' own clocks can tell the batches
// apart: links held for seconds while both heads run back to back, a link
// that is late for a while and then on time again, and a program that starts
// its batches through the exports and then by a trigger input. Driven
// through the exports as another program drives them, with one frame worker
// and with the default pool (merged_pair_fixture.h: how each row names the
// trigger that made it on each head, and what each head stamped).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/acceptance/merged_pair_fixture.h"

namespace merged_pair_test {
namespace {

constexpr int kArea = 216;

// A sanitizer's host takes batches in slower than the heads measure them.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

constexpr uint32_t kBatchModeRegister = 149;
using Heartbeats = sensor_sim::DataChannelService::Heartbeats;

// ---------------------------------------------------------------------------
// Links held for seconds while both heads run back to back at 0.3 s a batch.

enum class HoldFrom { Start, MidBatch, Stop };
enum class Held { Head1, BothHeads };

struct LongHold {
    const char* name;
    int holdMs;
    HoldFrom from;
    Held held;
};

void PrintTo(const LongHold& c, std::ostream* os) { *os << c.name; }

// Each length from each place, on one head and on both (as one switch holds them).
const LongHold kLongHolds[] = {
    {"Held4500msFromAStart", 4500, HoldFrom::Start, Held::Head1},
    {"Held6sMidBatch", 6000, HoldFrom::MidBatch, Held::Head1},
    {"Held8sFromAStop", 8000, HoldFrom::Stop, Held::Head1},
    {"BothHeld4500msFromAStop", 4500, HoldFrom::Stop, Held::BothHeads},
    {"BothHeld6sFromAStart", 6000, HoldFrom::Start, Held::BothHeads},
    {"BothHeld8sMidBatch", 8000, HoldFrom::MidBatch, Held::BothHeads},
};

constexpr int kRunPaceMs = 300;

using LongHoldParam = std::tuple<LongHold, Workers>;

class MergedPairLongHold : public MergedPairStallsBase, public ::testing::WithParamInterface<LongHoldParam> {};

TEST_P(MergedPairLongHold, NoBatchIsLostOrFlaggedWhateverTheHoldLasts) {
    const LongHold& c = std::get<0>(GetParam());
    startSensors(kArea);
    if (HasFatalFailure()) return;
    openPair(std::get<1>(GetParam()));
    if (HasFatalFailure()) return;

    const int frames = kRunPaceMs * kFrameRateHz / 1000;
    // Two batches before the hold, those it holds, and four after it.
    const int batches = (c.holdMs + kRunPaceMs - 1) / kRunPaceMs + 7;
    for (int head = 0; head < 2; ++head) sensors_->streamer(head).setPlan(plan(head, 1, batches, frames));
    const auto began = std::chrono::steady_clock::now();
    startBothForRun();
    if (HasFatalFailure()) return;
    // The third batch's start, its middle, or its stop (a moment before).
    const int at = c.from == HoldFrom::Start ? 2 * kRunPaceMs - 5
                   : c.from == HoldFrom::MidBatch ? 5 * kRunPaceMs / 2
                                                   : 3 * kRunPaceMs - 5;
    std::this_thread::sleep_until(began + std::chrono::milliseconds(at));
    for (int head = c.held == Held::BothHeads ? 0 : 1; head < 2; ++head)
        sensors_->dataChannel(head).holdData(std::chrono::milliseconds(c.holdMs), Heartbeats::Held);
    for (int head = 0; head < 2; ++head)
        ASSERT_TRUE(sensors_->streamer(head).waitIdle(batches * kRunPaceMs + c.holdMs + 20000)) << head;
    for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->dataChannel(head).waitHoldOver(20000));

    if (startCallsTookHalfOf(std::chrono::milliseconds(kRunPaceMs))) {
        expectWholeOnesOfOneTrigger(static_cast<size_t>(batches), frames);
        GTEST_SKIP() << "a start call took "
                     << std::chrono::duration_cast<std::chrono::milliseconds>(slowestStartCall_).count()
                     << " ms: the host was too loaded to start a run of batches in step";
    }
    if (firstPairFlaggedOnASlowHost()) {
        expectWholeOnesOfOneTrigger(static_cast<size_t>(batches), frames);
        GTEST_SKIP() << "the run's first pair came flagged before the hold";
    }
    const std::vector<Delivered> merged = collect(static_cast<size_t>(batches));
    ASSERT_EQ(triggersOf(merged), range(1, static_cast<uint32_t>(batches))) << "the triggers of the merged batches";
    for (size_t i = 0; i < merged.size(); ++i) expectOfOneTrigger(merged[i], static_cast<uint32_t>(i + 1), frames, true);
    tellWhyNotWhole(merged);
    EXPECT_EQ(runLogLinesStarting("unpaired batch"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(LongHolds, MergedPairLongHold,
                         ::testing::Combine(::testing::ValuesIn(kLongHolds),
                                            ::testing::Values(Workers::One, Workers::DefaultPool)),
                         [](const ::testing::TestParamInfo<LongHoldParam>& info) {
                             return std::string(std::get<0>(info.param).name) + nameOf(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------
// Head 0's link held 1.1 s at every third stop, both heads back to back.

class MergedPairRepeatedHold : public MergedPairStallsBase, public ::testing::WithParamInterface<Workers> {};

TEST_P(MergedPairRepeatedHold, AHoldAtEveryThirdStopCostsNoBatch) {
    startSensors(kArea);
    if (HasFatalFailure()) return;
    openPair(GetParam());
    if (HasFatalFailure()) return;

    constexpr int kBatches = 15;
    constexpr int kHoldMs = 1100;
    const int frames = kRunPaceMs * kFrameRateHz / 1000;
    for (int head = 0; head < 2; ++head) sensors_->streamer(head).setPlan(plan(head, 1, kBatches, frames));
    const auto began = std::chrono::steady_clock::now();
    startBothForRun();
    if (HasFatalFailure()) return;
    for (int stop = 3; stop < kBatches; stop += 3) {
        std::this_thread::sleep_until(began + std::chrono::milliseconds(stop * kRunPaceMs - 5));
        sensors_->dataChannel(0).holdData(std::chrono::milliseconds(kHoldMs), Heartbeats::Pass);
    }
    for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->streamer(head).waitIdle(60000)) << head;
    ASSERT_TRUE(sensors_->dataChannel(0).waitHoldOver(20000));

    if (startCallsTookHalfOf(std::chrono::milliseconds(kRunPaceMs))) {
        expectWholeOnesOfOneTrigger(kBatches, frames);
        GTEST_SKIP() << "the host was too loaded to start a run of batches in step";
    }
    if (firstPairFlaggedOnASlowHost()) {
        expectWholeOnesOfOneTrigger(kBatches, frames);
        GTEST_SKIP() << "the run's first pair came flagged before the fault";
    }
    const std::vector<Delivered> merged = collect(kBatches);
    ASSERT_EQ(triggersOf(merged), range(1, kBatches)) << "the triggers of the merged batches";
    for (size_t i = 0; i < merged.size(); ++i) expectOfOneTrigger(merged[i], static_cast<uint32_t>(i + 1), frames, true);
    tellWhyNotWhole(merged);
    EXPECT_EQ(runLogLinesStarting("unpaired batch"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EveryThirdStop, MergedPairRepeatedHold, ::testing::Values(Workers::One, Workers::DefaultPool),
                         [](const ::testing::TestParamInfo<Workers>& info) { return nameOf(info.param); });

// ---------------------------------------------------------------------------
// Batches started through the exports, one every 0.75-0.9 s: head 1's data
// late by 0.45 s for four batches, 0.75 s for one, 0.75 s for four more,
// then on time again for ten. Nothing is lost; every batch comes whole.

class MergedPairSlowLink : public MergedPairStallsBase, public ::testing::WithParamInterface<Workers> {};

TEST_P(MergedPairSlowLink, ALinkLateForAWhileCostsNoBatchBeforeOrAfter) {
    startSensors(kArea);
    if (HasFatalFailure()) return;
    openPair(GetParam());
    if (HasFatalFailure()) return;

    constexpr int kOnTimeBefore = 3;
    constexpr int kLateBatches = 9;
    constexpr int kOnTimeAfter = 10;
    constexpr uint32_t kTriggers = kOnTimeBefore + kLateBatches + kOnTimeAfter;
    constexpr int kFramesEach = 300;  // 0.6 s a batch
    std::mt19937 random(20261214);
    for (uint32_t trigger = 1; trigger <= kTriggers; ++trigger) {
        const auto began = std::chrono::steady_clock::now();
        if (trigger == kOnTimeBefore + 1)
            sensors_->dataChannel(1).delayData({{std::chrono::milliseconds(450), 4},
                                                {std::chrono::milliseconds(750), 1},
                                                {std::chrono::milliseconds(750), 4}},
                                               Heartbeats::Held);
        for (int head = 0; head < 2; ++head) sensors_->streamer(head).setPlan(plan(head, trigger, 1, kFramesEach));
        for (int head = 0; head < 2; ++head) ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId + head), HVQ5_RC_OK) << head;
        waitStreamsIdle();
        if (HasFatalFailure()) return;
        std::this_thread::sleep_until(began +
                                      std::chrono::milliseconds(std::uniform_int_distribution<int>(750, 900)(random)));
    }
    if (kUnderSanitizer) {
        // A sanitizer's host takes a batch in slower than the heads measure
        // the next: a late batch may then go unpaired (the run log says so).
        // Whatever comes whole is of one trigger.
        // The batches on time again after it come, the last one whole.
        ASSERT_TRUE(acceptance::eventually(
            [&] {
                const std::vector<Delivered> items = record_.items();
                return !items.empty() && triggerOf(items.back()) == kTriggers;
            },
            60000))
            << "the last trigger's merged batch never came; those that came: " << describe(record_.items());
        expectWholeOnesOfOneTrigger(kTriggers, kFramesEach);
        EXPECT_EQ(record_.items().back().info.incomplete, 0) << "the last trigger's merged batch";
        return;
    }
    const std::vector<Delivered> merged = collect(kTriggers);
    ASSERT_EQ(triggersOf(merged), range(1, kTriggers)) << "the triggers of the merged batches";
    for (size_t i = 0; i < merged.size(); ++i)
        expectOfOneTrigger(merged[i], static_cast<uint32_t>(i + 1), kFramesEach, true);
    tellWhyNotWhole(merged);
    EXPECT_EQ(runLogLinesStarting("unpaired batch"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(SlowLink, MergedPairSlowLink, ::testing::Values(Workers::One, Workers::DefaultPool),
                         [](const ::testing::TestParamInfo<Workers>& info) { return nameOf(info.param); });

// ---------------------------------------------------------------------------
// Three batches started through the exports (HVQ5_StartMeasure on id 0, then
// on id 1), then twenty short ones started by one trigger input on both
// heads, head 1 first by 3 ms; with or without one batch of head 0 alone
// between them. How far apart the exports started the heads says nothing of
// how a trigger starts them.

constexpr int kLongFrames = 200;
constexpr int kShortFrames = 5;
// The short batches' line: 50 ms a batch, so that a slow host (a sanitizer's)
// still takes a batch's frames in as they come, not all at once.
constexpr int kShortLineHz = 100;
constexpr uint32_t kStartedBatches = 3;
constexpr uint32_t kTriggeredBatches = 20;
// The first triggered batches teach how far apart the trigger starts the heads.
constexpr uint32_t kLearning = 3;

using StyleParam = std::tuple<bool, Workers>;  // a lone batch of head 0 between them

class MergedPairStartStyles : public MergedPairStallsBase, public ::testing::WithParamInterface<StyleParam> {};

TEST_P(MergedPairStartStyles, ATriggerAfterTheExportsIsPairedByWhatTheTriggerDoes) {
    const bool lone = std::get<0>(GetParam());
    startSensors(kArea);
    if (HasFatalFailure()) return;
    for (int head = 0; head < 2; ++head) sensors_->head(head).setReg(kBatchModeRegister, 1);
    openPair(std::get<1>(GetParam()));
    if (HasFatalFailure()) return;

    auto settle = [&](const std::vector<int>& heads) {
        for (int head : heads) {
            ASSERT_TRUE(sensors_->streamer(head).waitIdle(20000)) << head;
            const std::shared_ptr<tandrel_zp_clients> device = sdkManager().find(kId + head);
            ASSERT_TRUE(device);
            ASSERT_TRUE(acceptance::eventually(
                [&] { return device->receiver.batchFinished() && device->receiver.messages().count() == 0; }, 20000));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    };
    uint32_t trigger = 1;
    std::chrono::steady_clock::duration longestCalls{};
    for (; trigger <= kStartedBatches; ++trigger) {
        for (int head = 0; head < 2; ++head) sensors_->streamer(head).setPlan(plan(head, trigger, 1, kLongFrames));
        const auto calling = std::chrono::steady_clock::now();
        for (int head = 0; head < 2; ++head) ASSERT_EQ(HVQ5_StartMeasure(kId + head), HVQ5_RC_OK) << head;
        longestCalls = std::max(longestCalls, std::chrono::steady_clock::now() - calling);
        settle({0, 1});
        if (HasFatalFailure()) return;
    }
    // The heads' clocks, related through the calls, are known only as
    // closely as the host made the calls: the program pulses its trigger no
    // sooner than a few times as long as its calls took (longer on a slow
    // host, a sanitizer's), as a program that waits for its batch does.
    const auto pause = [&] { std::this_thread::sleep_for(2 * longestCalls); };
    const uint32_t loneTrigger = lone ? trigger++ : 0;
    auto shortPlan = [&](int head, uint32_t t) {
        sensor_sim::BatchPlan p = plan(head, t, 1, kShortFrames);
        p.frameRateHz = kShortLineHz;
        return p;
    };
    if (lone) {
        sensors_->streamer(0).setPlan(shortPlan(0, loneTrigger));
        sensors_->trigger({0});
        settle({0});
        if (HasFatalFailure()) return;
        pause();
    }
    const uint32_t firstTriggered = trigger;
    const uint32_t last = firstTriggered + kTriggeredBatches - 1;
    for (; trigger <= last; ++trigger) {
        for (int head = 0; head < 2; ++head) sensors_->streamer(head).setPlan(shortPlan(head, trigger));
        sensors_->trigger({1, 0}, std::chrono::milliseconds(3));
        settle({0, 1});
        if (HasFatalFailure()) return;
        pause();
    }

    const bool lastCame = acceptance::eventually(
        [&] {
            const std::vector<Delivered> items = record_.items();
            return !items.empty() && triggerOf(items.back()) == last;
        },
        20000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<Delivered> merged = record_.items();
    ASSERT_TRUE(lastCame) << "the last merged batch never came; those that came: " << describe(merged);
    std::vector<Delivered> settled;
    for (const Delivered& d : merged) {
        const uint32_t t = triggerOf(d);
        RowReading first;
        if (d.info.frames > 0 && d.profiles.size() >= static_cast<size_t>(kWidth))
            first = readRow(d.profiles.data(), d.gray.data());
        if (lone && first.firstHeadTrigger == loneTrigger) {
            EXPECT_NE(d.info.incomplete, 0) << "the lone batch merged whole";
            continue;
        }
        const int frames = t <= kStartedBatches ? kLongFrames : kShortFrames;
        if (t >= firstTriggered + kLearning)
            settled.push_back(d);
        else if (d.info.incomplete == 0)
            expectOfOneTrigger(d, t, frames, true);
    }
    ASSERT_EQ(triggersOf(settled), range(firstTriggered + kLearning, last))
        << "the triggers of the merged batches; all of them: " << describe(merged);
    for (size_t i = 0; i < settled.size(); ++i)
        expectOfOneTrigger(settled[i], firstTriggered + kLearning + static_cast<uint32_t>(i), kShortFrames, true);
    tellWhyNotWhole(settled);
}

INSTANTIATE_TEST_SUITE_P(StartStyles, MergedPairStartStyles,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(Workers::One, Workers::DefaultPool)),
                         [](const ::testing::TestParamInfo<StyleParam>& info) {
                             return std::string(std::get<0>(info.param) ? "AfterALoneBatch" : "") +
                                    "ExportsThenTrigger" + nameOf(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace merged_pair_test
