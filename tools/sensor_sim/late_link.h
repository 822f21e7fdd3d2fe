#pragma once
// The parts of a slow data link (DataChannelService::delayData) that need no
// socket: which lateness the link has as the head starts batch after batch,
// and the bytes on their way with the moment each was sent.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "tools/sensor_sim/data_messages.h"

namespace sensor_sim {

// Bytes sent during these batches reach the host `late` after they were sent.
struct LateStretch {
    std::chrono::milliseconds late{0};
    int batches = 0;
};

// Stretches one after the other, each beginning with a batch the head
// starts: the first with the next start, the link on time again with the
// start after the last stretch's batches. Between two starts the lateness
// stays that of the batch before (its stop, heartbeats until the next start).
class LateChain {
public:
    LateChain() = default;  // on time
    explicit LateChain(std::vector<LateStretch> stretches) : stretches_(std::move(stretches)) {}

    // A batch begins: the lateness from its first byte until the next start.
    std::chrono::milliseconds batchBegins();

private:
    std::vector<LateStretch> stretches_;
    size_t next_ = 0;      // the stretch after the current one
    int batchesLeft_ = 0;  // starts the current stretch still covers
    std::chrono::milliseconds late_{0};
};

// What a slow link carries, in the order sent, for whichever connection it
// was sent on. The link's lateness now applies to every byte on its way: a
// byte goes once it was sent `late` ago, so when the lateness falls what is
// on the way comes at once (later bytes after it), and when it rises bytes
// wait longer. Bytes that pass (heartbeats of a sensor whose data path is
// slow) go as soon as the link can write them, ahead of the late ones.
class BytesOnTheWay {
public:
    using Clock = std::chrono::steady_clock;
    using Key = void*;  // the connection

    void push(Key connection, const uint8_t* data, size_t size, Clock::time_point sentAt);
    void pushPassing(Key connection, const uint8_t* data, size_t size);
    // Takes what may go to one connection now: the passing bytes first, then
    // the late ones that are due, in order. Null when nothing may go.
    Key takeDue(Clock::time_point now, std::chrono::milliseconds late, std::vector<Bytes>* out);
    // When the next byte falls due; max() when nothing waits.
    Clock::time_point nextDue(std::chrono::milliseconds late) const;
    // Forgets the bytes of a connection that ended, as a real link loses
    // what it had in flight.
    void drop(Key connection);
    void clear();
    bool empty() const { return late_.empty() && passing_.empty(); }
    // Late bytes waiting (passing ones are not counted against a capacity).
    size_t bytes() const { return bytes_; }

private:
    struct Piece {
        Key connection;
        Bytes bytes;
        Clock::time_point sentAt;
    };
    std::deque<Piece> late_;
    std::deque<Piece> passing_;
    size_t bytes_ = 0;
};

}  // namespace sensor_sim
