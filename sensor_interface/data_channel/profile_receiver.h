#pragma once
// The data-channel receiver of one open sensor: its socket, the reader thread
// that fills the message queue, and the info state that frames are judged by.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sensor_interface/data_channel/batch_records.h"
#include "sensor_interface/data_channel/batch_requests.h"
#include "sensor_interface/data_channel/batch_rows.h"
#include "sensor_interface/data_channel/connection_state.h"
#include "sensor_interface/data_channel/data_silence.h"
#include "sensor_interface/data_channel/data_messages.h"
#include "sensor_interface/data_channel/frame_fault.h"
#include "sensor_interface/data_channel/frame_places.h"
#include "sensor_interface/data_channel/frame_steps.h"
#include "sensor_interface/data_channel/linelaser_client.h"
#include "sensor_interface/data_channel/message_queue.h"
#include "sensor_interface/data_channel/receiver_log.h"
#include "sensor_interface/data_channel/run_signal.h"
#include "sensor_interface/processing/frame_output_rows.h"
#include "sensor_interface/processing/profile_processor.h"

class SensorController;

namespace data_channel {

class BatchBuffers;
class FramePool;
struct FrameJob;

}  // namespace data_channel

// Privately the frame pool's steps (profile_receiver_pool.cpp) and the
// owner of the batch's frame places.
class ProfileReceiver : private data_channel::FrameSteps, private data_channel::PlaceOwner {
public:
    static constexpr int kConnectFailed = 4096;

    // queueLimit: the messages the reader may queue ahead of the consumer.
    explicit ProfileReceiver(std::shared_ptr<data_channel::ReceiverLog> log = std::make_shared<data_channel::RunLog>(),
                             int queueLimit = MessageQueue::kDefaultLimit);
    ~ProfileReceiver() override;
    ProfileReceiver(const ProfileReceiver&) = delete;
    ProfileReceiver& operator=(const ProfileReceiver&) = delete;

    // Connects the data channel and starts the threads: 0, or kConnectFailed
    // without any thread. A receiver that still runs is stopped first; on its
    // own consumer thread (a batch handler) it is left alone: kConnectFailed.
    int start(int id, const std::string& address, int port, int userValue, SensorController* controller);
    // Stops and joins the threads, then closes the socket. Returns 0. Called
    // on the consumer thread itself (a batch handler that closes its sensor)
    // it joins everything but that thread, which ends once the handler has
    // returned, joining the frame workers and releasing the batch memory as
    // it goes; a later stop() on another thread (the destructor's at the
    // latest) joins it. A batch being assembled at a stop ends as a time-out
    // ends it, and is delivered.
    int stop();
    bool isConnected();
    // True on the receiver's consumer thread (where the batch handlers run).
    bool onConsumerThread() const;
    // True once the consumer thread has left its loop for good (or never ran):
    // joining it then waits for nothing.
    bool consumerEnded() const { return consumerEnded_.load(); }
    // True from a start until stop() begins.
    bool running() const { return run_.running(); }

    // Takes an info message of at least 52 bytes; false (fields unchanged) for a shorter one.
    bool parseInfo(const uint8_t* message, size_t size);
    // A copy, safe from any thread: the consumer thread replaces the record
    // while callers read it.
    InfoMessage info() const {
        std::lock_guard<std::mutex> lock(infoMutex_);
        return info_;
    }
    // Frames per batch of the last info message (0 after clearBatch).
    int announcedFrames() const {
        std::lock_guard<std::mutex> lock(infoMutex_);
        return info_.batchpoints;
    }
    size_t expectedFrameLength() const { return data_channel::expectedFrameLength(info_); }
    bool isValidFrame(size_t messageSize, size_t payloadPos, int columnCount) const {
        return data_channel::isValidFrame(messageSize, payloadPos, info_, columnCount);
    }

