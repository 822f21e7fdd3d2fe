// The data link that holds what the sensor sends and then delivers it all at
// once (DataChannelService::holdData), read by a plain TCP client as the host
// reads the data channel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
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
using Heartbeats = DataChannelService::Heartbeats;

constexpr int kArea = 27;
constexpr uint16_t kDataPort = 9;
// Longer than any test runs: such holds end by releaseHeldData.
constexpr auto kLongHold = 60s;

// A test message of a fixed size, naming its place in the stream.
constexpr size_t kMessagePayload = 40;
Bytes message(uint8_t number) { return encodeTagged("testmsg", Bytes(kMessagePayload, number)); }
const size_t kMessageSize = message(0).size();
const size_t kHeartbeatSize = encodeHeartbeat().size();

// The stream as the host sees it: messages (their numbers) and heartbeats
// (-1), each with the offset it begins at; what cannot be told apart ends it.
struct Token {
    int number;
    size_t at;
};
std::vector<Token> tokens(const Bytes& bytes) {
    std::vector<Token> out;
    const Bytes beat = encodeHeartbeat();
    // The payload's first byte, after "testmsg,".
    constexpr size_t kNumberAt = 8;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t left = bytes.size() - at;
        if (left >= kHeartbeatSize && std::memcmp(&bytes[at], beat.data(), kHeartbeatSize) == 0) {
            out.push_back({-1, at});
            at += kHeartbeatSize;
        } else if (left >= kMessageSize &&
                   std::memcmp(&bytes[at], message(bytes[at + kNumberAt]).data(), kMessageSize) == 0) {
            out.push_back({bytes[at + kNumberAt], at});
            at += kMessageSize;
        } else {
            break;
        }
    }
    return out;
}
size_t countMessages(const Bytes& bytes) {
    size_t n = 0;
    for (const Token& token : tokens(bytes)) n += token.number >= 0;
    return n;
}
size_t countHeartbeats(const Bytes& bytes) {
    size_t n = 0;
    for (const Token& token : tokens(bytes)) n += token.number < 0;
    return n;
}

class DataHold : public ::testing::Test {
protected:
    void SetUp() override {
        address_ = mirevo::test::loopbackAddressForTest(kArea);
        channel_ = std::make_shared<DataChannelService>();
        channel_->setHeartbeatInterval(0);  // tests that want heartbeats switch them on
        ASSERT_TRUE(channel_->start(address_, kDataPort));
        ASSERT_TRUE(host_.connect(address_));
        ASSERT_TRUE(channel_->waitForConnection(1, 5000));
    }
    void TearDown() override { channel_->stop(); }

    std::string address_;
    std::shared_ptr<DataChannelService> channel_;
    HostLink host_;
};

// A network that stalls: nothing at all arrives during the hold, not even a
// heartbeat; when its time is up the messages sent during it arrive in
// order, and none of the heartbeats of the hold is lost.
TEST_F(DataHold, NothingArrivesUntilTheHoldEndsThenAllOfItInOrder) {
    constexpr auto kHold = 500ms;
    constexpr int kMessages = 5;
    const Clock::time_point begin = Clock::now();
    channel_->holdData(kHold, Heartbeats::Held);
    channel_->setHeartbeatInterval(50);  // first beat 50 ms from now: every beat falls in the hold
    EXPECT_TRUE(channel_->holdingData());
    // Sent over the hold's first part, as a stream sends, while the host reads all along.
    auto sender = std::async(std::launch::async, [&] {
        bool sent = true;
        for (int i = 0; i < kMessages; ++i) {
            sent = channel_->send(message(static_cast<uint8_t>(i))) && sent;
            std::this_thread::sleep_for(40ms);
        }
        return sent;
    });
    ASSERT_TRUE(host_.readUntil([&] { return countMessages(host_.bytes()) == kMessages; }, 10000));
    EXPECT_TRUE(sender.get());
    EXPECT_FALSE(channel_->holdingData());
    EXPECT_EQ(channel_->heldBytes(), 0u);
    const uint64_t beats = channel_->heartbeatsSent();
    EXPECT_GE(beats, 1u);
    ASSERT_TRUE(host_.readUntil([&] { return countHeartbeats(host_.bytes()) >= beats; }, 5000))
        << "a heartbeat of the hold was lost";
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(host_.arrival(0) - begin).count(), kHold.count())
        << "ms after the hold began, a byte arrived";
    std::vector<int> order;
    for (const Token& token : tokens(host_.bytes()))
        if (token.number >= 0) order.push_back(token.number);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// A sensor whose data path stalls while its heartbeat timer runs: the
