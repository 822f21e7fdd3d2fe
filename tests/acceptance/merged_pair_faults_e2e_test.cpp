// The merged pair of a two-head sensor meeting one fault at a time, driven
// through the exported functions as another program drives them, with one
// frame worker and with the default pool. The simulated heads count their
// batches as a sensor does (each only the batches it ran, from 1 again when
// restarted), so their counts part with the first fault; what the test knows
// goes into the rows instead: each head's rows name the trigger that made
// them (head 0 measures the first half of the points, head 1 the second,
// every gray byte the head's stamp of the trigger; frame f at the height
// f + 1), and every frame's encoder and time stamp count on from batch to
// batch, so that a merged row shows which trigger's batch of each head went
// into it and which frame the caller is told it is.
//
// Every merged batch is either whole, every pair of one trigger on both heads
// with that batch's encoders, time stamps and 16-bit codes, or flagged not
// whole; a head that missed a batch costs that batch and no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "sensor_interface/registry/batch_handlers_api.h"
#include "sensor_interface/registry/hvq5_api.h"
#include "sensor_interface/registry/tandrel_zp_manager.h"
#include "tests/acceptance/scene_sensor.h"
#include "tests/acceptance/watchdog.h"
#include "tests/support/handler_record.h"
#include "tests/support/run_log_lines.h"
#include "tools/sensor_sim/sim_two_head.h"

namespace merged_pair_test {
namespace {

using acceptance::eventually;
using acceptance::kInvalidRow;
using mirevo::test::runLogLinesStarting;

constexpr int kArea = 214;
constexpr int kId = 0;
constexpr int kWidth = 400;     // 200 points from the scene window, two grid points each
constexpr int kFrames = 200;    // frames per batch
constexpr int kBatches = 4;     // a fault meets the second trigger
constexpr uint32_t kFaultTrigger = 2;
constexpr int kStallAfter = 120;           // a broken-off head's last frame
constexpr uint32_t kCountStride = 100000;  // encoders and time stamps count on by this per batch
constexpr uint64_t kPeriodUs = 1000;       // the simulator's time stamp step
// A batch takes 400 ms, well more than the time between the starts of both
// heads (two export calls) on a loaded machine, or its readers' delays.
constexpr int kFrameRateHz = 500;
constexpr int kUsedAloneBeforeReinstall = 3;
constexpr uint32_t kCodeOffsetARegister = 357;
constexpr uint32_t kCodeOffsetBRegister = 350;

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

enum class Workers { One, DefaultPool };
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

// What the merged handler saw through every pointer getter, copied during the call.
struct Delivered {
    HVQ5_2_STR_CALLBACK_INFO info{};
    std::vector<int32_t> profiles;
    std::vector<uint8_t> gray;
    std::vector<int16_t> codes;
    std::vector<uint32_t> encoders;
    std::vector<uint64_t> timestamps;
};

using Record = mirevo::test::HandlerRecord<Delivered>;

// The next merged handler call takes this long, as a caller's slow handler.
std::atomic<int> nextHandlerMs{0};

// The merged handler: copies what every pointer getter gives during the call.
void onMergedBatch(const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data* data) {
    if (const int ms = nextHandlerMs.exchange(0)) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    Delivered d;
    d.info = *info;
    const size_t frames = static_cast<size_t>(std::max(info->frames, 0));
    const size_t values = frames * static_cast<size_t>(std::max(info->width, 0));
    if (const int32_t* p = HVQ5_2_GetBatchProfilePoint(data)) d.profiles.assign(p, p + values);
    if (const uint8_t* p = HVQ5_2_GetBatchIntensityPoint(data)) d.gray.assign(p, p + values);
    if (const int16_t* p = HVQ5_2_GetBatchProfilePoint16(data, 0, nullptr)) d.codes.assign(p, p + values);
    if (const uint32_t* p = HVQ5_2_GetBatchEncoderPoint(data)) d.encoders.assign(p, p + frames);
    if (const uint64_t* p = HVQ5_2_GetBatchTimestamps(data)) d.timestamps.assign(p, p + frames);
    Record::current()->add(std::move(d));
}

// The number each head gave the batch of each trigger, as the simulated heads'
// frames told it: what the heads counted, learnt from them, never set.
class HeadCounts {
public:
    void heard(int head, uint32_t trigger, uint32_t batchNumber) {
        std::lock_guard<std::mutex> lock(mutex_);
        counts_[head][trigger] = batchNumber;
    }
    // 0 when the head made no batch of that trigger.
    uint32_t of(int head, uint32_t trigger) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = counts_[head].find(trigger);
        return it == counts_[head].end() ? 0 : it->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<uint32_t, uint32_t> counts_[2];
};

// How a merged row stands: the frame whose height its valid points carry
// (-1: none, -2: more than one), and the trigger each head's half names
// (0: that half holds nothing).
struct RowReading {
    int frame = -1;
    uint32_t firstHeadTrigger = 0, secondHeadTrigger = 0;
    bool mixed = false;  // a half holding two stamps, or a stamp of the wrong head
};

uint32_t triggerOfStamp(int head, uint8_t stamp) {
    const int trigger = stamp - 1 - 100 * head;
    return trigger >= 0 && trigger < 100 ? static_cast<uint32_t>(trigger) : 0xFFFFFFFFu;
}

// Grid points this close to the middle may show either head's column.
constexpr int kMiddleMargin = 4;

RowReading readRow(const int32_t* row, const uint8_t* gray) {
    RowReading reading;
    for (int half = 0; half < 2; ++half) {
        uint32_t& trigger = half == 0 ? reading.firstHeadTrigger : reading.secondHeadTrigger;
        const int begin = half == 0 ? 0 : kWidth / 2 + kMiddleMargin;
        const int end = half == 0 ? kWidth / 2 - kMiddleMargin : kWidth;
        for (int p = begin; p < end; ++p) {
            if (row[p] == kInvalidRow) continue;
            const int frame = row[p] / 100 - 1;
            if (row[p] % 100 != 0 || (reading.frame != -1 && reading.frame != frame))
                reading.frame = -2;
            else if (reading.frame != -2)
                reading.frame = frame;
            const uint32_t named = triggerOfStamp(half, gray[p]);
            if (named == 0xFFFFFFFFu || (trigger != 0 && trigger != named)) reading.mixed = true;
            trigger = named;
        }
    }
    return reading;
}

class MergedPairFaults : public acceptance::InterfaceTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        acceptance::InterfaceTest::SetUp();
        Record::current() = &record_;
    }
    void TearDown() override {
        nextHandlerMs = 0;
        for (int head = 0; sensors_ && head < 2; ++head) sensors_->streamer(head).resumeHeld();
        if (heldConsumer_) heldConsumer_->receiver.holdConsumerForTesting(false);
        heldConsumer_.reset();
        acceptance::InterfaceTest::TearDown();
        sensors_.reset();
        Record::current() = nullptr;
    }