    MessageQueue& messages() { return queue_; }
    data_channel::ConnectionState& connection() { return connection_; }
    // The sensor was told to start (true) or to stop measuring: a start's
    // batch is owed on the data channel, which the reader renews when it
    // stays silent; a stop ends what was owed.
    void measurementControlled(bool started);
    // Batch starts read from the data channel so far.
    uint64_t batchStartsSeen() const { return silence_.batchStarts(); }
    // A wait that began when batchStartsSeen() was startsBefore saw the
    // sensor's trigger counter move: the trigger's batch is owed as after a
    // start, unless a batch began meanwhile.
    void triggerSeen(uint64_t startsBefore);
    // Connections the reader renewed because they fell silent for good.
    uint64_t silentChannelRenewals() const { return silence_.stalls(); }
    // When the newest of them was given up: nothing sent before arrives after.
    std::optional<std::chrono::steady_clock::time_point> silentChannelRenewedAt() const {
        return silence_.lastStallAt();
    }
    int deviceId() const { return id_; }
    int userValue() const { return userValue_; }
    SensorController* controller() const { return controller_; }

    // Per-frame processing. The receiver's copy of a frame: the 32 header bytes,
    // the intensity bytes at kFrameIntensityOffset, the profile values at
    // kFrameValuesOffset (4-byte aligned like the area itself).
    static constexpr size_t kFrameIntensityOffset = 32;
    static constexpr size_t kFrameValuesOffset = 2080;
    static constexpr size_t kFrameAreaSize = kFrameValuesOffset + 8192;
    static constexpr int kMaxFramePoints = 2048;
    // Value mode of sensors that send fixed-point peak rows.
    static constexpr int kFixedPointMode = 255;
    using FrameMergeHook = data_channel::FrameMergeHook;

    // Runs one copied frame through the processor and gives it its place in
    // the batch being assembled (data_channel::FramePlaces).
    void processFrame(int mode, const uint8_t* frame);
    // Bytes per profile value that processFrame reads in a value mode.
    static size_t valueBytesRead(int mode) { return mode != 0 ? 4 : 2; }
    // True when a frame message holds every byte processFrame reads in this mode.
    bool frameReadable(size_t messageSize, size_t payloadPos, int mode) const {
        return data_channel::frameFits(messageSize, payloadPos, info_, valueBytesRead(mode));
    }
    // Values per output row.
    int outputWidth();

    // Worker threads that process frames beside the consumer thread (started
    // and joined with the receiver). 1 processes every frame on the consumer
    // thread. Takes effect at the next start().
    static int defaultFrameWorkers();  // the cores available, at most 4
    void setFrameWorkers(int workers) { frameWorkers_ = workers < 1 ? 1 : workers; }
    int frameWorkers() const { return frameWorkers_; }
    // Frames processed by the workers since construction.
    uint64_t framesFromPool() const { return framesFromPool_.load(); }

    // The sensor the frames belong to, set before other threads reach the
    // receiver (start() sets them when they differ).
    void attach(int id, SensorController* controller) { id_ = id; controller_ = controller; }
    void setBatchRows(std::shared_ptr<data_channel::BatchRows> rows) {
        batchRows_ = rows;
        places_.setRows(std::move(rows));
    }
    // Installed from other threads while frames arrive: guarded by the handler lock.
    void setFrameMergeHook(FrameMergeHook hook);
    void setGraySwitches(GraySwitches switches) { graySwitches_ = switches; }
    void setBatchFinished(bool finished) { batchFinished_ = finished ? 1 : 0; }
    bool batchFinished() const { return batchFinished_ != 0; }
    // Frames of the batch received so far: its places, refused frames counted.
    int framesReceived() const { return places_.count(); }
    // Frames of the batch refused on arrival (a spoilt message).
    int framesRefused() const { return places_.refused(); }
    // Processor outputs that found no place since construction (FramePlaces::strayOutputs).
    int strayOutputs() const { return places_.strayOutputs(); }
    uint32_t batchNumber() const { return places_.batchNumber(); }
    // Makes a frame's processing fail at a step (tests).
    data_channel::FrameFault& frameFault() { return frameFault_; }
    uint64_t firstTimestamp() const { return firstTimestamp_; }
    uint64_t lastTimestamp() const { return lastTimestamp_; }
    int outputOffset() const { return outputOffset_; }

