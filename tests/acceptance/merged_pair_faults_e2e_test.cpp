// The merged pair of a two-head sensor meeting one fault at a time, driven
// through the exported functions as another program drives them, with one
// frame worker and with the default pool. Each head's rows name the batch they
// belong to (head 0 measures the first half of the points, head 1 the second,
// every gray byte the head's stamp of the batch; frame f at the height f + 1)
// and every frame's encoder and time stamp count on from batch to batch, so
// that a merged row shows which batch of each head went into it and which
// frame the caller is told it is.
//
// Every merged batch is either whole, every pair of one batch with that
// batch's encoders, time stamps and 16-bit codes, or flagged not whole; a
// head that missed a batch costs that batch and no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "sensor_interface/registry/batch_handlers_api.h"
#include "sensor_interface/registry/hvq5_api.h"
#include "sensor_interface/registry/tandrel_zp_manager.h"
#include "tests/acceptance/scene_sensor.h"
#include "tests/support/run_log_lines.h"
#include "tools/sensor_sim/sim_two_head.h"
#include "tests/support/handler_record.h"
#include "tests/acceptance/watchdog.h"

namespace merged_pair_test {
namespace {

using acceptance::kInvalidRow;
using mirevo::test::runLogLinesStarting;

constexpr int kArea = 214;
constexpr int kId = 0;
constexpr int kWidth = 400;     // 200 points from the scene window, two grid points each
constexpr int kFrames = 200;    // frames per batch
constexpr int kBatches = 4;     // the fault meets batch 2
constexpr uint32_t kFaultBatch = 2;
constexpr int kStallAfter = 120;        // a broken-off head's last frame
constexpr uint32_t kCountStride = 100000;  // encoders and time stamps count on by this per batch
constexpr uint64_t kPeriodUs = 1000;       // the simulator's time stamp step
constexpr int kFrameRateHz = 4000;
constexpr uint32_t kCodeOffsetARegister = 357;
constexpr uint32_t kCodeOffsetBRegister = 350;

enum class Fault {
    None,              // batches back to back
    HeadAhead,         // batches back to back, one head's all before the other's first
    StartLost,         // the head's "MESSTA" garbled: its frames come without a start
    StartRefused,      // the start reaches one head only (3090 on the other)
    LinkDownAtStart,   // the head's data link down when its batch starts
    LinkQuietIdle,     // the head's link dies quietly between batches; a batch is triggered before its renewal
    BrokenOff,         // the head's link dies quietly in the middle of the batch
    BothBrokenOff,     // both heads' links die in the middle of the batch (one cable)
};

struct FaultCase {
    const char* name;
    Fault fault;
    int head;  // the head the fault meets
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

enum class Workers { One, DefaultPool };
using Case = std::tuple<FaultCase, Workers>;

const FaultCase kCases[] = {
    {"NoFaultBackToBack", Fault::None, 0},
    {"Head0AllBatchesAhead", Fault::HeadAhead, 0},
    {"StartLostOnHead0", Fault::StartLost, 0},
    {"StartLostOnHead1", Fault::StartLost, 1},
    {"StartOnHead0Only", Fault::StartRefused, 1},
    {"StartOnHead1Only", Fault::StartRefused, 0},
    {"LinkDownAcrossAStartOnHead1", Fault::LinkDownAtStart, 1},
    {"LinkQuietWhileIdleOnHead0", Fault::LinkQuietIdle, 0},
    {"Head1BrokenOffMidBatch", Fault::BrokenOff, 1},
    {"BothHeadsBrokenOffMidBatch", Fault::BothBrokenOff, 0},
};

bool missesABatch(Fault fault) {
    return fault == Fault::StartLost || fault == Fault::StartRefused || fault == Fault::LinkDownAtStart ||
           fault == Fault::LinkQuietIdle;
}

bool breaksABatch(Fault fault) { return fault == Fault::BrokenOff || fault == Fault::BothBrokenOff; }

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

// The merged handler: copies what every pointer getter gives during the call.
void onMergedBatch(const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data* data) {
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

using acceptance::eventually;

// How a merged row stands: the frame whose height its valid points carry
// (-1: none, -2: more than one), and the batch each head's half names
// (0: that half holds nothing).
struct RowReading {
    int frame = -1;
    uint32_t firstHeadBatch = 0, secondHeadBatch = 0;
    bool mixed = false;  // a half holding two stamps, or a stamp of the wrong head
};

uint32_t batchOfStamp(int head, uint8_t stamp) {
    const int number = stamp - 1 - 100 * head;
    return number >= 0 && number < 100 ? static_cast<uint32_t>(number) : 0xFFFFFFFFu;
}

// Grid points this close to the middle may show either head's column.
constexpr int kMiddleMargin = 4;

RowReading readRow(const int32_t* row, const uint8_t* gray) {
    RowReading reading;
    for (int half = 0; half < 2; ++half) {
        uint32_t& batch = half == 0 ? reading.firstHeadBatch : reading.secondHeadBatch;
        const int begin = half == 0 ? 0 : kWidth / 2 + kMiddleMargin;
        const int end = half == 0 ? kWidth / 2 - kMiddleMargin : kWidth;
        for (int p = begin; p < end; ++p) {
            if (row[p] == kInvalidRow) continue;
            const int frame = row[p] / 100 - 1;
            if (row[p] % 100 != 0 || (reading.frame != -1 && reading.frame != frame))
                reading.frame = -2;
            else if (reading.frame != -2)
                reading.frame = frame;
            const uint32_t named = batchOfStamp(half, gray[p]);
            if (named == 0xFFFFFFFFu || (batch != 0 && batch != named)) reading.mixed = true;
            batch = named;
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
        for (int head = 0; sensors_ && head < 2; ++head) sensors_->streamer(head).resumeHeld();
        acceptance::InterfaceTest::TearDown();
        sensors_.reset();
        Record::current() = nullptr;
    }

    void open(Workers workers) {
        sensors_ = std::make_unique<acceptance::SceneSensors>(acceptance::testAddress(kArea), "ZP5160D", kFrames);
        ASSERT_TRUE(sensors_->start());
        // The 16-bit codes' offsets cancel out: a height h gives the code 32768 + h.
        for (int head = 0; head < 2; ++head)
            sensors_->head(head).setReg(kCodeOffsetARegister, sensors_->head(head).reg(kCodeOffsetBRegister));
        ASSERT_EQ(HVQ5_2_EthernetOpen(kId, acceptance::netAddress(sensors_->address(0)).ip), HVQ5_RC_OK);
        for (int head = 0; head < 2; ++head) {
            ASSERT_TRUE(sensors_->dataChannel(head).waitForConnection(1, 10000));
            if (workers == Workers::One) sdkManager().find(kId + head)->receiver.setFrameWorkers(1);
        }
        // The merge, which restarts both data channels.
        ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler(kId, &onMergedBatch), HVQ5_RC_OK);
        for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->dataChannel(head).waitForConnection(2, 10000));
    }

    sensor_sim::BatchPlan plan(int head, uint32_t batch, int batches = 1) const {
        sensor_sim::BatchPlan p = acceptance::scenePlan(kFrames, batch);
        p.batches = batches;
        p.frameRateHz = batches > 1 ? 0 : kFrameRateHz;
        p.countStride = kCountStride;
        p.frameSource = sensor_sim::batchStampedFrames(head);
        return p;
    }

    void waitStreamsIdle() {
        for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->streamer(head).waitIdle(20000)) << head;
    }

