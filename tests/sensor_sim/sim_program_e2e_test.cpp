// The program mirevo-sensor-sim as people run it (its own process, ports 7
// and 9 of a loopback address of the test's own), measured through the
// exported functions as a library user measures it: what it prints where, the
// parts scene's heights in the interface's 16-bit codes, and the x pitch its
// batches announce, as register 285 holds it; a data link that stalls, and
// one that is slow.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sensor_interface/registry/hvq5_api.h"
#include "tests/acceptance/scene_sensor.h"
#include "tests/sensor_sim/host_link.h"
#include "tests/support/loopback_address.h"
#include "tests/support/parts_scene_spots.h"
#include "tools/sensor_sim/sim_wire.h"

namespace {

constexpr int kArea = 141;
constexpr int kId = 0;
constexpr int kPoints = 4096;  // the default series-'5' head: two points per camera column
constexpr int kFrames = 1000;  // the program's batch length: one part passes

// A started program with its standard output and error read through pipes.
class SimulatorProcess {
public:
    ~SimulatorProcess() { stop(); }

    // Runs the program with these arguments; false when it cannot start.
    bool start(const std::vector<std::string>& arguments) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return false;
        std::vector<char*> argv{const_cast<char*>(MIREVO_SENSOR_SIM_PROGRAM)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        return pid_ > 0;
    }

    // Reads standard error until it holds `text`; false after timeoutMs or
    // when the program ended.
    bool waitForError(const std::string& text, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (error_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || read(err_, error_, static_cast<int>(left.count())) < 0) return false;
        }
        return true;
    }

    // Stops the program and returns its exit status (-1: killed by a signal
    // other than SIGTERM's handler's end), reading what is left of its output.
    int stop() {
        if (pid_ <= 0) return status_;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        while (read(out_, output_, 1000) > 0) {
        }
        while (read(err_, error_, 1000) > 0) {
        }
        ::close(out_);
        ::close(err_);
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }
    // Waits for the program to end by itself and returns its exit status.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        while (read(out_, output_, 10000) > 0) {
        }
        while (read(err_, error_, 10000) > 0) {
        }
        ::close(out_);
        ::close(err_);
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

    const std::string& output() const { return output_; }
    const std::string& error() const { return error_; }

private:
    // Appends what one read gives; 0 at a time-out, -1 at the pipe's end.
    static int read(int fd, std::string& into, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return 0;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return -1;
        into.append(buffer, static_cast<size_t>(n));
        return 1;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int status_ = -1;
    std::string output_;
    std::string error_;
};

// What the program's batch gave a batch handler: its info record and the
// interface's 16-bit codes.
struct HandedBatch {
    double xPitch = 0.0;
    int width = 0;
    int frames = 0;
    std::vector<uint16_t> codes;
};

class SimulatorProgram : public acceptance::InterfaceTest {
protected:
    void SetUp() override {
        acceptance::InterfaceTest::SetUp();
        address_ = mirevo::test::loopbackAddressForTest(kArea);
    }
    void TearDown() override {
        HVQ5_Finalize();
        simulator_.stop();
        acceptance::InterfaceTest::TearDown();
    }

    // The program in batch mode, quiet, listening once it says so.
    void startProgram() {
        ASSERT_TRUE(simulator_.start({"--address", address_, "--quiet", "--reg", "149=1"}));
        ASSERT_TRUE(simulator_.waitForError("sensor on " + address_, 20000)) << simulator_.error();
        const HVQ5_NET_ADDRESS address = acceptance::netAddress(address_);
        ASSERT_EQ(HVQ5_EthernetOpen(kId, &address), HVQ5_RC_OK);
        const HVQ5_2_BatchHandlerObject handler = [this](const HVQ5_2_STR_CALLBACK_INFO* info, _HVQ5_2_Data* data) {
            HandedBatch batch;
            batch.xPitch = info->x_pitch;
            batch.width = info->width;
            batch.frames = info->frames;
            const int16_t* codes = HVQ5_2_GetBatchProfilePoint16(data, 0, nullptr);
            if (codes != nullptr)
                batch.codes.assign(codes, codes + static_cast<size_t>(info->width) * info->frames);
            std::lock_guard<std::mutex> lock(mutex_);
            batches_.push_back(std::move(batch));
        };
        ASSERT_EQ(HVQ5_2_SetBatchOneTimeDataHandler_V2(kId, handler), HVQ5_RC_OK);
    }
    // Triggers a batch and returns what the handler was handed.
    HandedBatch takeBatch() {
        size_t before;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            before = batches_.size();
        }
        EXPECT_EQ(HVQ5_2_TriggerOneBatch(kId), HVQ5_RC_OK);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (batches_.size() > before) return batches_[before];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "no batch handed over";
        return {};
    }

    std::string address_;
    SimulatorProcess simulator_;
    std::mutex mutex_;
    std::vector<HandedBatch> batches_;
};