    void startSensors() {
        sensors_ = std::make_unique<acceptance::SceneSensors>(acceptance::testAddress(kArea), "ZP5160D", kFrames);
        ASSERT_TRUE(sensors_->start());
        // The 16-bit codes' offsets cancel out: a height h gives the code 32768 + h.
        for (int head = 0; head < 2; ++head)
            sensors_->head(head).setReg(kCodeOffsetARegister, sensors_->head(head).reg(kCodeOffsetBRegister));
    }

    // The head measures `batches` batches on its own, before the pair is
    // opened (their frames reach no host: they go nowhere).
    void useAlone(int head, int batches) {
        sensor_sim::BatchPlan alone = acceptance::scenePlan(1);
        sensors_->streamer(head).setPlan(alone);
        for (int b = 0; b < batches; ++b) {
            sensors_->streamer(head).startStream();
            ASSERT_TRUE(sensors_->streamer(head).waitIdle(20000));
        }
    }

    void openPair(Workers workers) {
        ASSERT_EQ(HVQ5_2_EthernetOpen(kId, acceptance::netAddress(sensors_->address(0)).ip), HVQ5_RC_OK);
        for (int head = 0; head < 2; ++head) {
            ASSERT_TRUE(sensors_->dataChannel(head).waitForConnection(1, 10000));
            if (workers == Workers::One) sdkManager().find(kId + head)->receiver.setFrameWorkers(1);
        }
        installMerge();
    }

