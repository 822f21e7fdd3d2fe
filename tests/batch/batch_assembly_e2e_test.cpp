// Batches streamed by the simulated sensor, assembled by the consumer thread
// and delivered to the installed handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <type_traits>

#include "tests/batch/batch_fixture.h"

namespace batch_test {
namespace {

class BatchAssembly : public BatchFixture {};

TEST_F(BatchAssembly, FullBatchEndsWithReceivedStopAndOneFullDelivery) {
    startSensor();
    stream(plan(20));
    ASSERT_TRUE(recorder_.waitFor(1));
    const std::string summary = log_->waitForLineStarting("1:received stop[1]:");
    // The time stamps of the head's first and last frame, its clock's.
    const std::vector<sensor_sim::SentFrame> sent = sent_.batch(1);
    ASSERT_EQ(sent.size(), 20u);
    const std::string stamps = std::to_string(sent.front().timestamp) + "-" + std::to_string(sent.back().timestamp);
    EXPECT_EQ(summary.rfind("1:received stop[1]: frames 20, batchpoints 20, batchtimes 1, startencoder 0, "
                            "xpitch 0.020000, xpoints 64, ticktime 1000-1019, timestamp " + stamps,
                            0),
              0u)
        << summary;
    const Delivery d = recorder_.items().front();
    EXPECT_EQ(d.notifyCode, 0x10000u);
    EXPECT_EQ(d.info.width, kWidth);
    EXPECT_EQ(d.info.frames, 20);
    EXPECT_EQ(d.info.batch_number, 1);
    EXPECT_DOUBLE_EQ(d.info.x_pitch, 0.02);
    EXPECT_EQ(d.info.constant, 1);
    EXPECT_EQ(d.info.incomplete, 0);
    EXPECT_EQ(d.data.device_id, 1);
    EXPECT_EQ(d.profileCount, 20 * kWidth);
    ASSERT_EQ(d.encoders.size(), 20u);
    EXPECT_EQ(d.encoders[19], 190u);
    EXPECT_EQ(receiver_.fullBatchCount(), 1u);
    // The batch counts as finished once its delivery has returned, a moment
    // after the handler's record of it.
    EXPECT_TRUE(receiver_.waitBatchState([&] { return receiver_.batchFinished(); }, 5000));
    EXPECT_EQ(recorder_.items().size(), 1u);
}

TEST_F(BatchAssembly, FramesHeldByTheTemporalRepairAreReleasedBeforeDelivery) {
    controller_.settings().set_regvals(190, 3);
    controller_.settings().set_regvals(191, 3);
    startSensor();
    stream(plan(20));
    ASSERT_TRUE(recorder_.waitFor(1));
    const Delivery d = recorder_.items().front();
    EXPECT_EQ(d.info.frames, 20);
    EXPECT_EQ(d.profileCount, 20 * kWidth);
    EXPECT_EQ(d.encoders.size(), 20u);
}

TEST_F(BatchAssembly, WritingRegister141StartsTheSensorsBatch) {
    startSensor();
    streamer_->setPlan(plan(15));
    ASSERT_EQ(controller_.writeRegister(141, 1), 0);
    ASSERT_TRUE(recorder_.waitFor(1));
    EXPECT_EQ(recorder_.items().front().info.frames, 15);
    EXPECT_EQ(recorder_.items().front().notifyCode, 0x10000u);
}

TEST_F(BatchAssembly, ContinuousTimeOutReconnectsThenDeliversThePartialBatch) {
    extend().continous_frame_timeout = 300;
    extend().timeout_callback_type = 1;  // short batches stay as they are
    startSensor();
    sensor_sim::BatchPlan p = plan(30);
    p.gapAfterFrame = 9;
    p.gapMs = 60000;
    stream(p);
    ASSERT_TRUE(recorder_.waitFor(1));
    EXPECT_NE(log_->waitForLineStarting("1:callback info[1]: frames 10, batchpoints 30"), "");
    EXPECT_TRUE(channel_->waitForConnection(2, 5000));  // the reader reconnected
    const Delivery d = recorder_.items().front();
    EXPECT_EQ(d.notifyCode, 8u);
    EXPECT_EQ(d.info.frames, 10);
    EXPECT_EQ(d.info.incomplete, -1);
    EXPECT_GE(log_->dumps(), 1);
    streamer_->stopStream();
}

// A start in the middle of a batch: the batch so far broke off and is handed
// on as it is, not whole, before the new batch begins afresh.
TEST_F(BatchAssembly, StartInMidBatchDeliversTheFramesSoFarAsBrokenOff) {
    startSensor();
    sensor_sim::BatchPlan p = plan(20, 25);
    p.restartAfterFrame = 4;  // frames 0..4, a new start, frames 5..24
    stream(p);
    ASSERT_TRUE(recorder_.waitFor(2));
    const Delivery broken = recorder_.items().front();
    EXPECT_EQ(broken.notifyCode, 8u);
    EXPECT_EQ(broken.info.frames, 5);
    EXPECT_EQ(broken.info.incomplete, -1);
    ASSERT_EQ(broken.encoders.size(), 5u);
    EXPECT_EQ(broken.encoders.front(), 0u);
    EXPECT_EQ(broken.encoders.back(), 40u);
    EXPECT_EQ(log_->waitForLineStarting("0:batch 1 broke off: frames 5"), "0:batch 1 broke off: frames 5");
    const Delivery d = recorder_.items()[1];
    EXPECT_EQ(d.notifyCode, 0x10000u);
    EXPECT_EQ(d.info.frames, 20);
    EXPECT_EQ(d.info.incomplete, 0);
    ASSERT_EQ(d.encoders.size(), 20u);
    EXPECT_EQ(d.encoders.front(), 50u);
    EXPECT_EQ(recorder_.items().size(), 2u);
    EXPECT_EQ(receiver_.fullBatchCount(), 1u) << "a batch that broke off is never full";
}

// Without time-outs a batch whose stop never came stays open until the next
// start, which hands it on as it is, not whole, and logs it; the next batch
// begins afresh.
TEST_F(BatchAssembly, WithoutTimeOutsAnUnfinishedBatchBreaksOffAtTheNextStart) {
    startSensor();
    sensor_sim::BatchPlan unfinished = plan(20, 5);
    unfinished.sendStop = false;
    stream(unfinished);
    ASSERT_TRUE(streamer_->waitIdle(5000));
    sensor_sim::BatchPlan next = plan(20);
    next.sendTicks = false;
    stream(next);
    ASSERT_TRUE(recorder_.waitFor(2));
    EXPECT_EQ(log_->waitForLineStarting("0:batch 1 broke off"), "0:batch 1 broke off: frames 5");
    const std::string summary = log_->waitForLineStarting("1:received stop[1]:");
    EXPECT_NE(summary.find("frames 20, batchpoints 20, batchtimes 2,"), std::string::npos) << summary;
    EXPECT_NE(summary.find(", ticktime 0-0, "), std::string::npos) << summary;
    EXPECT_EQ(log_->waitForLineStarting("1:callback info", 0), "");
    ASSERT_EQ(recorder_.items().size(), 2u);
    const Delivery broken = recorder_.items().front();
    EXPECT_EQ(broken.info.batch_number, 1);
    EXPECT_EQ(broken.info.frames, 5);
    EXPECT_EQ(broken.info.incomplete, -1);
    EXPECT_EQ(broken.notifyCode, 8u);
    const Delivery whole = recorder_.items()[1];
    EXPECT_EQ(whole.info.batch_number, 2);
    EXPECT_EQ(whole.info.frames, 20);
    EXPECT_EQ(whole.info.incomplete, 0);
}

TEST_F(BatchAssembly, RollLimitStopsTheMeasurementAndDropsLaterFrames) {
    startSensor();
    receiver_.startRolling();
    receiver_.setRollPoints(100);
    sensor_sim::BatchPlan p = plan(150);
    p.stopOnRegister142 = false;  // the sensor goes on sending: the receiver must drop them
    stream(p);
    ASSERT_NE(log_->waitForLineStarting("1:received stop[1]: frames 100, batchpoints 150"), "");
    ASSERT_TRUE(receiver_.waitBatchState([&] { return receiver_.batchFinished(); }, 5000));
    EXPECT_EQ(receiver_.rollState(), ProfileReceiver::kRollLimitReached);
    bool stopWritten = false;
    for (const sensor_sim::LoggedPacket& packet : sensor_->packetLog())
        stopWritten = stopWritten || (packet.opcode == 160 && packet.address == 142 && packet.value == 1);
    EXPECT_TRUE(stopWritten);
    EXPECT_TRUE(recorder_.items().empty());

    uint32_t encoders[150] = {};
    int32_t profiles[150 * kWidth];
    EXPECT_EQ(receiver_.takeRollFrames(nullptr, profiles, nullptr, encoders, nullptr, nullptr, 150), 100);
    EXPECT_EQ(encoders[99], 990u);
    EXPECT_EQ(receiver_.takeRollFrames(nullptr, profiles, nullptr, encoders, nullptr, nullptr, 150),
              ProfileReceiver::kRollEnded);
}

TEST_F(BatchAssembly, RollModeStartKeepsFramesNotTakenOut) {
    startSensor();
    receiver_.startRolling();
    stream(plan(10));
    ASSERT_NE(log_->waitForLineStarting("1:received stop[1]: frames 10"), "");
    ASSERT_TRUE(streamer_->waitIdle(5000));
    sensor_sim::BatchPlan second = plan(10);
    stream(second);
    ASSERT_NE(log_->waitForLineStarting("1:received stop[1]: frames 10, batchpoints 10, batchtimes 2"), "");
    uint32_t encoders[40] = {};
    EXPECT_EQ(receiver_.takeRollFrames(nullptr, nullptr, nullptr, encoders, nullptr, nullptr, 40), 20);
    EXPECT_TRUE(recorder_.items().empty());
}

struct ShortBatchCase {
    const char* name;
    int startTimeout, continuousTimeout, amount, received;
    bool fullBatchFirst;
    // The time-outs and the amount are set only after the full batch (which
    // meets no time-out and amount 0).
    bool setAfterFullBatch;
    int frames, incomplete;
    size_t encoders;
    bool lastRowPadded;
};

void PrintTo(const ShortBatchCase& c, std::ostream* os) { *os << c.name; }

class ShortBatches : public BatchFixture, public ::testing::WithParamInterface<ShortBatchCase> {};

TEST_P(ShortBatches, AreCompletedOnlyWhenTimeOutsAreSetAndTheAmountIsNotOne) {
    const ShortBatchCase& c = GetParam();
    auto setTimeOuts = [&] {
        extend().start_frame_timeout = c.startTimeout;
        extend().continous_frame_timeout = c.continuousTimeout;
        extend().timeout_callback_type = c.amount;
    };
    if (!c.setAfterFullBatch) setTimeOuts();
    measureHeights();
    startSensor();
    size_t expected = 1;
    if (c.fullBatchFirst) {
        stream(plan(100));
        ASSERT_TRUE(recorder_.waitFor(1));
        ASSERT_TRUE(streamer_->waitIdle(5000));
        expected = 2;
    }
    if (c.setAfterFullBatch) setTimeOuts();
    sensor_sim::BatchPlan p = plan(100, c.received);
    stream(p);
    ASSERT_TRUE(recorder_.waitFor(expected));
    const Delivery d = recorder_.items().back();
    EXPECT_EQ(d.notifyCode, 8u);  // the code of the batch as it arrived
    EXPECT_EQ(d.info.frames, c.frames);
    EXPECT_EQ(d.info.incomplete, c.incomplete);
    ASSERT_EQ(d.encoders.size(), c.encoders);
    EXPECT_EQ(d.encoders[c.received - 1], static_cast<uint32_t>((c.received - 1) * 10));
    for (size_t i = static_cast<size_t>(c.received); i < d.encoders.size(); ++i) EXPECT_EQ(d.encoders[i], 0u) << i;
    EXPECT_EQ(d.profileCount, c.frames * kWidth);
    ASSERT_EQ(d.lastProfile.size(), static_cast<size_t>(kWidth));
    const bool padded = std::all_of(d.lastProfile.begin(), d.lastProfile.end(), [](int32_t v) { return v == 0; });
    EXPECT_EQ(padded, c.lastRowPadded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortBatches,
    ::testing::Values(ShortBatchCase{"savedBatchReplaces", 0, 500, 2, 40, true, false, 100, 0, 100, false},
                      ShortBatchCase{"savedBatchOfABatchBeforeTheSettings", 0, 500, 2, 40, true, true, 100, 0, 100, false},
                      ShortBatchCase{"oneShortIsPadded", 0, 500, 2, 99, true, false, 100, 0, 100, true},
                      ShortBatchCase{"noSavedBatchPads", 500, 0, 2, 40, false, false, 100, 0, 100, true},
                      ShortBatchCase{"amountOneLeavesIt", 0, 500, 1, 40, false, false, 40, -1, 40, false},
                      ShortBatchCase{"noTimeOutsLeaveIt", 0, 0, 2, 40, false, false, 40, -1, 40, false}),
    [](const ::testing::TestParamInfo<ShortBatchCase>& info) { return std::string(info.param.name); });

// A caller may write through the rows it is handed, by the plain callback or
// by a pointer getter after the batch: the saved batch keeps the rows as they
// arrived, and a short batch later is completed with those.
class HandedOutRows : public BatchFixture, public ::testing::WithParamInterface<bool> {};

void zeroEveryRow(int32_t* profiles, uint32_t width, uint32_t frames, uint32_t, int) {
    std::fill(profiles, profiles + static_cast<size_t>(width) * frames, 0);
}

TEST_P(HandedOutRows, WritesThroughThemLeaveTheSavedBatchAsItArrived) {
    const bool throughTheCallback = GetParam();
    measureHeights();
    if (throughTheCallback) receiver_.setBatchCallback(zeroEveryRow);
    startSensor();
    stream(plan(100));
    ASSERT_TRUE(recorder_.waitFor(1));
    ASSERT_TRUE(streamer_->waitIdle(5000));
    receiver_.setBatchCallback(nullptr);
    if (!throughTheCallback) {
        int count = 0;
        int32_t* rows = receiver_.profilePointer(&count);
        ASSERT_EQ(count, 100 * kWidth);
        std::fill(rows, rows + count, 0);
    }

    extend().continous_frame_timeout = 500;
    extend().timeout_callback_type = 2;
    sensor_sim::BatchPlan shortOne = plan(100, 40);
    stream(shortOne);
    ASSERT_TRUE(recorder_.waitFor(2));
    const Delivery d = recorder_.items().back();
    EXPECT_EQ(d.info.frames, 100);
    ASSERT_EQ(d.lastProfile.size(), static_cast<size_t>(kWidth));
    const auto zero = [](int32_t v) { return v == 0; };
    EXPECT_FALSE(std::all_of(d.firstProfile.begin(), d.firstProfile.end(), zero));
    EXPECT_FALSE(std::all_of(d.lastProfile.begin(), d.lastProfile.end(), zero));
}

INSTANTIATE_TEST_SUITE_P(ByCallbackAndByGetter, HandedOutRows, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "plainCallback" : "pointerGetter");
                         });

TEST_F(BatchAssembly, YWindowNarrowsTheDeliveryAndThePointers) {
    extend().enable = 1;
    extend().y_roi_first = 10;
    extend().y_roi_last = 200;
    startSensor();
    stream(plan(100));
    ASSERT_TRUE(recorder_.waitFor(1));
    const Delivery d = recorder_.items().front();
    EXPECT_EQ(d.info.frames, 90);
    EXPECT_EQ(d.info.extend_on, 1);
    EXPECT_EQ(extend().y_roi_last, 100);  // lowered for good
    EXPECT_EQ(d.profileCount, 100 * kWidth);
    EXPECT_EQ(d.encoderSkip, 10);  // the encoder pointer starts at frame 10
    ASSERT_EQ(d.encoders.size(), 100u);
    int count = 0;
    int32_t* start = receiver_.profilePointer(&count);
    extend().y_roi_first = 0;
    extend().y_roi_last = 0;
    EXPECT_EQ(start, receiver_.profilePointer(nullptr) + 10 * kWidth);
}

// A long batch of frames that differ from frame to frame, read through every
// getter during the handler's call: whole, in order, every buffer telling the
// same frames; and, as the first full batch, kept as the saved batch.
TEST_F(BatchAssembly, ALongBatchIsWholeInOrderAndKeptOnce) {
    constexpr int kFrames = 3000;
    constexpr int kVariants = 5;
    // Heights of 10 + variant + a ramp over the columns.
    measureHeights();
    sensor_sim::BatchPlan p = plan(kFrames);
    for (int v = 0; v < kVariants; ++v) {
        sensor_sim::DataFrame frame;
        for (int c = 0; c < kPoints; ++c) {
            frame.values.push_back(static_cast<uint32_t>(32768 + 10 + v + c % 13));
            frame.intensity.push_back(static_cast<uint8_t>(40 + 20 * v + c % 7));
        }
        p.frameVariants.push_back(frame);
    }
    startSensor();

    struct Seen {
        HVQ5_2_STR_CALLBACK_INFO info{};
        uint32_t batchNumber = 0;
        std::vector<int32_t> taken, pointed;
        std::vector<int16_t> codes;
        std::vector<uint8_t> intensityTaken, intensityPointed;
        std::vector<uint32_t> encoders, frameNumbers, encodersPointed;
        std::vector<uint64_t> timestamps, timestampsPointed;
    };
    mirevo::test::WaitableList<Seen> seen;
    receiver_.setOneTimeHandlerObject([&](const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data*) {
        Seen d;
        d.info = *info;
        const size_t frames = static_cast<size_t>(info->frames), values = frames * static_cast<size_t>(info->width);
        d.taken.resize(values);
        d.intensityTaken.resize(values);
        d.encoders.resize(frames);
        d.frameNumbers.resize(frames);
        d.timestamps.resize(frames);
        receiver_.takeBatch(0, &d.batchNumber, d.taken.data(), d.intensityTaken.data(), d.encoders.data(),
                            d.frameNumbers.data(), d.timestamps.data(), info->frames);
        int count = 0;
        const int32_t* profiles = receiver_.profilePointer(&count);
        d.pointed.assign(profiles, profiles + count);
        const int16_t* codes = receiver_.profile16Pointer(&count);
        d.codes.assign(codes, codes + count);
        const uint8_t* intensity = receiver_.intensityPointer(&count);
        d.intensityPointed.assign(intensity, intensity + count);
        const uint32_t* encoders = receiver_.encoderPointer(&count);
        d.encodersPointed.assign(encoders, encoders + count);
        const uint64_t* stamps = receiver_.timestampPointer(&count);
        d.timestampsPointed.assign(stamps, stamps + count);
        seen.add(std::move(d));
    });
    stream(p);
    ASSERT_TRUE(seen.waitFor(1));
    const Seen d = seen.items().front();
    ASSERT_EQ(d.info.frames, kFrames);
    EXPECT_EQ(d.info.incomplete, 0);
    EXPECT_EQ(d.batchNumber, 1u);
    const size_t w = static_cast<size_t>(kWidth);
    ASSERT_EQ(d.pointed.size(), kFrames * w);
    ASSERT_EQ(d.codes.size(), kFrames * w);
    EXPECT_EQ(d.pointed, d.taken);
    EXPECT_EQ(d.intensityPointed, d.intensityTaken);
    EXPECT_EQ(d.encodersPointed, d.encoders);
    EXPECT_EQ(d.timestampsPointed, d.timestamps);
    const std::vector<sensor_sim::SentFrame> sent = sent_.batch(1);
    ASSERT_EQ(sent.size(), static_cast<size_t>(kFrames));
    for (int k = 0; k < kFrames; ++k) {
        ASSERT_EQ(d.frameNumbers[k], static_cast<uint32_t>(k));
        ASSERT_EQ(d.encoders[k], static_cast<uint32_t>(10 * k));
        ASSERT_EQ(d.timestamps[k], sent[static_cast<size_t>(k)].timestamp) << "the head's stamp of frame " << k;
    }
    // Frame k of batch 1 is variant (1 + k) mod 5: the rows repeat with the
    // variants and differ between neighbours, in every row format.
    auto row = [w](const auto& values, int k) {
        return std::vector<std::decay_t<decltype(values[0])>>(values.begin() + k * w, values.begin() + (k + 1) * w);
    };
    EXPECT_NE(row(d.pointed, 0), row(d.pointed, 1));
    EXPECT_NE(row(d.codes, 0), row(d.codes, 1));
    EXPECT_NE(row(d.intensityPointed, 0), row(d.intensityPointed, 1));
    for (int k = kVariants; k < kFrames; ++k) {
        ASSERT_EQ(row(d.pointed, k), row(d.pointed, k - kVariants)) << k;
        ASSERT_EQ(row(d.codes, k), row(d.codes, k - kVariants)) << k;
        ASSERT_EQ(row(d.intensityPointed, k), row(d.intensityPointed, k - kVariants)) << k;
    }
    // Valid heights: 32768 + 10 x height in the extended codes of the int32 rows.
    EXPECT_GE(d.pointed[0], 32768 + 100);
    EXPECT_EQ(receiver_.batchBuffers().savedProfileValueCount(), kFrames * w);
}

// The saved batch is the 1st, 6th, 11th ... full batch, whatever the handlers
// and extended values are when it arrives: a caller who asks for it only
// later (here: time-outs and amount 2 after seven full batches) gets the
// latest one on that rhythm in place of a short batch.
TEST_F(BatchAssembly, TheSavedBatchIsTheFirstSixthEleventhFullBatchWhateverTheSettingsThen) {
    measureHeights();
    startSensor();
    // Frame k of batch b is variant (b + k) mod 3: the first row tells the batch.
    sensor_sim::BatchPlan full = plan(50);
    for (int v = 0; v < 3; ++v) {
        sensor_sim::DataFrame frame;
        for (int c = 0; c < kPoints; ++c) {
            frame.values.push_back(static_cast<uint32_t>(32768 + 100 * (v + 1) + c % 13));
            frame.intensity.push_back(static_cast<uint8_t>(40 + 20 * v));
        }
        full.frameVariants.push_back(frame);
    }
    full.batches = 7;
    stream(full);
    ASSERT_TRUE(recorder_.waitFor(7));
    ASSERT_TRUE(streamer_->waitIdle(5000));
    EXPECT_EQ(receiver_.fullBatchCount(), 7u);
    const std::vector<int32_t> sixth = recorder_.items()[5].firstProfile;
    ASSERT_EQ(sixth.size(), static_cast<size_t>(kWidth));
    EXPECT_NE(sixth, recorder_.items()[0].firstProfile);
    EXPECT_NE(sixth, recorder_.items()[6].firstProfile);

    extend().continous_frame_timeout = 500;
    extend().timeout_callback_type = 2;
    sensor_sim::BatchPlan shortOne = full;
    shortOne.batches = 1;
    shortOne.frames = 20;
    stream(shortOne);
    ASSERT_TRUE(recorder_.waitFor(8));
    const Delivery d = recorder_.items().back();
    EXPECT_EQ(d.notifyCode, 8u);
    EXPECT_EQ(d.info.frames, 50);
    EXPECT_EQ(d.info.incomplete, 0);
    EXPECT_EQ(d.firstProfile, sixth);
    EXPECT_EQ(d.lastProfile, recorder_.items()[5].lastProfile);
}

// In batch mode the room for a batch is made when the receiver starts and
// again when the batch length is written (while the buffers hold nothing):
// the batch then fills it without moving. A length written while a batch is
// held leaves that batch where it is.
TEST_F(BatchAssembly, TheRoomForABatchIsMadeAtTheStartAndWhenItsLengthIsWritten) {
    controller_.settings().set_regvals(149, 1);
    controller_.settings().set_regvals(138, 300);
    startSensor();
    const int32_t* room = receiver_.profilePointer(nullptr);
    EXPECT_NE(room, nullptr) << "made at the start";

    ASSERT_EQ(controller_.writeRegister(138, 600), 0);
    const int32_t* larger = receiver_.profilePointer(nullptr);
    EXPECT_NE(larger, nullptr);
    EXPECT_NE(larger, room) << "made again for the longer batch";

    stream(plan(600));
    ASSERT_TRUE(recorder_.waitFor(1));
    int count = 0;
    EXPECT_EQ(receiver_.profilePointer(&count), larger);
    EXPECT_EQ(count, 600 * kWidth);
    ASSERT_EQ(controller_.writeRegister(138, 6000), 0);
    EXPECT_EQ(receiver_.profilePointer(nullptr), larger) << "the batch held stays";
}

// The client's batch thread copies the rows while batches arrive and are delivered.
TEST_F(BatchAssembly, ClientCopiesWhileBatchesAreDelivered) {
    extend().continous_frame_timeout = 2000;
    extend().timeout_callback_type = 0;  // deliveries pad the buffers
    startSensor();
    std::atomic<bool> done{false};
    std::atomic<int> copied{0};
    std::thread client([&] {
        std::vector<int32_t> profiles(10000 * kWidth);
        std::vector<uint8_t> intensity(10000 * kWidth);
        std::vector<uint32_t> encoders(10000), frames(10000);
        uint32_t batchNumber = 0;
        while (!done) {
            const int n = receiver_.takeBatch(0, &batchNumber, profiles.data(), intensity.data(), encoders.data(),
                                              frames.data(), nullptr, 10000);
            copied += n;
            receiver_.copyEncoders(encoders.data());
            receiver_.copyProfiles(profiles.data());
        }
    });
    sensor_sim::BatchPlan p = plan(200, 150);
    p.batches = 5;
    stream(p);
    // No early return while the client thread runs: a joinable thread left behind ends the program.
    EXPECT_TRUE(recorder_.waitFor(5));
    // The last batch stays in the buffers: the client gets to copy it at the latest.
    receiver_.waitBatchState([&] { return copied > 0; }, 5000);
    done = true;
    client.join();
    for (const Delivery& d : recorder_.items()) EXPECT_EQ(d.info.frames, 200);
    EXPECT_GT(copied.load(), 0);
}

TEST_F(BatchAssembly, StopWhileWaitingForTheReconnectionDoesNotHang) {
    extend().continous_frame_timeout = 200;
    startSensor();
    sensor_sim::BatchPlan p = plan(30);
    p.gapAfterFrame = 4;
    p.gapMs = 60000;
    stream(p);
    ASSERT_NE(log_->waitForLineStarting("1:received start[1]"), "");
    sensor_->stop();  // no reconnection will ever succeed
    ASSERT_NE(log_->waitForLineStarting("1:callback info[1]: frames 5"), "");
    EXPECT_EQ(receiver_.stop(), 0);
    ASSERT_TRUE(recorder_.waitFor(1));
    EXPECT_EQ(recorder_.items().front().info.frames, 5);
}

}  // namespace
}  // namespace batch_test
