// The time stamps of a simulated two-head sensor's frames, read by plain TCP
// clients as the host reads each head's data channel: each head stamps with
// its own clock (time since it started, an offset and a drift the test set),
// or with the count of its frames, or not at all; the wire carries what the
// head says it sent. Every bound on a clock comes from moments the test took
// around what the heads did, so a loaded host widens them but never fails them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/sensor_sim/host_link.h"
#include "tests/support/loopback_address.h"
#include "tools/sensor_sim/sent_frames.h"
#include "tools/sensor_sim/sim_two_head.h"

namespace {

using namespace std::chrono_literals;
using sensor_sim::FrameStamps;
using sensor_sim::SentFrame;
using sensor_sim::SentFrameRecord;
using sim_test::Clock;
using sim_test::HostLink;

constexpr int kArea = 28;
constexpr int kFrames = 20;
constexpr int kFrameRateHz = 1000;  // a line period of 1 ms: 1000 ticks of 1 us
constexpr auto kPeriod = 1ms;
constexpr auto kPause = 200ms;  // between the two batches

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Two heads, each read by a host link, that run two batches with a pause
// between them; the moments the test took around them.
class TwoHeadStamps : public ::testing::Test {
protected:
    void startHeads() {
        heads_ = std::make_unique<sensor_sim::SimTwoHead>(mirevo::test::loopbackAddressForTest(kArea));
        for (int head = 0; head < 2; ++head) heads_->dataChannel(head).setHeartbeatInterval(0);
        startedFrom_ = Clock::now();
        ASSERT_TRUE(heads_->start());
        startedBy_ = Clock::now();
        for (int head = 0; head < 2; ++head) {
            ASSERT_TRUE(hosts_[head].connect(heads_->address(head)));
            ASSERT_TRUE(heads_->dataChannel(head).waitForConnection(1, 5000));
            sensor_sim::BatchPlan plan;
            plan.info.framesPerBatch = kFrames;
            plan.info.points = 32;
            plan.frameRateHz = kFrameRateHz;
            plan.countStride = 1000;
            plan.onFrameSent = sent_[head].listener();
            heads_->setPlan(head, plan);
        }
    }

    void runTwoBatches() {
        firstCalled_ = Clock::now();
        heads_->startStreams();
        ASSERT_TRUE(heads_->waitIdle(20000));
        firstOver_ = Clock::now();
        std::this_thread::sleep_for(kPause);
        secondCalled_ = Clock::now();
        heads_->startStreams();
        ASSERT_TRUE(heads_->waitIdle(20000));
        secondOver_ = Clock::now();
        for (int head = 0; head < 2; ++head) {
            SCOPED_TRACE("head " + std::to_string(head));
            ASSERT_TRUE(hosts_[head].readUntil(
                [&] { return sim_test::framesIn(sim_test::readWire(hosts_[head].bytes())).size() == 2 * kFrames; },
                10000));
            // Nothing lost, nothing changed on the way.
            const std::vector<SentFrame> received = sim_test::framesIn(sim_test::readWire(hosts_[head].bytes()));
            const std::vector<SentFrame> sent = sent_[head].frames();
            ASSERT_EQ(sent.size(), received.size());
            for (size_t i = 0; i < sent.size(); ++i)
                ASSERT_TRUE(sim_test::sameHeaders(sent[i], received[i]))
                    << "frame " << i << ": sent " << sent[i].timestamp << ", received " << received[i].timestamp;
        }
    }

    // Frame f of the head's n-th batch (from 1) as it sent it.
    uint64_t stamp(int head, uint32_t batch, uint32_t frame) const { return sent_[head].find(batch, frame)->timestamp; }

