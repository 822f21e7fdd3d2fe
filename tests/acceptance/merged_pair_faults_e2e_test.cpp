// The merged pair of a two-head sensor meeting one fault at a time, driven
// through the exported functions as another program drives them, with one
// frame worker and with the default pool (merged_pair_fixture.h: how each
// row names the trigger that made it on each head).
//
// Every merged batch is either whole, every pair of one trigger on both heads
// with that batch's encoders, time stamps and 16-bit codes, or flagged not
// whole; a head that missed a batch costs that batch and no other.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/acceptance/merged_pair_fixture.h"

namespace merged_pair_test {
namespace {

constexpr int kArea = 214;
constexpr int kBatches = 4;     // a fault meets the second trigger
constexpr uint32_t kFaultTrigger = 2;
constexpr int kStallAfter = 120;           // a broken-off head's last frame
constexpr int kUsedAloneBeforeReinstall = 3;

enum class Fault {
    None,              // batches back to back after one start on each head
    HeadAhead,         // the same, one head's consumer starved until the other has handed over all
    UsedAlone,         // the head ran `times` batches on its own before the pair opened
    StartLost,         // the head's "MESSTA" garbled: its frames come without a start
    StartRefused,      // the start reaches one head only (3090 on the other), `times` triggers in a row
    LinkDownAtStart,   // the head's data link down when its batch starts
    LinkQuiet,         // the head's link dies quietly between batches; `times` triggers before its renewal
    Restarted,         // the head restarts (its count from 1 again) after the first batch
    InstalledAgain,    // counts apart (the other head used alone), the merge installed again after batch 2,
                       // whose every byte had come while the head's consumer still lagged
    IdReopened,        // after batch 2 the head's id is closed and opened again, the merge installed again
    InstalledInSlowHandler,  // the merge installed again after batch 2 while the handler of batch 1 still runs
    BrokenOff,         // the head's link dies quietly in the middle of the batch
    BothBrokenOff,     // both heads' links die in the middle of the batch (one cable)
};

struct FaultCase {
    const char* name;
    Fault fault;
    int head;       // the head the fault meets
    int times = 1;  // batches the fault lasts (or the head ran alone)
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

using Case = std::tuple<FaultCase, Workers>;

const FaultCase kCases[] = {
    {"NoFaultBackToBack", Fault::None, 0},
    {"Head0AllBatchesAhead", Fault::HeadAhead, 0},
    {"Head1UsedAloneForOneBatchBefore", Fault::UsedAlone, 1, 1},
    {"Head1UsedAloneForThreeBatchesBefore", Fault::UsedAlone, 1, 3},
    {"Head1UsedAloneForTwentyBatchesBefore", Fault::UsedAlone, 1, 20},
    {"Head0UsedAloneForOneBatchBefore", Fault::UsedAlone, 0, 1},
    {"Head0UsedAloneForThreeBatchesBefore", Fault::UsedAlone, 0, 3},
    {"Head0UsedAloneForTwentyBatchesBefore", Fault::UsedAlone, 0, 20},
    {"StartLostOnHead0", Fault::StartLost, 0},
    {"StartLostOnHead1", Fault::StartLost, 1},
    {"StartOnHead0Only", Fault::StartRefused, 1},
    {"StartOnHead1Only", Fault::StartRefused, 0},
    {"StartOnHead0OnlyThreeTimes", Fault::StartRefused, 1, 3},
    {"LinkDownAcrossAStartOnHead1", Fault::LinkDownAtStart, 1},
    {"LinkQuietWhileIdleOnHead0", Fault::LinkQuiet, 0, 1},
    {"LinkQuietAcrossTwelveBatchesOnHead1", Fault::LinkQuiet, 1, 12},
    {"Head1Restarted", Fault::Restarted, 1},
    {"MergeInstalledAgainWithCountsApart", Fault::InstalledAgain, 1},
    {"Head1IdClosedAndOpenedAgain", Fault::IdReopened, 1},
    {"MergeInstalledAgainWhileTheHandlerIsSlow", Fault::InstalledInSlowHandler, 0},
    {"Head1BrokenOffMidBatch", Fault::BrokenOff, 1},
    {"BothHeadsBrokenOffMidBatch", Fault::BothBrokenOff, 0},
};

bool missesBatches(Fault fault) {
    return fault == Fault::StartLost || fault == Fault::StartRefused || fault == Fault::LinkDownAtStart ||
           fault == Fault::LinkQuiet;
}

bool breaksABatch(Fault fault) { return fault == Fault::BrokenOff || fault == Fault::BothBrokenOff; }

// The triggers one head misses: from the fault's trigger on, as many as the fault lasts.
std::set<uint32_t> missedTriggers(const FaultCase& c) {
    std::set<uint32_t> missed;
    if (!missesBatches(c.fault)) return missed;
    for (int k = 0; k < c.times; ++k) missed.insert(kFaultTrigger + static_cast<uint32_t>(k));
    return missed;
}

// Every fault's triggers: one before it, the missed ones, two after them.
int triggersOf(const FaultCase& c) { return missesBatches(c.fault) ? 3 + c.times : kBatches; }

class MergedPairFaults : public MergedPair, public ::testing::WithParamInterface<Case> {
protected:
    void runBatch(uint32_t trigger, const FaultCase& c, bool holdAtFirstFrame) {
        const bool missed = missedTriggers(c).count(trigger) > 0;
        const bool faulty = trigger == kFaultTrigger;
        for (int head = 0; head < 2; ++head) {
            sensor_sim::BatchPlan p = plan(head, trigger);
            if (holdAtFirstFrame) p.holdAfterFrame = 0;
            if (missed && head == c.head && c.fault == Fault::StartLost)
                p.startSpoil = sensor_sim::BatchPlan::StartSpoil::GarbledTag;
            if (faulty && (c.fault == Fault::BothBrokenOff || (c.fault == Fault::BrokenOff && head == c.head)))
                p.stallAfterFrame = kStallAfter;
            sensors_->streamer(head).setPlan(p);
        }
        if (missed && c.fault == Fault::StartRefused)
            sensors_->head(c.head).injectRegisterFault(141, sensor_sim::Fault{sensor_sim::FaultKind::WrongAddressEcho,
                                                                              0, 3, 6, 1});
        if (faulty && c.fault == Fault::LinkDownAtStart) {
            // Down until the head has tried three times to connect anew.
            if (!sensors_->dataChannel(c.head).refuseConnections(3)) GTEST_SKIP() << "refusals need CAP_NET_RAW";
            linkConnections_ = sensors_->dataChannel(c.head).acceptedConnections();
            sensors_->dataChannel(c.head).closeConnection();
        }
        if (faulty && c.fault == Fault::LinkQuiet) {
            linkConnections_ = sensors_->dataChannel(c.head).acceptedConnections();
            sensors_->dataChannel(c.head).stallConnection();
        }
        for (int head = 0; head < 2; ++head) {
            const int status = HVQ5_2_TriggerOneBatch(kId + head);
            if (missed && c.fault == Fault::StartRefused && head == c.head)
                EXPECT_EQ(status, HVQ5_RC_COMMAND_FAILED) << "the start reached head " << 1 - c.head << " only";
            else
                ASSERT_EQ(status, HVQ5_RC_OK) << head;
        }
        if (holdAtFirstFrame) return;
        waitStreamsIdle();
        const bool lastMissed = missed && missedTriggers(c).count(trigger + 1) == 0;
        if (lastMissed && (c.fault == Fault::LinkDownAtStart || c.fault == Fault::LinkQuiet)) {
            ASSERT_TRUE(sensors_->dataChannel(c.head).waitForConnection(linkConnections_ + 1, 30000))
                << "the head's data link was not renewed";
        }
    }

