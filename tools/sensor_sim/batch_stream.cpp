#include "tools/sensor_sim/batch_stream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "tools/sensor_sim/debug_stream_service.h"
#include "tools/sensor_sim/sensor_model.h"
#include "tools/sensor_sim/sim_models.h"

namespace sensor_sim {
namespace {

using Clock = std::chrono::steady_clock;

// Writes this large keep the socket, not the simulator, the limit.
constexpr size_t kSendChunk = 256 * 1024;
// Where the header fields lie in an encoded "algdat1" frame: after the 8-byte tag.
constexpr size_t kHeaderAt = 8;

void putBe(uint8_t* at, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) at[i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
}

}  // namespace

BatchStreamer::BatchStreamer(std::shared_ptr<DataChannelService> channel) : channel_(std::move(channel)) {}

BatchStreamer::~BatchStreamer() { stop(); }

bool BatchStreamer::start(SimSensor& sensor) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (listening_) return true;
    listening_ = true;
    const std::string model = sensor.model().head().model;
    peakRows_ = sendsPeakRows(model);
    cameraRows_ = simGeometry(model).rows;
    cameraColumns_ = simGeometry(model).columns;
    sensor_ = &sensor;
    // A calibration that falls with the row is set before the streams start.
    mirroredRows_ = sensor.model().mirroredRows();
    // The sensor keeps its listeners: it must not call into a streamer that is gone.
    std::weak_ptr<BatchStreamer> self = weak_from_this();
    sensor.onRegisterWritten([self](uint32_t address, uint32_t value) {
        if (const std::shared_ptr<BatchStreamer> streamer = self.lock()) streamer->onRegister(address, value);
    });
    return true;
}

void BatchStreamer::stop() {
    stopStream();
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        worker = std::move(worker_);
    }
    if (worker.joinable()) worker.join();
}

void BatchStreamer::setPlan(const BatchPlan& plan) {
    std::lock_guard<std::mutex> lock(mutex_);
    plan_ = plan;
}

void BatchStreamer::onRegister(uint32_t address, uint32_t value) {
    if (value != 1) return;
    if (address == kStartRegister) {
        bool restarts;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            restarts = plan_.restartOnRegister141 || !streaming_;
        }
        if (restarts) startStream();
    }
    if (address == kStopRegister) {
        bool honoured;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            honoured = plan_.stopOnRegister142;
        }
        if (honoured) stopStream();
    }
}

void BatchStreamer::startStream() { launch(std::nullopt); }

void BatchStreamer::startStreamAt(std::chrono::steady_clock::time_point edge) { launch(edge); }

void BatchStreamer::launch(std::optional<Clock::time_point> edge) {
    stop();  // a stream still running is ended first
    std::lock_guard<std::mutex> lock(mutex_);
    cancel_ = false;
    resumed_ = false;  // a resume meant for an earlier stream holds nothing of this one
    streaming_ = true;
    worker_ = std::thread(&BatchStreamer::run, this, plan_, edge);
}

void BatchStreamer::stopStream() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancel_ = true;
    }
    changed_.notify_all();
}

bool BatchStreamer::waitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !streaming_; });
}

void BatchStreamer::run(BatchPlan plan, std::optional<std::chrono::steady_clock::time_point> edge) {
    bool waited = true;
    if (edge) {
        std::unique_lock<std::mutex> lock(mutex_);
        waited = !changed_.wait_until(lock, *edge, [this] { return cancel_.load(); });
    }
    for (int b = 0; waited && b < plan.batches && !cancel_; ++b)
        if (!streamBatch(plan, takeBatchNumber(), b, b == 0 ? edge : std::nullopt)) break;
    flush();
    pending_.clear();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        streaming_ = false;
    }
    changed_.notify_all();
}

void BatchStreamer::setClockSteps(std::vector<ClockStep> steps) {
    std::lock_guard<std::mutex> lock(mutex_);
    clockSteps_ = std::move(steps);
    batchesStreamed_ = 0;
}

uint32_t BatchStreamer::takeBatchNumber() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sensor_ ? sensor_->takeBatchNumber() : ++batchesRun_;
}

