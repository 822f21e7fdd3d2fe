#pragma once
// Whole batches on the simulated data channel, as a measuring sensor sends
// them once register 141 is written: info, start, frames (a tick after the
// first and the last), stop. Every frame names its batch by the head's own
// count (SimSensor::takeBatchNumber): the batches this head ran since it
// started, also those its data link was down for. Its time stamp is the
// head's own clock (SimSensor::clock) at the moment the head measured it: a
// batch begins at a moment of that clock and frame f is measured one line
// period after frame f - 1, so the stamps of a batch step by the period and
// those of the next batch carry on with the time that passed in between.
// Tests choose the frame rate (or as fast as the socket takes them, each
// frame then measured as it is made), the number of frames, a pause before
// the start, a silent gap after a frame and a fresh start in the middle of a
// batch; onFrameSent tells them what each frame's header carried.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tools/sensor_sim/clock_steps.h"
#include "tools/sensor_sim/data_channel.h"
#include "tools/sensor_sim/data_messages.h"
#include "tools/sensor_sim/head_clock.h"
#include "tools/sensor_sim/sent_frames.h"
#include "tools/sensor_sim/sim_sensor.h"

namespace sensor_sim {

struct BatchPlan {
    DataInfo info;               // framesPerBatch is what the info message announces
    // The points the info message announces when they differ from the
    // frames' (info.points), as a sensor whose info message disagrees with
    // its frames; -1: info.points.
    int announcedPoints = -1;
    int frames = -1;             // frames sent per batch; -1: framesPerBatch
    int batches = 1;             // batches per start
    int frameRateHz = 0;         // 0: as fast as the socket takes them
    int gapAfterFrame = -1;      // silence of gapMs after this frame (0-based), -1: none
    int gapMs = 0;
    int restartAfterFrame = -1;  // a second "MESSTA" after this frame, -1: none
    int startDelayMs = 0;        // silence between the info message and "MESSTA"
    // After this frame the data connection stalls: it stays open, and
    // nothing more of this stream (nor of later ones) reaches the host until
    // it connects anew (DataChannelService::stallConnection). -1: none.
    int stallAfterFrame = -1;
    // After this frame (0-based) of each batch the stream waits, with the
    // frames so far sent, until the test lets it go on (resumeHeld) or stops
    // it, so that something can happen at a known point of a batch. -1: none.
    int holdAfterFrame = -1;
    bool sendStop = true;        // end each batch with "MESSTP"
    bool sendTicks = true;       // a tick after the first and the last frame
    bool stopOnRegister142 = true;  // a write of register 142 ends the stream
    // A write of register 141 while a stream runs starts it anew; false: the
    // sensor goes on with the batch under way and ignores the start.
    bool restartOnRegister141 = true;
    // Play what the sensor's registers set, read afresh for every batch as a
    // measuring sensor does: the batch length (register 138) in the info
    // message (and as the frames sent, unless `frames` is set), the line
    // period in microseconds (register 144) as the pace at which the head
    // measures (and so stamps) and sends its frames, the X window (register 359 its first camera
    // column, register 358 its width in columns, cut at the camera's edge) as
    // the frames' points, and the x pitch (register 285, millimetres x
    // 100000) in the info message. A register of 0 keeps the plan's value.
    // False: the plan's values, whatever the registers hold.
    bool followRegisters = false;
    // The encoder, the conveyor's count: 0 gives frame f of every batch the
    // encoder f x 10. Otherwise it counts on from batch to batch: frame f of
    // batch b has the encoder (b x countStride + f) x 10, so that it names
    // its batch as well as its place. The time stamp is never made from it:
    // it is the head's clock.
    uint32_t countStride = 0;
    // Hears the numbers, encoder and time stamp of every frame as it is sent
    // (frames lost in flight at a break are not sent), on the stream's thread.
    FrameSentListener onFrameSent;
    // Frames of the test's own making (heights and intensities, e.g. a ramp
    // over the rows); empty: the scene. The streamer fills in the frame's
    // header (batch and frame number, encoder, time stamp) and sizes its
    // values and intensities to the info's points (missing values 0: no
    // measurement).
    std::function<DataFrame(const DataInfo& info, uint32_t batchNumber, uint32_t frameNumber)> frameSource;
    // Frames of the test's own making sent in turn as fast as the scene's:
    // frame k of batch b is frameVariants[(b + k) % size], encoded once per
    // batch and its header filled in as the scene's. Used when frameSource is
    // empty.
    std::vector<DataFrame> frameVariants;
    // One frame of each batch spoilt on the wire (0-based; -1: none), as a
    // faulty link or sensor might: its tag garbled (as long as before, no
    // longer naming a frame), its message kSpoiltBytes shorter or longer
    // before the terminator than the info message makes a frame, or its
    // terminator garbled, so that it and the frame after it arrive as one
    // message (GluedToHeartbeat: a heartbeat follows it at once, whose tail
    // then ends them both).
    enum class Spoil { GarbledTag, Short, Long, GluedTerminator, GluedToHeartbeat };
    static constexpr size_t kSpoiltBytes = 5;
    int spoiltFrame = -1;
    Spoil spoil = Spoil::GarbledTag;
    // The batch's start message spoilt on the wire, its frames coming all the
    // same: its tag garbled, its terminator garbled so that it arrives glued
    // to the first frame, the info message's terminator garbled so that the
    // start arrives glued to it, or the start sent in the middle of the first
    // frame (the frame's bytes around it).
    enum class StartSpoil { None, GarbledTag, GluedToFirstFrame, GluedToInfo, InsideFirstFrame };
    StartSpoil startSpoil = StartSpoil::None;
    // The data connection breaks in the middle of this frame of each batch
    // (0-based; -1: none): the sensor sends the first half of the frame (or
    // its first breakSentBytes bytes) and closes the connection. What was in
    // flight then is lost: the framesLostAtBreak frames after it never reach
    // the host. With resumeAfterBreak the stream goes on with the next frame
    // on the connection the host opens next; otherwise it ends.
    int breakInFrame = -1;
    int breakSentBytes = -1;  // -1: half the frame
    int framesLostAtBreak = 0;
    bool resumeAfterBreak = true;
    // With resumeAfterBreak: the sensor sends the frame it was sending at the
    // break again, whole, as the first message on the new connection (then
    // the frames after it), as a sensor that cannot tell what arrived does.
    bool resendFrameAfterBreak = false;
    // The stop of this batch of the plan (0-based; -1: none) arrives with its
    // tag garbled ("MES#TP"), so that it ends nothing.
    int garbledStopBatch = -1;
    // The batch's info message lost: left out, its tag garbled, or cut by
    // the connection's end (the sensor goes on with the start on the
    // connection the host opens next).
    enum class InfoSpoil { None, LeftOut, GarbledTag, CutByBreak };
    InfoSpoil infoSpoil = InfoSpoil::None;
};

// Owned by a shared pointer (the sensor's listener holds a weak one).
class BatchStreamer : public SimService, public std::enable_shared_from_this<BatchStreamer> {
public:
    static constexpr uint32_t kStartRegister = 141;
    static constexpr uint32_t kStopRegister = 142;
    static constexpr uint32_t kBatchLengthRegister = 138;
    static constexpr uint32_t kLinePeriodRegister = 144;
    static constexpr uint32_t kWindowWidthRegister = 358;
    static constexpr uint32_t kWindowStartRegister = 359;
    static constexpr uint32_t kXPitchRegister = 285;

