#pragma once
// The batch the client's last trigger asked for, watched until it ends or the
// sensor interface gives it up, and why it was given up. The trigger runs on
// a window's job thread, the watch on the batch thread, and the windows read
// the loss from the GUI thread.
#include <atomic>
#include <mutex>

#include "sensor_interface/registry/device_functions.h"

// Why the batch a trigger asked for will not come (None while it may, and
// once it ended).
enum class BatchLoss {
    None,
    StartRefused,  // the trigger itself failed
    StartLost,     // its frames came without its start
    BrokeOff,      // the next start or a clear cut it short
    LinkRenewed,   // the data link fell silent and was renewed before it ended
};

// The loss as the client's log names it.
const char* batchLossLogText(BatchLoss loss);

class RequestedBatch {
public:
    // Before a trigger, and at a new connection: nothing watched, no loss.
    void forget();
    // After a trigger with its status: a failed one is a loss; else the
    // batch it asked for is watched from now on.
    void triggered(int deviceId, int status);
    // Looks at the watched batch: the loss when it was given up just now
    // (once), else None. The watch ends with the batch's end or its loss.
    BatchLoss look(int deviceId);
    BatchLoss loss() const { return loss_.load(); }
    // A batch is watched: it has neither ended nor been given up yet.
    bool pending() const;

private:
    mutable std::mutex mutex_;  // the watch, and a loss set against it
    BatchWatch watch_;
    bool watching_ = false;
    std::atomic<BatchLoss> loss_{BatchLoss::None};
};
