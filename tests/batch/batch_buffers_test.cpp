/*
 * Tests for BatchBuffers, which holds a batch's per-point rows (codes, profile heights, intensity)
 * beside per-frame values (encoders, timestamps), copies or takes whole frames out, and keeps a
 * saved batch that can complete a short batch. Each test fills a fresh BatchBuffers through
 * appendFrames, which locks the buffers itself, then checks results against the frame numbering
 * that helper writes. Several tests also check storage addresses or the changes() counter, since
 * callers rely on appends leaving frames in place and on every other change being counted.
 */
#include "sensor_interface/data_channel/batch_buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <mutex>
#include <numeric>
#include <vector>

namespace {

using data_channel::BatchBuffers;
using data_channel::FrameDestinations;

// Points per frame; every destination below is sized in multiples of it and passes it as the
// width.
constexpr int kWidth = 4;

// Frame f carries value 100 f + i at point i and encoder 10 f.
void appendFrames(BatchBuffers& buffers, int first, int count) {
    // BatchBuffers is used as a lockable here, so appends happen while holding its lock.
    std::lock_guard<BatchBuffers> lock(buffers);
    for (int f = first; f < first + count; ++f) {
        int16_t codes[kWidth];
        int32_t heights[kWidth];
        uint8_t gray[kWidth];
        for (int i = 0; i < kWidth; ++i) {
            // Codes are compared only for frames below 10, where 100 f + i fits int16_t.
            codes[i] = static_cast<int16_t>(100 * f + i);
            heights[i] = 100 * f + i;
            gray[i] = static_cast<uint8_t>(f);
        }
        buffers.appendRows(codes, heights, gray, kWidth);
        // Encoder 10 f and timestamp 1000 f, as the checks on encoders and stamps below confirm.
        buffers.appendFrameInfo(10u * f, static_cast<uint32_t>(f), 1000u * f);
    }
}

TEST(BatchBuffers, CopyFramesIsLimitedToTheFramesPresent) {
    BatchBuffers buffers;
    appendFrames(buffers, 0, 100);
    struct Case {
        int first, count, copied;
    } cases[] = {{95, 10, 5}, {120, 10, 0}, {100, 1, 0}, {0, 100, 100}, {-1, 5, 0}, {3, 0, 0}};
    for (const Case& c : cases) {
        // Sentinels -1 and 7 reveal any write past the copied frames.
        std::vector<int32_t> profiles(110 * kWidth, -1);
        std::vector<uint32_t> encoders(110, 7);
        // Destinations fill in order profiles, an unused slot, encoders; null entries are skipped.
        const int copied = buffers.copyFrames(c.first, c.count, kWidth, {profiles.data(), nullptr, encoders.data(), nullptr, nullptr});
        EXPECT_EQ(copied, c.copied) << c.first << "+" << c.count;
        if (copied > 0) {
            // Point 0 of the first frame copied, e.g. 9500 for the case starting at 95.
            EXPECT_EQ(profiles[0], 100 * c.first);
            EXPECT_EQ(encoders[copied - 1], 10u * (c.first + copied - 1));
        }
        // For a case that copies nothing this checks profiles[0] stayed -1.
        EXPECT_EQ(profiles[copied * kWidth], -1) << "nothing written beyond the frames copied";
    }
    EXPECT_EQ(buffers.profileValueCount(), 100u * kWidth);  // copies remove nothing
}

// A take copies in pieces and goes on only while the frames stay where they
// were: appends leave them, every other change moves or replaces them.
TEST(BatchBuffers, OnlyAppendsLeaveTheFramesWhereTheyWere) {
    BatchBuffers buffers;
    const uint64_t start = buffers.changes();
    appendFrames(buffers, 0, 10);
    // Appends leave the counter unchanged, so a reader may continue a piecewise copy across them.
    EXPECT_EQ(buffers.changes(), start);
    uint32_t encoders[10] = {};
    struct Change {
        const char* name;
        std::function<void()> make;
    } changes[] = {
        {"take from the front", [&] { buffers.takeFrontFrames(1, kWidth, {nullptr, nullptr, encoders}); }},
        {"take encoders", [&] { buffers.takeEncoders(encoders, 1); }},
        {"complete to size", [&] { buffers.completeBatch(12, kWidth, false, 0); }},
        {"a new batch", [&] { buffers.clearForBatch(10, kWidth); }},
    };
    uint64_t before = buffers.changes();
    for (const Change& change : changes) {
        change.make();
        // Each change must raise the counter beyond its value after the previous change.
        EXPECT_GT(buffers.changes(), before) << change.name;
        before = buffers.changes();
    }
}

TEST(BatchBuffers, FrameWiseBuffersShorterThanTheRowsReadAsZero) {
    BatchBuffers buffers;
    appendFrames(buffers, 0, 10);
    uint32_t taken[4];
    // Only the encoder buffer loses its first four values, leaving encoders 40 to 90 while the
    // rows still hold 10 frames.
    ASSERT_EQ(buffers.takeEncoders(taken, 4), 4);  // the encoder buffer alone loses its front
    std::vector<uint32_t> encoders(10, 7);
    // The count follows the 10 frames of rows, not the 6 remaining encoders.
    EXPECT_EQ(buffers.copyFrames(0, 10, kWidth, {nullptr, nullptr, encoders.data(), nullptr, nullptr}), 10);
    EXPECT_EQ(encoders[0], 40u);
    EXPECT_EQ(encoders[5], 90u);
    // Positions 6 to 9 have no encoder left and read as 0 instead of keeping the sentinel 7.
    EXPECT_EQ(encoders[6], 0u);
    EXPECT_EQ(encoders[9], 0u);
}

TEST(BatchBuffers, TakeFrontFramesRemovesFromEveryBuffer) {
    BatchBuffers buffers;
    // An empty buffer gives kNothingBuffered, kept apart from a count of zero.
    EXPECT_EQ(buffers.takeFrontFrames(5, kWidth, {}), BatchBuffers::kNothingBuffered);
    appendFrames(buffers, 0, 10);
    std::vector<int32_t> profiles(6 * kWidth);
    std::vector<uint64_t> stamps(6);
    EXPECT_EQ(buffers.takeFrontFrames(6, kWidth, {profiles.data(), nullptr, nullptr, nullptr, stamps.data()}), 6);
    // Frame 5 point 0 is 500; frame 5's timestamp is 5000.
    EXPECT_EQ(profiles[5 * kWidth], 500);
    EXPECT_EQ(stamps[5], 5000u);
    // Only 4 frames remain, so asking for 6 returns 4, starting at frame 6 (600).
    EXPECT_EQ(buffers.takeFrontFrames(6, kWidth, {profiles.data(), nullptr, nullptr, nullptr, nullptr}), 4);
    EXPECT_EQ(profiles[0], 600);
    // The take also emptied codes and timestamps, which had no destination.
    EXPECT_EQ(buffers.codes(0).count, 0u);
    EXPECT_EQ(buffers.timestamps(0).count, 0u);
    EXPECT_EQ(buffers.takeFrontFrames(6, kWidth, {}), BatchBuffers::kNothingBuffered);
}

// A take leaves the room made ready for the batch where it is (the frames
// still coming fill it, without a move to fresh memory), and gives back what
// a rolling batch grew well beyond it and no longer holds.
TEST(BatchBuffers, ATakeKeepsTheBatchsRoomAndGivesBackWhatGrewBeyondIt) {
    BatchBuffers buffers;
    buffers.prepare(100, kWidth);
    // The room's address is read only after waitPrepared returns.
    buffers.waitPrepared();
    const int32_t* room = buffers.profiles(0).data;
    appendFrames(buffers, 0, 30);
    // Appends never exceed the prepared 100 frames: 30, take 20, plus 70 makes 80, then all 80 are
    // taken.
    EXPECT_EQ(buffers.takeFrontFrames(20, kWidth, {}), 20);
    appendFrames(buffers, 30, 70);
    EXPECT_EQ(buffers.takeFrontFrames(80, kWidth, {}), 80);
    EXPECT_EQ(buffers.profiles(0).data, room) << "the frames stayed in the room made for them";

    // Nobody took for a while: the rolling batch outgrew its room, then was taken.
    appendFrames(buffers, 100, 1000);
    const int32_t* grown = buffers.profiles(0).data;
    // After taking 995 frames only 5 remain, far below the grown size.
    EXPECT_EQ(buffers.takeFrontFrames(995, kWidth, {}), 995);
    EXPECT_NE(buffers.profiles(0).data, grown) << "the rest moved to storage of its size";
    std::vector<int32_t> rest(5 * kWidth);
    std::vector<uint32_t> encoders(5);
    EXPECT_EQ(buffers.takeFrontFrames(5, kWidth, {rest.data(), nullptr, encoders.data()}), 5);
    // The remaining frames are 1095 to 1099: 109500 first, 109903 at frame 1099 point 3, encoder
    // 10990.
    EXPECT_EQ(rest[0], 100 * 1095);
    EXPECT_EQ(rest[4 * kWidth + 3], 100 * 1099 + 3);
    EXPECT_EQ(encoders[4], 10u * 1099);
}

TEST(BatchBuffers, SingleBufferGettersReportNullAndZeroWidth) {
    BatchBuffers buffers;
    appendFrames(buffers, 0, 3);
    // Every single-buffer getter reports a null destination with kNullDestination rather than a
    // count.
    EXPECT_EQ(buffers.copyEncoders(nullptr), BatchBuffers::kNullDestination);
    EXPECT_EQ(buffers.takeEncoders(nullptr, 1), BatchBuffers::kNullDestination);
    EXPECT_EQ(buffers.copyIntensity(nullptr, kWidth), BatchBuffers::kNullDestination);
    EXPECT_EQ(buffers.takeIntensityFrames(nullptr, 1, kWidth), BatchBuffers::kNullDestination);
    EXPECT_EQ(buffers.copyProfiles(nullptr, kWidth), BatchBuffers::kNullDestination);
    EXPECT_EQ(buffers.takeProfileFrames(nullptr, 1, kWidth), BatchBuffers::kNullDestination);
    EXPECT_EQ(buffers.copyTimestamps(nullptr), BatchBuffers::kNullDestination);

    int32_t profiles[3 * kWidth];
    uint8_t intensity[3 * kWidth];
    // Width 0 copies and takes nothing and returns 0.
    EXPECT_EQ(buffers.copyProfiles(profiles, 0), 0);
    EXPECT_EQ(buffers.takeProfileFrames(profiles, 3, 0), 0);
    EXPECT_EQ(buffers.copyIntensity(intensity, 0), 0);
    EXPECT_EQ(buffers.takeIntensityFrames(intensity, 3, 0), 0);
    // Copies return a value count (3 frames times 4 = 12), whereas takes return a frame count.
    EXPECT_EQ(buffers.copyProfiles(profiles, kWidth), 3 * kWidth);
    EXPECT_EQ(buffers.copyIntensity(intensity, kWidth), 3 * kWidth);
    // Taking profiles leaves the intensity buffer as it was.
    EXPECT_EQ(buffers.takeProfileFrames(profiles, 2, kWidth), 2);
    // Frame 1 point 0 is 100, so the take began at frame 0.
    EXPECT_EQ(profiles[kWidth], 100);
    EXPECT_EQ(buffers.copyIntensity(intensity, kWidth), 3 * kWidth);
    // One of 3 profile frames is left, so asking for 5 gives 1.
    EXPECT_EQ(buffers.takeProfileFrames(profiles, 5, kWidth), 1);
}

TEST(BatchBuffers, PointerViewsSkipWithinTheBufferAndCountItAll) {
    BatchBuffers buffers;
    appendFrames(buffers, 0, 5);
    // A view skips into the buffer but its count stays the whole buffer's length, 20 here, not
    // what follows the skip.
    EXPECT_EQ(buffers.profiles(2 * kWidth).data, buffers.profiles(0).data + 2 * kWidth);
    EXPECT_EQ(buffers.profiles(2 * kWidth).count, 5u * kWidth);
    // A window beyond the batch points at its end, not past it.
    EXPECT_EQ(buffers.encoders(50).data, buffers.encoders(0).data + 5);
    EXPECT_EQ(buffers.timestamps(1).count, 5u);
    uint32_t taken[2];
    buffers.takeEncoders(taken, 2);
    // Timestamp views take their count from the encoder buffer, which two takes reduced to 3.
    EXPECT_EQ(buffers.timestamps(0).count, 3u) << "counted as the encoder values";
}

TEST(BatchBuffers, CompleteBatchPadsCutsOrTakesTheSavedBatch) {
    BatchBuffers buffers;
    appendFrames(buffers, 0, 10);
    // The saved batch is frames 0 to 9; the live batch is frames 50 to 53.
    buffers.keepAsSavedBatch();
    buffers.clear();
    appendFrames(buffers, 50, 4);

    struct Case {
        const char* name;
        int frames;
        bool preferSaved;
        bool replaced;
        int32_t lastProfile;
    } cases[] = {{"saved", 10, true, true, 100 * 9 + 3},
                 {"savedOfOtherSize", 12, true, false, -999900000},
                 {"padded", 10, false, false, -999900000},
                 {"cut", 2, false, false, 100 * 51 + 3}};
    for (const Case& c : cases) {
        // Each case starts from the same 4 live frames.
        buffers.clear();
        appendFrames(buffers, 50, 4);
        EXPECT_EQ(buffers.completeBatch(c.frames, kWidth, c.preferSaved, -999900000), c.replaced) << c.name;
        const auto profiles = buffers.profiles(0);
        ASSERT_EQ(profiles.count, static_cast<size_t>(c.frames * kWidth)) << c.name;
        EXPECT_EQ(profiles.data[profiles.count - 1], c.lastProfile) << c.name;
        EXPECT_EQ(buffers.codes(0).count, profiles.count) << c.name;
        EXPECT_EQ(buffers.intensity(0).count, profiles.count) << c.name;
        const auto encoders = buffers.encoders(0);
        ASSERT_EQ(encoders.count, static_cast<size_t>(c.frames)) << c.name;
        // Encoders always come from the live batch, never from the saved one, and padded frames
        // get encoder 0.
        EXPECT_EQ(encoders.data[0], 500u) << c.name << ": the live encoders stay";
        if (c.frames > 4) {
            EXPECT_EQ(encoders.data[4], 0u) << c.name;
        }
    }
    // Completing from the saved batch leaves it in place for later batches.
    EXPECT_EQ(buffers.savedProfileValueCount(), 10u * kWidth);
}

// The saved batch is the rows as they were when it was kept, whatever
// happens to the live rows afterwards: the next batch's start (a swap), a
// handler's rewrite, takes that remove frames, frames appended without a
// start, a completion that pads.
TEST(BatchBuffers, TheSavedBatchIsTheRowsAsTheyWereWhenKept) {
    struct Case {
        const char* name;
        std::function<void(BatchBuffers&)> afterwards;
    } cases[] = {
        {"nothingButTheNextStart", [](BatchBuffers&) {}},
        {"rewrite",
         [](BatchBuffers& b) {
             // The rows are overwritten while a Rewrite on the buffers exists.
             const BatchBuffers::Rewrite rewrite(b);
             auto rows = b.profiles(0);
             std::fill(rows.data, rows.data + rows.count, -1);
         }},
        {"profilesTaken",
         [](BatchBuffers& b) {
             int32_t out[3 * kWidth];
             b.takeProfileFrames(out, 3, kWidth);
         }},
        {"intensityTaken",
         [](BatchBuffers& b) {
             uint8_t out[3 * kWidth];
             b.takeIntensityFrames(out, 3, kWidth);
         }},
        {"rollingTake", [](BatchBuffers& b) { b.takeFrontFrames(2, kWidth, {}); }},
        {"writtenThroughHandedOutRows",
         [](BatchBuffers& b) {
             // The rows are written through views after handOutRows.
             b.handOutRows();
             const auto profiles = b.profiles(0);
             const auto codes = b.codes(0);
             const auto intensity = b.intensity(0);
             std::fill(profiles.data, profiles.data + profiles.count, -1);
             std::fill(codes.data, codes.data + codes.count, -1);
             std::fill(intensity.data, intensity.data + intensity.count, 255);
         }},
        {"appendedWithoutAStart", [](BatchBuffers& b) { appendFrames(b, 70, 2); }},
        {"padded", [](BatchBuffers& b) { b.completeBatch(12, kWidth, false, -7); }},
    };
    for (const Case& c : cases) {
        BatchBuffers buffers;
        appendFrames(buffers, 0, 10);
        buffers.keepAsSavedBatch();
        EXPECT_EQ(buffers.savedProfileValueCount(), 10u * kWidth) << c.name;
        // Whatever the case does, the check below must still find frames 0 to 9 in all three row
        // buffers.
        c.afterwards(buffers);
        buffers.clear();
        EXPECT_EQ(buffers.profiles(0).count, 0u) << c.name;
        appendFrames(buffers, 50, 4);
        // 4 live frames completed to 10 with preferSaved must take the saved batch.
        ASSERT_TRUE(buffers.completeBatch(10, kWidth, true, -999900000)) << c.name;
        const auto profiles = buffers.profiles(0);
        const auto codes = buffers.codes(0);
        const auto intensity = buffers.intensity(0);
        ASSERT_EQ(profiles.count, 10u * kWidth) << c.name;
        ASSERT_EQ(codes.count, profiles.count) << c.name;
        ASSERT_EQ(intensity.count, profiles.count) << c.name;
        for (int f = 0; f < 10; ++f)
            for (int i = 0; i < kWidth; ++i) {
                const size_t at = static_cast<size_t>(f * kWidth + i);
                ASSERT_EQ(profiles.data[at], 100 * f + i) << c.name << " frame " << f;
                ASSERT_EQ(codes.data[at], 100 * f + i) << c.name << " frame " << f;
                ASSERT_EQ(intensity.data[at], f) << c.name << " frame " << f;
            }
        // The saved batch stays for the next short batch.
        EXPECT_EQ(buffers.savedProfileValueCount(), 10u * kWidth) << c.name;
    }
}

// A batch kept while it is the live one is not copied: the next start hands
// its storage to the saved batch and the live rows go on in the saved
// batch's old storage.
TEST(BatchBuffers, KeepingTheLiveBatchCopiesNothing) {
    BatchBuffers buffers;
    appendFrames(buffers, 0, 10);
    // Address of the live storage before it is kept.
    const int32_t* kept = buffers.profiles(0).data;
    buffers.keepAsSavedBatch();
    // The start of a new batch hands the kept storage to the saved batch, so the next rows land
    // elsewhere.
    buffers.clearForBatch(10, kWidth);
    appendFrames(buffers, 20, 10);
    const int32_t* next = buffers.profiles(0).data;
    EXPECT_NE(next, kept);
    buffers.keepAsSavedBatch();
    // Keeping again swaps back: the live rows return to the first batch's storage, with no copying
    // in either step.
    buffers.clearForBatch(10, kWidth);
    appendFrames(buffers, 40, 10);
    EXPECT_EQ(buffers.profiles(0).data, kept) << "the first batch's storage serves again";
}

}  // namespace