// The scene as a head of series '3' or '4' sends it: the peak row of each
// point's camera column x 65536 (mirrored on a camera whose calibration falls
// with the row), 0 where there is no peak.
static DataFrame peakRowFrame(const DataInfo& info, int cameraRows, int mirroredRows) {
    DataFrame frame;
    frame.wideValues = true;
    frame.values.resize(info.points);
    for (uint16_t i = 0; i < info.points; ++i) {
        const double row = mirroredPeakRow(scenePeakRow(info.firstColumn + i, cameraRows), mirroredRows);
        frame.values[i] = static_cast<uint32_t>(std::lround(row * 65536.0));
    }
    if (info.intensity) {
        frame.intensity.resize(info.points);
        for (uint16_t i = 0; i < info.points; ++i)
            frame.intensity[i] = frame.values[i] != 0 ? static_cast<uint8_t>(100 + i % 100) : 0;
    }
    return frame;
}

// The conveyor's count at a frame (BatchPlan::countStride).
static uint32_t encoderOf(const BatchPlan& plan, uint32_t batchNumber, uint32_t number) {
    return static_cast<uint32_t>((static_cast<uint64_t>(batchNumber) * plan.countStride + number) * 10u);
}

// A frame of the plan's own source, with the header the streamer gives every frame.
static Bytes sourcedFrame(const BatchPlan& plan, const SentFrame& header) {
    DataFrame frame = plan.frameSource(plan.info, header.batchNumber, header.frameNumber);
    frame.batchNumber = header.batchNumber;
    frame.frameNumber = header.frameNumber;
    frame.encoder = header.encoder;
    frame.timestamp = header.timestamp;
    frame.wideValues = plan.info.wideValues;
    frame.values.resize(plan.info.points, 0);
    if (plan.info.intensity)
        frame.intensity.resize(plan.info.points, 0);
    else
        frame.intensity.clear();
    return encodeFrame(frame);
}

HeadClock& BatchStreamer::clock() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sensor_ ? sensor_->clock() : ownClock_;
}

std::chrono::nanoseconds BatchStreamer::followRegisters(BatchPlan& plan) const {
    if (sensor_ == nullptr) return {};
    const uint32_t length = sensor_->reg(kBatchLengthRegister);
    if (length != 0) plan.info.framesPerBatch = static_cast<uint16_t>(std::min<uint32_t>(length, 0xFFFF));
    const uint32_t start = sensor_->reg(kWindowStartRegister);
    const uint32_t width = sensor_->reg(kWindowWidthRegister);
    if (width != 0 && start < static_cast<uint32_t>(cameraColumns_)) {
        plan.info.firstColumn = static_cast<uint16_t>(start);
        plan.info.points = static_cast<uint16_t>(std::min<uint32_t>(width, cameraColumns_ - start));
    }
    // The x pitch the info message announces is the sensor's own (what
    // HVQ5_GetXpitch reads and HVQ5_SetXpitch writes), in the same unit.
    const uint32_t xPitch = sensor_->reg(kXPitchRegister);
    if (xPitch != 0) plan.info.xPitch = xPitch;
    const uint32_t period = sensor_->reg(kLinePeriodRegister);
    if (period == 0) return {};
    plan.frameRateHz = static_cast<int>(std::max<uint32_t>(1, 1000000u / period));
    return std::chrono::microseconds(period);
}