    std::unique_ptr<sensor_sim::SimTwoHead> heads_;
    HostLink hosts_[2];
    SentFrameRecord sent_[2];
    Clock::time_point startedFrom_, startedBy_, firstCalled_, firstOver_, secondCalled_, secondOver_;
};

// Head 1's clock 1000 s ahead and 5 % fast (a drift far beyond a real
// clock's, so that a batch shows it): within a batch each head's stamps step
// by the line period on its own clock; across the pause they advance by the
// time that passed; the two heads' stamps of one batch differ by the offset,
// but for the moments the heads started and began their batches apart.
TEST_F(TwoHeadStamps, EachHeadStampsWithItsOwnClock) {
    constexpr int64_t kOffset = 1000000000;
    constexpr double kDriftPpm = 50000.0;
    const double rate[2] = {1.0, 1.0 + kDriftPpm * 1e-6};
    startHeads();
    heads_->sensor(1).clock().setOffset(kOffset);
    heads_->sensor(1).clock().setDriftPpm(kDriftPpm);
    runTwoBatches();
    if (HasFatalFailure()) return;

    const double period = microseconds(kPeriod);
    for (int head = 0; head < 2; ++head) {
        SCOPED_TRACE("head " + std::to_string(head));
        for (uint32_t batch : {1u, 2u}) {
            int off = 0;
            for (uint32_t f = 1; f < kFrames; ++f) {
                const double step = static_cast<double>(stamp(head, batch, f) - stamp(head, batch, f - 1));
                // A reading rounds down to its tick: a drifting step may be a tick off.
                off += head == 0 ? step != period : std::abs(step - period * rate[head]) > 1.0;
            }
            EXPECT_EQ(off, 0) << "batch " << batch << ": frames 0 and 1 "
                              << stamp(head, batch, 1) - stamp(head, batch, 0) << " ticks apart";
        }
        // The second batch began after the pause that followed the first's
        // last frame, and ended before the test saw both idle.
        const double advanced = static_cast<double>(stamp(head, 2, 0) - stamp(head, 1, 0)) / rate[head];
        const double least = microseconds(secondCalled_ - firstOver_) + (kFrames - 1) * period;
        const double most = microseconds(secondOver_ - firstCalled_) - (kFrames - 1) * period;
        EXPECT_GE(advanced, least - 2.0) << "head time between the batches, in us";
        EXPECT_LE(advanced, most + 2.0) << "head time between the batches, in us";
        EXPECT_GE(advanced, microseconds(kPause));
    }
    // Each clock without its offset and drift is the time since its head
    // started: the heads' differ by the moments they started and measured
    // apart, which lie within what the test saw.
    for (uint32_t batch : {1u, 2u}) {
        const double sinceStart0 = static_cast<double>(stamp(0, batch, 0));
        const double sinceStart1 = static_cast<double>(stamp(1, batch, 0) - kOffset) / rate[1];
        const Clock::time_point from = batch == 1 ? firstCalled_ : secondCalled_;
        const Clock::time_point by = batch == 1 ? firstOver_ : secondOver_;
        const double slack = microseconds(startedBy_ - startedFrom_) + microseconds(by - from) -
                             (kFrames - 1) * period + 2.0;
        EXPECT_NEAR(sinceStart1, sinceStart0, slack) << "batch " << batch << ", in us";
    }
}

// A trigger input's edge: each head's first frame is measured at its edge
// on its own clock, whether the host got to its stream long after the edge
// (a loaded host) or before it; head 1's input 3 ms after head 0's.
TEST_F(TwoHeadStamps, ATriggersEdgeBeginsTheBatchWhereverTheHostIs) {
    startHeads();
    if (HasFatalFailure()) return;
    for (const Clock::duration fromNow : {Clock::duration(20ms), Clock::duration(-50ms)}) {
        std::this_thread::sleep_for(100ms);  // an edge in the past comes after the batch before
        SCOPED_TRACE("edge " + std::to_string(microseconds(fromNow)) + " us from the call");
        const Clock::time_point edge = Clock::now() + fromNow;
        const Clock::time_point edges[2] = {edge, edge + 3ms};
        for (int head = 0; head < 2; ++head) heads_->streamer(head).startStreamAt(edges[head]);
        ASSERT_TRUE(heads_->waitIdle(20000));
        const uint32_t batch = fromNow < Clock::duration::zero() ? 2u : 1u;
        for (int head = 0; head < 2; ++head)
            EXPECT_EQ(stamp(head, batch, 0), heads_->sensor(head).clock().ticksAt(edges[head])) << head;
    }
}

// A head that stamps the count of its frames (standing still while it waits
// for the next start), and one that stamps nothing.
TEST_F(TwoHeadStamps, AFrameCountOrNothingInsteadOfAClock) {
    struct Case {
        int head;
        FrameStamps stamps;
    };
    const Case cases[] = {{0, FrameStamps::FrameCount}, {1, FrameStamps::Zero}};
    startHeads();
    for (const Case& c : cases) heads_->sensor(c.head).clock().setStamps(c.stamps);
    runTwoBatches();
    if (HasFatalFailure()) return;
    for (const Case& c : cases) {
        SCOPED_TRACE("head " + std::to_string(c.head));
        std::vector<uint64_t> stamps, expected;
        for (const SentFrame& frame : sent_[c.head].frames()) stamps.push_back(frame.timestamp);
        for (uint64_t k = 1; k <= 2 * kFrames; ++k) expected.push_back(c.stamps == FrameStamps::FrameCount ? k : 0);
        EXPECT_EQ(stamps, expected);
    }
}

}  // namespace