    // The head restarts: its connections drop, and it counts its batches from 1 again.
    void restartHead(int head) {
        sensors_->head(head).stop();
        ASSERT_TRUE(sensors_->head(head).start());
        ASSERT_TRUE(sensors_->dataChannel(head).waitForConnection(1, 10000)) << "the data link was not renewed";
        // The command channel finds its connection gone at its next use and connects anew.
        uint32_t pitch = 0;
        ASSERT_TRUE(eventually([&] { return HVQ5_GetXpitch(kId + head, &pitch) == HVQ5_RC_OK; }, 20000));
    }

    void reopenId(int head) {
        // Closed once the batches before are delivered: a close ends the batch its head still hands over.
        ASSERT_TRUE(record_.waitFor(kFaultTrigger, 30000));
        HVQ5_CommunicationClose(kId + head);
        ASSERT_FALSE(sdkManager().find(kId + head)) << "the id stayed open";
        HVQ5_NET_ADDRESS address = acceptance::netAddress(sensors_->address(head));
        ASSERT_EQ(HVQ5_EthernetOpen(kId + head, &address), HVQ5_RC_OK);
        if (workers_ == Workers::One) sdkManager().find(kId + head)->receiver.setFrameWorkers(1);
        installMerge();
    }

    // The head's consumer takes no message until released (its reader goes on).
    void installAgainBehindAConsumer(int head) {
        ASSERT_TRUE(heldConsumer_);
        // Its start, frames and stop at least.
        ASSERT_TRUE(eventually(
            [&] { return heldConsumer_->receiver.messages().count() >= static_cast<uint64_t>(kFrames) + 2; }, 20000))
            << "head " << head << "'s reader did not get the whole batch";
        heldConsumer_->receiver.holdConsumerForTesting(false);
        heldConsumer_.reset();
        installMerge();
    }