bool BatchStreamer::streamBatch(const BatchPlan& givenPlan, uint32_t batchNumber, int batchIndex,
                                std::optional<Clock::time_point> edge) {
    BatchPlan plan = givenPlan;
    // The line period: the pace of measuring and sending; zero: each frame
    // measured as it is made, as fast as the socket takes them.
    std::chrono::nanoseconds period = plan.followRegisters ? followRegisters(plan) : std::chrono::nanoseconds{};
    if (period.count() == 0 && plan.frameRateHz > 0)
        period = std::chrono::nanoseconds(std::chrono::seconds(1)) / plan.frameRateHz;
    HeadClock& headClock = clock();
    // A slow link counts the batches the head starts, from their first byte.
    channel_->countBatchStart();
    // Peak rows are 32-bit words, whatever the plan says.
    if (peakRows_) plan.info.wideValues = true;
    const int frames = plan.frames >= 0 ? plan.frames : plan.info.framesPerBatch;
    // Encoded frames (the scene's, or the plan's own in turn) whose header is
    // rewritten for each frame sent.
    std::vector<Bytes> encoded;
    if (!plan.frameSource && plan.frameVariants.empty())
        encoded.push_back(peakRows_ ? encodeFrame(peakRowFrame(plan.info, cameraRows_, mirroredRows_))
                                    : encodeFrame(sceneFrame(plan.info, batchNumber, 0)));
    for (DataFrame variant : plan.frameVariants) {
        variant.wideValues = plan.info.wideValues;
        variant.values.resize(plan.info.points, 0);
        if (plan.info.intensity)
            variant.intensity.resize(plan.info.points, 0);
        else
            variant.intensity.clear();
        encoded.push_back(encodeFrame(variant));
    }
    DataInfo announced = plan.info;
    if (plan.announcedPoints >= 0) announced.points = static_cast<uint16_t>(plan.announcedPoints);
    Bytes info = encodeInfo(announced);
    Bytes start = encodeBatchStart();
    using StartSpoil = BatchPlan::StartSpoil;
    constexpr size_t kTerminatorE = 5;  // the 'e' of ",end\r\n", from the end
    if (plan.startSpoil == StartSpoil::GarbledTag) start[3] = '#';  // "MES#TA"
    if (plan.startSpoil == StartSpoil::GluedToInfo) info[info.size() - kTerminatorE] = 'E';
    if (plan.startSpoil == StartSpoil::GluedToFirstFrame) start[start.size() - kTerminatorE] = 'E';
    using InfoSpoil = BatchPlan::InfoSpoil;
    if (plan.infoSpoil == InfoSpoil::GarbledTag) info[2] = '#';  // "in#o"
    if (plan.infoSpoil == InfoSpoil::CutByBreak) {
        const size_t at = pending_.size();
        append(pending_, info);
        if (!breakConnection(at, -1, true)) return false;
    } else if (plan.infoSpoil != InfoSpoil::LeftOut && !put(info)) {
        return false;
    }
    // Glued to the info message, the start must follow it in the same write.
    if (plan.startSpoil != StartSpoil::GluedToInfo && plan.startDelayMs > 0 &&
        (!flush() || !pause(plan.startDelayMs)))
        return false;
    if (plan.startSpoil != StartSpoil::InsideFirstFrame && !put(start)) return false;

    // The moment the batch begins on the head's clock: a batch of a run goes
    // on with the line right after the one before (its first frame one line
    // period after that batch's last), however soon its start was sent.
    // A trigger's edge begins it wherever this thread is.
    const bool paced = period.count() > 0;
    Clock::time_point begin = edge.value_or(Clock::now());
    if (paced && batchIndex > 0 && runGoesOnAt_) begin = *runGoesOnAt_;
    runGoesOnAt_.reset();
    if (paced) runGoesOnAt_ = begin + frames * period;
    auto measuredAt = [&](int frame) {
        if (paced) return begin + frame * period;
        return frame == 0 && edge ? *edge : Clock::now();
    };
    // The head's clock set anew before frame `frame` of this batch, where a step says so.
    std::vector<ClockStep> steps;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const uint32_t streamed = ++batchesStreamed_;
        for (const ClockStep& step : clockSteps_)
            if (step.batch == streamed) steps.push_back(step);
    }
    auto setClockBefore = [&](int frame) {
        for (const ClockStep& step : steps)
            if (step.afterFrame + 1 == frame) headClock.setAnew(step.by);
    };
    for (int i = 0; i < frames && !cancel_; ++i) {
        setClockBefore(i);
        // Lost in flight at the break before them: measured, never sent.
        if (plan.breakInFrame >= 0 && i > plan.breakInFrame && i <= plan.breakInFrame + plan.framesLostAtBreak) {
            headClock.stampFrame(measuredAt(i));
            ++framesSent_;
            continue;
        }
        if (paced) {
            if (!flush()) return false;
            std::unique_lock<std::mutex> lock(mutex_);
            if (changed_.wait_until(lock, measuredAt(i), [this] { return cancel_.load(); })) break;
        }
        SentFrame header;
        header.batchNumber = batchNumber;
        header.frameNumber = static_cast<uint32_t>(i);
        header.encoder = encoderOf(plan, batchNumber, header.frameNumber);
        header.timestamp = headClock.stampFrame(measuredAt(i));
        const uint32_t number = header.frameNumber;
        const size_t at = pending_.size();
        if (plan.frameSource) {
            const Bytes own = sourcedFrame(plan, header);
            pending_.insert(pending_.end(), own.begin(), own.end());
        } else {
            const Bytes& frame = encoded[(batchNumber + number) % encoded.size()];
            pending_.insert(pending_.end(), frame.begin(), frame.end());
            putBe(&pending_[at + kHeaderAt], header.batchNumber, 4);
            putBe(&pending_[at + kHeaderAt + 4], header.frameNumber, 4);
            putBe(&pending_[at + kHeaderAt + 10], header.encoder, 4);
            putBe(&pending_[at + kHeaderAt + 14], header.timestamp, 8);
        }
        if (plan.onFrameSent) plan.onFrameSent(header);
        if (i == 0 && plan.startSpoil == StartSpoil::InsideFirstFrame)
            pending_.insert(pending_.begin() + static_cast<std::ptrdiff_t>(at + (pending_.size() - at) / 2),
                            start.begin(), start.end());
        if (i == plan.spoiltFrame) spoil(pending_, at, plan.spoil);
        if (i == plan.spoiltFrame && plan.spoil == BatchPlan::Spoil::GluedToHeartbeat) append(pending_, encodeHeartbeat());
        ++framesSent_;
        if (i == plan.breakInFrame) {
            const Bytes frame(pending_.begin() + static_cast<std::ptrdiff_t>(at), pending_.end());
            if (!breakConnection(at, plan.breakSentBytes, plan.resumeAfterBreak)) return false;
            if (plan.resendFrameAfterBreak && !put(frame)) return false;
            continue;
        }
        if (plan.sendTicks && (i == 0 || i == frames - 1) && !put(encodeTick(1000u + number))) return false;
        if (pending_.size() >= kSendChunk && !flush()) return false;
        if (i == plan.restartAfterFrame && !put(encodeBatchStart())) return false;
        if (i == plan.gapAfterFrame && (!flush() || !pause(plan.gapMs))) return false;
        if (i == plan.holdAfterFrame && (!flush() || !hold())) return false;
        if (i == plan.stallAfterFrame) {
            if (!flush()) return false;
            channel_->stallConnection();
        }
    }
    if (plan.sendStop && !cancel_) {
        Bytes stop = encodeBatchStop();
        if (batchIndex == plan.garbledStopBatch) stop[3] = '#';  // "MES#TP"
        if (!put(stop)) return false;
    }
    return flush();
}

