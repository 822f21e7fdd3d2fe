#include "sensor_interface/data_channel/data_silence.h"

#include <algorithm>

namespace data_channel {

void DataSilence::stopSent() {
    inBatch_ = false;
    startSentMs_ = -1;
}

void DataSilence::batchStarted() {
    inBatch_ = true;
    startSentMs_ = -1;
}

bool DataSilence::stalled(int64_t nowMs, int64_t* silentMs) const {
    int64_t silentSince = -1;
    if (inBatch_) {
        silentSince = lastBytesMs_;
    } else if (const int64_t startSent = startSentMs_.load(); startSent >= 0) {
        // A start sent during a quiet spell is owed from its sending on.
        silentSince = std::max(lastBytesMs_, startSent);
    }
    if (silentSince < 0 || nowMs - silentSince < limitMs_) return false;
    if (silentMs) *silentMs = nowMs - silentSince;
    return true;
}

void DataSilence::stallEnded(int64_t nowMs) {
    inBatch_ = false;
    startSentMs_ = -1;
    lastBytesMs_ = nowMs;
    ++stalls_;
}

void DataSilence::reconnected(int64_t nowMs) {
    inBatch_ = false;
    lastBytesMs_ = nowMs;
}

}  // namespace data_channel
