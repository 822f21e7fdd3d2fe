// The record of what a simulated head put into its frames' headers, which
// tests check delivered rows against.
#include "tools/sensor_sim/sent_frames.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using sensor_sim::SentFrame;
using sensor_sim::SentFrameRecord;

std::vector<uint32_t> frameNumbers(const std::vector<SentFrame>& frames) {
    std::vector<uint32_t> numbers;
    for (const SentFrame& frame : frames) numbers.push_back(frame.frameNumber);
    return numbers;
}

// A head that restarted counts its batches from 1 again: the latest batch of
// a number is the one a test means; the oldest frames go beyond the capacity.
TEST(SentFrameRecord, FindsTheLatestBatchOfANumberAndKeepsTheLatestFrames) {
    SentFrameRecord record(8);
    const auto heard = record.listener();
    auto send = [&](uint32_t batch, uint32_t frames, uint64_t firstStamp) {
        for (uint32_t f = 0; f < frames; ++f) heard(SentFrame{batch, f, 10 * f, firstStamp + 1000 * f});
    };
    send(1, 3, 5000);
    send(2, 2, 9000);
    send(1, 2, 70000);  // after a restart
    ASSERT_EQ(record.batch(1).size(), 2u);
    EXPECT_EQ(record.batch(1).front().timestamp, 70000u);
    EXPECT_EQ(record.find(1, 1)->timestamp, 71000u);
    EXPECT_EQ(record.find(2, 1)->timestamp, 10000u);
    EXPECT_FALSE(record.find(2, 2).has_value());

    EXPECT_EQ(record.find(1, 2)->timestamp, 7000u) << "the first run's frame 2: the latest frame of those numbers";

    send(3, 4, 100000);
    EXPECT_EQ(frameNumbers(record.frames()), (std::vector<uint32_t>{0, 1, 0, 1, 0, 1, 2, 3}));
    EXPECT_FALSE(record.find(1, 2).has_value()) << "beyond the capacity";
}

}  // namespace
