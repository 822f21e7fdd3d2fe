#include "tests/support/data_link_silence.h"

namespace mirevo::test {

DataLinkSilence::DataLinkSilence(ClientSensor& sensor, const sensor_sim::BatchPlan& plan, int framesSent,
                                 std::chrono::milliseconds length)
    : sensor_(sensor), plan_(plan) {
    if (framesSent == 0) {
        sensor_.dataChannel().holdData(length);
        silent_ = true;
        return;
    }
    sensor_sim::BatchPlan held = plan;
    held.holdAfterFrame = framesSent - 1;
    sensor_.streamer().setPlan(held);
    watcher_ = std::thread([this, length] { watch(length); });
}

DataLinkSilence::~DataLinkSilence() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
    sensor_.streamer().setPlan(plan_);
    if (!silent_) sensor_.streamer().resumeHeld();
}

void DataLinkSilence::watch(std::chrono::milliseconds length) {
    constexpr int kLookMs = 20;
    while (!stop_) {
        if (!sensor_.streamer().waitHeld(kLookMs)) continue;
        // The frames so far are on the wire; whatever the sensor sends next is held.
        sensor_.dataChannel().holdData(length);
        // The stream took its plan when it started: later batches stream whole.
        sensor_.streamer().setPlan(plan_);
        silent_ = true;
        sensor_.streamer().resumeHeld();
        return;
    }
}

}  // namespace mirevo::test
