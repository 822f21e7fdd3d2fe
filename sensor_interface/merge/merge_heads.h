#pragma once
// The two heads as the dual-head merge reaches them: looked up by id afresh
// on every call, so that a head closed meanwhile answers null and one that
// is still in use lives on until the caller lets go of the pointer. The merge
// never holds on to a head between two looks.
#include <memory>

#include "sensor_interface/command/sensor_controller.h"
#include "sensor_interface/data_channel/profile_receiver.h"

class MergeHeads {
public:
    virtual ~MergeHeads() = default;

    // The head's data channel; null when the id is not open.
    virtual std::shared_ptr<ProfileReceiver> receiver(int id) = 0;
    // The head's command half (its registers and settings); null when the id is not open.
    virtual std::shared_ptr<SensorController> controller(int id) = 0;
};