    explicit BatchStreamer(std::shared_ptr<DataChannelService> channel);
    ~BatchStreamer() override;

    // Listens for writes of registers 141 and 142 of the sensor. A head of
    // series '3' or '4' sends, like its DEBUG stream, the fixed-point peak row
    // of every point (32-bit words) instead of a distance word: the streamer
    // takes the series, camera rows and calibration's direction from the
    // sensor's model.
    bool start(SimSensor& sensor) override;
    void stop() override;

    void setPlan(const BatchPlan& plan);
    // The head's clock set anew at these of its batches, counted from the
    // next one it streams (1); replaces steps set before.
    void setClockSteps(std::vector<ClockStep> steps);
    // Streams the plan once on its own thread (what a write of 141 = 1 does).
    void startStream();
    // A trigger input's edge at `edge`: the stream starts there, its first
    // batch measured from that moment on the head's clock however late the
    // host gets to this thread (a start message not sent before the edge).
    void startStreamAt(std::chrono::steady_clock::time_point edge);
    // Ends a running stream after the frame being sent.
    void stopStream();
    // Waits until the stream holds after BatchPlan::holdAfterFrame; false
    // after timeoutMs. resumeHeld lets it go on, also when it comes before
    // the stream reached its hold (it then does not stop there).
    bool waitHeld(int timeoutMs);
    void resumeHeld();
    // Waits until no stream runs; false after timeoutMs.
    bool waitIdle(int timeoutMs);
    bool streaming() const { return streaming_.load(); }
    uint64_t framesSent() const { return framesSent_.load(); }
    uint64_t bytesSent() const { return bytesSent_.load(); }
    // The clock that stamps the frames: the sensor's once started on one,
    // else the streamer's own (started with it).
    HeadClock& clock();

private:
    void onRegister(uint32_t address, uint32_t value);
    // Ends a running stream and starts the plan on a thread of its own.
    void launch(std::optional<std::chrono::steady_clock::time_point> edge);
    // edge: the trigger's edge the first batch begins at (none: when it gets there).
    void run(BatchPlan plan, std::optional<std::chrono::steady_clock::time_point> edge);
    // batchIndex: the batch's place among the plan's batches (0-based).
    bool streamBatch(const BatchPlan& plan, uint32_t batchNumber, int batchIndex,
                     std::optional<std::chrono::steady_clock::time_point> edge);
    uint32_t takeBatchNumber();
    // The plan as the registers set it (BatchPlan::followRegisters); the
    // line period register 144 sets, zero when it is not set.
    std::chrono::nanoseconds followRegisters(BatchPlan& plan) const;
    static void spoil(Bytes& bytes, size_t at, BatchPlan::Spoil how);
    // Sends the first `sent` bytes (-1: half) of the message that starts at
    // `at` of the pending bytes and closes the connection; with resume, waits
    // (at most a few seconds) for the host's next connection. False when the
    // stream ends.
    bool breakConnection(size_t at, int sent, bool resume);
    // Queues bytes and sends them in large writes; false when the link broke.
    bool put(const Bytes& bytes);
    bool flush();
    bool pause(int ms);
    // Holds until resumeHeld or a stop; false when stopped.
    bool hold();