    // --- Batch assembly (consumer_thread.cpp) ---
    // The consumer thread's step for one message taken from the queue; an
    // empty one is a silence (the pop timed out). Without a running receiver
    // it drives the batch assembly alone, as the fuzz target does.
    // A frame's message may go to the frame pool as it is (message then holds
    // another message's storage); a const message is consumed as a copy.
    void consume(MessageQueue::Message& message);
    void consume(const MessageQueue::Message& message);
    // Time-outs and gray switches of the batch from the extended values.
    void readExtendFlags();
    // Copies the frame of a message (checked to hold every byte read) into the
    // frame area and processes it.
    void copyFrame(int mode, const uint8_t* message, size_t size, size_t payloadPos);
    // Gives the frame the temporal repair has just released (in the
    // processor's rows) its place.
    void appendRepairedFrame();
    // Waits until the reader has reconnected; false when the receiver stops first.
    bool waitReconnected() { return connection_.waitReconnected(); }
    // Rolling batch: the frame limit (0 = none), the start, and its state.
    static constexpr int kRollRunning = 0, kRollBatchEnded = 1, kRollLimitReached = 2;
    void setRollPoints(int frames) { rollFrameLimit_ = frames; }
    void startRolling();
    bool rollMode() const { return rollMode_ != 0; }
    int rollState() const { return rollState_; }
    // Empties the batch and marks it finished (the measurement exports); a
    // batch is asked for anew. A batch still being assembled is dropped, and
    // a wait for it ends as for a batch that broke off.
    void clearBatch();
    // HVQ5_2_ClearData: clearBatch, the frames it dropped told in the run log.
    void clearData();
    // A start through the exports is about to clear the batch: a batch still
    // being assembled (its stop never came) is handed on first as broken
    // off, with the frames that came before the start in their places, then
    // the batch is cleared. Done by the consumer in its place among the
    // messages; the caller waits for it (at most kStartClearWaitMs, then
    // clears without it).
    void clearForStart();
    static constexpr int kStartClearWaitMs = 5000;
    // A start is about to go to the sensor: the batch end that answers it is
    // that of a batch beginning from now on.
    void requestBatch() { requests_.request(); }
    // What a wait for the batch end waits for, as the receiver stands now.
    data_channel::BatchRequests::Ticket batchTicket();
    // How the batch a ticket waits for ended; called under the state lock
    // (in waitBatchState's condition).
    data_channel::BatchRequests::Answer answerUnderStateLock(const data_channel::BatchRequests::Ticket& ticket) const {
        return requests_.answerFor(ticket);
    }
    // The same, taking the state lock: a look without waiting.
    data_channel::BatchRequests::Answer batchAnswer(const data_channel::BatchRequests::Ticket& ticket) const;
    // Called with the time the batch's start reached the reader.
    using StartHook = std::function<void(int id, MessageQueue::Clock::time_point arrival)>;
    void setStartHook(StartHook hook);
    // No batch start that this receiver hands over from now on reached the
    // reader before this (MessageQueue::earliestArrivalToHandle).
    MessageQueue::Clock::time_point earliestStartToHandOver() const { return queue_.earliestArrivalToHandle(); }
    // On the consumer thread (its hooks and handlers): when the message it
    // deals with now reached the reader.
    MessageQueue::Clock::time_point arrivalInHand() const { return arrivalInHand_; }
    // Tests: the consumer takes no message while held, as a consumer that a
    // loaded machine starves (its reader goes on).
    void holdConsumerForTesting(bool held);
    // Waits under the state lock, woken after each frame and at each batch end,
    // until done() or timeoutMs; returns done().
    bool waitBatchState(const std::function<bool()>& done, int timeoutMs);
    // Tests: runs after every wake-up of waitBatchState, before its caller
    // looks at what woke it (a waiter the system lets run late).
    void setAfterWakeForTesting(std::function<void()> hook) { afterWakeForTesting_ = std::move(hook); }
    // Tests: runs after a wait took its ticket (batchTicket), so that a test
    // knows which batch the wait waits for. Set before any wait begins.
    void setAfterTicketForTesting(std::function<void()> hook) { afterTicketForTesting_ = std::move(hook); }
    uint32_t startTick() const { return startTick_; }
    uint32_t endTick() const { return endTick_; }

