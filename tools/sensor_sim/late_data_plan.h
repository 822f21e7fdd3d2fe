#pragma once
// A slow data link (DataChannelService::delayData) as a person asks for it
// on the command line: from the first batch the host starts, that batch and
// the next ones arrive late by the stretches of a chain, then on time.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/sensor_sim/data_channel.h"
#include "tools/sensor_sim/late_link.h"
#include "tools/sensor_sim/sim_sensor.h"

namespace sensor_sim {

struct LateDataPlan {
    std::vector<LateStretch> chain;
    DataChannelService::Heartbeats heartbeats = DataChannelService::Heartbeats::Held;
};

// Reads "LATE_MS:BATCHES[,LATE_MS:BATCHES...][,heartbeats]" (LATE_MS from 0
// to a day, BATCHES 1 or more); nothing, and why in *error, when the text is
// not one.
std::optional<LateDataPlan> parseLateDataPlan(const std::string& text, std::string* error);

// Sets the plan's slow link on the data channel whenever the sensor starts
// (a start of the channel ends any slow link): added to the sensor after the
// data channel, so that it comes after the channel's start.
class LateDataSchedule : public SimService {
public:
    LateDataSchedule(std::shared_ptr<DataChannelService> channel, LateDataPlan plan)
        : channel_(std::move(channel)), plan_(std::move(plan)) {}

    bool start(SimSensor& sensor) override;
    void stop() override {}

private:
    std::shared_ptr<DataChannelService> channel_;
    const LateDataPlan plan_;
};

}  // namespace sensor_sim
