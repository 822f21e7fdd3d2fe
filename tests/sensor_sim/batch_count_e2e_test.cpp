// The simulated head numbers its batches as a sensor does, seen from plain
// sockets: every frame names the batch by the head's count of the batches it
// began since it started. A start it refused counts nothing, a batch it ran
// while nobody was on its data link counts, and a restart counts from 1 again.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/loopback_address.h"
#include "tools/sensor_sim/batch_stream.h"
#include "tools/sensor_sim/data_channel.h"
#include "tools/sensor_sim/sim_sensor.h"
#include "tools/sensor_sim/sim_wire.h"

namespace {

using sensor_sim::Bytes;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kStartRegister = 141;
constexpr int kFrames = 3;
constexpr uint16_t kPoints = 16;
// "algdat1," + a header of 32 bytes + 16-bit values + ",end\r\n".
constexpr size_t kFrameBytes = 8 + 32 + 2 * kPoints + 6;
constexpr std::string_view kTerminator = ",end\r\n";

// A host's end of one of the sensor's channels.
class HostSocket {
public:
    HostSocket(const std::string& address, uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
    }
    ~HostSocket() { ::close(fd_); }
    HostSocket(const HostSocket&) = delete;
    HostSocket& operator=(const HostSocket&) = delete;

    bool connected() const { return connected_; }
    bool send(const Bytes& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Appends what arrives within waitMs to `into`; false when nothing came.
    bool receive(Bytes& into, int waitMs) {
        pollfd pfd{fd_, POLLIN, 0};
        if (::poll(&pfd, 1, waitMs) <= 0) return false;
        uint8_t buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        into.insert(into.end(), buffer, buffer + n);
        return true;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// The register write of a host: true when the sensor echoed it, false when it
// answered with another register (a refusal) or not at all.
bool writeRegister(HostSocket& command, uint32_t address, uint32_t value) {
    if (!command.send(sensor_sim::encodePacket(160, address, value))) return false;
    Bytes reply;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (reply.size() < sensor_sim::kPacketSize && Clock::now() < deadline) command.receive(reply, 100);
    if (reply.size() < sensor_sim::kPacketSize) return false;
    const sensor_sim::Request echo = sensor_sim::decodePacket(reply.data());
    if (echo.address == address) return true;
    // A refusal ends with "END\r\n": read it, so that the next echo starts afresh.
    while (reply.size() < sensor_sim::kPacketSize + 5 && Clock::now() < deadline) command.receive(reply, 100);
    return false;
}

// Reads the data channel until a batch's stop message and gives the batch
// numbers its frames carried (big-endian, first in the frame's header).
std::vector<uint32_t> batchNumbersOfOneBatch(HostSocket& data, Bytes& pending) {
    std::vector<uint32_t> numbers;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
        const auto comma = std::find(pending.begin(), pending.end(), uint8_t{','});
        const std::string tag(pending.begin(), comma);
        size_t length = 0;
        if (comma != pending.end() && tag == "algdat1") {
            if (pending.size() >= kFrameBytes) length = kFrameBytes;
        } else {
            const auto end = std::search(pending.begin(), pending.end(), kTerminator.begin(), kTerminator.end());
            if (end != pending.end()) length = static_cast<size_t>(end - pending.begin()) + kTerminator.size();
        }
        if (length == 0) {
            if (Clock::now() >= deadline) {
                ADD_FAILURE() << "no batch stop within 10 s; " << numbers.size() << " frames";
                return numbers;
            }
            data.receive(pending, 100);
            continue;
        }
        if (length == kFrameBytes && tag == "algdat1") {
            EXPECT_EQ(std::string(pending.begin() + kFrameBytes - kTerminator.size(), pending.begin() + kFrameBytes),
                      kTerminator);
            numbers.push_back(sensor_sim::readBigEndian32(&pending[8]));
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
        if (tag == "MESSTP") return numbers;
    }
}

class BatchCount : public ::testing::Test {
protected:
    void SetUp() override {
        options_.address = mirevo::test::loopbackAddressForTest(26);
        sensor_ = std::make_unique<sensor_sim::SimSensor>(options_);
        channel_ = std::make_shared<sensor_sim::DataChannelService>();
        sensor_->addService(channel_);
        sensor_sim::BatchPlan plan;
        plan.info.framesPerBatch = kFrames;
        plan.info.points = kPoints;
        streamer_ = sensor_sim::installBatchStream(*sensor_, channel_, plan);
        ASSERT_TRUE(sensor_->start());
    }
    void TearDown() override {
        data_.reset();
        command_.reset();
        if (sensor_) sensor_->stop();
    }

    // The host connects both channels, as it does when it opens the sensor.
    void connectHost() {
        command_ = std::make_unique<HostSocket>(options_.address, options_.commandPort);
        ASSERT_TRUE(command_->connected());
        connectData();
    }
    void connectData() {
        const size_t before = channel_->acceptedConnections();
        data_ = std::make_unique<HostSocket>(options_.address, options_.dataPort);
        ASSERT_TRUE(data_->connected());
        ASSERT_TRUE(channel_->waitForConnection(before + 1, 5000));
        pending_.clear();
    }
    // A start the sensor takes, and the one number every frame of its batch carries.
    uint32_t startAndReceive() {
        EXPECT_TRUE(writeRegister(*command_, kStartRegister, 1)) << "the start was refused";
        const std::vector<uint32_t> numbers = batchNumbersOfOneBatch(*data_, pending_);
        EXPECT_EQ(numbers.size(), static_cast<size_t>(kFrames));
        const std::set<uint32_t> distinct(numbers.begin(), numbers.end());
        EXPECT_EQ(distinct.size(), 1u) << "the frames of one batch name more than one batch";
        return numbers.empty() ? 0 : numbers.front();
    }

    sensor_sim::SimOptions options_;
    std::unique_ptr<sensor_sim::SimSensor> sensor_;
    std::shared_ptr<sensor_sim::DataChannelService> channel_;
    std::shared_ptr<sensor_sim::BatchStreamer> streamer_;
    std::unique_ptr<HostSocket> command_;
    std::unique_ptr<HostSocket> data_;
    Bytes pending_;
};

TEST_F(BatchCount, TheHeadNumbersTheBatchesItBeganSinceItStarted) {
    connectHost();
    EXPECT_EQ(startAndReceive(), 1u) << "the first batch since the start";
    EXPECT_EQ(startAndReceive(), 2u);
    EXPECT_EQ(startAndReceive(), 3u);

    // A start the sensor refuses begins no batch.
    sensor_->injectRegisterFault(kStartRegister,
                                 sensor_sim::Fault{sensor_sim::FaultKind::WrongAddressEcho, 0, 3, 6, 1});
    EXPECT_FALSE(writeRegister(*command_, kStartRegister, 1)) << "the fault did not refuse the start";
    EXPECT_EQ(startAndReceive(), 4u) << "the refused start was counted";

    // A batch the sensor runs while nobody is on its data link still counts.
    data_.reset();
    ASSERT_TRUE(channel_->waitForDisconnect(5000));
    ASSERT_TRUE(writeRegister(*command_, kStartRegister, 1));
    ASSERT_TRUE(streamer_->waitIdle(10000));
    connectData();
    EXPECT_EQ(startAndReceive(), 6u) << "the batch run without a data link was not counted";

    // A restarted sensor counts from 1 again.
    data_.reset();
    command_.reset();
    sensor_->stop();
    ASSERT_TRUE(sensor_->start());
    connectHost();
    EXPECT_EQ(startAndReceive(), 1u) << "the restarted sensor went on counting";
    EXPECT_EQ(startAndReceive(), 2u);
}

}  // namespace
