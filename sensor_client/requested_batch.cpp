/*
 * Follows one requested batch from its start command to its fate. `triggered` records the start's
 * status and begins watching, and `look` polls the fate and turns a settled one into a BatchLoss
 * once. `pending` tells whether the watch goes on, and `forget` drops it. Every member shown takes
 * the one mutex, so they may be called from different threads.
 */
#include "sensor_client/requested_batch.h"

namespace {

BatchLoss lossOf(BatchFate fate) {
    // Only the failing fates name a loss; Pending and Ended both give None.
    switch (fate) {
        case BatchFate::StartLost: return BatchLoss::StartLost;
        case BatchFate::BrokeOff: return BatchLoss::BrokeOff;
        case BatchFate::LinkRenewed: return BatchLoss::LinkRenewed;
        case BatchFate::Pending:
        case BatchFate::Ended: break;
    }
    return BatchLoss::None;
}

}  // namespace

const char* batchLossLogText(BatchLoss loss) {
    switch (loss) {
        case BatchLoss::StartRefused: return "the sensor refused the start";
        case BatchLoss::StartLost: return "its frames came without its start";
        case BatchLoss::BrokeOff: return "the batch was broken off";
        case BatchLoss::LinkRenewed: return "the data link was renewed";
        case BatchLoss::None: break;
    }
    return "none";
}

void RequestedBatch::forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    watching_ = false;
    loss_ = BatchLoss::None;
}

void RequestedBatch::triggered(int deviceId, int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A nonzero start status ends any watch with StartRefused.
    if (status != 0) {
        watching_ = false;
        loss_ = BatchLoss::StartRefused;
        return;
    }
    // A sensor closed meanwhile: the window's wait ends with the connection.
    watching_ = hvq5_watch_batch(deviceId, &watch_) == 0;
}

bool RequestedBatch::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return watching_;
}

BatchLoss RequestedBatch::look(int deviceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!watching_) return BatchLoss::None;
    BatchFate fate = BatchFate::Pending;
    // A failed fate query, or a fate still Pending, leaves the watch on and reports None, so a
    // later `look` asks again. A settled fate is reported once, after which `look` returns None.
    if (hvq5_batch_fate(deviceId, watch_, &fate) != 0 || fate == BatchFate::Pending) return BatchLoss::None;
    watching_ = false;
    loss_ = lossOf(fate);
    return loss_;
}