    // Where the line of the batch being sent goes on: the next batch of the
    // same plan begins there (stream thread only).
    std::optional<std::chrono::steady_clock::time_point> runGoesOnAt_;
    std::shared_ptr<DataChannelService> channel_;
    std::mutex mutex_;
    std::condition_variable changed_;
    BatchPlan plan_;
    std::thread worker_;
    std::atomic<bool> streaming_{false};
    std::atomic<bool> cancel_{false};
    bool held_ = false;     // under mutex_
    bool resumed_ = false;  // under mutex_
    bool listening_ = false;
    bool peakRows_ = false;  // the head sends fixed-point peak rows
    int cameraRows_ = 0;
    int cameraColumns_ = 0;
    // The sensor whose registers a plan may follow; it outlives the stream
    // (its services are stopped before it goes).
    SimSensor* sensor_ = nullptr;
    int mirroredRows_ = 0;  // a camera whose calibration falls with the row (SensorModel::mirroredRows)
    Bytes pending_;
    std::atomic<uint64_t> framesSent_{0};
    std::atomic<uint64_t> bytesSent_{0};
    // The count and clock of a streamer that no sensor runs (a sensor keeps its own).
    uint32_t batchesRun_ = 0;  // under mutex_
    HeadClock ownClock_;
    std::vector<ClockStep> clockSteps_;  // under mutex_
    uint32_t batchesStreamed_ = 0;       // under mutex_, since the steps were set
};

// Adds a streamer of `plan` for the sensor's data channel to the sensor.
std::shared_ptr<BatchStreamer> installBatchStream(SimSensor& sensor, std::shared_ptr<DataChannelService> channel,
                                                  const BatchPlan& plan);

}  // namespace sensor_sim
