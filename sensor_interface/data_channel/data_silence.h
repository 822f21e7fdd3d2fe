#pragma once
// Whether a data channel that brings nothing has stopped sending while its
// connection stays open. Quiet is normal between batches. From a batch's
// start (or from a start sent to the sensor) until the batch's stop the
// sensor owes data; a channel silent for the limit then is renewed like a
// closed one, so that the next batch arrives. The batch itself is left as the
// frame time-outs leave it.
#include <atomic>
#include <cstdint>

namespace data_channel {

// Half of the 20 s after which HVQ5_2_ReceiveData gives a batch up, so that a
// caller who then starts the next batch finds a fresh channel.
constexpr int64_t kDataSilenceLimitMs = 10000;

class DataSilence {
public:
    explicit DataSilence(int64_t limitMs = kDataSilenceLimitMs) : limitMs_(limitMs) {}

    // Any thread: the sensor was told to start measuring at nowMs (its batch
    // is owed from then on), or to stop (nothing more is owed).
    void startSent(int64_t nowMs) { startSentMs_ = nowMs; }
    void stopSent();

    // The reader thread.
    void bytesArrived(int64_t nowMs) { lastBytesMs_ = nowMs; }
    // A batch's start came (the start sent is answered); its stop came.
    void batchStarted();
    void batchStopped() { inBatch_ = false; }
    // True when data is owed and none came for the limit; silentMs receives
    // how long none came.
    bool stalled(int64_t nowMs, int64_t* silentMs = nullptr) const;
    // The reader renews the stalled connection: nothing is owed any more.
    void stallEnded(int64_t nowMs);
    // A new connection after a loss: the batch on the old one broke off; a
    // start sent meanwhile stays owed, its silence counted from nowMs.
    void reconnected(int64_t nowMs);

    // Connections renewed for silence (stallEnded) since construction.
    uint64_t stalls() const { return stalls_.load(); }

private:
    const int64_t limitMs_;
    int64_t lastBytesMs_ = 0;
    std::atomic<bool> inBatch_{false};
    std::atomic<int64_t> startSentMs_{-1};
    std::atomic<uint64_t> stalls_{0};
};

}  // namespace data_channel