    // --- Batch delivery and buffers (batch_delivery.cpp, batch_getters.cpp) ---
    // How a delivered batch ended: with its stop or a time-out (Ended), or
    // cut short by the next start, its stop never having come (BrokeOff:
    // delivered as it is, not whole).
    enum class BatchEnd { Ended, BrokeOff };
    void deliverBatch(BatchEnd end = BatchEnd::Ended);
    void setBatchCallback(HVQ5_2_BatchCallback callback);
    void setOneTimeHandler(HVQ5_2_BatchHandler handler);
    void setOneTimeHandlerObject(HVQ5_2_BatchHandlerObject handler);
    void clearHandlerList();
    void addListHandler(HVQ5_2_BatchListHandler handler);
    uint32_t lastNotifyCode() const { return notifyCode_; }
    uint32_t fullBatchCount() const { return fullBatches_; }
    // The buffers themselves: lockable, for a handler that changes them in place.
    data_channel::BatchBuffers& batchBuffers() { return *buffers_; }
    // Makes the room for a batch of the length in the register image ready
    // (in batch mode), off the frames' path (batch_memory.cpp).
    void prepareBatchMemory();

    int copyEncoders(uint32_t* to);
    int takeEncoders(uint32_t* to, int count);
    int copyIntensity(uint8_t* to);
    int takeIntensityFrames(uint8_t* to, int count);
    int copyProfiles(int32_t* to);
    int takeProfileFrames(int32_t* to, int count);
    int copyTimestamps(uint64_t* to);
    int takeBatch(int first, uint32_t* batchNumber, int32_t* profiles, uint8_t* intensity,
                  uint32_t* encoders, uint32_t* frameNumbers, uint64_t* timestamps, int count);
    // -100 when nothing is buffered and the rolling batch has ended.
    static constexpr int kRollEnded = -100;
    int takeRollFrames(uint32_t* batchNumber, int32_t* profiles, uint8_t* intensity,
                       uint32_t* encoders, uint32_t* frameNumbers, uint64_t* timestamps, int count);
    // Pointers into the live buffers, from the Y window's first frame on; count
    // (may be null) receives the buffer's total element count.
    int16_t* profile16Pointer(int* count);
    int32_t* profilePointer(int* count);
    uint8_t* intensityPointer(int* count);
    uint32_t* encoderPointer(int* count);
    uint64_t* timestampPointer(int* count);

private:
    int stopFromConsumer();
    // Clears the running flag and wakes every thread that waits on it.
    void signalStop();
    // On the consumer thread as it ends, after a stop of its own.
    void releaseAfterOwnStop();
    void readerLoop();
    // Prepares the batch memory whenever the controller writes the batch
    // length or mode; the observer is removed from the controller before.
    void watchBatchLength(SensorController* controller);
    // Batch assembly (consumer_thread.cpp).
    void consumerLoop();
    void waitWhileHeldForTesting();
    void onSilence();
    // Bytes the reader dropped (data_channel::isDroppedBytesNote).
    void onDroppedBytes(const MessageQueue::Message& note);
    // Messages the queue's limit dropped before the next message.
    void onQueueOverflow(const MessageQueue::Dropped& dropped);
    // The connection broke before the next message: the frames that were in
    // flight are lost, which only the next frame's number can tell.
    void onConnectionBreak();
    // Before a valid frame of the batch takes its place: after a connection
    // break, the frames its number says were lost in flight take theirs
    // first, as refused ones. False for a frame the sensor sent again after
    // the break (it has its place already): it is not placed again.
    bool placeFramesLostInFlight(const uint8_t* message, size_t payloadPos);
    // Start clears asked for by callers (clearForStart), reached in the queue.
    void onStartClears(uint64_t requests);
    // A batch being assembled (not rolling) broken off and handed on, then the batch cleared.
    void breakOffAndClear();
    // A frame's message may be handed to the pool (another message's storage comes back).
    void onMessage(MessageQueue::Message& message);
    void onFrame(MessageQueue::Message& message, size_t payloadPos);
    // The value mode of the sensor's frames (kFixedPointMode, or the info
    // message's value width).
    int frameMode() const;
    void onBatchStart();
    // A start came while a batch was being assembled (not rolling): that
    // batch's stop never came, and it is delivered as it is, not whole; a
    // wait for it ends as broken off.
    void breakOffBatch();
    // A batch ends with "MESSTP" or, timedOut, with a silence (or the stop).
    void endBatch(bool timedOut);
    // A stop while no batch is being assembled: it ends the frames that came
    // without a batch start, if any.
    void endWithoutBatch(const char* name);
    // The frames the temporal repair still holds are released, and every
    // place of the batch gets its row.
    void releaseHeldFrames();
    // The summary of the batch being assembled, or (ofBatch false) of none.
    void logBatchSummary(const char* name, bool ofBatch);
    // Frames that came while no batch was being assembled, which no batch takes.
    void countFramesWithoutStart(int frames);
    void logFramesWithoutStart();
    void stopAtRollLimit();
    void notifyBatchState();
    // After each frame: the rolling batch's limit, and the waiters woken.
    void afterFrame();
    // The frame pool (profile_receiver_pool.cpp).
    void startFramePool();
    void stopFramePool();
    int framesInPool() const;
    // With frames in the pool, the consumer's next move: (true) a message
    // taken into `message` (what the queue dropped in front of it into
    // `dropped`), a step the workers left waiting, or a sleep.
    bool stepBesidePool(MessageQueue::Message& message, MessageQueue::Dropped& dropped);
    // Sleeps until the pool has a step for the consumer.
    void waitForPool();
    // Hands a valid frame's message to the pool; false (message untouched)
    // when the frame is to be processed on the consumer instead.
    bool submitFrame(int mode, MessageQueue::Message& message, size_t payloadPos);
    // A free job, waiting for the workers until one is.
    data_channel::FrameJob* takeFreeJob();
    // Waits until every frame in the pool is complete.
    void drainFrames();
    // The end of a batch's release of the frames the temporal repair holds,
    // made into rows by the workers; returns what flushRepair returns.
    bool releaseHeldFramesInPool(const std::shared_ptr<ProfileProcessor>& processor);
    // The steps.
    void prepare(data_channel::FrameJob& job) override;
    bool order(data_channel::FrameJob& job) override;
    void finish(data_channel::FrameJob& job) override;
    void complete(data_channel::FrameJob& job) override;
    bool ordersAfterOlder(const data_channel::FrameJob& job) override;
    // Parts of the steps.
    // A frame processed and recorded whole in its order step, as the consumer
    // alone would: a rolling batch, a merge hook, no processor.
    bool goesAlone(const data_channel::FrameJob& job);
    void processAlone(data_channel::FrameJob& job);
    bool firstOfBatchInPool() const;
    void recordInTurn(data_channel::FrameJob& job);
    // The batch rows of a released frame of the job (its index-th).
    void makeReleasedRows(data_channel::FrameJob& job, size_t index);
    void takeGrayTable(data_channel::FrameJob& job, const ProfileProcessor& processor);
    void afterCompletion(const data_channel::FrameJob& job);
    // A message refused in a batch, spanning `frames` frames: as many places,
    // each with an invalid row.
    void recordRefusedFrames(int frames);
    // Frames of the Y window skipped by the pointer getters.
    size_t yWindowFirstFrame();