    // One batch on both heads, each started through the exports; the fault
    // meets it when it is the fault's batch.
    void runBatch(uint32_t batch, const FaultCase& c, bool holdAtFirstFrame) {
        const bool faulty = batch == kFaultBatch;
        const int other = 1 - c.head;
        for (int head = 0; head < 2; ++head) {
            sensor_sim::BatchPlan p = plan(head, batch);
            if (holdAtFirstFrame) p.holdAfterFrame = 0;
            if (faulty && head == c.head && c.fault == Fault::StartLost)
                p.startSpoil = sensor_sim::BatchPlan::StartSpoil::GarbledTag;
            if (faulty && (c.fault == Fault::BothBrokenOff || (c.fault == Fault::BrokenOff && head == c.head)))
                p.stallAfterFrame = kStallAfter;
            sensors_->streamer(head).setPlan(p);
        }
        size_t connections = sensors_->dataChannel(c.head).acceptedConnections();
        if (faulty && c.fault == Fault::StartRefused)
            sensors_->head(c.head).injectRegisterFault(141, sensor_sim::Fault{sensor_sim::FaultKind::WrongAddressEcho,
                                                                              0, 3, 6, 1});
        if (faulty && c.fault == Fault::LinkDownAtStart) {
            // Down until the head has tried three times to connect anew.
            if (!sensors_->dataChannel(c.head).refuseConnections(3)) GTEST_SKIP() << "refusals need CAP_NET_RAW";
            sensors_->dataChannel(c.head).closeConnection();
        }
        if (faulty && c.fault == Fault::LinkQuietIdle) sensors_->dataChannel(c.head).stallConnection();
        for (int head = 0; head < 2; ++head) {
            const int status = HVQ5_2_TriggerOneBatch(kId + head);
            if (faulty && c.fault == Fault::StartRefused && head == c.head)
                EXPECT_EQ(status, HVQ5_RC_COMMAND_FAILED) << "the start reached head " << other << " only";
            else
                ASSERT_EQ(status, HVQ5_RC_OK) << head;
        }
        if (holdAtFirstFrame) return;
        waitStreamsIdle();
        if (faulty && (c.fault == Fault::LinkDownAtStart || c.fault == Fault::LinkQuietIdle))
            ASSERT_TRUE(sensors_->dataChannel(c.head).waitForConnection(connections + 1, 20000))
                << "the head's data link was not renewed";
    }

