#pragma once
// The device object of one open sensor (or one head of a multi-head sensor):
// the command half, then the data-channel half. The receiver is declared
// second so that it is built after the controller it points at and stopped
// and destroyed before it. The receiver learns its sensor here, before the
// registry publishes the device: exports on other threads (a batch take while
// the open still runs) read it from then on.
#include <atomic>

#include "sensor_interface/command/sensor_controller.h"
#include "sensor_interface/data_channel/profile_receiver.h"

class tandrel_zp_clients {
public:
    explicit tandrel_zp_clients(int id) {
        receiver.attach(id, &controller);
        controller.setMeasurementNotice([this](bool started) { receiver.measurementControlled(started); });
    }
    tandrel_zp_clients(const tandrel_zp_clients&) = delete;
    tandrel_zp_clients& operator=(const tandrel_zp_clients&) = delete;

    // Set once a close or a finalize takes the device, before it is stopped:
    // a caller waiting on it learns that its id is closed from then on, even
    // while the registry still holds it (a batch the stop ends is delivered
    // with the id open, so that its handler can read it).
    void markClosing() { closing_ = true; }
    bool closing() const { return closing_.load(); }
    // Set once its open has read what it reads of the head (its model text
    // among it): only then may another thread read those.
    void markOpened() { opened_ = true; }
    bool opened() const { return opened_.load(); }

    SensorController controller;
    ProfileReceiver receiver;

private:
    std::atomic<bool> closing_{false};
    std::atomic<bool> opened_{false};
};