    // The path of one frame, whoever runs it (profile_receiver_frame.cpp).
    // The stages that depend on the frame alone, from its area into the
    // job's rows (job.count -1: not processed).
    void stageFrame(data_channel::FrameJob& job, const uint8_t* area, const FrameOptions& options);
    // The rest of a frame processed whole in frame order (on the consumer, or
    // alone in the pool's turn), its place included. pipelineBegun: the
    // pipeline's first steps ran before its stages (on the consumer).
    void completeAlone(data_channel::FrameJob& job, const FrameHeader& header, bool pipelineBegun,
                       data_channel::FrameLines& lines);
    // The frame's place, with what the processor gave out with it: its rows
    // (madeRows, or made here from the processor's rows) or its heights for
    // the merge hook; a failure here fails the frame.
    void placeFrame(data_channel::FrameJob& job, const FrameHeader& header, data_channel::FramePlaces::Fate fate,
                    int result, const FrameOutputRows* madeRows, data_channel::FrameLines& lines);
    data_channel::PlaceRow rowOf(data_channel::FrameJob& job, int result, const FrameOutputRows* madeRows);
    // The per-frame record before the processing: time stamps and the first
    // log line, added to `lines` for the caller to write.
    FrameHeader beginFrameRecord(const uint8_t* frame, data_channel::FrameLines& lines);
    // The job the consumer processes its own frames in.
    data_channel::FrameJob& consumerJob();
    // data_channel::PlaceOwner.
    data_channel::InvalidRowShape invalidRowShape() override;
    std::shared_ptr<const FrameMergeHook> installedMergeHook(int* id) override;
    int binningFactor() const;
    // How the batch rows of a frame are made, from the registers and the batch's gray switches.
    OutputRowRules outputRowRules();
    bool ownConnection() const;
    // The frame path's run-log texts of this device, built when the id changes.
    struct FrameLogTexts {
        int id = -1;
        std::string device, processing, postprocessing, postprocessed;
    };
    const FrameLogTexts& frameLogTexts();