// Spoils the frame message that starts at `at` and ends the bytes.
void BatchStreamer::spoil(Bytes& bytes, size_t at, BatchPlan::Spoil how) {
    const size_t terminator = bytes.size() - 6;  // ",end\r\n"
    switch (how) {
        case BatchPlan::Spoil::GarbledTag:
            bytes[at + 3] = '#';  // "algdat1" becomes "alg#at1"
            break;
        case BatchPlan::Spoil::Short: {
            const size_t cut = std::min(BatchPlan::kSpoiltBytes, terminator - at);
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(terminator - cut),
                        bytes.begin() + static_cast<std::ptrdiff_t>(terminator));
            break;
        }
        case BatchPlan::Spoil::Long:
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(terminator), BatchPlan::kSpoiltBytes, uint8_t{0x55});
            break;
        case BatchPlan::Spoil::GluedTerminator:
        case BatchPlan::Spoil::GluedToHeartbeat:
            bytes[terminator + 1] = 'E';  // ",End\r\n" ends no message
            break;
    }
}

bool BatchStreamer::breakConnection(size_t at, int sent, bool resume) {
    const size_t whole = pending_.size() - at;
    pending_.resize(at + (sent < 0 ? whole / 2 : std::min(whole, static_cast<size_t>(sent))));
    const size_t connections = channel_->acceptedConnections();
    if (!flush()) return false;
    channel_->closeConnection();
    if (!resume) return false;
    // The host reconnects within a few of its 50 ms attempts.
    constexpr int kReconnectWaitMs = 5000;
    return channel_->waitForConnection(connections + 1, kReconnectWaitMs) && !cancel_;
}

bool BatchStreamer::put(const Bytes& bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    return pending_.size() < kSendChunk || flush();
}

bool BatchStreamer::flush() {
    if (pending_.empty()) return true;
    const bool sent = channel_->send(pending_);
    if (sent) bytesSent_ += pending_.size();
    pending_.clear();
    return sent;
}

void BatchStreamer::resumeHeld() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        resumed_ = true;
    }
    changed_.notify_all();
}

bool BatchStreamer::waitHeld(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return held_; });
}

bool BatchStreamer::hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    held_ = true;
    changed_.notify_all();
    // A resume may come before the stream gets here (the test saw what it
    // waited for sooner than the stream reached its hold): it still counts.
    changed_.wait(lock, [this] { return resumed_ || cancel_.load(); });
    held_ = false;
    resumed_ = false;
    return !cancel_;
}

// A gap of silence that a stop of the stream cuts short; false when stopped.
bool BatchStreamer::pause(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancel_.load(); });
}

std::shared_ptr<BatchStreamer> installBatchStream(SimSensor& sensor, std::shared_ptr<DataChannelService> channel,
                                                  const BatchPlan& plan) {
    auto streamer = std::make_shared<BatchStreamer>(std::move(channel));
    streamer->setPlan(plan);
    sensor.addService(streamer);
    return streamer;
}

}  // namespace sensor_sim