    // Checks a merged batch against the batch its number names: whole, every
    // pair of that batch on both heads with its frame's encoder, time stamp
    // and codes; or not whole, its rows still of that batch alone.
    void expectOfOneBatch(const Delivered& d, int pairs, bool whole) {
        const uint32_t batch = static_cast<uint32_t>(d.info.batch_number);
        SCOPED_TRACE("merged batch " + std::to_string(batch));
        EXPECT_EQ(d.info.incomplete, whole ? 0 : -1);
        ASSERT_EQ(d.info.frames, pairs);
        ASSERT_EQ(d.info.width, kWidth);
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
            const uint64_t step = static_cast<uint64_t>(batch) * kCountStride + static_cast<uint64_t>(r);
            const bool rowRight = row.frame == r && !row.mixed && row.firstHeadBatch == batch &&
                                  row.secondHeadBatch == batch;
            const bool frameRight = d.encoders[static_cast<size_t>(r)] == static_cast<uint32_t>(step * 10u) &&
                                    d.timestamps[static_cast<size_t>(r)] == 1000000u + step * kPeriodUs;
            // The codes of a row of one height: the same across both halves,
            // one step higher each frame.
            const int16_t code = d.codes[at + kWidth / 4];
            const bool codesRight = code != 0 && d.codes[at + 3 * kWidth / 4] == code &&
                                    (r == 0 || static_cast<uint16_t>(code) > static_cast<uint16_t>(d.codes[at - kWidth + kWidth / 4]));
            if ((!rowRight || !frameRight || !codesRight) && ++wrong <= 5)
                ADD_FAILURE() << "row " << r << ": frame " << row.frame << ", batches " << row.firstHeadBatch << "/"
                              << row.secondHeadBatch << (row.mixed ? " mixed" : "") << ", encoder "
                              << d.encoders[static_cast<size_t>(r)] << ", time stamp "
                              << d.timestamps[static_cast<size_t>(r)] << ", code " << code;
        }
        EXPECT_EQ(wrong, 0);
        if (pairs > 0) EXPECT_EQ(d.info.first_encoder, static_cast<int32_t>(d.encoders.front()));
    }