// heartbeats arrive during the hold and the data after them, when the hold
// is ended early.
TEST_F(DataHold, HeartbeatsPassWhileTheDataIsHeldUntilReleased) {
    channel_->holdData(kLongHold, Heartbeats::Pass);
    ASSERT_TRUE(channel_->send(message(0)));
    ASSERT_TRUE(channel_->send(message(1)));
    channel_->setHeartbeatInterval(20);
    ASSERT_TRUE(host_.readUntil([&] { return countHeartbeats(host_.bytes()) >= 3; }, 5000));
    EXPECT_EQ(countMessages(host_.bytes()), 0u);
    EXPECT_EQ(channel_->heldBytes(), 2 * kMessageSize);

    channel_->releaseHeldData();
    EXPECT_FALSE(channel_->holdingData());
    ASSERT_TRUE(channel_->send(message(2)));  // after the release: after what was held
    ASSERT_TRUE(host_.readUntil([&] { return countMessages(host_.bytes()) == 3; }, 5000));
    std::vector<int> order;
    for (const Token& token : tokens(host_.bytes()))
        if (token.number >= 0) order.push_back(token.number);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// A batch streamed at its frame rate goes on at its pace through a hold
// (it ends while the hold is still on), its bytes piling up; released, they
// arrive byte for byte as the same stream unheld delivers them.
TEST_F(DataHold, AStreamGoesOnAtItsPaceAndArrivesWholeAfterTheHold) {
    BatchPlan plan;
    plan.info.framesPerBatch = 40;
    plan.info.points = 64;
    plan.info.intensity = true;
    plan.frameRateHz = 200;
    auto held = std::make_shared<BatchStreamer>(channel_);
    held->setPlan(plan);
    // Heads that stamp the count of their frames: the same in both streams,
    // whenever each ran (a clock's stamps differ by the time between them).
    held->clock().setStamps(FrameStamps::FrameCount);
    channel_->holdData(kLongHold);
    held->startStream();
    ASSERT_TRUE(held->waitIdle(30000));
    EXPECT_EQ(held->framesSent(), 40u);
    EXPECT_TRUE(channel_->holdingData());
    EXPECT_EQ(channel_->heldBytes(), held->bytesSent());
    EXPECT_FALSE(host_.anythingWaiting());

    channel_->releaseHeldData();
    ASSERT_TRUE(host_.readBytes(held->bytesSent(), 5000));
    const Bytes heldStream = host_.bytes();

    // The same plan unheld, from a streamer of its own (its batch is number 1 as well).
    auto unheld = std::make_shared<BatchStreamer>(channel_);
    unheld->setPlan(plan);
    unheld->clock().setStamps(FrameStamps::FrameCount);
    unheld->startStream();
    ASSERT_TRUE(unheld->waitIdle(30000));
    ASSERT_TRUE(host_.readBytes(heldStream.size() + unheld->bytesSent(), 5000));
    const Bytes unheldStream(host_.bytes().begin() + static_cast<std::ptrdiff_t>(heldStream.size()),
                             host_.bytes().end());
    EXPECT_TRUE(heldStream == unheldStream) << heldStream.size() << " bytes held, " << unheldStream.size()
                                            << " unheld";
}

// Beyond the hold's capacity a send waits for the release instead of
// piling up more; then it follows what was held.
TEST_F(DataHold, ASendBeyondTheCapacityWaitsForTheRelease) {
    channel_->setHoldCapacity(kMessageSize + kMessageSize / 2);
    channel_->holdData(kLongHold);
    ASSERT_TRUE(channel_->send(message(0)));
    auto second = std::async(std::launch::async, [&] { return channel_->send(message(1)); });
    // A correct hold never lets it return before the release.
    EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
    EXPECT_EQ(channel_->heldBytes(), kMessageSize);
    channel_->releaseHeldData();
    EXPECT_TRUE(second.get());
    ASSERT_TRUE(host_.readBytes(2 * kMessageSize, 5000));
    Bytes expected = message(0);
    append(expected, message(1));
    EXPECT_EQ(host_.bytes(), expected);
}

// What was held for a connection goes with it, whichever side ends it, as a
// real link loses what it had in flight; the hold goes on for the host's
// next connection, and nothing of the service's threads is left once it stops.
TEST(DataHoldConnection, HeldBytesGoWithTheirConnection) {
    const std::string address = mirevo::test::loopbackAddressForTest(kArea);
    for (const bool hostCloses : {true, false}) {
        SCOPED_TRACE(hostCloses ? "the host closes" : "the sensor closes");
        const int threadsBefore = acceptance::threadCountBaseline();
        {
            DataChannelService channel;
            channel.setHeartbeatInterval(0);
            ASSERT_TRUE(channel.start(address, kDataPort));
            HostLink first;
            ASSERT_TRUE(first.connect(address));
            ASSERT_TRUE(channel.waitForConnection(1, 5000));
            channel.holdData(kLongHold);
            ASSERT_TRUE(channel.send(message(0)));
            EXPECT_EQ(channel.heldBytes(), kMessageSize);
            if (hostCloses) {
                first.close();
            } else {
                channel.closeConnection();
                EXPECT_TRUE(first.readUntilClosed(5000));
                EXPECT_TRUE(first.bytes().empty()) << "held bytes delivered at the close";
            }
            ASSERT_TRUE(channel.waitForDisconnect(5000));
            EXPECT_EQ(channel.heldBytes(), 0u);
            EXPECT_TRUE(channel.holdingData());

            HostLink next;
            ASSERT_TRUE(next.connect(address));
            ASSERT_TRUE(channel.waitForConnection(2, 5000));
            ASSERT_TRUE(channel.send(message(1)));
            channel.releaseHeldData();
            ASSERT_TRUE(next.readBytes(kMessageSize, 5000));
            EXPECT_EQ(next.bytes(), message(1));
            // Held again, then stopped: the bytes and the threads go.
            channel.holdData(kLongHold);
            ASSERT_TRUE(channel.send(message(2)));
            channel.stop();
            EXPECT_FALSE(channel.holdingData());
            EXPECT_EQ(channel.heldBytes(), 0u);
        }
        EXPECT_LE(acceptance::waitForThreadCount(threadsBefore, 10000), threadsBefore)
            << "threads left behind: " << acceptance::processThreadNames();
    }
}

}  // namespace
