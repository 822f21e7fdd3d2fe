#pragma once
// Whether a data channel that brings nothing has stopped sending while its
// connection stays open.
//
// A sensor that sends heartbeats tells by them that its link is alive: a
// connection that has carried them is judged by them alone. Nothing at all
// for a few of their periods, and never for less than the limit that data
// owed is given, means it is dead, whatever the batch state (a link that dies
// between batches is renewed then, not after the batches the sensor's trigger
// input starts have been lost on it). A sensor need not beat at a steady
// pace, nor while it measures or waits for its trigger: a pause of its beats
// shorter than that limit is a live link, since renewing one loses what is
// in flight.
//
// A connection that never carried heartbeats can only be judged by what is
// owed: quiet is normal between batches, and from a batch's start (or from a
// start sent to the sensor, or a trigger it was seen to take) until the
// batch's stop the sensor owes data; silent for the limit then, it is renewed.
//
// Either way the channel is renewed like a closed one, so that the next batch
// arrives; the batch itself is left as the frame time-outs leave it.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace data_channel {

// Half of the 20 s after which HVQ5_2_ReceiveData gives a batch up, so that a
// caller who then starts the next batch finds a fresh channel.
constexpr int64_t kDataSilenceLimitMs = 10000;

// A connection that has carried heartbeats is dead after this many of their
// periods without a byte, and never before the limit of data owed
// (kDataSilenceLimitMs): a sensor may pause its beats while it measures or
// waits for its trigger, and they may thin out.
constexpr int kHeartbeatPeriodsOfSilence = 4;

// The period of a connection's heartbeats, learnt from their arrival times:
// the longest of the last few intervals. A beat held up (a busy sensor, a
// pause of theirs during a batch) only lengthens the period for a while, and
// beats bunched into one receive (a reader that fell behind) cannot shorten
// it below what the others show.
class HeartbeatRhythm {
public:
    static constexpr size_t kIntervalsKept = 8;

    void beat(int64_t nowMs);
    // 0 until two beats came (at different times).
    int64_t periodMs() const;
    // A new connection: its beats are learnt afresh.
    void reset() { *this = HeartbeatRhythm(); }

private:
    int64_t lastBeatMs_ = -1;
    std::array<int64_t, kIntervalsKept> intervals_{};
    size_t count_ = 0;  // intervals taken, the newest at (count_ - 1) % kIntervalsKept
};

class DataSilence {
public:
    explicit DataSilence(int64_t limitMs = kDataSilenceLimitMs, int64_t heartbeatFloorMs = kDataSilenceLimitMs)
        : limitMs_(limitMs), heartbeatFloorMs_(heartbeatFloorMs) {}

    // Any thread: the sensor was told to start measuring at nowMs (its batch
    // is owed from then on), or to stop (nothing more is owed).
    void startSent(int64_t nowMs);
    void stopSent();
    // Any thread: a wait for the sensor's trigger counter saw it move at
    // nowMs. The trigger's batch is owed as after a start sent, unless a
    // batch began since startsBefore (batchStarts() read as the wait began):
    // that batch answered it.
    void triggerSeen(int64_t nowMs, uint64_t startsBefore);
    // Batch starts the reader has seen.
    uint64_t batchStarts() const;

    // The reader thread.
    void bytesArrived(int64_t nowMs) { lastBytesMs_ = nowMs; }
    void heartbeatArrived(int64_t nowMs) { rhythm_.beat(nowMs); }
    // A batch's start came (the start sent is answered); its stop came.
    void batchStarted();
    void batchStopped() { inBatch_ = false; }
    // True when the connection counts as dead; silentMs receives how long
    // nothing came.
    bool stalled(int64_t nowMs, int64_t* silentMs = nullptr) const;
    // The period of this connection's heartbeats; 0 until learnt.
    int64_t heartbeatPeriodMs() const { return rhythm_.periodMs(); }
    // The reader renews the stalled connection: nothing is owed any more.
    void stallEnded(int64_t nowMs);
    // A new connection after a loss: the batch on the old one broke off; a
    // start sent meanwhile stays owed, its silence counted from nowMs.
    void reconnected(int64_t nowMs);

    // Connections renewed for silence (stallEnded) since construction.
    uint64_t stalls() const { return stalls_.load(); }
    // When the newest of them was given up (on the steady clock): nothing the
    // sensor sent before arrives after. None before the first.
    std::optional<std::chrono::steady_clock::time_point> lastStallAt() const;

private:
    const int64_t limitMs_;
    const int64_t heartbeatFloorMs_;
    int64_t lastBytesMs_ = 0;
    HeartbeatRhythm rhythm_;
    std::atomic<bool> inBatch_{false};
    // What is owed, told by the callers' threads and answered by the reader's.
    mutable std::mutex owedMutex_;
    int64_t startSentMs_ = -1;
    uint64_t batchStarts_ = 0;
    std::atomic<uint64_t> stalls_{0};
    std::atomic<std::chrono::steady_clock::rep> lastStallTicks_{0};  // 0: none yet
};

}  // namespace data_channel