    // The merge, which restarts both data channels.
    void installMerge() {
        size_t connections[2];
        for (int head = 0; head < 2; ++head) connections[head] = sensors_->dataChannel(head).acceptedConnections();
        ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler(kId, &onMergedBatch), HVQ5_RC_OK);
        for (int head = 0; head < 2; ++head)
            ASSERT_TRUE(sensors_->dataChannel(head).waitForConnection(connections[head] + 1, 10000)) << head;
    }

    sensor_sim::BatchPlan plan(int head, uint32_t trigger, int batches = 1) {
        sensor_sim::BatchPlan p = acceptance::scenePlan(kFrames);
        p.batches = batches;
        p.frameRateHz = kFrameRateHz;
        p.countStride = kCountStride;
        HeadCounts* counts = &counts_;
        p.frameSource = sensor_sim::triggerStampedFrames(
            head, trigger, [counts, head](uint32_t t, uint32_t number) { counts->heard(head, t, number); });
        return p;
    }

    void waitStreamsIdle() {
        for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->streamer(head).waitIdle(20000)) << head;
    }

    // One batch on both heads, each started through the exports; a fault meets it when it is one of its triggers.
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
        if (lastMissed && (c.fault == Fault::LinkDownAtStart || c.fault == Fault::LinkQuiet))
            ASSERT_TRUE(sensors_->dataChannel(c.head).waitForConnection(linkConnections_ + 1, 30000))
                << "the head's data link was not renewed";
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
        if (std::get<1>(GetParam()) == Workers::One) sdkManager().find(kId + head)->receiver.setFrameWorkers(1);
        installMerge();
    }

    // The head's consumer takes no message until released (its reader goes on).
    void holdConsumer(int head) {
        heldConsumer_ = sdkManager().find(kId + head);
        ASSERT_TRUE(heldConsumer_);
        heldConsumer_->receiver.holdConsumerForTesting(true);
    }

    // The merge installed again as a caller does right after a batch ended on
    // the sensor: every byte of it reached the head's reader, but its
    // consumer, held until now, has handed over none of it yet.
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
        for (int head = 0; head < 2; ++head) ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId + head), HVQ5_RC_OK);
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
    void expectOfOneTrigger(const Delivered& d, uint32_t trigger, int pairs, bool whole) {
        SCOPED_TRACE("merged batch of trigger " + std::to_string(trigger));
        EXPECT_EQ(d.info.incomplete, whole ? 0 : -1);
        ASSERT_EQ(d.info.frames, pairs);
        ASSERT_EQ(d.info.width, kWidth);
        const uint32_t firstHeadBatch = counts_.of(0, trigger);
        EXPECT_EQ(d.info.batch_number, static_cast<int32_t>(firstHeadBatch)) << "the first head's own number";
        const size_t values = static_cast<size_t>(pairs) * kWidth;
        ASSERT_EQ(d.profiles.size(), values);
        ASSERT_EQ(d.gray.size(), values);
        ASSERT_EQ(d.codes.size(), values);
        ASSERT_EQ(d.encoders.size(), static_cast<size_t>(pairs));
        ASSERT_EQ(d.timestamps.size(), static_cast<size_t>(pairs));
        int wrong = 0;
        for (int r = 0; r < pairs; ++r) {
            const size_t at = static_cast<size_t>(r) * kWidth;
            const RowReading row = readRow(&d.profiles[at], &d.gray[at]);
            const uint64_t step = static_cast<uint64_t>(firstHeadBatch) * kCountStride + static_cast<uint64_t>(r);
            const bool rowRight = row.frame == r && !row.mixed && row.firstHeadTrigger == trigger &&
                                  row.secondHeadTrigger == trigger;
            const bool frameRight = d.encoders[static_cast<size_t>(r)] == static_cast<uint32_t>(step * 10u) &&
                                    d.timestamps[static_cast<size_t>(r)] == 1000000u + step * kPeriodUs;
            // The codes of a row of one height: the same across both halves,
            // one step higher each frame.
            const int16_t code = d.codes[at + kWidth / 4];
            const bool codesRight = code != 0 && d.codes[at + 3 * kWidth / 4] == code &&
                                    (r == 0 || static_cast<uint16_t>(code) >
                                                   static_cast<uint16_t>(d.codes[at - kWidth + kWidth / 4]));
            if ((!rowRight || !frameRight || !codesRight) && ++wrong <= 5)
                ADD_FAILURE() << "row " << r << ": frame " << row.frame << ", triggers " << row.firstHeadTrigger
                              << "/" << row.secondHeadTrigger << (row.mixed ? " mixed" : "") << ", encoder "
                              << d.encoders[static_cast<size_t>(r)] << ", time stamp "
                              << d.timestamps[static_cast<size_t>(r)] << ", code " << code;
        }
        EXPECT_EQ(wrong, 0);
        if (pairs > 0) EXPECT_EQ(d.info.first_encoder, static_cast<int32_t>(d.encoders.front()));
    }

    // The trigger a merged batch's first row names on the first head (0: none).
    static uint32_t triggerOf(const Delivered& d) {
        if (d.info.frames <= 0 || d.profiles.size() < static_cast<size_t>(kWidth)) return 0;
        return readRow(d.profiles.data(), d.gray.data()).firstHeadTrigger;
    }

    std::unique_ptr<acceptance::SceneSensors> sensors_;
    std::shared_ptr<tandrel_zp_clients> heldConsumer_;
    HeadCounts counts_;
    size_t linkConnections_ = 0;
    Record record_;
};

TEST_P(MergedPairFaults, EveryMergedBatchIsWholeAndOfOneTriggerOrFlaggedAndAMissedBatchCostsOnlyItself) {
    const FaultCase& c = std::get<0>(GetParam());
    startSensors();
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
    if (c.fault == Fault::UsedAlone || c.fault == Fault::Restarted || c.fault == Fault::InstalledAgain)
        EXPECT_NE(counts_.of(0, 4), counts_.of(1, 4)) << "the heads' counts should have parted";
}

INSTANTIATE_TEST_SUITE_P(Faults, MergedPairFaults,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Workers::One, Workers::DefaultPool)),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Workers::One ? "OneWorker" : "Pool");
                         });

}  // namespace
}  // namespace merged_pair_test