    // Both heads stream batches back to back after one start each; with a
    // head held, that head's consumer takes nothing until the other head has
    // handed over all its batches (its reader goes on).
    void runBackToBack(int heldHead) {
        for (int head = 0; head < 2; ++head) sensors_->streamer(head).setPlan(plan(head, 1, kBatches));
        if (heldHead >= 0) holdConsumer(heldHead);
        startBothForRun();
        if (HasFatalFailure()) return;
        waitStreamsIdle();
        if (heldHead < 0) return;
        const std::shared_ptr<tandrel_zp_clients> ahead = sdkManager().find(kId + 1 - heldHead);
        ASSERT_TRUE(ahead);
        ASSERT_TRUE(eventually(
            [&] { return ahead->receiver.batchFinished() && ahead->receiver.messages().count() == 0; }, 20000))
            << "head " << 1 - heldHead << " did not hand over its batches";
        EXPECT_TRUE(record_.items().empty()) << "merged before the starved head handed anything over";
        heldConsumer_->receiver.holdConsumerForTesting(false);
    }

    // Checks a merged batch against the trigger its rows name: whole, every
    // pair of that trigger on both heads with its frame's encoder, time stamp
    // and codes; or not whole, its rows still of that trigger alone.
    size_t linkConnections_ = 0;
};

TEST_P(MergedPairFaults, EveryMergedBatchIsWholeAndOfOneTriggerOrFlaggedAndAMissedBatchCostsOnlyItself) {
    const FaultCase& c = std::get<0>(GetParam());
    startSensors(kArea);
    if (HasFatalFailure()) return;
    if (c.fault == Fault::UsedAlone) useAlone(c.head, c.times);
    if (c.fault == Fault::InstalledAgain) useAlone(1 - c.head, kUsedAloneBeforeReinstall);
    if (HasFatalFailure()) return;
    openPair(std::get<1>(GetParam()));
    if (HasFatalFailure()) return;

    const std::set<uint32_t> missed = missedTriggers(c);
    const int triggers = triggersOf(c);
    if (c.fault == Fault::None || c.fault == Fault::HeadAhead) {
        runBackToBack(c.fault == Fault::HeadAhead ? 1 - c.head : -1);
        if (HasFatalFailure()) return;
        if (startCallsTookHalfOf(std::chrono::milliseconds(kFrames * 1000 / kFrameRateHz))) {
            expectWholeOnesOfOneTrigger(static_cast<size_t>(triggers), kFrames);
            GTEST_SKIP() << "a start call took "
                         << std::chrono::duration_cast<std::chrono::milliseconds>(slowestStartCall_).count()
                         << " ms: the host was too loaded to start a run of batches in step";
        }
    } else {
        for (uint32_t trigger = 1; trigger <= static_cast<uint32_t>(triggers); ++trigger) {
            if (trigger == kFaultTrigger && c.fault == Fault::Restarted) restartHead(c.head);
            if (trigger == kFaultTrigger + 1 && c.fault == Fault::InstalledAgain) installAgainBehindAConsumer(c.head);
            if (trigger == kFaultTrigger + 1 && c.fault == Fault::IdReopened) reopenId(c.head);
            // Batch 2 has come on both heads while batch 1's handler still runs.
            if (trigger == kFaultTrigger + 1 && c.fault == Fault::InstalledInSlowHandler) installMerge();
            if (trigger == 1 && c.fault == Fault::InstalledInSlowHandler) nextHandlerMs = 2000;
            if (HasFatalFailure()) return;
            // The batch after the missed ones holds at its first frame, so that
            // the run log's recent lines still show what the merge said.
            const bool afterMisses = !missed.empty() && trigger == *missed.rbegin() + 1;
            if (trigger == kFaultTrigger && c.fault == Fault::InstalledAgain) holdConsumer(c.head);
            runBatch(trigger, c, afterMisses);
            if (HasFatalFailure() || IsSkipped()) return;
            if (afterMisses) {
                for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->streamer(head).waitHeld(20000));
                const int other = 1 - c.head;
                std::vector<std::string> expected;
                for (uint32_t t : missed)
                    expected.push_back("unpaired batch " + std::to_string(counts_.of(other, t)) + " on head " +
                                       std::to_string(kId + other) + ": frames " + std::to_string(kFrames));
                EXPECT_TRUE(eventually([&] { return runLogLinesStarting("unpaired batch") == expected; }, 10000))
                    << "the run log does not name each batch without a partner: "
                    << ::testing::PrintToString(runLogLinesStarting("unpaired batch"));
                for (int head = 0; head < 2; ++head) sensors_->streamer(head).resumeHeld();
                waitStreamsIdle();
            }
            if (trigger == kFaultTrigger && breaksABatch(c.fault)) {
                // Told once the merge learns of the break (the link renewed), before any next batch.
                ASSERT_TRUE(record_.waitFor(2, 30000)) << "the broken merged batch was not delivered";
                const std::string where =
                    c.fault == Fault::BothBrokenOff ? "both heads" : "head " + std::to_string(kId + c.head);
                EXPECT_EQ(runLogLinesStarting("merged batch"),
                          std::vector<std::string>{"merged batch " + std::to_string(counts_.of(0, trigger)) +
                                                   " broke off on " + where + ": pairs " +
                                                   std::to_string(kStallAfter + 1)});
                for (int head = 0; head < 2; ++head)
                    ASSERT_TRUE(sensors_->dataChannel(head).waitForConnection(
                        c.fault == Fault::BothBrokenOff || head == c.head ? 3 : 2, 20000));
            }
        }
    }

