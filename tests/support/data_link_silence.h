#pragma once
// A sensor whose data link falls silent in the middle of a batch: once the
// given number of frames of the next batch it streams were sent, the stream
// waits there (BatchPlan::holdAfterFrame), the data link holds everything the
// sensor sends from then on, heartbeats included (DataChannelService::
// holdData), and the stream goes on into the hold. A hold longer than the
// interface's silence limit (10 s) ends with the link renewed and what it held
// lost with the old connection: the batch is lost after its first frames.
// Batches after that one stream whole, as the sensor's plan had them.
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/client_sensor.h"

namespace mirevo::test {

class DataLinkSilence {
public:
    // framesSent frames of the next batch arrive, then the link holds for
    // `length` (0: from now on, before the batch's first byte); plan is the
    // sensor's plan for every batch.
    DataLinkSilence(ClientSensor& sensor, const sensor_sim::BatchPlan& plan, int framesSent,
                    std::chrono::milliseconds length);
    // A stream still waiting goes on, with its plan whole again.
    ~DataLinkSilence();
    DataLinkSilence(const DataLinkSilence&) = delete;
    DataLinkSilence& operator=(const DataLinkSilence&) = delete;

    // The link holds (the batch reached the frame).
    bool silent() const { return silent_.load(); }

private:
    void watch(std::chrono::milliseconds length);

    ClientSensor& sensor_;
    const sensor_sim::BatchPlan plan_;
    std::atomic<bool> silent_{false};
    std::atomic<bool> stop_{false};
    std::thread watcher_;
};

}  // namespace mirevo::test
