/*
 * Turns each write of 1 to register 141 into one streamed batch. The sensor's write listener calls
 * onTrigger on the command thread, which waits out any earlier worker, numbers the batch by the
 * head's count, draws its data fault, records it, arms a command fault and hands the batch to a
 * worker running stream. Every draw of random_ happens in onTrigger under mutex_ in a fixed order,
 * so one seed gives one sequence of faults. stream builds the whole batch into one buffer, sends
 * it once, plays out any silence or close, then clears streaming_ for waitIdle.
 */
#include "tools/sensor_sim/sim_chaos.h"

#include <chrono>

namespace sensor_sim {
namespace {

// Bytes of the frame terminator, kept by a truncated frame and dropped by an unterminated one.
constexpr size_t kTerminatorSize = 6;  // ",end\r\n"

// Faults a batch can suffer, and how they share the faulty batches.
constexpr DataChaos kDataFaults[] = {DataChaos::Silence, DataChaos::CloseConnection, DataChaos::TruncatedFrame,
                                     DataChaos::UnterminatedFrame, DataChaos::GarbledTag};

// Command faults by weight: mostly bad echoes, now and then a closed
// connection, rarely a silence (it costs the host seconds).
struct CommandFaultWeight {
    FaultKind kind;
    uint32_t weight;
};
// The weights add up to 100, so a pick of 0–39 is a wrong echo, 40–74 a short echo, 75–94 a closed
// connection and 95–99 a silence.
constexpr CommandFaultWeight kCommandFaults[] = {{FaultKind::WrongAddressEcho, 40},
                                                 {FaultKind::ShortEcho, 35},
                                                 {FaultKind::CloseConnection, 20},
                                                 {FaultKind::Silence, 5}};

}  // namespace

std::string chaosName(DataChaos fault) {
    switch (fault) {
    case DataChaos::None: return "none";
    case DataChaos::Silence: return "silence";
    case DataChaos::CloseConnection: return "closed connection";
    case DataChaos::TruncatedFrame: return "truncated frame";
    case DataChaos::UnterminatedFrame: return "unterminated frame";
    case DataChaos::GarbledTag: return "garbled tag";
    }
    return "?";
}

ChaosStreamer::ChaosStreamer(std::shared_ptr<DataChannelService> channel, ChaosOptions options)
    : channel_(std::move(channel)), options_(options), random_(options.seed) {}

ChaosStreamer::~ChaosStreamer() { stop(); }

// The listener holds only a weak pointer, so triggers after the streamer is gone are dropped;
// shared_from_this needs the streamer already owned by a shared_ptr.
bool ChaosStreamer::start(SimSensor& sensor) {
    sensor_ = &sensor;
    stopping_ = false;
    std::weak_ptr<ChaosStreamer> self = shared_from_this();
    sensor.onRegisterWritten([self](uint32_t address, uint32_t value) {
        if (address != kStartRegister || value != 1) return;
        if (const std::shared_ptr<ChaosStreamer> streamer = self.lock()) streamer->onTrigger();
    });
    return true;
}

// stopping_ is set before the notify so a worker in its silence wait wakes; the join happens
// outside mutex_ because stream takes mutex_ before it ends.
void ChaosStreamer::stop() {
    stopping_ = true;
    changed_.notify_all();
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        worker = std::move(worker_);
    }
    if (worker.joinable()) worker.join();
}

bool ChaosStreamer::waitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !streaming_; });
}

std::vector<ChaosBatch> ChaosStreamer::batches() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return batches_;
}

uint32_t ChaosStreamer::draw(uint32_t below) { return below == 0 ? 0 : random_() % below; }

// Runs on the command connection's thread, after the trigger was stored.
void ChaosStreamer::onTrigger() {
    // A sensor streams one batch at a time. Triggers may arrive on two
    // connections at once (a host reconnecting its command channel): each
    // waits until no stream runs, so none replaces a worker still running.
    std::unique_lock<std::mutex> lock(mutex_);
    // A loop, not one join: while the lock is released, another trigger may start a fresh worker.
    while (worker_.joinable()) {
        std::thread previous = std::move(worker_);
        lock.unlock();
        previous.join();
        lock.lock();
    }
    // Checked after the join, so no worker starts once stop has begun.
    if (stopping_) return;
    ChaosBatch batch;
    batch.batchNumber = sensor_->takeBatchNumber();  // the head's own count, as every streamer's
    const int frames = options_.info.framesPerBatch;
    // At least three frames are needed because the faulty frame is never the first or last; with
    // 10 frames, draw(8) gives 0–7 and so frames 1 to 8.
    if (draw(100) < static_cast<uint32_t>(options_.dataFaultPercent) && frames >= 3) {
        batch.fault = kDataFaults[draw(sizeof kDataFaults / sizeof kDataFaults[0])];
        batch.faultyFrame = 1 + static_cast<int>(draw(static_cast<uint32_t>(frames - 2)));
        batch.cut = draw(1u << 16);
    }
    batches_.push_back(batch);
    // Armed after this write was stored, so it meets the next write of register 141.
    armCommandFault();
    // Set under the lock before the worker exists, so waitIdle cannot report idle in between.
    streaming_ = true;
    worker_ = std::thread(&ChaosStreamer::stream, this, batch);
}

