/*
 * Decides when a connection that brings nothing counts as dead, from heartbeat timing and from
 * data owed. The reader thread reports bytes, beats and batch starts and stops; callers' threads
 * report starts, stops and trigger moves under owedMutex_, which guards startSentMs_ and
 * batchStarts_. stalled judges by the heartbeat period once one is learnt, by the plain limit
 * inside a batch, or else from an unanswered start.
 */
#include "sensor_interface/data_channel/data_silence.h"

namespace data_channel {

void HeartbeatRhythm::beat(int64_t nowMs) {
    // Beats cut from one receive share its time: no interval between them.
    if (lastBeatMs_ >= 0 && nowMs > lastBeatMs_) intervals_[count_++ % kIntervalsKept] = nowMs - lastBeatMs_;
    lastBeatMs_ = nowMs;
}

int64_t HeartbeatRhythm::periodMs() const {
    const size_t kept = std::min(count_, kIntervalsKept);
    // Example: intervals of 1000, 1000 and 3000 give a period of 3000 until that interval leaves
    // the ring.
    return kept == 0 ? 0 : *std::max_element(intervals_.begin(), intervals_.begin() + kept);
}

void DataSilence::startSent(int64_t nowMs) {
    std::lock_guard<std::mutex> lock(owedMutex_);
    startSentMs_ = nowMs;
}

void DataSilence::stopSent() {
    std::lock_guard<std::mutex> lock(owedMutex_);
    inBatch_ = false;
    startSentMs_ = -1;
}

void DataSilence::triggerSeen(int64_t nowMs, uint64_t startsBefore) {
    std::lock_guard<std::mutex> lock(owedMutex_);
    // A batch start since startsBefore already answered the trigger, so nothing new becomes owed.
    if (batchStarts_ == startsBefore) startSentMs_ = nowMs;
}

uint64_t DataSilence::batchStarts() const {
    std::lock_guard<std::mutex> lock(owedMutex_);
    return batchStarts_;
}

void DataSilence::batchStarted() {
    std::lock_guard<std::mutex> lock(owedMutex_);
    inBatch_ = true;
    startSentMs_ = -1;
    ++batchStarts_;
}

bool DataSilence::stalled(int64_t nowMs, int64_t* silentMs) const {
    int64_t silentSince = -1;
    int64_t limit = limitMs_;
    if (const int64_t period = rhythm_.periodMs(); period > 0) {
        silentSince = lastBytesMs_;
        // With the default floor of 10000, a 1000 ms period still waits 10000 ms, while a 5000 ms
        // period waits 20000 ms.
        limit = std::max(heartbeatFloorMs_, kHeartbeatPeriodsOfSilence * period);
    } else if (inBatch_) {
        silentSince = lastBytesMs_;
    } else {
        std::lock_guard<std::mutex> lock(owedMutex_);
        // A start sent during a quiet spell is owed from its sending on.
        if (startSentMs_ >= 0) silentSince = std::max(lastBytesMs_, startSentMs_);
    }
    // With no beats, no batch and no start sent, silentSince stays -1: quiet between batches is
    // never a stall.
    if (silentSince < 0 || nowMs - silentSince < limit) return false;
    if (silentMs) *silentMs = nowMs - silentSince;
    return true;
}

void DataSilence::stallEnded(int64_t nowMs) {
    {
        std::lock_guard<std::mutex> lock(owedMutex_);
        inBatch_ = false;
        startSentMs_ = -1;
    }
    lastBytesMs_ = nowMs;
    rhythm_.reset();
    // A tick count of 0 means none yet to lastStallAt.
    lastStallTicks_ = std::chrono::steady_clock::now().time_since_epoch().count();
    ++stalls_;
}

std::optional<std::chrono::steady_clock::time_point> DataSilence::lastStallAt() const {
    const std::chrono::steady_clock::rep ticks = lastStallTicks_.load();
    if (ticks == 0) return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks));
}

void DataSilence::reconnected(int64_t nowMs) {
    // startSentMs_ is left as it is: with lastBytesMs_ set to nowMs, a pending start's silence
    // counts from the reconnection.
    inBatch_ = false;
    lastBytesMs_ = nowMs;
    rhythm_.reset();
}

}  // namespace data_channel
