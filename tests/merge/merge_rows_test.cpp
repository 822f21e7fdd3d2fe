// The merged batch's arithmetic and the per-head batches.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "sensor_interface/merge/merge_rows.h"
#include "sensor_interface/merge/merge_slot.h"

namespace {

TEST(MergeRows, ShorterFrameIsFilledWithInvalidPointsLongerOneIsCut) {
    const std::vector<double> z = {1.0, 2.0, 3.0};
    const std::vector<uint8_t> gray = {10, 20, 30};
    double zOut[5];
    uint8_t grayOut[5];
    fit_merge_frame(z, gray, 5, zOut, grayOut);
    EXPECT_EQ(std::vector<double>(zOut, zOut + 5),
              (std::vector<double>{1.0, 2.0, 3.0, kMergeInvalidHeight, kMergeInvalidHeight}));
    EXPECT_EQ(std::vector<uint8_t>(grayOut, grayOut + 5), (std::vector<uint8_t>{10, 20, 30, 0, 0}));

    fit_merge_frame(z, gray, 2, zOut, grayOut);
    EXPECT_EQ(std::vector<double>(zOut, zOut + 2), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(std::vector<uint8_t>(grayOut, grayOut + 2), (std::vector<uint8_t>{10, 20}));
}

TEST(MergeRows, RowValuesAreHundredthsTruncatedTowardZero) {
    const double z[] = {12.349, -12.349, kMergeInvalidHeight, 1e12, -1e12, 0.0};
    const uint8_t gray[] = {1, 2, 3, 4, 5, 6};
    std::vector<int32_t> profile = {7};
    std::vector<uint8_t> intensity = {9};
    append_merged_row(z, gray, 6, profile, intensity);
    EXPECT_EQ(profile, (std::vector<int32_t>{7, 1234, -1234, -999900000, std::numeric_limits<int32_t>::max(),
                                             std::numeric_limits<int32_t>::min(), 0}));
    EXPECT_EQ(intensity, (std::vector<uint8_t>{9, 1, 2, 3, 4, 5, 6}));
}

HeadBatch endedBatch(uint32_t number, int announced, uint64_t places) {
    HeadBatch batch;
    batch.close = HeadBatch::Close::Ended;
    batch.info.width = 64;
    batch.info.frames = announced;
    batch.info.batch_number = static_cast<int32_t>(number);
    batch.info.x_pitch = 0.02;
    batch.info.constant = 1;
    batch.announced = announced;
    batch.places = places;
    batch.numbered = true;
    batch.number = number;
    return batch;
}

data_channel::PlacedFrame wholeFrame(uint32_t batch, uint32_t frame) {
    return {batch, frame, frame * 10u, 1000u + frame, true};
}

MergedBatchRows rowsOfPairs(int pairs) {
    MergedBatchRows rows;
    const double z[2] = {1.0, 2.0};
    const uint8_t gray[2] = {1, 2};
    for (int i = 0; i < pairs; ++i)
        rows.append(z, gray, 2, MergedCodeScale{256.0, 0.0, 0.0}, wholeFrame(5, static_cast<uint32_t>(i) + 7),
                    wholeFrame(5, 0));
    return rows;
}

TEST(MergeRows, HandlerRecordDescribesTheMergedRows) {
    const HeadBatch first = endedBatch(5, 100, 100);
    HeadBatch second = endedBatch(6, 100, 100);
    const MergedBatchRows hundred = rowsOfPairs(100);
    const HVQ5_2_STR_CALLBACK_INFO merged = merged_batch_info(first, second, hundred, 848);
    EXPECT_EQ(merged.width, 848);
    EXPECT_EQ(merged.frames, 100);
    EXPECT_EQ(merged.batch_number, 5);
    EXPECT_DOUBLE_EQ(merged.x_pitch, 0.02);
    EXPECT_EQ(merged.constant, 1);
    EXPECT_EQ(merged.first_encoder, 70) << "the encoder of the first pair's frame";
    EXPECT_EQ(merged.incomplete, 0);
    // Fewer pairs than announced: the heads padded to their count are whole,
    // the merged batch is not.
    const MergedBatchRows ninetyEight = rowsOfPairs(98);
    EXPECT_EQ(merged_batch_info(first, second, ninetyEight, 848).incomplete, -1);
    second.announced = 98;
    EXPECT_EQ(merged_batch_info(first, second, ninetyEight, 848).incomplete, -1) << "the first head announced 100";
    // Either head's batch not whole makes the merged one not whole.
    second.announced = 100;
    second.info.incomplete = -1;
    EXPECT_EQ(merged_batch_info(first, second, hundred, 848).incomplete, -1);
    EXPECT_EQ(merged_batch_info(second, first, hundred, 848).incomplete, -1);
}

TEST(MergeRows, ABrokenMergedBatchIsNeverWholeAndTakesTheRecordOfAHeadThatEndedIt) {
    HeadBatch broken;
    broken.close = HeadBatch::Close::BrokenOff;
    broken.numbered = true;
    broken.number = 9;
    const HeadBatch ended = endedBatch(5, 100, 100);
    const MergedBatchRows rows = rowsOfPairs(40);
    HVQ5_2_STR_CALLBACK_INFO fallback{};
    fallback.batch_number = 9;
    fallback.x_pitch = 0.5;
    for (const auto& [first, second] : {std::pair<const HeadBatch*, const HeadBatch*>{&broken, &ended},
                                        std::pair<const HeadBatch*, const HeadBatch*>{&ended, &broken}}) {
        const HVQ5_2_STR_CALLBACK_INFO info = broken_merged_batch_info(*first, *second, rows, 848, fallback);
        EXPECT_EQ(info.frames, 40);
        EXPECT_EQ(info.width, 848);
        EXPECT_EQ(info.batch_number, 5) << "the record of the head that ended it";
        EXPECT_EQ(info.first_encoder, 70);
        EXPECT_EQ(info.incomplete, -1);
    }
    const HVQ5_2_STR_CALLBACK_INFO both = broken_merged_batch_info(broken, broken, rows, 848, fallback);
    EXPECT_EQ(both.batch_number, 9);
    EXPECT_DOUBLE_EQ(both.x_pitch, 0.5);
    EXPECT_EQ(both.incomplete, -1);
    EXPECT_TRUE(ended_short(broken));
    EXPECT_FALSE(ended_short(ended));
    HeadBatch deliveredBroken = endedBatch(5, 100, 40);
    deliveredBroken.info.incomplete = -1;
    EXPECT_TRUE(ended_short(deliveredBroken)) << "a head that delivered its broken batch itself";
}

// Every buffer the handler reads has one entry (or row) per pair, and a
// pair is told to be the first head's frame, or the second's where the
// first head's row holds none.
TEST(MergeRows, EachPairKeepsTheEncoderTimeStampAndCodesOfItsFrame) {
    MergedBatchRows rows;
    const double z[3] = {0.0, 100.0, kMergeInvalidHeight};
    const uint8_t gray[3] = {5, 6, 7};
    const MergedCodeScale scale{65536.0, 0.0, 0.0};  // a code step of 1 um
    rows.append(z, gray, 3, scale, wholeFrame(2, 4), wholeFrame(2, 9));
    rows.append(z, gray, 3, scale, data_channel::PlacedFrame{}, wholeFrame(2, 5));
    rows.append(z, gray, 3, scale, data_channel::PlacedFrame{}, data_channel::PlacedFrame{});
    EXPECT_EQ(rows.pairs(), 3u);
    EXPECT_EQ(rows.encoders, (std::vector<uint32_t>{40, 50, 0}));
    EXPECT_EQ(rows.timestamps, (std::vector<uint64_t>{1004, 1005, 0}));
    ASSERT_EQ(rows.codes.size(), 9u);
    ASSERT_EQ(rows.profile.size(), 9u);
    ASSERT_EQ(rows.intensity.size(), 9u);
    // The 16-bit codes of the merged heights: 32768 at 0, higher above it, 0 where invalid.
    EXPECT_EQ(static_cast<uint16_t>(rows.codes[0]), 32768u);
    EXPECT_EQ(static_cast<uint16_t>(rows.codes[1]), 32868u);
    EXPECT_EQ(rows.codes[2], 0);
    EXPECT_EQ(std::vector<int16_t>(rows.codes.begin() + 3, rows.codes.begin() + 6),
              std::vector<int16_t>(rows.codes.begin(), rows.codes.begin() + 3));
    rows.clear();
    EXPECT_EQ(rows.pairs(), 0u);
    EXPECT_TRUE(rows.codes.empty() && rows.profile.empty() && rows.timestamps.empty());
}

TEST(MergeSlotQueue, FramesLeaveInArrivalOrderAndTheOldestIsLostBeyondTheLimit) {
    MergeSlot slot(3);
    for (int i = 0; i < 5; ++i) slot.push({double(i)}, {uint8_t(i)});
    EXPECT_EQ(slot.count(), 3u);
    ASSERT_EQ(slot.batchCount(), 1u) << "frames of a batch the merge came in during";
    EXPECT_FALSE(slot.front()->started);
    MergeFrame frame;
    for (int expected : {2, 3, 4}) {
        ASSERT_TRUE(slot.popFrame(frame));
        EXPECT_EQ(frame.z, std::vector<double>{double(expected)});
        EXPECT_EQ(frame.gray, std::vector<uint8_t>{uint8_t(expected)});
        slot.recycle(std::move(frame));
    }
    EXPECT_FALSE(slot.popFrame(frame));
    EXPECT_EQ(slot.count(), 0u);
}

TEST(MergeSlotQueue, RecycledStorageTakesNewFramesAndClearingEmptiesTheQueue) {
    MergeSlot slot;
    slot.push(std::vector<double>(100, 1.0), std::vector<uint8_t>(100, 1));
    MergeFrame frame;
    ASSERT_TRUE(slot.popFrame(frame));
    slot.recycle(std::move(frame));
    slot.push({2.0, 3.0}, {2, 3});
    slot.push({4.0}, {4});
    ASSERT_TRUE(slot.popFrame(frame));
    EXPECT_EQ(frame.z, (std::vector<double>{2.0, 3.0}));
    slot.clear();
    EXPECT_EQ(slot.count(), 0u);
    EXPECT_FALSE(slot.popFrame(frame));
    EXPECT_EQ(slot.front(), nullptr);
}

// The head's order is kept: frames stay with their batch, the end carries
// the head's records, the batch takes its number from its first whole frame.
TEST(MergeSlotQueue, FramesStayWithTheirBatchAndTheEndCarriesTheRecords) {
    const auto cameIn = std::chrono::steady_clock::time_point(std::chrono::seconds(100));
    const auto secondStart = cameIn + std::chrono::milliseconds(250);
    MergeSlot slot(MergeSlot::kDefaultFrameLimit, MergeSlot::kDefaultClosedBatchBytes, cameIn);
    HVQ5_2_STR_CALLBACK_INFO info{};
    info.frames = 2;
    _HVQ5_2_Data data{1, 0};
    slot.push({1.0}, {1});  // the merge came in during this batch; an invalid row: no number
    slot.push({2.0}, {2}, wholeFrame(7, 1));
    const auto ended = cameIn + std::chrono::milliseconds(200);
    EXPECT_TRUE(slot.pushBatchEnd(info, data, 100, ended));
    slot.pushBatchStart(secondStart);
    slot.push({3.0}, {3}, wholeFrame(8, 0));
    EXPECT_EQ(slot.count(), 5u);
    ASSERT_EQ(slot.batchCount(), 2u);
    HeadBatch& first = *slot.front();
    EXPECT_FALSE(first.started);
    EXPECT_EQ(first.start, cameIn) << "begun, for the pairing, when the merge came in";
    EXPECT_EQ(first.close, HeadBatch::Close::Ended);
    EXPECT_EQ(first.info.frames, 2);
    EXPECT_EQ(first.data.device_id, 1);
    EXPECT_EQ(first.announced, 100);
    EXPECT_TRUE(first.numbered);
    EXPECT_EQ(first.number, 7u);
    EXPECT_EQ(first.places, 2u);
    EXPECT_EQ(first.frames.size(), 2u);
    EXPECT_EQ(first.lastArrival, ended) << "when its end reached the reader";
    ASSERT_TRUE(slot.second());
    EXPECT_EQ(slot.second()->start, secondStart);
    slot.popBatch();
    EXPECT_EQ(slot.front()->start, secondStart);
    EXPECT_EQ(slot.front()->number, 8u);
    EXPECT_EQ(slot.front()->close, HeadBatch::Close::Open);
    EXPECT_FALSE(slot.second());
}

// A batch the head never ended breaks off at its next start, or where its
// link was renewed; what the head hands over after the renewal (the rest of
// that batch, its late end) belongs to no batch until the next start.
TEST(MergeSlotQueue, ABatchBreaksOffAtTheNextStartOrAtARenewalOfItsLink) {
    MergeSlot slot;
    slot.setRenewalsSeen(3);
    slot.pushBatchStart({});
    slot.push({1.0}, {1});
    slot.pushBatchStart({});
    EXPECT_EQ(slot.front()->close, HeadBatch::Close::BrokenOff) << "a start without the end before it";
    EXPECT_FALSE(slot.noteRenewals(3)) << "no renewal since";
    slot.push({2.0}, {2});
    EXPECT_TRUE(slot.noteRenewals(4));
    slot.popBatch();
    EXPECT_EQ(slot.front()->close, HeadBatch::Close::BrokenOff);
    EXPECT_EQ(slot.front()->places, 1u);
    EXPECT_FALSE(slot.push({3.0}, {3})) << "the rest of a batch told broken off";
    EXPECT_FALSE(slot.pushBatchEnd(HVQ5_2_STR_CALLBACK_INFO{}, _HVQ5_2_Data{}, 10));
    EXPECT_EQ(slot.front()->close, HeadBatch::Close::BrokenOff);
    EXPECT_FALSE(slot.noteRenewals(5)) << "a renewal between batches breaks none";
    slot.pushBatchStart({});
    EXPECT_TRUE(slot.push({4.0}, {4}));
    EXPECT_EQ(slot.batchCount(), 2u);
}

// A head whose partner sends nothing holds, once its closed batches fill the
// memory bound (here at once), the batch it sends and the two closed batches
// before it, not every batch it ever sent.
TEST(MergeSlotQueue, BeyondTheBoundANewStartDropsAllButTheLastTwoClosedBatches) {
    MergeSlot slot(MergeSlot::kDefaultFrameLimit, 0);
    for (int batch = 0; batch < 4; ++batch) {
        const std::vector<size_t> dropped = slot.pushBatchStart({});
        EXPECT_EQ(dropped, batch == 3 ? std::vector<size_t>{1} : std::vector<size_t>{}) << "batch " << batch;
        slot.push({double(batch)}, {uint8_t(batch)});
        slot.pushBatchEnd(HVQ5_2_STR_CALLBACK_INFO{}, _HVQ5_2_Data{}, 0);
    }
    EXPECT_EQ(slot.count(), 9u) << "batches 1, 2 and 3";
    MergeFrame frame;
    ASSERT_TRUE(slot.popFrame(frame));
    EXPECT_EQ(frame.z, std::vector<double>{1.0});
    // Batches taken no longer count: the next start drops nothing.
    slot.popBatch();
    EXPECT_TRUE(slot.pushBatchStart({}).empty());
    EXPECT_EQ(slot.count(), 7u) << "batches 2 and 3, and the new start";
}

// What a start drops is told batch by batch, with the frames of each that
// were not merged; the batch the merge is pairing is never dropped. (No room
// beyond the two closed batches always kept.)
TEST(MergeSlotQueue, ADropIsToldBatchByBatchAndSparesTheBatchBeingPaired) {
    MergeSlot slot(MergeSlot::kDefaultFrameLimit, 0);
    auto pushBatch = [&slot](int frames) {
        const std::vector<size_t> dropped = slot.pushBatchStart({});
        for (int f = 0; f < frames; ++f) slot.push({double(f)}, {1});
        slot.pushBatchEnd(HVQ5_2_STR_CALLBACK_INFO{}, _HVQ5_2_Data{}, 0);
        return dropped;
    };
    EXPECT_TRUE(pushBatch(3).empty());
    slot.front()->inPairing = true;  // the merge pairs batch 0 and has taken a frame
    MergeFrame frame;
    ASSERT_TRUE(slot.popFrame(frame));
    EXPECT_TRUE(pushBatch(4).empty());
    EXPECT_TRUE(pushBatch(4).empty());
    EXPECT_TRUE(pushBatch(0).empty()) << "batches 1 and 2 kept besides the one being paired";
    EXPECT_EQ(pushBatch(0), (std::vector<size_t>{4})) << "batch 1, whole";
    EXPECT_EQ(pushBatch(0), (std::vector<size_t>{4})) << "batch 2, whole";
    EXPECT_EQ(pushBatch(0), (std::vector<size_t>{0})) << "batch 3 had no frames";
    ASSERT_NE(slot.front(), nullptr);
    EXPECT_TRUE(slot.front()->inPairing);
    EXPECT_EQ(slot.front()->frames.size(), 2u) << "the two frames of batch 0 the merge has not taken";
}

// A head whole batches ahead of its partner, which has handed over nothing
// yet (its consumer starved): within the memory bound nothing goes; beyond
// it the oldest go first, and the two newest closed batches always stay.
TEST(MergeSlotQueue, AHeadBatchesAheadLosesNothingWithinTheMemoryBound) {
    const auto pushBatch = [](MergeSlot& slot, int frames) {
        const std::vector<size_t> dropped = slot.pushBatchStart({});
        for (int f = 0; f < frames; ++f) slot.push(std::vector<double>(100, f), std::vector<uint8_t>(100, 1));
        slot.pushBatchEnd(HVQ5_2_STR_CALLBACK_INFO{}, _HVQ5_2_Data{}, frames);
        return dropped;
    };
    MergeSlot roomy;
    for (int batch = 0; batch < 10; ++batch) EXPECT_TRUE(pushBatch(roomy, 200).empty()) << batch;
    EXPECT_EQ(roomy.batchCount(), 10u);

    constexpr size_t kFrameBytes = 100 * sizeof(double) + 100;
    // Three batches of 5 frames (and their records).
    MergeSlot tight(MergeSlot::kDefaultFrameLimit, 3 * (5 * kFrameBytes + sizeof(HeadBatch)));
    std::vector<size_t> dropped;
    for (int batch = 0; batch < 5; ++batch)
        for (size_t frames : pushBatch(tight, 5)) dropped.push_back(frames);
    EXPECT_EQ(dropped, (std::vector<size_t>{5})) << "the oldest of four closed batches, beyond the bound";
    EXPECT_EQ(tight.batchCount(), 4u) << "three closed batches and the one being handed over";

    MergeSlot huge(MergeSlot::kDefaultFrameLimit, kFrameBytes);  // less than one batch
    dropped.clear();
    for (int batch = 0; batch < 4; ++batch)
        for (size_t frames : pushBatch(huge, 5)) dropped.push_back(frames);
    EXPECT_EQ(dropped, (std::vector<size_t>{5})) << "only what goes beyond the two closed batches always kept";
    EXPECT_EQ(huge.batchCount(), 3u);
}

}  // namespace