    std::vector<uint32_t> expected;
    for (uint32_t trigger = 1; trigger <= static_cast<uint32_t>(triggers); ++trigger)
        if (missed.count(trigger) == 0) expected.push_back(trigger);
    ASSERT_TRUE(record_.waitFor(expected.size(), 30000)) << record_.items().size() << " merged batches";
    // Nothing more comes: a missed batch is not delivered late.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<Delivered> batches = record_.items();
    std::vector<uint32_t> delivered;
    for (const Delivered& d : batches) delivered.push_back(triggerOf(d));
    EXPECT_EQ(delivered, expected) << "the triggers of the merged batches";
    if (delivered != expected) return;
    for (size_t i = 0; i < batches.size(); ++i) {
        const bool broken = breaksABatch(c.fault) && expected[i] == kFaultTrigger;
        expectOfOneTrigger(batches[i], expected[i], broken ? kStallAfter + 1 : kFrames, !broken);
    }
    if (c.fault == Fault::UsedAlone || c.fault == Fault::Restarted || c.fault == Fault::InstalledAgain) {
        EXPECT_NE(counts_.of(0, 4), counts_.of(1, 4)) << "the heads' counts should have parted";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, MergedPairFaults,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Workers::One, Workers::DefaultPool)),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    nameOf(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace merged_pair_test
