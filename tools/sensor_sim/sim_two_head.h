#pragma once
// A simulated two-head sensor for the dual-head merge: two heads, each a
// SimSensor on its own address (the second one third octet up, as the heads
// of a two-head sensor are addressed) with its own data channel and batch
// streamer, so that each head can stream its own number of frames. Each head
// stamps its frames with its own clock (sensor(head).clock()), started when
// that head starts: the heads' stamps differ by their start moments and
// whatever offsets and drifts a test sets.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/sensor_sim/batch_stream.h"
#include "tools/sensor_sim/data_channel.h"
#include "tools/sensor_sim/sim_sensor.h"

namespace sensor_sim {

class SimTwoHead {
public:
    static constexpr int kHeads = 2;

    // firstAddress is "127.x.y.z" with y below 255.
    explicit SimTwoHead(const std::string& firstAddress);
    ~SimTwoHead();
    SimTwoHead(const SimTwoHead&) = delete;
    SimTwoHead& operator=(const SimTwoHead&) = delete;

    // Starts both heads; false when one cannot listen.
    bool start();
    void stop();

    const std::string& address(int head) const { return heads_[head].address; }
    SimSensor& sensor(int head) { return *heads_[head].sensor; }
    // The head's data link: dataChannel(head).holdData(...) stalls this head's
    // link alone, the other head's data flowing on; delayData(...) makes it slow.
    DataChannelService& dataChannel(int head) { return *heads_[head].data; }
    BatchStreamer& streamer(int head) { return *heads_[head].streamer; }

    // What each head streams when measuring starts.
    void setPlan(int head, const BatchPlan& plan);
    // Both heads stream their plans, as after a start of the measurement.
    void startStreams();
    // Waits until neither head streams; false after timeoutMs.
    bool waitIdle(int timeoutMs);

private:
    struct Head {
        std::string address;
        std::unique_ptr<SimSensor> sensor;
        std::shared_ptr<DataChannelService> data;
        std::shared_ptr<BatchStreamer> streamer;
    };
    Head heads_[kHeads];
};

// The address of the second head: the third octet of firstAddress plus one.
std::string secondHeadAddress(const std::string& firstAddress);

// Frames of one head of a pair that name the trigger that made them, so that
// a merged row shows which trigger's batch of each head went into it: the
// head measures its own half of the points (head 0 the first, head 1 the
// second; nothing on the other half), frame f at the distance word
// 32768 + f + 1 (the height f + 1 on a head calibrated as the simulator's
// defaults), every gray byte the head's stamp of the trigger. The k-th batch
// the source makes (counted at its frame 0, from 0) belongs to trigger
// firstTrigger + k; onBatch, when given, hears which number the head gave
// that batch. The header's batch number stays the head's own count.
uint8_t triggerStamp(int head, uint32_t trigger);
using FrameSource = std::function<DataFrame(const DataInfo& info, uint32_t batchNumber, uint32_t frameNumber)>;
FrameSource triggerStampedFrames(int head, uint32_t firstTrigger,
                                 std::function<void(uint32_t trigger, uint32_t batchNumber)> onBatch = {});

}  // namespace sensor_sim
