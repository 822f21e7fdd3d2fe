// A consumer held up while the sensor streams on: the reader's queue is full
// and drops its oldest messages. The frames among them keep their places in
// the batch, which then says it is not whole.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/batch/batch_fixture.h"

namespace batch_test {
namespace {

enum class Mode { Plain, PaddedOnTimeOut, Rolling };
struct FullQueueCase {
    int workers;
    Mode mode;
};

std::string describe(const FullQueueCase& c) {
    const char* mode[] = {"Plain", "PaddedOnTimeOut", "Rolling"};
    return std::string(c.workers == 1 ? "OneWorker" : "Pool") + mode[static_cast<int>(c.mode)];
}
void PrintTo(const FullQueueCase& c, std::ostream* os) { *os << describe(c); }
std::string caseName(const ::testing::TestParamInfo<FullQueueCase>& param) { return describe(param.param); }

class FullQueue : public BatchFixture, public ::testing::WithParamInterface<FullQueueCase> {
protected:
    static constexpr int kQueueLimit = 50;
    FullQueue() : BatchFixture(kQueueLimit) {}

    void TearDown() override {
        releaseConsumer();
        BatchFixture::TearDown();
    }

    // Holds the consumer at the batch's start (as a slow start hook, or a
    // machine that gives it no time, holds it) until releaseConsumer.
    void holdConsumerAtTheStart() {
        receiver_.setStartHook([this](int, MessageQueue::Clock::time_point) {
            std::unique_lock<std::mutex> lock(mutex_);
            held_ = true;
            released_.notify_all();
            released_.wait_for(lock, std::chrono::seconds(30), [this] { return release_; });
        });
    }
    bool waitConsumerHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return released_.wait_for(lock, std::chrono::seconds(20), [this] { return held_; });
    }
    void releaseConsumer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    bool release_ = false;
};

TEST_P(FullQueue, FramesTheQueueDroppedKeepTheirPlaces) {
    const FullQueueCase c = GetParam();
    receiver_.setFrameWorkers(c.workers);
    if (c.mode == Mode::PaddedOnTimeOut) {
        extend().continous_frame_timeout = 5000;
        extend().timeout_callback_type = 0;  // a short batch is padded to its length
    }
    holdConsumerAtTheStart();
    startSensor();
    if (c.mode == Mode::Rolling) receiver_.startRolling();
    constexpr int kFrames = 200;
    // The stream waits after frame 0 until the consumer holds at the start,
    // so that the start itself is never among what the queue drops.
    sensor_sim::BatchPlan p = plan(kFrames);
    p.holdAfterFrame = 0;
    stream(p);
    ASSERT_TRUE(streamer_->waitHeld(20000));
    ASSERT_TRUE(waitConsumerHeld());
    streamer_->resumeHeld();
    ASSERT_TRUE(streamer_->waitIdle(20000));
    // The 200 frames, two ticks and the stop behind the start overflow the
    // queue; whatever of them the reader still takes after the release
    // overflows it no less.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (receiver_.messages().count() < static_cast<uint64_t>(kQueueLimit) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    releaseConsumer();

    std::vector<uint32_t> encoders;
    if (c.mode == Mode::Rolling) {
        ASSERT_NE(log_->waitForLineStarting("1:received stop[1]:"), "");
        encoders.resize(kFrames + 1);
        EXPECT_EQ(receiver_.takeRollFrames(nullptr, nullptr, nullptr, encoders.data(), nullptr, nullptr, kFrames + 1),
                  kFrames);
        encoders.resize(kFrames);
    } else {
        ASSERT_TRUE(recorder_.waitFor(1));
        const Delivery d = recorder_.items().front();
        EXPECT_EQ(d.info.frames, kFrames);
        EXPECT_EQ(d.info.incomplete, -1);
        EXPECT_EQ(d.notifyCode, 8u);
        encoders = d.encoders;
    }
    // Row i holds frame i (encoder 10 i) or, for a frame that was dropped, an
    // invalid row (encoder 0); the newest frames were kept.
    ASSERT_EQ(encoders.size(), static_cast<size_t>(kFrames));
    int invalid = 0;
    for (int i = 1; i < kFrames; ++i) {
        EXPECT_TRUE(encoders[i] == 10u * i || encoders[i] == 0u) << "row " << i << ": " << encoders[i];
        invalid += encoders[i] == 0u;
    }
    EXPECT_GT(invalid, 0);
    EXPECT_EQ(encoders[kFrames - 1], 10u * (kFrames - 1));
    EXPECT_NE(log_->waitForLineStarting("0:message queue full[1]: dropped "), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, FullQueue,
                         ::testing::Values(FullQueueCase{1, Mode::Plain}, FullQueueCase{4, Mode::Plain},
                                           FullQueueCase{1, Mode::PaddedOnTimeOut},
                                           FullQueueCase{4, Mode::PaddedOnTimeOut}, FullQueueCase{1, Mode::Rolling},
                                           FullQueueCase{4, Mode::Rolling}),
                         caseName);

}  // namespace
}  // namespace batch_test