// --quiet leaves standard output to the program that runs beside it: where
// the simulator listens goes to standard error.
TEST_F(SimulatorProgram, QuietPrintsNothingOnStandardOutput) {
    startProgram();
    EXPECT_EQ(simulator_.stop(), 0);
    EXPECT_EQ(simulator_.output(), "") << "standard output";
    EXPECT_NE(simulator_.error().find("sensor on " + address_ + ": command port 7, data port 9\n"),
              std::string::npos)
        << simulator_.error();
}

// A plain TCP client of one of the program's channels, keeping what arrives and when.
class PlainClient {
public:
    ~PlainClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool connect(const std::string& address, uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
        return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
    }
    bool send(const std::vector<uint8_t>& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Reads until `done` says enough arrived; false after timeoutMs or at the connection's end.
    template <typename Done>
    bool readUntil(Done done, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            pollfd pfd{fd_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
            uint8_t buffer[1 << 16];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            bytes_.insert(bytes_.end(), buffer, buffer + n);
            reads_.emplace_back(bytes_.size(), std::chrono::steady_clock::now());
        }
        return true;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    // When the byte at `offset` arrived.
    std::chrono::steady_clock::time_point arrival(size_t offset) const {
        for (const auto& [end, time] : reads_)
            if (offset < end) return time;
        return std::chrono::steady_clock::time_point::max();
    }

private:
    int fd_ = -1;
    std::vector<uint8_t> bytes_;
    std::vector<std::pair<size_t, std::chrono::steady_clock::time_point>> reads_;
};

// The whole messages of a data-channel stream, read from the wire layout:
// where the batch's info message lies, its frames, whether its stop came.
struct DataStream {
    size_t infoAt = std::string::npos;
    int frames = 0;
    int heartbeats = 0;
    bool stopped = false;
};
DataStream readDataStream(const std::vector<uint8_t>& bytes) {
    DataStream stream;
    size_t frameSize = 0;
    size_t at = 0;
    auto startsWith = [&](const char* tag) {
        const size_t n = std::strlen(tag);
        return bytes.size() - at >= n && std::memcmp(&bytes[at], tag, n) == 0;
    };
    while (at < bytes.size()) {
        size_t size = 0;
        if (startsWith("heartbea") || startsWith("MESSTA,") || startsWith("MESSTP,")) {
            size = 15;
        } else if (startsWith("ticktime,")) {
            size = 19;
        } else if (startsWith("info,")) {
            size = 58;
            if (bytes.size() - at < size) break;
            const size_t points = bytes[at + 16] | bytes[at + 17] << 8;
            frameSize = 8 + 32 + points * ((bytes[at + 11] ? 1 : 0) + (bytes[at + 21] ? 4 : 2)) + 6;
        } else if (startsWith("algdat1,") && frameSize > 0) {
            size = frameSize;
        } else {
            break;
        }
        if (bytes.size() - at < size) break;
        if (startsWith("info,")) stream.infoAt = at;
        stream.frames += startsWith("algdat1,");
        stream.heartbeats += startsWith("heartbea");
        stream.stopped = stream.stopped || startsWith("MESSTP,");
        at += size;
    }
    return stream;
}

// --hold-data: the first batch the host starts is held from its first byte
// for the hold's length, then arrives whole.
TEST_F(SimulatorProgram, HoldDataDelaysTheFirstBatchAndLosesNothing) {
    constexpr auto kHold = std::chrono::milliseconds(400);
    ASSERT_TRUE(simulator_.start({"--address", address_, "--quiet", "--reg", "149=1", "--hold-data", "400"}));
    ASSERT_TRUE(simulator_.waitForError("sensor on " + address_, 20000)) << simulator_.error();
    PlainClient data;
    ASSERT_TRUE(data.connect(address_, 9));
    // A heartbeat: the program serves the connection, so the batch has a link to go on.
    ASSERT_TRUE(data.readUntil([&] { return readDataStream(data.bytes()).heartbeats > 0; }, 5000));
    PlainClient command;
    ASSERT_TRUE(command.connect(address_, 7));
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(command.send(sensor_sim::encodePacket(160, 141, 1)));
    ASSERT_TRUE(command.readUntil([&] { return command.bytes().size() >= sensor_sim::kPacketSize; }, 5000));

    ASSERT_TRUE(data.readUntil([&] { return readDataStream(data.bytes()).stopped; }, 30000))
        << data.bytes().size() << " bytes";
    const DataStream stream = readDataStream(data.bytes());
    ASSERT_NE(stream.infoAt, std::string::npos);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(data.arrival(stream.infoAt) - begin).count(),
              kHold.count())
        << "ms after the start, the batch's first byte came";
    EXPECT_EQ(stream.frames, kFrames);
}

// --late-data: the first batch the host starts arrives as late as the
// chain's stretch says, from its first byte; the next one after the chain
// arrives as well, nothing lost, and the frames of both carry the head's own
// clock: a line period (register 144, 1000 us) apart within a batch, on
// across the time between them.
TEST_F(SimulatorProgram, LateDataDelaysTheChainsBatchesAndLosesNothing) {
    constexpr auto kLate = std::chrono::milliseconds(300);
    constexpr int kLength = 50;
    ASSERT_TRUE(simulator_.start({"--address", address_, "--quiet", "--reg", "149=1", "--reg",
                                  "138=" + std::to_string(kLength), "--late-data", "300:1"}));
    ASSERT_TRUE(simulator_.waitForError("sensor on " + address_, 20000)) << simulator_.error();
    PlainClient data;
    ASSERT_TRUE(data.connect(address_, 9));
    ASSERT_TRUE(data.readUntil([&] { return readDataStream(data.bytes()).heartbeats > 0; }, 5000));
    PlainClient command;
    ASSERT_TRUE(command.connect(address_, 7));
    using sim_test::WireMessage;
    auto messages = [&] { return sim_test::readWire(data.bytes()); };
    for (size_t batch = 1; batch <= 2; ++batch) {
        SCOPED_TRACE("batch " + std::to_string(batch));
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_TRUE(command.send(sensor_sim::encodePacket(160, 141, 1)));
        ASSERT_TRUE(command.readUntil([&] { return command.bytes().size() >= batch * sensor_sim::kPacketSize; }, 5000));
        ASSERT_TRUE(data.readUntil([&] { return sim_test::countOf(messages(), WireMessage::Stop) == batch; }, 30000))
            << data.bytes().size() << " bytes";
        if (batch > 1) continue;
        size_t infoAt = 0;
        for (const WireMessage& message : messages())
            if (message.kind == WireMessage::Info) infoAt = message.at;
        EXPECT_GE(data.arrival(infoAt) - begin, kLate) << "after the start, the batch's first byte came";
    }
    const std::vector<sensor_sim::SentFrame> frames = sim_test::framesIn(messages());
    ASSERT_EQ(frames.size(), 2u * kLength);
    int offBeat = 0;
    for (size_t f = 1; f < frames.size(); ++f) {
        const bool sameBatch = frames[f].batchNumber == frames[f - 1].batchNumber;
        offBeat += sameBatch ? frames[f].timestamp - frames[f - 1].timestamp != 1000u
                             : frames[f].timestamp <= frames[f - 1].timestamp;
    }
    EXPECT_EQ(offBeat, 0);
    EXPECT_EQ(frames.back().batchNumber, 2u);
}

// --set-clock: the sensor's clock set anew after a frame of the second batch
// the host starts: its stamps jump by the step there, and step by the line
// period everywhere else.
TEST_F(SimulatorProgram, SetClockJumpsTheStampsWhereItSays) {
    constexpr int kLength = 20;
    ASSERT_TRUE(simulator_.start({"--address", address_, "--quiet", "--reg", "149=1", "--reg",
                                  "138=" + std::to_string(kLength), "--set-clock", "360@2:9,-500@3"}));
    ASSERT_TRUE(simulator_.waitForError("sensor on " + address_, 20000)) << simulator_.error();
    PlainClient data;
    ASSERT_TRUE(data.connect(address_, 9));
    ASSERT_TRUE(data.readUntil([&] { return readDataStream(data.bytes()).heartbeats > 0; }, 5000));
    PlainClient command;
    ASSERT_TRUE(command.connect(address_, 7));
    using sim_test::WireMessage;
    auto messages = [&] { return sim_test::readWire(data.bytes()); };
    for (size_t batch = 1; batch <= 3; ++batch) {
        ASSERT_TRUE(command.send(sensor_sim::encodePacket(160, 141, 1)));
        ASSERT_TRUE(command.readUntil([&] { return command.bytes().size() >= batch * sensor_sim::kPacketSize; }, 5000));
        ASSERT_TRUE(data.readUntil([&] { return sim_test::countOf(messages(), WireMessage::Stop) == batch; }, 30000));
    }
    const std::vector<sensor_sim::SentFrame> frames = sim_test::framesIn(messages());
    ASSERT_EQ(frames.size(), 3u * kLength);
    for (size_t f = 1; f < frames.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(frames[f].frameNumber) + " of batch " +
                     std::to_string(frames[f].batchNumber));
        const int64_t step = static_cast<int64_t>(frames[f].timestamp) - static_cast<int64_t>(frames[f - 1].timestamp);
        if (frames[f].batchNumber == 2 && frames[f].frameNumber == 10)
            EXPECT_EQ(step, 1000 + 360000);
        else if (frames[f].batchNumber == frames[f - 1].batchNumber)
            EXPECT_EQ(step, 1000);
        else if (frames[f].batchNumber == 3)
            EXPECT_LT(step, -400000) << "set back half a second between the batches";
        else
            EXPECT_GT(step, 0);
    }
}

