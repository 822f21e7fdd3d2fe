/*
 * Builds a two-head simulation from two SimSensors, the second on an address one step up in the
 * third octet, each owning a DataChannelService and a BatchStreamer that feeds it. Start, stop,
 * plan and wait calls fan out to both heads in order. triggerStampedFrames makes frame sources
 * that mark each head's half of the points with a per-trigger gray stamp, so merged output shows
 * which trigger each head's part came from.
 */
#include "tools/sensor_sim/sim_two_head.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace sensor_sim {

std::string secondHeadAddress(const std::string& firstAddress) {
    std::vector<int> octets;
    size_t from = 0;
    // Splits on dots: after the last field `from` becomes size() + 1 and the loop ends, while a
    // trailing dot yields an empty field, which std::stoi rejects by throwing
    // std::invalid_argument.
    while (from <= firstAddress.size()) {
        const size_t dot = firstAddress.find('.', from);
        const size_t end = dot == std::string::npos ? firstAddress.size() : dot;
        octets.push_back(std::stoi(firstAddress.substr(from, end - from)));
        from = end + 1;
    }
    if (octets.size() != 4 || octets[2] >= 255) throw std::invalid_argument("no second head address for " + firstAddress);
    return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." + std::to_string(octets[2] + 1) + "." +
           std::to_string(octets[3]);
}

SimTwoHead::SimTwoHead(const std::string& firstAddress) {
    const std::string addresses[kHeads] = {firstAddress, secondHeadAddress(firstAddress)};
    for (int i = 0; i < kHeads; ++i) {
        Head& head = heads_[i];
        head.address = addresses[i];
        SimOptions options;
        options.address = head.address;
        head.sensor = std::make_unique<SimSensor>(options);
        head.data = std::make_shared<DataChannelService>();
        // The streamer holds the same data service the sensor runs, so batches leave on this
        // head's own data link.
        head.streamer = std::make_shared<BatchStreamer>(head.data);
        head.sensor->addService(head.data);
        head.sensor->addService(head.streamer);
    }
}

SimTwoHead::~SimTwoHead() { stop(); }

bool SimTwoHead::start() {
    // Stops at the first head that fails; head 0 may stay started until stop() or the destructor.
    for (Head& head : heads_)
        if (!head.sensor->start()) return false;
    return true;
}

void SimTwoHead::stop() {
    // A sensor stops its services (data channel, streamer) with it.
    for (Head& head : heads_) head.sensor->stop();
}

void SimTwoHead::setPlan(int head, const BatchPlan& plan) { heads_[head].streamer->setPlan(plan); }

void SimTwoHead::startStreams() {
    for (Head& head : heads_) head.streamer->startStream();
}

bool SimTwoHead::waitIdle(int timeoutMs) {
    for (Head& head : heads_)
        if (!head.streamer->waitIdle(timeoutMs)) return false;
    return true;
}

uint8_t triggerStamp(int head, uint32_t trigger) {
    // Never 0 (no gray), and the two heads' stamps never meet.
    return static_cast<uint8_t>(1 + trigger % 100 + 100 * head);
}

FrameSource triggerStampedFrames(int head, uint32_t firstTrigger,
                                 std::function<void(uint32_t trigger, uint32_t batchNumber)> onBatch) {
    // The trigger of the batch being made; shared by the copies a plan makes of the source.
    auto trigger = std::make_shared<uint32_t>(firstTrigger - 1);
    return [head, trigger, onBatch](const DataInfo& info, uint32_t batchNumber, uint32_t frameNumber) {
        if (frameNumber == 0) {
            ++*trigger;
            if (onBatch) onBatch(*trigger, batchNumber);
        }
        DataFrame frame;
        frame.values.assign(info.points, 0);  // no measurement
        frame.intensity.assign(info.points, 0);
        // With an odd point count the second head takes the extra point: for 5 points, head 0
        // fills 0..1 and head 1 fills 2..4.
        const int half = info.points / 2;
        const int first = head == 0 ? 0 : half;
        const int end = head == 0 ? half : info.points;
        for (int i = first; i < end; ++i) {
            // Frame 0 writes 32769 and frame 4 writes 32773; every point outside this head's half
            // stays 0.
            frame.values[static_cast<size_t>(i)] = 32768u + frameNumber + 1u;
            frame.intensity[static_cast<size_t>(i)] = triggerStamp(head, *trigger);
        }
        return frame;
    };
}

}  // namespace sensor_sim
