// The slow data link (DataChannelService::delayData): what the sensor sends
// arrives late for a chain of stretches of the batches the head starts, then
// on time, read by a plain TCP client as the host reads the data channel.
// Nothing is lost or reordered, and a send never waits for the link. Every
// time checked is a least one (nothing arrives sooner than it may); that the
// link is on time again shows in what arrives at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/acceptance/thread_count.h"
#include "tests/sensor_sim/host_link.h"
#include "tests/support/loopback_address.h"
#include "tools/sensor_sim/batch_stream.h"
#include "tools/sensor_sim/data_channel.h"
#include "tools/sensor_sim/data_messages.h"

namespace {

using namespace sensor_sim;
using namespace std::chrono_literals;
using sim_test::Clock;
using sim_test::HostLink;
using sim_test::WireMessage;
using Heartbeats = DataChannelService::Heartbeats;

constexpr int kArea = 29;
// Longer than any test runs: such stretches end by endLateData or by the next start.
constexpr auto kLongLate = 60s;

// A test message of a fixed size, naming its place in the stream.
Bytes message(uint8_t number) { return encodeTagged("testmsg", Bytes(40, number)); }

// The numbers of the test messages the host got, in order (-1: a heartbeat).
std::vector<int> arrived(const Bytes& bytes) {
    std::vector<int> order;
    const size_t size = message(0).size();
    const Bytes beat = encodeHeartbeat();
    for (size_t at = 0; at < bytes.size();) {
        if (bytes.size() - at >= beat.size() && std::memcmp(&bytes[at], beat.data(), beat.size()) == 0) {
            order.push_back(-1);
            at += beat.size();
        } else if (bytes.size() - at >= size && std::memcmp(&bytes[at], message(bytes[at + 8]).data(), size) == 0) {
            order.push_back(bytes[at + 8]);
            at += size;
        } else {
            break;
        }
    }
    return order;
}
std::vector<int> messagesOnly(const std::vector<int>& order) {
    std::vector<int> messages;
    for (int n : order)
        if (n >= 0) messages.push_back(n);
    return messages;
}
size_t heartbeatsIn(const std::vector<int>& order) { return order.size() - messagesOnly(order).size(); }

class LateData : public ::testing::Test {
protected:
    void SetUp() override {
        address_ = mirevo::test::loopbackAddressForTest(kArea);
        channel_ = std::make_shared<DataChannelService>();
        channel_->setHeartbeatInterval(0);  // tests that want heartbeats switch them on
        ASSERT_TRUE(channel_->start(address_, HostLink::kDataPort));
        ASSERT_TRUE(host_.connect(address_));
        ASSERT_TRUE(channel_->waitForConnection(1, 5000));
    }
    void TearDown() override { channel_->stop(); }

    std::string address_;
    std::shared_ptr<DataChannelService> channel_;
    HostLink host_;
};

// Batches of a streamer, one start each, each let arrive before the next
// starts: the first two 150 ms late, the third 300 ms, the fourth on time.
// No frame arrives sooner after it was sent than its stretch says, and every
// frame arrives, in order, as the head sent it.
TEST_F(LateData, EachBatchArrivesAsLateAsItsStretchThenOnTime) {
    constexpr int kFrames = 5;
    const std::chrono::milliseconds late[] = {150ms, 150ms, 300ms, 0ms};
    channel_->delayData({{150ms, 2}, {300ms, 1}});
    struct Sent {
        SentFrame header;
        Clock::time_point by;  // the frame was handed to the link no sooner
    };
    std::mutex mutex;
    std::vector<Sent> sent;
    BatchPlan plan;
    plan.info.framesPerBatch = kFrames;
    plan.info.points = 32;
    plan.frameRateHz = 200;
    plan.onFrameSent = [&](const SentFrame& header) {
        std::lock_guard<std::mutex> lock(mutex);
        sent.push_back({header, Clock::now()});
    };
    auto streamer = std::make_shared<BatchStreamer>(channel_);
    streamer->setPlan(plan);
    for (size_t batch = 0; batch < std::size(late); ++batch) {
        streamer->startStream();
        ASSERT_TRUE(streamer->waitIdle(10000));
        EXPECT_EQ(channel_->dataLateness(), late[batch]) << "batch " << batch + 1;
        ASSERT_TRUE(host_.readUntil(
            [&] { return sim_test::countOf(sim_test::readWire(host_.bytes()), WireMessage::Stop) == batch + 1; },
            10000))
            << "batch " << batch + 1;
    }
    const std::vector<WireMessage> wire = sim_test::readWire(host_.bytes());
    std::vector<const WireMessage*> frames;
    for (const WireMessage& message : wire)
        if (message.kind == WireMessage::Frame) frames.push_back(&message);
    ASSERT_EQ(frames.size(), sent.size());
    ASSERT_EQ(frames.size(), std::size(late) * kFrames);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_TRUE(sim_test::sameHeaders(frames[i]->header, sent[i].header));
        const auto lateBy = host_.arrival(frames[i]->at) - sent[i].by;
        EXPECT_GE(lateBy, late[i / kFrames]) << std::chrono::duration_cast<std::chrono::milliseconds>(lateBy).count()
                                             << " ms after it was sent";
    }
}