    std::unique_ptr<acceptance::SceneSensors> sensors_;
    Record record_;
};

TEST_P(MergedPairFaults, EveryMergedBatchIsWholeAndOfOneBatchOrFlaggedAndAMissedBatchCostsOnlyItself) {
    const FaultCase& c = std::get<0>(GetParam());
    open(std::get<1>(GetParam()));
    if (HasFatalFailure()) return;

    if (c.fault == Fault::None) {
        // One start each, the batches back to back as fast as the link takes them.
        for (int head = 0; head < 2; ++head) sensors_->streamer(head).setPlan(plan(head, 1, kBatches));
        for (int head = 0; head < 2; ++head) ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId + head), HVQ5_RC_OK);
        waitStreamsIdle();
    } else if (c.fault == Fault::HeadAhead) {
        // As a head whose consumer a loaded machine starved: the other head
        // has handed over all its batches before this one hands over any.
        for (int head = 0; head < 2; ++head) sensors_->streamer(head).setPlan(plan(head, 1, kBatches));
        const int ahead = kId + c.head;
        ASSERT_EQ(HVQ5_2_TriggerOneBatch(ahead), HVQ5_RC_OK);
        ASSERT_TRUE(sensors_->streamer(c.head).waitIdle(20000));
        const std::shared_ptr<tandrel_zp_clients> device = sdkManager().find(ahead);
        ASSERT_TRUE(device);
        ASSERT_TRUE(eventually(
            [&] {
                return device->receiver.batchNumber() == static_cast<uint32_t>(kBatches) &&
                       device->receiver.batchFinished();
            },
            20000))
            << "head " << ahead << " did not end its batches";
        ASSERT_EQ(HVQ5_2_TriggerOneBatch(kId + 1 - c.head), HVQ5_RC_OK);
        waitStreamsIdle();
    } else {
        for (uint32_t batch = 1; batch <= static_cast<uint32_t>(kBatches); ++batch) {
            // The batch after a missed one holds at its first frame, so that
            // the run log's recent lines still show what the merge said.
            const bool afterMiss = missesABatch(c.fault) && batch == kFaultBatch + 1;
            runBatch(batch, c, afterMiss);
            if (HasFatalFailure()) return;
            if (afterMiss) {
                for (int head = 0; head < 2; ++head) ASSERT_TRUE(sensors_->streamer(head).waitHeld(20000));
                const std::string line = "unpaired batch 2 on head " + std::to_string(kId + 1 - c.head) +
                                         ": frames " + std::to_string(kFrames);
                EXPECT_TRUE(eventually([&] { return !runLogLinesStarting(line).empty(); }, 10000))
                    << "the run log does not name the batch without a partner";
                for (int head = 0; head < 2; ++head) sensors_->streamer(head).resumeHeld();
                waitStreamsIdle();
            }
            if (batch == kFaultBatch && breaksABatch(c.fault)) {
                // Told once the merge learns of the break (the link renewed), before any next batch.
                ASSERT_TRUE(record_.waitFor(2, 30000)) << "the broken merged batch was not delivered";
                const std::string where =
                    c.fault == Fault::BothBrokenOff ? "both heads" : "head " + std::to_string(kId + c.head);
                EXPECT_EQ(runLogLinesStarting("merged batch"),
                          std::vector<std::string>{"merged batch 2 broke off on " + where + ": pairs " +
                                                   std::to_string(kStallAfter + 1)});
                for (int head = 0; head < 2; ++head)
                    ASSERT_TRUE(sensors_->dataChannel(head).waitForConnection(
                        c.fault == Fault::BothBrokenOff || head == c.head ? 3 : 2, 20000));
            }
        }
    }

    const size_t expected = missesABatch(c.fault) ? kBatches - 1 : kBatches;
    ASSERT_TRUE(record_.waitFor(expected, 30000)) << record_.items().size() << " merged batches";
    // Nothing more comes: the missed batch is not delivered late.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<Delivered> batches = record_.items();
    std::vector<int32_t> numbers;
    for (const Delivered& d : batches) numbers.push_back(d.info.batch_number);
    const std::vector<int32_t> all = {1, 2, 3, 4};
    const std::vector<int32_t> withoutTheMissed = {1, 3, 4};
    EXPECT_EQ(numbers, missesABatch(c.fault) ? withoutTheMissed : all);
    for (const Delivered& d : batches) {
        const bool broken = breaksABatch(c.fault) && d.info.batch_number == static_cast<int32_t>(kFaultBatch);
        expectOfOneBatch(d, broken ? kStallAfter + 1 : kFrames, !broken);
    }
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