    std::shared_ptr<data_channel::ReceiverLog> log_;
    std::shared_ptr<data_channel::linelaser_client> client_;
    MessageQueue queue_;
    data_channel::ConnectionState connection_;
    data_channel::DataSilence silence_;
    data_channel::RunSignal run_;

    int id_ = 0;
    int userValue_ = 0;
    int runMode_ = 0;
    SensorController* controller_ = nullptr;

    // Written by the consumer thread (parseInfo) and by clearBatch from a
    // caller's thread; other threads read it through info().
    InfoMessage info_;
    mutable std::mutex infoMutex_;

    // Batch state written by the per-frame processing.
    std::shared_ptr<data_channel::BatchRows> batchRows_;
    std::shared_ptr<const FrameMergeHook> mergeHook_;
    GraySwitches graySwitches_;
    std::atomic<uint8_t> batchFinished_{1};
    // Every frame of the batch in its place (frame order only, but its counts).
    data_channel::FramePlaces places_{batchFinished_, *this};
    // The temporal repair of the data channel's batches (frame order only).
    RepairStream batchRepair_{nullptr, true};
    // Frames (refused ones counted) the consumer has met in the batch: the
    // place of the next one, which the fault hook names.
    int arrivals_ = 0;
    data_channel::FrameFault frameFault_;
    // Frames that came since the last batch ended without a batch start (consumer thread).
    int framesWithoutStart_ = 0;
    // The last batch ended with a time-out and its stop has not come yet: the
    // frames that come meanwhile are its late rest (consumer thread).
    bool afterTimeOut_ = false;
    int framesAfterTimeOut_ = 0;
    // The last valid frame of the batch by its own number and its place, and
    // whether the connection broke since (consumer thread).
    struct NumberedFrame {
        bool known = false;
        uint32_t number = 0;
        uint32_t batch = 0;  // its batchtimes
        int place = 0;
    };
    NumberedFrame lastNumberedFrame_;
    bool breakSinceNumberedFrame_ = false;
    // The number a batch's first place carries, as the last batch whose
    // first frame came without a break before it showed (consumer thread).
    uint32_t firstFrameNumber_ = 0;
    // A clear came while a batch was being assembled: its rest, up to its
    // stop, is not counted as frames without a start.
    std::atomic<bool> clearedWhileAssembling_{false};
    std::atomic<uint64_t> firstTimestamp_{0};
    std::atomic<uint64_t> lastTimestamp_{0};
    std::atomic<int> outputOffset_{0};
    std::unique_ptr<data_channel::FrameJob> consumerJob_;
    FrameLogTexts frameLogTexts_;