using mirevo::test::kPartsSceneSpots;
using mirevo::test::PartsSceneSpot;

// The interface's 16-bit codes of the program's batch are the words it
// sends, 32768 + the height in micrometres, for every height of the scene:
// none of its measured points has code 0.
TEST_F(SimulatorProgram, TheSixteenBitCodesOfABatchAreThePartsHeights) {
    startProgram();
    const HandedBatch batch = takeBatch();
    ASSERT_EQ(batch.width, kPoints);
    ASSERT_EQ(batch.frames, kFrames);
    ASSERT_EQ(batch.codes.size(), static_cast<size_t>(kPoints) * kFrames);
    for (const PartsSceneSpot& spot : kPartsSceneSpots) {
        SCOPED_TRACE(std::string(spot.what) + " at column " + std::to_string(spot.column) + ", row " +
                     std::to_string(spot.row));
        const uint16_t code = batch.codes[static_cast<size_t>(spot.row) * kPoints + 2 * spot.column];
        EXPECT_NEAR(code, spot.micrometres == 0 ? 0 : 32768 + spot.micrometres, 1);
    }
    // Every row crosses the belt, and most rows a part: no code of a height
    // in the measuring range is 0 but where the line is shaded.
    size_t zero = 0;
    for (uint16_t code : batch.codes) zero += code == 0;
    EXPECT_LT(zero, batch.codes.size() / 20) << "codes 0 of " << batch.codes.size();
}

// The info message's x pitch is register 285's: the batch's info record
// places its points as HVQ5_GetXpitch says, also after HVQ5_SetXpitch.
TEST_F(SimulatorProgram, TheBatchXPitchIsRegister285) {
    startProgram();
    uint32_t pitch = 0;
    ASSERT_EQ(HVQ5_GetXpitch(kId, &pitch), HVQ5_RC_OK);
    EXPECT_EQ(pitch, 1000u);
    EXPECT_DOUBLE_EQ(takeBatch().xPitch, 0.01);
    ASSERT_EQ(HVQ5_SetXpitch(kId, 2500), HVQ5_RC_OK);
    EXPECT_DOUBLE_EQ(takeBatch().xPitch, 0.025);
}

// --background returns only once the simulator listens; one that cannot
// listen (its address taken) returns its failure, and leaves nothing behind.
TEST_F(SimulatorProgram, BackgroundReturnsTheFailureToListen) {
    startProgram();
    SimulatorProcess second;
    ASSERT_TRUE(second.start({"--address", address_, "--quiet", "--background"}));
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.error().find("cannot listen on " + address_), std::string::npos) << second.error();
    EXPECT_EQ(second.error().find("sensor on"), std::string::npos) << second.error();
}

}  // namespace
