#pragma once
// Holds of the data link (DataChannelService::holdData) at the moments a
// person watching a program wants them: the first when the host starts its
// first batch (a write of register 141 = 1), so that this batch arrives late
// and all at once, then, if asked, again and again at a fixed period.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tools/sensor_sim/data_channel.h"
#include "tools/sensor_sim/sim_sensor.h"

namespace sensor_sim {

struct DataHoldPlan {
    std::chrono::milliseconds length{0};
    std::chrono::milliseconds every{0};  // from one hold's start to the next; 0: a single hold
    DataChannelService::Heartbeats heartbeats = DataChannelService::Heartbeats::Held;
};

// Reads "LENGTH_MS[,every=PERIOD_MS][,heartbeats]" (PERIOD_MS longer than
// LENGTH_MS, so that the link flows between holds); nothing, and why in
// *error, when the text is not one.
std::optional<DataHoldPlan> parseDataHoldPlan(const std::string& text, std::string* error);

// Owned by a shared pointer (the sensor's listener holds a weak one). Added
// to the sensor before the batch streamer, so that the first hold is on
// before the batch's first byte is sent.
class DataHoldSchedule : public SimService, public std::enable_shared_from_this<DataHoldSchedule> {
public:
    static constexpr uint32_t kStartRegister = 141;

    DataHoldSchedule(std::shared_ptr<DataChannelService> channel, DataHoldPlan plan);
    ~DataHoldSchedule() override;

    bool start(SimSensor& sensor) override;
    // Ends the periodic holds; a hold that is on runs its time.
    void stop() override;

private:
    void onRegister(uint32_t address, uint32_t value);
    void holdPeriodically();

    std::shared_ptr<DataChannelService> channel_;
    const DataHoldPlan plan_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool listening_ = false;  // under mutex_, as the rest
    bool stopping_ = false;
    std::optional<std::chrono::steady_clock::time_point> firstHold_;
    std::thread periodic_;
};

}  // namespace sensor_sim