void ChaosStreamer::armCommandFault() {
    if (!sensor_ || draw(100) >= static_cast<uint32_t>(options_.commandFaultPercent)) return;
    uint32_t total = 0;
    for (const auto& entry : kCommandFaults) total += entry.weight;
    uint32_t pick = draw(total);
    for (const auto& entry : kCommandFaults) {
        if (pick < entry.weight) {
            Fault fault;
            fault.kind = entry.kind;
            fault.times = 1;
            sensor_->injectRegisterFault(kStartRegister, fault);
            ++commandFaults_;
            return;
        }
        pick -= entry.weight;
    }
}

Bytes ChaosStreamer::frameBytes(uint32_t batchNumber, int frame) {
    DataFrame scene = sceneFrame(options_.info, batchNumber, static_cast<uint32_t>(frame));
    // Measured as it is made: the batch goes out as fast as the socket takes it.
    scene.timestamp = sensor_->clock().stampFrame(std::chrono::steady_clock::now());
    return encodeFrame(scene);
}

bool ChaosStreamer::waitForHost(size_t connectionsBefore) {
    // One more connection than was counted before the send, so only a connection made after it
    // counts.
    return channel_->waitForConnection(connectionsBefore + 1, options_.reconnectWaitMs);
}

void ChaosStreamer::stream(ChaosBatch batch) {
    const int frames = options_.info.framesPerBatch;
    channel_->countBatchStart();
    Bytes out = encodeInfo(options_.info);
    append(out, encodeBatchStart());
    bool ended = false;
    // A silence or close still appends the faulty frame, then ends the loop, so no tick or batch
    // stop follows.
    for (int i = 0; i < frames && !ended; ++i) {
        Bytes frame = frameBytes(batch.batchNumber, i);
        if (i == batch.faultyFrame) {
            switch (batch.fault) {
            case DataChaos::TruncatedFrame: {
                // Removes 1 to 64 bytes just before the terminator; a cut of 130 removes 1 + 2 =
                // 3.
                const size_t cut = 1 + batch.cut % 64;
                frame.erase(frame.end() - static_cast<std::ptrdiff_t>(kTerminatorSize + cut),
                            frame.end() - static_cast<std::ptrdiff_t>(kTerminatorSize));
                break;
            }
            case DataChaos::UnterminatedFrame:
                // Keeps at least 8 bytes and never reaches the terminator; a 100-byte frame with
                // cut 1000 keeps 8 + 1000 % 86 = 62 bytes.
                frame.resize(8 + batch.cut % (frame.size() - kTerminatorSize - 8));
                break;
            case DataChaos::GarbledTag:
                frame[0] = 'x';
                break;
            case DataChaos::Silence:
            case DataChaos::CloseConnection:
                ended = true;
                break;
            case DataChaos::None:
                break;
            }
        }
        append(out, frame);
        // Ticks follow only the first and last frames; with 10 frames they carry 1000 and 1009.
        if (!ended && (i == 0 || i == frames - 1)) append(out, encodeTick(1000u + static_cast<uint32_t>(i)));
    }
    if (!ended) append(out, encodeBatchStop());

    const size_t connections = channel_->acceptedConnections();
    channel_->send(out);
    if (batch.fault == DataChaos::Silence) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits on changed_, which stop notifies, so a stop cuts the silence short.
        changed_.wait_for(lock, std::chrono::milliseconds(options_.silenceMs), [this] { return stopping_.load(); });
    }
    if (batch.fault == DataChaos::CloseConnection) channel_->closeConnection();
    // The result is ignored: after reconnectWaitMs the batch ends anyway.
    if (ended && !stopping_) waitForHost(connections);

    {
        std::lock_guard<std::mutex> lock(mutex_);
        streaming_ = false;
    }
    changed_.notify_all();
}

}  // namespace sensor_sim