// Sends return at once while the link is a minute late; the next start makes
// it on time, and what was on the way arrives at once, later bytes after it.
TEST_F(LateData, WhenTheLatenessFallsWhatIsOnTheWayArrivesAtOnce) {
    channel_->delayData({{kLongLate, 1}});
    channel_->countBatchStart();
    ASSERT_TRUE(channel_->send(message(0)));
    ASSERT_TRUE(channel_->send(message(1)));
    EXPECT_EQ(channel_->lateBytes(), 2 * message(0).size());
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(host_.anythingWaiting()) << "the sends returned before their bytes arrived";

    channel_->countBatchStart();
    ASSERT_TRUE(channel_->send(message(2)));
    ASSERT_TRUE(host_.readUntil([&] { return arrived(host_.bytes()).size() == 3; }, 10000));
    EXPECT_EQ(arrived(host_.bytes()), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(channel_->waitLateDataDelivered(5000));
}

// A link 250 ms late becomes a minute late before those 250 ms are over:
// what is on the way waits for the new lateness.
TEST_F(LateData, WhenTheLatenessRisesWhatIsOnTheWayWaitsLonger) {
    channel_->delayData({{250ms, 1}, {kLongLate, 1}});
    channel_->countBatchStart();
    ASSERT_TRUE(channel_->send(message(0)));
    channel_->countBatchStart();
    ASSERT_TRUE(channel_->send(message(1)));
    std::this_thread::sleep_for(400ms);
    EXPECT_FALSE(host_.anythingWaiting());

    channel_->endLateData();
    ASSERT_TRUE(channel_->send(message(2)));
    ASSERT_TRUE(host_.readUntil([&] { return arrived(host_.bytes()).size() == 3; }, 10000));
    EXPECT_EQ(arrived(host_.bytes()), (std::vector<int>{0, 1, 2}));
}

// Heartbeats of a slow network are as late as the data, after it in the
// order sent; those of a sensor whose data path is slow arrive on time,
// ahead of the data. None is lost either way.
TEST(LateDataHeartbeats, AreLateWithTheDataOrPassIt) {
    const std::string address = mirevo::test::loopbackAddressForTest(kArea);
    for (const Heartbeats heartbeats : {Heartbeats::Held, Heartbeats::Pass}) {
        const bool pass = heartbeats == Heartbeats::Pass;
        SCOPED_TRACE(pass ? "heartbeats pass" : "heartbeats late");
        DataChannelService channel;
        channel.setHeartbeatInterval(0);
        ASSERT_TRUE(channel.start(address, HostLink::kDataPort));
        HostLink host;
        ASSERT_TRUE(host.connect(address));
        ASSERT_TRUE(channel.waitForConnection(1, 5000));
        channel.delayData({{kLongLate, 1}}, heartbeats);
        channel.countBatchStart();
        ASSERT_TRUE(channel.send(message(0)));
        ASSERT_TRUE(channel.send(message(1)));
        channel.setHeartbeatInterval(20);
        if (pass) {
            ASSERT_TRUE(host.readUntil([&] { return heartbeatsIn(arrived(host.bytes())) >= 3; }, 5000));
            EXPECT_TRUE(messagesOnly(arrived(host.bytes())).empty());
        } else {
            ASSERT_TRUE(channel.waitForHeartbeats(3, 5000));
            EXPECT_FALSE(host.anythingWaiting());
        }
        channel.setHeartbeatInterval(0);
        const uint64_t beats = channel.heartbeatsSent();
        channel.endLateData();
        ASSERT_TRUE(host.readUntil(
            [&] {
                const std::vector<int> order = arrived(host.bytes());
                return messagesOnly(order).size() == 2 && heartbeatsIn(order) >= beats;
            },
            5000))
            << beats << " heartbeats sent";
        const std::vector<int> order = arrived(host.bytes());
        EXPECT_EQ(messagesOnly(order), (std::vector<int>{0, 1}));
        if (pass)
            EXPECT_EQ(order.back(), 1) << "the data after the heartbeats that passed it";
        else
            EXPECT_EQ(order.front(), 0) << "the heartbeats after the data sent before them";
        channel.stop();
    }
}

// Beyond the capacity a send waits until the link has carried enough, then
// follows what was on the way.
TEST_F(LateData, ASendBeyondTheCapacityWaitsForTheLink) {
    const size_t size = message(0).size();
    channel_->setHoldCapacity(size + size / 2);
    channel_->delayData({{kLongLate, 1}});
    channel_->countBatchStart();
    ASSERT_TRUE(channel_->send(message(0)));
    auto second = std::async(std::launch::async, [&] { return channel_->send(message(1)); });
    // A correct link never lets it return while the first is on the way.
    EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
    channel_->endLateData();
    EXPECT_TRUE(second.get());
    ASSERT_TRUE(host_.readUntil([&] { return arrived(host_.bytes()).size() == 2; }, 5000));
    EXPECT_EQ(arrived(host_.bytes()), (std::vector<int>{0, 1}));
}

// What is on the way for a connection goes with it, as a real link loses
// what it had in flight; the next connection gets only its own bytes, and
// nothing of the service's threads is left once it stops.
TEST(LateDataConnection, BytesOnTheWayGoWithTheirConnection) {
    const std::string address = mirevo::test::loopbackAddressForTest(kArea);
    const int threadsBefore = acceptance::threadCountBaseline();
    {
        DataChannelService channel;
        channel.setHeartbeatInterval(0);
        ASSERT_TRUE(channel.start(address, HostLink::kDataPort));
        HostLink first;
        ASSERT_TRUE(first.connect(address));
        ASSERT_TRUE(channel.waitForConnection(1, 5000));
        channel.delayData({{kLongLate, 2}});
        channel.countBatchStart();
        ASSERT_TRUE(channel.send(message(0)));
        first.close();
        ASSERT_TRUE(channel.waitForDisconnect(5000));
        EXPECT_EQ(channel.lateBytes(), 0u);

        HostLink next;
        ASSERT_TRUE(next.connect(address));
        ASSERT_TRUE(channel.waitForConnection(2, 5000));
        ASSERT_TRUE(channel.send(message(1)));
        EXPECT_EQ(channel.dataLateness(), kLongLate);
        channel.endLateData();
        ASSERT_TRUE(next.readBytes(message(1).size(), 5000));
        EXPECT_EQ(next.bytes(), message(1));
        // Late again, then stopped: the bytes and the threads go.
        channel.delayData({{kLongLate, 1}});
        channel.countBatchStart();
        ASSERT_TRUE(channel.send(message(2)));
        channel.stop();
        EXPECT_EQ(channel.lateBytes(), 0u);
        EXPECT_EQ(channel.dataLateness(), 0ms);
    }
    EXPECT_LE(acceptance::waitForThreadCount(threadsBefore, 10000), threadsBefore)
        << "threads left behind: " << acceptance::processThreadNames();
}

}  // namespace