    // Batch assembly and delivery.
    std::shared_ptr<data_channel::BatchBuffers> buffers_;
    std::atomic<uint32_t> startTick_{0};
    std::atomic<uint32_t> endTick_{0};
    std::atomic<int> startFrameTimeoutMs_{0};
    std::atomic<int> continuousFrameTimeoutMs_{0};
    std::atomic<uint8_t> rollMode_{0};
    std::atomic<int> rollState_{kRollRunning};
    std::atomic<int> rollFrameLimit_{0};
    mutable std::mutex stateMutex_;
    std::condition_variable batchState_;
    data_channel::BatchRequests requests_;
    // Start clears asked for and done (under stateMutex_).
    uint64_t startClearsAsked_ = 0;
    uint64_t startClearsDone_ = 0;
    std::function<void()> afterWakeForTesting_;
    std::function<void()> afterTicketForTesting_;
    // The frame area of kFrameAreaSize bytes, word-aligned for the value rows.
    std::vector<uint32_t> frameArea_ = std::vector<uint32_t>(kFrameAreaSize / sizeof(uint32_t));
    FrameOutputRows repairedRows_;
    struct ConsumerTexts {
        std::string device, receivedData, receivedStart;
    } consumerTexts_;
    // Handler slots, installed from other threads while batches are delivered.
    std::mutex handlerMutex_;
    HVQ5_2_BatchCallback batchCallback_ = nullptr;
    HVQ5_2_BatchHandler oneTimeHandler_ = nullptr;
    HVQ5_2_BatchHandlerObject oneTimeHandlerObject_;
    std::vector<HVQ5_2_BatchListHandler> handlerList_;
    StartHook startHook_;
    // When the message in the consumer's hands reached the reader.
    MessageQueue::Clock::time_point arrivalInHand_{};
    // Read by the consumer at every message: an atomic, so that an unheld
    // consumer (every one outside tests) takes no lock for it.
    std::atomic<bool> consumerHeld_{false};
    std::mutex consumerHoldMutex_;
    std::condition_variable consumerHoldChanged_;
    std::atomic<uint32_t> notifyCode_{0};
    std::atomic<uint32_t> fullBatches_{0};

    int frameWorkers_ = defaultFrameWorkers();
    std::unique_ptr<data_channel::FramePool> pool_;
    std::atomic<uint64_t> framesFromPool_{0};
    // Frames past their order step and not yet complete (the pool's in-order steps).
    int completionsAhead_ = 0;
    // What the last frame left beyond the width of the frames released at a batch end.
    std::vector<double> releasedTailHeights_;
    std::vector<uint8_t> releasedTailGray_;
    std::thread reader_;
    std::thread consumer_;
    std::mutex stopMutex_;
    std::atomic<bool> stoppedByConsumer_{false};
    std::atomic<std::thread::id> consumerId_{};
    std::atomic<bool> consumerEnded_{true};
};
