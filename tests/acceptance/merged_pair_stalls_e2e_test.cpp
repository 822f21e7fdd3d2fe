// The merged pair where its moments mislead: a head's data link that holds
// its data and then delivers it at once, short batches after a batch that
// only one head measured, and a refused start while one head's starts come
// late. Driven through the exports as another program drives them, with one
// frame worker and with the default pool (merged_pair_fixture.h: how each
// row names the trigger that made it on each head).
//
// Every merged batch reaches the caller whole only when both halves are one
// trigger's; a fault costs the batches it touched.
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

constexpr int kArea = 215;
constexpr uint32_t kBatchModeRegister = 149;
constexpr uint32_t kStartRegister = 141;

// ---------------------------------------------------------------------------
// A head's link holds its data for a while, then delivers it all at once,
// while both heads measure back to back at their own stops.

struct HoldCase {
    const char* name;
    int paceMs;      // one batch of each head this long
    int holdMs;      // head 1's data held this long, from the middle of its third batch
    bool heartbeatsPass;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

using HoldParam = std::tuple<HoldCase, Workers>;

const HoldCase kHolds[] = {
    {"Pace1sHeld500ms", 1000, 500, false},    {"Pace1sHeld1100ms", 1000, 1100, true},
    {"Pace1sHeld2100ms", 1000, 2100, false},  {"Pace1sHeld5s", 1000, 5000, true},
    {"Pace300msHeld500ms", 300, 500, true},   {"Pace300msHeld1100ms", 300, 1100, false},
    {"Pace300msHeld2100ms", 300, 2100, true}, {"Pace300msHeld5s", 300, 5000, false},
};

class MergedPairHeldLink : public MergedPairStallsBase, public ::testing::WithParamInterface<HoldParam> {};

TEST_P(MergedPairHeldLink, AHoldThatLosesNoByteCostsNoBatch) {
    const HoldCase& c = std::get<0>(GetParam());
    startSensors(kArea);
    if (HasFatalFailure()) return;
    openPair(std::get<1>(GetParam()));
    if (HasFatalFailure()) return;

    const int frames = c.paceMs * kFrameRateHz / 1000;
    // Two batches before the hold, those it holds, and some after it.
    const int batches = std::max(9, (c.holdMs + c.paceMs - 1) / c.paceMs + 6);
    for (int head = 0; head < 2; ++head) sensors_->streamer(head).setPlan(plan(head, 1, batches, frames));
    startBothForRun();
    if (HasFatalFailure()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(c.paceMs * 5 / 2));
    sensors_->dataChannel(1).holdData(std::chrono::milliseconds(c.holdMs),
                                      c.heartbeatsPass ? sensor_sim::DataChannelService::Heartbeats::Pass
                                                       : sensor_sim::DataChannelService::Heartbeats::Held);
    for (int head = 0; head < 2; ++head)
        ASSERT_TRUE(sensors_->streamer(head).waitIdle(batches * c.paceMs + c.holdMs + 20000)) << head;
    ASSERT_TRUE(sensors_->dataChannel(1).waitHoldOver(20000));

    // Sensors begin a batch when its start is written and keep their pace;
    // a host too loaded to run the simulated heads so (a head beginning its
    // batches far later than the other, or falling behind) plays no sensor,
    // and what the merge makes of that says nothing.
    if (startCallsTookHalfOf(std::chrono::milliseconds(c.paceMs))) {
        expectWholeOnesOfOneTrigger(static_cast<size_t>(batches), frames);
        GTEST_SKIP() << "a start call took "
                     << std::chrono::duration_cast<std::chrono::milliseconds>(slowestStartCall_).count()
                     << " ms: the host was too loaded to start a run of batches in step";
    }
    const auto apart = counts_.mostApart();
    if (apart > std::chrono::milliseconds(c.paceMs / 4)) {
        expectWholeOnesOfOneTrigger(static_cast<size_t>(batches), frames);
        GTEST_SKIP() << "the simulated heads began one trigger's batches "
                     << std::chrono::duration_cast<std::chrono::milliseconds>(apart).count()
                     << " ms apart: the host was too loaded to play two sensors";
    }
    const std::vector<Delivered> merged = collect(static_cast<size_t>(batches));
    ASSERT_EQ(triggersOf(merged), range(1, static_cast<uint32_t>(batches))) << "the triggers of the merged batches";
    for (size_t i = 0; i < merged.size(); ++i) expectOfOneTrigger(merged[i], static_cast<uint32_t>(i + 1), frames, true);
    tellWhyNotWhole(merged);
    EXPECT_EQ(runLogLinesStarting("unpaired batch"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Holds, MergedPairHeldLink,
                         ::testing::Combine(::testing::ValuesIn(kHolds),
                                            ::testing::Values(Workers::One, Workers::DefaultPool)),
                         [](const ::testing::TestParamInfo<HoldParam>& info) {
                             return std::string(std::get<0>(info.param).name) + nameOf(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------
// Twenty short batches after a batch that only one head measured, the pair
// having measured eight before: started one id after the other through the
// exports, or by one trigger on both heads a few milliseconds apart.

enum class StartBy { Exports, OneTrigger };

struct ShortCase {
    int frames;
    int loneHead;  // the head that measured the batch before them alone
    StartBy startBy;
};

using ShortParam = std::tuple<ShortCase, Workers>;

void PrintTo(const ShortCase& c, std::ostream* os) {
    *os << c.frames << " frames after one on head " << c.loneHead
        << (c.startBy == StartBy::Exports ? ", exports" : ", one trigger");
}

std::vector<ShortCase> shortCases() {
    std::vector<ShortCase> cases;
    for (StartBy by : {StartBy::Exports, StartBy::OneTrigger})
        for (int lone = 0; lone < 2; ++lone)
            for (int frames : {5, 10, 20}) cases.push_back({frames, lone, by});
    return cases;
}

constexpr uint32_t kShortBatches = 20;
constexpr std::chrono::milliseconds kShortPause{30};
// On both heads before the lone one: enough for a pair of heads whose starts
// lie within a third of a batch to teach the merge how far apart they lie.
constexpr uint32_t kBatchesBefore = 8;

class MergedPairShortBatches : public MergedPairStallsBase, public ::testing::WithParamInterface<ShortParam> {
protected:
    void TearDown() override {
        for (int head = 0; sensors_ && head < 2; ++head) sensors_->streamer(head).resumeHeld();
        MergedPairStallsBase::TearDown();
    }
    // The heads start their batches: through HVQ5_StartMeasure on each id in
    // turn, or as one trigger input does, a few milliseconds apart.
    void start(const std::vector<int>& heads, StartBy by) {
        const auto began = std::chrono::steady_clock::now();
        if (by == StartBy::Exports) {
            for (int head : heads) ASSERT_EQ(HVQ5_StartMeasure(kId + head), HVQ5_RC_OK) << head;
        } else {
            sensors_->trigger(heads, std::chrono::milliseconds(3));
        }
        longestCalls_ = std::max(longestCalls_, std::chrono::steady_clock::now() - began);
    }
    // The program waits before its next start at least four times as long as
    // its calls ever took, and at least kShortPause, as one that calls both
    // ids (or pulses the trigger) and then waits for its batch: however far
    // apart a loaded host or a sanitizer puts the heads' starts of one
    // trigger, that stays well within the time between one head's starts.
    void pause() {
        std::this_thread::sleep_for(std::max<std::chrono::steady_clock::duration>(4 * longestCalls_, kShortPause));
    }
    std::chrono::steady_clock::duration longestCalls_{};
    // The heads sent their batches and the interface took them in whole (a
    // start through the exports breaks off a batch still being taken in).
    void waitIdle(const std::vector<int>& heads) {
        for (int head : heads) {
            ASSERT_TRUE(sensors_->streamer(head).waitIdle(20000)) << head;
            const std::shared_ptr<tandrel_zp_clients> device = sdkManager().find(kId + head);
            ASSERT_TRUE(device);
            ASSERT_TRUE(eventually(
                [&] { return device->receiver.batchFinished() && device->receiver.messages().count() == 0; }, 20000))
                << head;
        }
    }
};

TEST_P(MergedPairShortBatches, ABatchOnOneHeadCostsAtMostItselfAndTheNextAndTheShortBatchesAfterAreWhole) {
    const ShortCase& c = std::get<0>(GetParam());
    startSensors(kArea);
    if (HasFatalFailure()) return;
    // HVQ5_StartMeasure starts batches only in batch mode.
    for (int head = 0; head < 2; ++head) sensors_->head(head).setReg(kBatchModeRegister, 1);
    openPair(std::get<1>(GetParam()));
    if (HasFatalFailure()) return;

    // Triggers 1 and 2 on both heads, then one on the lone head, then the short batches.
    const uint32_t lone = kBatchesBefore + 1;
    const uint32_t last = lone + kShortBatches;
    bool loneUnpaired = false;
    for (uint32_t trigger = 1; trigger <= last; ++trigger) {
        const std::vector<int> heads = trigger == lone ? std::vector<int>{c.loneHead} : std::vector<int>{0, 1};
        // The batch after the lone one holds at its first frame, so that the
        // run log's recent lines still show what the merge said of the lone one.
        for (int head : heads) {
            sensor_sim::BatchPlan p = plan(head, trigger, 1, c.frames);
            if (trigger == lone + 1) p.holdAfterFrame = 0;
            sensors_->streamer(head).setPlan(p);
        }
        start(heads, c.startBy);
        if (HasFatalFailure()) return;
        if (trigger == lone + 1) {
            for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->streamer(head).waitHeld(20000));
            const std::vector<std::string> expected{"unpaired batch " + std::to_string(counts_.of(c.loneHead, lone)) +
                                                    " on head " + std::to_string(kId + c.loneHead) + ": frames " +
                                                    std::to_string(c.frames)};
            // Without a partner; or, where the heads' starts of one trigger
            // lay too far apart on a loaded host for the moments to outweigh
            // the counts, merged with the next trigger's batch and flagged
            // not whole (looked at below).
            loneUnpaired = eventually([&] { return runLogLinesStarting("unpaired batch") == expected; }, 10000);
            EXPECT_TRUE(loneUnpaired || runLogLinesStarting("unpaired batch").empty())
                << "the merge said " << ::testing::PrintToString(runLogLinesOfTheMerge());
            for (int head = 0; head < 2; ++head) sensors_->streamer(head).resumeHeld();
        }
        waitIdle(heads);
        if (HasFatalFailure()) return;
        pause();
    }

    // Before the lone batch, while the merge learns how far apart the heads'
    // starts lie, a batch may go unpaired or come not whole, and so may the
    // first one after it, whose start is the lone one's neighbour; whatever
    // comes whole is of one trigger. Every batch after those comes whole.
    ASSERT_TRUE(eventually([&] { return record_.items().size() + 1 >= kShortBatches; }, 60000));
    ASSERT_TRUE(eventually(
        [&] {
            const std::vector<Delivered> items = record_.items();
            return !items.empty() && triggerOf(items.back()) == last;
        },
        60000))
        << "the last merged batch never came";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<Delivered> merged = record_.items();
    std::vector<Delivered> after;
    bool loneMerged = false;
    for (const Delivered& d : merged) {
        const uint32_t trigger = triggerOf(d);
        RowReading first;
        if (d.info.frames > 0 && d.profiles.size() >= static_cast<size_t>(kWidth))
            first = readRow(d.profiles.data(), d.gray.data());
        if ((c.loneHead == 0 ? first.firstHeadTrigger : first.secondHeadTrigger) == lone) {
            // The lone trigger's rows, merged: never whole, and the run log said why.
            loneMerged = true;
            EXPECT_NE(d.info.incomplete, 0) << "the lone batch merged whole";
            EXPECT_TRUE(std::any_of(d.saidWhenNotWhole.begin(), d.saidWhenNotWhole.end(),
                                    [](const std::string& line) { return line.find("not certain") != std::string::npos; }))
                << ::testing::PrintToString(d.saidWhenNotWhole);
        }
        if (trigger > lone + 1)
            after.push_back(d);
        else if (d.info.incomplete == 0)
            expectOfOneTrigger(d, trigger, c.frames, true);
    }
    EXPECT_NE(loneUnpaired, loneMerged) << "the lone batch goes unpaired or merged not whole, one of the two";
    ASSERT_EQ(triggersOf(after), range(lone + 2, last))
        << "the triggers of the merged batches after the lone one; all of them: " << describe(merged);
    for (size_t i = 0; i < after.size(); ++i) expectOfOneTrigger(after[i], lone + 2 + static_cast<uint32_t>(i), c.frames, true);
    tellWhyNotWhole(after);
}

INSTANTIATE_TEST_SUITE_P(Short, MergedPairShortBatches,
                         ::testing::Combine(::testing::ValuesIn(shortCases()),
                                            ::testing::Values(Workers::One, Workers::DefaultPool)),
                         [](const ::testing::TestParamInfo<ShortParam>& info) {
                             const ShortCase& c = std::get<0>(info.param);
                             return std::to_string(c.frames) + "FramesAfterOneOnHead" + std::to_string(c.loneHead) +
                                    (c.startBy == StartBy::Exports ? "Exports" : "OneTrigger") +
                                    nameOf(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------
// A start refused on one id while the other head's starts come 0.35 to 0.65 s
// late, a batch a second: the refused start costs that trigger alone, and
// every other trigger is merged of its own batches.

constexpr int kLateFrames = 100;      // 0.2 s a batch
constexpr uint32_t kLateTriggers = 8;
constexpr uint32_t kOnTimeTriggers = 2;  // before the late starts
constexpr uint32_t kRefusedTrigger = 4;  // head 1's start refused

class MergedPairLateHead : public MergedPairStallsBase, public ::testing::WithParamInterface<Workers> {
protected:
    void TearDown() override {
        for (int head = 0; sensors_ && head < 2; ++head) sensors_->streamer(head).resumeHeld();
        MergedPairStallsBase::TearDown();
    }
};

TEST_P(MergedPairLateHead, ARefusedStartCostsOnlyItsTriggerWhileTheOtherHeadStartsLate) {
    startSensors(kArea);
    if (HasFatalFailure()) return;
    openPair(GetParam());
    if (HasFatalFailure()) return;

    std::mt19937 random(20261214);
    for (uint32_t trigger = 1; trigger <= kLateTriggers; ++trigger) {
        const auto began = std::chrono::steady_clock::now();
        // The batch after the refused one holds at its first frame, so that
        // the run log's recent lines still show what the merge said.
        const bool afterRefused = trigger == kRefusedTrigger + 1;
        for (int head = 0; head < 2; ++head) {
            sensor_sim::BatchPlan p = plan(head, trigger, 1, kLateFrames);
            if (head == 1 && trigger > kOnTimeTriggers)
                p.startDelayMs = std::uniform_int_distribution<int>(350, 650)(random);
            if (afterRefused) p.holdAfterFrame = 0;
            sensors_->streamer(head).setPlan(p);
        }
        if (trigger == kRefusedTrigger)
            sensors_->head(1).injectRegisterFault(
                kStartRegister, sensor_sim::Fault{sensor_sim::FaultKind::WrongAddressEcho, 0, 3, 6, 1});
        ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
        const int second = HVQ5_2_TriggerOneBatch(kId + 1);
        if (trigger == kRefusedTrigger)
            EXPECT_EQ(second, HVQ5_RC_COMMAND_FAILED) << "the start reached head 0 only";
        else
            ASSERT_EQ(second, HVQ5_RC_OK);
        if (afterRefused) {
            for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->streamer(head).waitHeld(20000));
            const std::vector<std::string> expected{"unpaired batch " + std::to_string(counts_.of(0, kRefusedTrigger)) +
                                                    " on head " + std::to_string(kId) + ": frames " +
                                                    std::to_string(kLateFrames)};
            EXPECT_TRUE(eventually([&] { return runLogLinesStarting("unpaired batch") == expected; }, 10000))
                << "the merge said " << ::testing::PrintToString(runLogLinesOfTheMerge());
            for (int head = 0; head < 2; ++head) sensors_->streamer(head).resumeHeld();
        }
        waitStreamsIdle();
        if (HasFatalFailure()) return;
        std::this_thread::sleep_until(began + std::chrono::seconds(1));
    }

    std::vector<uint32_t> expected;
    for (uint32_t trigger = 1; trigger <= kLateTriggers; ++trigger)
        if (trigger != kRefusedTrigger) expected.push_back(trigger);
    const std::vector<Delivered> merged = collect(expected.size());
    ASSERT_EQ(triggersOf(merged), expected) << "the triggers of the merged batches";
    // Starts late by a varying part of a batch leave neither the moments nor
    // the heads' clocks (the heads began that late) a pair to name: the
    // counts' pair alone, flagged not whole, of its own trigger all the same.
    int notWhole = 0;
    for (size_t i = 0; i < merged.size(); ++i) {
        const bool whole = merged[i].info.incomplete == 0;
        if (!whole) ++notWhole;
        expectOfOneTrigger(merged[i], expected[i], kLateFrames, whole);
        for (const std::string& line : merged[i].saidWhenNotWhole) {
            if (line.rfind("merged batch", 0) == 0) {
                EXPECT_NE(line.find("not certain"), std::string::npos) << line;
            }
        }
    }
    RecordProperty("merged_batches_not_whole", notWhole);
}

INSTANTIATE_TEST_SUITE_P(Late, MergedPairLateHead, ::testing::Values(Workers::One, Workers::DefaultPool),
                         [](const ::testing::TestParamInfo<Workers>& info) { return nameOf(info.param); });

// ---------------------------------------------------------------------------
// A start write that head 1 takes in only after 390 ms (the network sent it
// again), the heads then measuring back to back at their own stops, a batch
// each 0.3 s: head 1 runs more than a batch out of step with head 0 for the
// whole run, and the moments of every batch lie as clearly beside another
// trigger's batch as they would beside their own.

constexpr int kSlowWritePaceMs = 300;
constexpr int kSlowWriteMs = 390;
constexpr int kSlowWriteBatches = 9;

class MergedPairSlowStartWrite : public MergedPairStallsBase, public ::testing::WithParamInterface<Workers> {};

TEST_P(MergedPairSlowStartWrite, NoBatchOfTwoTriggersComesWhole) {
    startSensors(kArea);
    if (HasFatalFailure()) return;
    openPair(GetParam());
    if (HasFatalFailure()) return;

    const int frames = kSlowWritePaceMs * kFrameRateHz / 1000;
    for (int head = 0; head < 2; ++head)
        sensors_->streamer(head).setPlan(plan(head, 1, kSlowWriteBatches, frames));
    sensors_->head(1).injectRegisterFault(
        kStartRegister, sensor_sim::Fault{sensor_sim::FaultKind::Delay, kSlowWriteMs, 3, 6, 1});
    for (int head = 0; head < 2; ++head) ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId + head), HVQ5_RC_OK);
    waitStreamsIdle();
    if (HasFatalFailure()) return;
    record_.waitFor(kSlowWriteBatches, 5000);  // some may go unpaired
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const std::vector<Delivered> merged = record_.items();
    EXPECT_FALSE(merged.empty());
    for (const Delivered& d : merged) {
        if (d.info.incomplete == 0) {
            expectOfOneTrigger(d, triggerOf(d), frames, true);
            continue;
        }
        // Its line, where the run log's recent lines still hold it (a loaded
        // host's frame lines can push it out before the handler looks).
        for (const std::string& line : d.saidWhenNotWhole) {
            if (line.rfind("merged batch", 0) == 0) {
                EXPECT_NE(line.find("a slow start write began"), std::string::npos) << line;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SlowWrite, MergedPairSlowStartWrite, ::testing::Values(Workers::One, Workers::DefaultPool),
                         [](const ::testing::TestParamInfo<Workers>& info) { return nameOf(info.param); });

}  // namespace
}  // namespace merged_pair_test
