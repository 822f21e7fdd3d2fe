#pragma once
// The host's end of a simulated head's data channel for the simulator's own
// tests: a plain TCP client that keeps what arrives and when, and a reader
// of the messages in it written from the wire description (not the
// interface's), so that what a head sent can be checked as the host got it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tools/sensor_sim/data_messages.h"
#include "tools/sensor_sim/sent_frames.h"

namespace sim_test {

using sensor_sim::Bytes;
using Clock = std::chrono::steady_clock;

class HostLink {
public:
    static constexpr uint16_t kDataPort = 9;

    ~HostLink() { close(); }

    bool connect(const std::string& address, uint16_t port = kDataPort) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
        return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // Reads until `done` says enough arrived; false after timeoutMs or at the connection's end.
    template <typename Done>
    bool readUntil(Done done, int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || readOnce(static_cast<int>(left.count())) < 0) return false;
        }
        return true;
    }
    bool readBytes(size_t size, int timeoutMs) {
        return readUntil([&] { return bytes_.size() >= size; }, timeoutMs);
    }
    // True when the sensor ended the connection within timeoutMs.
    bool readUntilClosed(int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline)
            if (readOnce(20) < 0) return true;
        return false;
    }
    // Whether bytes are waiting to be read now.
    bool anythingWaiting() const {
        uint8_t byte;
        return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    const Bytes& bytes() const { return bytes_; }
    // When the byte at `offset` arrived.
    Clock::time_point arrival(size_t offset) const {
        for (const auto& [end, time] : reads_)
            if (offset < end) return time;
        return Clock::time_point::max();
    }

private:
    // 1: bytes came, 0: none within waitMs, -1: the connection ended.
    int readOnce(int waitMs) {
        pollfd pfd{fd_, POLLIN, 0};
        if (::poll(&pfd, 1, waitMs) <= 0) return 0;
        uint8_t buffer[1 << 16];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return -1;
        bytes_.insert(bytes_.end(), buffer, buffer + n);
        reads_.emplace_back(bytes_.size(), Clock::now());
        return 1;
    }

    int fd_ = -1;
    Bytes bytes_;
    std::vector<std::pair<size_t, Clock::time_point>> reads_;  // end offset of each read, its time
};

// One message of the data channel as the host got it.
struct WireMessage {
    enum Kind { Info, Start, Frame, Tick, Stop, Heartbeat, Other };
    Kind kind = Other;
    size_t at = 0;  // its first byte in the stream
    sensor_sim::SentFrame header;  // a frame's
};

inline uint64_t readBigEndian(const uint8_t* at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | at[i];
    return value;
}

// The complete messages at the stream's start: an info message (58 bytes)
// sizes the frames after it ("algdat1," + 32 header bytes + intensity and
// values + ",end\r\n"), a heartbeat is 15 bytes, any other message ends at
// the first ",end\r\n" that makes it longer than 11 bytes.
inline std::vector<WireMessage> readWire(const Bytes& bytes) {
    static const uint8_t kEnd[] = {',', 'e', 'n', 'd', '\r', '\n'};
    std::vector<WireMessage> messages;
    size_t frameSize = 0;
    size_t at = 0;
    auto startsWith = [&](const char* tag) {
        const size_t length = std::strlen(tag);
        return bytes.size() - at >= length && std::memcmp(&bytes[at], tag, length) == 0;
    };
    while (at < bytes.size()) {
        WireMessage message;
        message.at = at;
        size_t size = 0;
        if (startsWith("heartbea")) {
            message.kind = WireMessage::Heartbeat;
            size = 15;
        } else if (startsWith("info,")) {
            message.kind = WireMessage::Info;
            size = 58;
            if (bytes.size() - at < size) break;
            const size_t points = bytes[at + 16] | bytes[at + 17] << 8;
            frameSize = 8 + 32 + points * ((bytes[at + 11] ? 1 : 0) + (bytes[at + 21] ? 4 : 2)) + 6;
        } else if (startsWith("algdat1,") && frameSize > 0) {
            message.kind = WireMessage::Frame;
            size = frameSize;
            if (bytes.size() - at < size) break;
            const uint8_t* header = &bytes[at + 8];
            message.header.batchNumber = static_cast<uint32_t>(readBigEndian(header, 4));
            message.header.frameNumber = static_cast<uint32_t>(readBigEndian(header + 4, 4));
            message.header.encoder = static_cast<uint32_t>(readBigEndian(header + 10, 4));
            message.header.timestamp = readBigEndian(header + 14, 8);
        } else {
            const auto end = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + 6, bytes.size())),
                                         bytes.end(), std::begin(kEnd), std::end(kEnd));
            if (end == bytes.end()) break;
            size = static_cast<size_t>(end - bytes.begin()) + sizeof kEnd - at;
            message.kind = startsWith("MESSTA,")     ? WireMessage::Start
                           : startsWith("MESSTP,")   ? WireMessage::Stop
                           : startsWith("ticktime,") ? WireMessage::Tick
                                                     : WireMessage::Other;
        }
        if (bytes.size() - at < size) break;
        messages.push_back(message);
        at += size;
    }
    return messages;
}

inline std::vector<sensor_sim::SentFrame> framesIn(const std::vector<WireMessage>& messages) {
    std::vector<sensor_sim::SentFrame> frames;
    for (const WireMessage& message : messages)
        if (message.kind == WireMessage::Frame) frames.push_back(message.header);
    return frames;
}

inline size_t countOf(const std::vector<WireMessage>& messages, WireMessage::Kind kind) {
    size_t n = 0;
    for (const WireMessage& message : messages) n += message.kind == kind;
    return n;
}

inline bool sameHeaders(const sensor_sim::SentFrame& a, const sensor_sim::SentFrame& b) {
    return a.batchNumber == b.batchNumber && a.frameNumber == b.frameNumber && a.encoder == b.encoder &&
           a.timestamp == b.timestamp;
}

}  // namespace sim_test
